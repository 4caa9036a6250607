#include "engine/tracking_detail.h"

#include "engine/relay_protocol.h"
#include "foundation/codec.h"
#include "foundation/date_time.h"
#include "foundation/json_object.h"
#include "foundation/text.h"

namespace zentrova {
namespace {

// The relay's error answers, in the order they are looked for.
constexpr std::string_view kErrorAnswers[] = {
    kNotPushedMarker, kTracesNull, kTracesEmpty, kMissingCodeUtf8, kErrorKeyText, kNoTracesText, kPushFailedText,
};

}  // namespace

std::optional<std::string> TrackingDetailText(std::string_view replyBody, std::string_view number,
                                              std::string_view companyName, std::string_view date,
                                              std::string_view time) {
  RelayReply reply(replyBody);
  reply.Flatten();
  for (std::string_view answer : kErrorAnswers) {
    if (FindText(reply.Text(), answer) >= 0) return std::nullopt;
  }
  const JsonObject& traces = reply.Document();

  std::string detail = "\xBF\xEC\xB5\xDD\xB5\xA5\xBA\xC5\xA3\xBA";  // "快递单号："
  detail += number;
  detail += "   \xBF\xEC\xB5\xDD\xB9\xAB\xCB\xBE\xA3\xBA";  // "   快递公司："
  detail += companyName;
  detail += "   \xB2\xE9\xD1\xAF\xCA\xB1\xBC\xE4\xA3\xBA";  // "   查询时间："
  detail += date;
  detail += " ";
  detail += time;
  detail += "\r\n\r\n";
  const int count = traces.Count("Traces");
  for (int i = 0; i < count; ++i) {
    const std::string index = std::to_string(i);
    detail += reply.Clean(traces.GetText("Traces[" + index + "].AcceptTime"));
    detail += "\r\n    ";
    detail += reply.Clean(traces.GetText("Traces[" + index + "].AcceptStation"));
    detail += "\r\n\r\n";
  }
  return detail;
}

std::optional<std::string> LookupTrackingDetail(const RelayClient& relay, std::string_view code,
                                                std::string_view number, std::string_view companyName,
                                                const Clock& clock) {
  const DateTime began = clock.Now();
  const std::string time = FormatClock(began);
  // A request that cannot be signed or gets no whole 2xx reply reads as an
  // empty reply: the text is the header alone.
  std::string body;
  const SignedRequest signature = relay.Sign(BuildSearchData(code, number));
  if (signature.ok) {
    HttpReply reply = relay.Post(BuildSearchBody(code, number, signature.signature));
    if (reply.Succeeded()) body = std::move(reply.body);
  }
  return TrackingDetailText(body, number, companyName, FormatDateIso(clock.Now()), time);
}

}  // namespace zentrova
