// The relay protocol's texts: the "search", "push" and "pushmany" request texts (unsigned data and
// signed body), and the judging of the relay's replies into the texts the runs read. No I/O here;
// relay_client.h sends the requests.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/stream_budget.h"
#include "foundation/gbk_literal.h"

namespace zentrova {

class JsonObject;

// Texts the judges return (GBK).
inline constexpr std::string_view kErrorKeyText = "Error-Key";
inline constexpr GbkText kMissingCodeText = GbkTextOf<"缺少Code或Item信息">;
inline constexpr GbkText kNotYetPushedText = GbkTextOf<"暂未推送">;
inline constexpr GbkText kNoTracesText = GbkTextOf<"无物流信息">;
inline constexpr GbkText kPushFailedText = GbkTextOf<"推送失败">;
// A request that got no usable reply (no connection, time-out, non-2xx status, empty body, or no
// usable access key): its own failure, never a digest of an empty reply.
inline constexpr GbkText kQueryFailedText = GbkTextOf<"查询失败">;

inline constexpr GbkText kSubscribedText = GbkTextOf<"订阅成功">;
inline constexpr GbkText kAlreadySubscribedText = GbkTextOf<"重复订阅">;
inline constexpr GbkText kSubscribeFailedText = GbkTextOf<"订阅失败">;

inline constexpr GbkText kPushManyLimitText = GbkTextOf<"每次订阅不能超过100个单号">;
inline constexpr std::size_t kPushManyMaxNumbers = 100;

// Words the judging looks for in an unescaped reply. The missing-code answer
// arrives as plain UTF-8 and is looked for in those bytes, so it stays UTF-8 (no _gbk).
inline constexpr std::string_view kMissingCodeUtf8 = "缺少Code或Item信息";
inline constexpr GbkText kNotPushedMarker = GbkTextOf<"未推送">;
inline constexpr std::string_view kTracesNull = "\"Traces\":null";
inline constexpr std::string_view kTracesEmpty = "\"Traces\":[]";

// `text` as the inside of a JSON string: `"`, `\` and control characters escaped, two-byte GBK
// characters (whose second byte may be 0x5C) and every other byte unchanged.
std::string EscapeJsonText(std::string_view text);

// Unsigned data texts and signed body texts, member order action, code, no, key; no blanks.
std::string BuildSearchData(std::string_view code, std::string_view number);
std::string BuildSearchBody(std::string_view code, std::string_view number, std::string_view signature);
std::string BuildPushData(std::string_view code, std::string_view number);
std::string BuildPushBody(std::string_view code, std::string_view number, std::string_view signature);

// The "pushmany" data text for the lines (one number each, empty lines included), or exactly
// kPushManyLimitText for more than 100 lines. `staging`, when given, is emptied and then receives
// every quoted number followed by a comma (it stays empty over the limit).
std::string BuildPushManyData(std::string_view code, const std::vector<std::string>& lines,
                              std::string* staging = nullptr);
// The "pushmany" body text with the signature; no limit test (call it after BuildPushManyData).
std::string BuildPushManyRequest(std::string_view code, const std::vector<std::string>& lines,
                                 std::string_view signature, std::string* staging = nullptr);

// A search reply body judged into kErrorKeyText, kMissingCodeText, kNotYetPushedText,
// kNoTracesText, kPushFailedText, kQueryFailedText (a reply that holds none of those texts and is
// not one JSON value, even with its quotes fixed up or as it came) or a TraceDigest ("%State%" state "%发出物流信息%" first trace
// "%最新物流信息%" latest trace "%全部%" whole reply "%").
std::string JudgeSearchReply(std::string_view replyBody);

// JudgeSearchReply with the document always read (RelayReply::FlattenPlainly left out): the measure
// the plain reading is held to.
std::string JudgeSearchReplyThroughDocument(std::string_view replyBody);

// A push reply body judged into kSubscribedText, kAlreadySubscribedText, kErrorKeyText (the relay
// refused the signature; a failure, shown as kSubscribeFailedText) or kSubscribeFailedText.
std::string JudgePushReply(std::string_view replyBody);

// Drops the quotes the relay writes around a few words (the waybill-photo
// label, after "【", before "】") that would otherwise end a JSON text early.
std::string FixUpReplyQuotes(std::string text);
// The text without its CR and LF bytes.
std::string RemoveLineBreaks(std::string_view text);

// A search reply as the run's judging and the detail lookup both read it: the
// body up to its first zero byte, unescaped and with its quotes fixed up;
// parsed by Flatten(), which also drops CR and LF and parses again when
// "Success" does not read 1. An escaped quote inside a value turns into a bare
// one by the unescaping and ends the JSON text early; the values then come
// from the reply as it came, cleaned as the text was.
// A long reply takes its size from a budget shared by every thread (see
// kJudgingBudget in relay_protocol.cpp) for the object's life, so that many
// long replies read at once hold no more memory than that allows, plus one
// reply at most.
// `body` must outlive the object.
class RelayReply {
 public:
  explicit RelayReply(std::string_view body);
  // The reply as above, with the search judging's tests of the text itself (see JudgeSearchReply)
  // made in the pass over the text that looks for the quotes to fix up: `failure` is what they tell.
  RelayReply(std::string_view body, std::optional<std::string_view>& failure);
  RelayReply(const RelayReply&) = delete;
  RelayReply& operator=(const RelayReply&) = delete;
  ~RelayReply();

