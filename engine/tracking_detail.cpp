#include "engine/tracking_detail.h"

#include <cstdio>

#include "engine/relay_protocol.h"
#include "foundation/codec.h"
#include "foundation/date_time.h"
#include "foundation/json_object.h"
#include "foundation/text.h"

namespace zentrova {
namespace {

// The relay's error answers, in the order they are looked for. The missing-code
// answer arrives as plain UTF-8; the others have come through the unescaping
// as GBK.
constexpr std::string_view kErrorAnswers[] = {
    "\xCE\xB4\xCD\xC6\xCB\xCD",  // "未推送"
    "\"Traces\":null",
    "\"Traces\":[]",
    "\xE7\xBC\xBA\xE5\xB0\x91" "Code" "\xE6\x88\x96" "Item" "\xE4\xBF\xA1\xE6\x81\xAF",  // "缺少Code或Item信息"
    "Error-Key",
    "\xCE\xDE\xCE\xEF\xC1\xF7\xD0\xC5\xCF\xA2",  // "无物流信息"
    "\xCD\xC6\xCB\xCD\xCA\xA7\xB0\xDC",          // "推送失败"
};

std::string TwoDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

}  // namespace

std::optional<std::string> TrackingDetailText(std::string_view replyBody, std::string_view number,
                                              std::string_view companyName, std::string_view date,
                                              std::string_view time) {
  const std::string raw(replyBody.substr(0, replyBody.find('\0')));
  std::string text = FixUpReplyQuotes(UnescapeUnicodeText(raw));
  JsonObject json;
  bool parsed = json.Parse(text);
  const bool stripped = json.GetText("Success") != "1";
  if (stripped) {
    text = RemoveLineBreaks(text);
    parsed = json.Parse(text);
  }
  for (std::string_view answer : kErrorAnswers) {
    if (FindText(text, answer) >= 0) return std::nullopt;
  }

  // Unescaping turns an escaped quote inside a description into a bare one,
  // which ends the JSON text early; the reply as it came still reads, so the
  // traces are taken from there, cleaned the same way.
  JsonObject rawJson;
  const bool fromRaw = !parsed && rawJson.Parse(raw);
  const JsonObject& traces = fromRaw ? rawJson : json;
  auto clean = [&](std::string value) {
    if (!fromRaw) return value;
    value = FixUpReplyQuotes(std::move(value));
    return stripped ? RemoveLineBreaks(value) : value;
  };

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
    detail += clean(traces.GetText("Traces[" + index + "].AcceptTime"));
    detail += "\r\n    ";
    detail += clean(traces.GetText("Traces[" + index + "].AcceptStation"));
    detail += "\r\n\r\n";
  }
  return detail;
}

std::optional<std::string> LookupTrackingDetail(const RelayClient& relay, std::string_view code,
                                                std::string_view number, std::string_view companyName,
                                                const Clock& clock) {
  const DateTime began = clock.Now();
  const std::string time = TwoDigits(began.hour) + ":" + TwoDigits(began.minute) + ":" + TwoDigits(began.second);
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
