/*
 * Turns a relay search reply into a readable GBK trace text, or into nothing when the reply holds
 * a relay error answer. LookupTrackingDetail signs and posts the request, then hands the body
 * (empty on failure) and the header fields to TrackingDetailText. TrackingDetailText flattens the
 * reply, scans its text for each error answer in turn, then walks the Traces array by index.
 */
#include "engine/tracking_detail.h"

#include <array>

#include "engine/relay_protocol.h"
#include "foundation/codec.h"
#include "foundation/date_time.h"
#include "foundation/gbk_literal.h"
#include "foundation/json_object.h"
#include "foundation/text.h"

namespace zentrova {
namespace {

// The relay's error answers, in the order they are looked for.
const std::array<std::string_view, 7>& ErrorAnswers() {
  static const std::array<std::string_view, 7> answers = {
      kNotPushedMarker, kTracesNull, kTracesEmpty, kMissingCodeUtf8, kErrorKeyText, kNoTracesText, kPushFailedText,
  };
  return answers;
}

}  // namespace

std::optional<std::string> TrackingDetailText(std::string_view replyBody, std::string_view number,
                                              std::string_view companyName, std::string_view date,
                                              std::string_view time) {
  RelayReply reply(replyBody);
  reply.Flatten();
  for (std::string_view answer : ErrorAnswers()) {
    // A match of any error answer, at any non-negative position in the flattened text, ends the
    // lookup with no detail.
    if (FindText(reply.Text(), answer) >= 0) return std::nullopt;
  }
  const JsonObject& traces = reply.Document();

  std::string detail = "快递单号："_gbk;
  detail += number;
  detail += "   快递公司："_gbk;
  detail += companyName;
  detail += "   查询时间："_gbk;
  detail += date;
  detail += " ";
  detail += time;
  detail += "\r\n\r\n";
  const int count = traces.Count("Traces");
  // Each trace is read through a path built from its index, so i = 2 reads "Traces[2].AcceptTime";
  // with zero traces the text is the header and its blank line alone.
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
  // The time is read before the request and the date after it, so a lookup that crosses midnight
  // pairs the old time with the new date.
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