  std::string_view Text() const { return text_; }
  // Parses the text; when "Success" does not read 1 removes its line breaks
  // and parses it again. True when that changed the text.
  bool Flatten();
  // After Flatten(): the document the values are read from.
  const JsonObject& Document();
  // After Document(): whether the reply or its raw body read as one JSON value.
  bool Readable() const { return parsed_ || fromRaw_; }
  // A value read from Document(), cleaned as the text was.
  std::string Clean(std::string value) const;
  // The text, handed over; the documents are gone afterwards.
  std::string TakeText();

  // Flatten() and the values the judging reads from Document() ("State", and
  // the time and station of the first and the last trace as TraceText gives
  // them), read straight from the text without a document, when the text (and
  // the text without its line breaks, when Flatten() would read that) is a
  // JSON object of the plain kind relays send, or when neither is JSON at all
  // and the body as it came is one of that kind. Nothing, the text as it was,
  // for any other text: Flatten() and Document() then read it as before.
  struct Plain {
    std::string state, firstTrace, latestTrace;
    bool flattened = false;  // as Flatten() returns
  };
  std::optional<Plain> FlattenPlainly();

  // What FlattenPlainly reads, as views: "State", the time and station of the
  // first trace (empty without one) and of the last (`hasLast` when there is one).
  struct PlainViews {
    std::string_view state, firstTime, firstStation, lastTime, lastStation;
    bool hasLast = false;
    bool flattened = false;  // as Flatten() returns
  };
  // FlattenPlainly, with `use(views)` called while the views last (within the call); false, with
  // the text as it was, where FlattenPlainly gives nothing. For a reader that copies what it
  // keeps once, into its own result.
  template <class Use>
  bool ReadPlainly(Use&& use) {
    return ReadPlainlyWith(
        [](void* context, const PlainViews& views) { (*static_cast<std::remove_reference_t<Use>*>(context))(views); },
        &use);
  }

 private:
  bool ReadPlainlyWith(void (*use)(void* context, const PlainViews& views), void* context);
  void SetText(std::string text);

  StreamBudget::Share lease_;  // first: taken before the text is made
  std::string_view body_;
  std::string owned_;      // the text, unless it is in local_
  std::string_view text_;  // in local_ or owned_
  std::unique_ptr<JsonObject> json_;
  std::unique_ptr<JsonObject> rawJson_;  // read from the body when the text does not parse
  bool parsed_ = false;
  bool stripped_ = false;
  bool fromRaw_ = false;
  // The unescaped text of a reply of the usual size, written where the reply
  // object stands rather than in a string of its own: the judging copies it
  // once, into its result, and the text is written to no other memory.
  char local_[8192];
};

// "%State%" + state + "%发出物流信息%" + first trace + "%最新物流信息%" + latest trace + "%全部%" +
// whole reply + "%"; values go in as they are.
std::string TraceDigest(std::string_view state, std::string_view firstTrace, std::string_view latestTrace,
                        std::string_view wholeReply);

// "time=" + time + "&&context=" + description + "&&".
std::string TraceText(std::string_view time, std::string_view description);

}  // namespace zentrova
