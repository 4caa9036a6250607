#include "engine/row_classification.h"

#include <array>
#include <cassert>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "engine/register_lookup.h"
#include "engine/relay_protocol.h"
#include "foundation/gbk_literal.h"
#include "foundation/http_text.h"
#include "foundation/text.h"

namespace zentrova {
namespace {

constexpr GbkText kFirstStart = GbkTextOf<"发出物流信息%">;
constexpr GbkText kFirstEnd = GbkTextOf<"%最新物流信息">;
constexpr GbkText kLatestStart = GbkTextOf<"最新物流信息%">;
constexpr GbkText kLatestEnd = GbkTextOf<"%全部">;
constexpr GbkText kWholeStart = GbkTextOf<"全部%">;
constexpr GbkText kStateEnd = GbkTextOf<"%发出物流信息">;

// Cell texts.
constexpr GbkText kSignedText = GbkTextOf<"已签收">;
constexpr GbkText kNotSignedText = GbkTextOf<"未签收">;
constexpr GbkText kOnTime = GbkTextOf<"正常">;
constexpr GbkText kOverPrefix = GbkTextOf<"超">;
constexpr GbkText kOverSuffix = GbkTextOf<"h未更新">;

// Built once: every row is checked against them.
const std::array<std::string_view, 18>& SignedKeywords() {
  static const std::array<std::string_view, 18> keywords = {
      "已签收"_gbk,
      "已妥投"_gbk,
      "签收人"_gbk,
      "正常签收"_gbk,
      "]妥投"_gbk,
      "并签收"_gbk,
      "】签收"_gbk,
      "]签收"_gbk,
      ".妥投"_gbk,
      "妥投"_gbk,
      "派送完毕"_gbk,
      "已经签收"_gbk,
      "已被签收"_gbk,
      "【签收】"_gbk,
      "本人"_gbk,
      " 签收"_gbk,
      "签收"_gbk,
      "欢迎您再次"_gbk,
  };
  return keywords;
}

const std::array<std::string_view, 5>& NotSignedKeywords() {
  static const std::array<std::string_view, 5> keywords = {
      "准备签收"_gbk,
      "未签收"_gbk,
      "失败签收录入"_gbk,
      "签收失败"_gbk,
      "未妥投"_gbk,
  };
  return keywords;
}

bool Contains(std::string_view text, std::string_view needle) {
  return FindText(text, needle) != -1;
}

}  // namespace

namespace {

// Text between two markers (neither holds the quote word), as GetTextBetween
// finds it, as a view of the text.
std::string_view Between(std::string_view text, std::string_view start, std::string_view end) {
  int i = FindText(text, start);
  if (i < 0) return {};
  i += static_cast<int>(start.size());
  const int j = FindText(text, end, i);
  if (j < 0 || j - i <= 0) return {};
  return text.substr(static_cast<size_t>(i - 1), static_cast<size_t>(j - i));
}

// The digest's values as views of it: a row's judging copies none of them (the
// whole reply least of all) unless a cell takes it. The whole reply's end is
// looked for only when asked: it takes a pass over the reply, which the rules
// alone read, and only in their whole-reply scope.
struct DigestView {
  std::string_view digest;
  std::string_view state, firstTrace, latestTrace;
  std::string_view latestDescription, latestTime, firstTime, firstDescription;
  size_t wholeStart = std::string_view::npos;  // after "全部%"; npos: none found

  std::string_view WholeReply() const {
    if (wholeStart == std::string_view::npos) return {};
    const int i = static_cast<int>(wholeStart) + 1;
    const int j = FindText(digest, "%", i);
    if (j < 0 || j - i <= 0) return {};
    return digest.substr(wholeStart, static_cast<size_t>(j - i));
  }
};

// Every value by the text-between rule, each search from the start of its text.
// Kept out of the way of the reading below, which nearly every digest takes.
[[gnu::cold]] DigestView ViewDigestBySearch(std::string_view digest) {
  DigestView v;
  v.digest = digest;
  v.firstTrace = Between(digest, kFirstStart, kFirstEnd);
  v.latestTrace = Between(digest, kLatestStart, kLatestEnd);
  if (const int i = FindText(digest, kWholeStart); i >= 0) {
    v.wholeStart = static_cast<size_t>(i - 1) + kWholeStart.size();
  }
  v.state = Between(digest, "State%", kStateEnd);
  v.latestDescription = Between(v.latestTrace, "&&context=", "&&");
  v.latestTime = Between(v.latestTrace, "time=", "&&context");
  v.firstTime = Between(v.firstTrace, "time=", "&&context");
  v.firstDescription = Between(v.firstTrace, "&&context=", "&&");
  return v;
}

// Whether `pos` starts a character when the characters are counted from `from`
// (itself a character start): an even run of bytes of 0x80 or more right before
// it. A description ends in Chinese text, so the run is read 8 bytes at a time.
// One copy for every caller: a row's judging runs with its code out of the caches.
[[gnu::noinline]] bool StartsCharacter(std::string_view text, size_t from, size_t pos) {
  size_t run = 0;
  while (pos - run - from >= 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + pos - run - 8, 8);
    // The top bit of each byte below 0x80; the highest one is the byte nearest `pos`.
    if (const uint64_t low = ~word & 0x8080808080808080ull; low != 0) {
      return (run + static_cast<size_t>(__builtin_clzll(low)) / 8) % 2 == 0;
    }
    run += 8;
  }
  while (pos - run > from && static_cast<unsigned char>(text[pos - run - 1]) >= 0x80) ++run;
  return run % 2 == 0;
}

// The marker words of a digest, converted once and kept side by side, each
// compared as a fixed number of bytes.
struct DigestWords {
  std::array<char, 12> sent{}, latest{};  // 发出物流信息, 最新物流信息
  std::array<char, 4> whole{};            // 全部
};
const DigestWords& Words() {
  static const DigestWords words = [] {
    DigestWords w;
    const auto put = [](auto& to, std::string_view from) {
      assert(from.size() == to.size());
      std::memcpy(to.data(), from.data(), to.size());
    };
    put(w.sent, "发出物流信息"_gbk);
    put(w.latest, "最新物流信息"_gbk);
    put(w.whole, "全部"_gbk);
    return w;
  }();
  return words;
}

template <size_t N>
bool SameAt(std::string_view text, size_t at, const std::array<char, N>& word) {
  return text.size() - at >= N && std::memcmp(text.data() + at, word.data(), N) == 0;
}
template <size_t N>
bool EndsAt(std::string_view text, size_t end, const std::array<char, N>& word) {
  return end >= N && std::memcmp(text.data() + end - N, word.data(), N) == 0;
}

bool SameAt(std::string_view text, size_t at, std::string_view word) {
  return text.size() - at >= word.size() && std::memcmp(text.data() + at, word.data(), word.size()) == 0;
}

// The first "&&" at a character start at or after `from` (itself a character
// start), as the text search finds it; npos when there is none. A description
// may hold a lone "&" ("运单资料&签收图").
size_t FindDoubleAmpersand(std::string_view text, size_t from) {
  // A "&" that ends a two-byte character is a byte below 0x80 all the same: the
  // run of high bytes before a later "&" never reaches back past it.
  for (size_t at = text.find('&', from); at != std::string_view::npos; at = text.find('&', at + 1)) {
    if (at + 1 < text.size() && text[at + 1] == '&' && StartsCharacter(text, from, at)) return at;
  }
  return std::string_view::npos;
}

[[gnu::cold]] void ViewTraceBySearch(std::string_view trace, std::string_view& time, std::string_view& description) {
  description = Between(trace, "&&context=", "&&");
  time = Between(trace, "time=", "&&context");
}

// A trace "time=" t "&&context=" d "&&" whose time holds no "&" (and whose
// "&&context=" stands at a character start) read by where its markers stand;
// any other trace by the text-between rule.
[[gnu::noinline]] void ViewTrace(std::string_view trace, std::string_view& time, std::string_view& description) {
  constexpr std::string_view kContext = "&&context=";
  if (SameAt(trace, 0, "time=")) {
    const size_t context = trace.find('&', 5);
    if (context != std::string_view::npos && SameAt(trace, context, kContext) &&
        StartsCharacter(trace, 5, context)) {
      // The first "&" is the first place either of "&&context" and "&&context=" can stand.
      time = trace.substr(5, context - 5);
      const size_t start = context + kContext.size();
      const size_t end = FindDoubleAmpersand(trace, start);
      description = end == std::string_view::npos ? std::string_view() : trace.substr(start, end - start);
      return;
    }
  }
  ViewTraceBySearch(trace, time, description);
}

// Where the value that starts at `from` ends: at a "%" that starts a character
// and stands before `word` and a further "%", where the value does not end in
// one of the start markers' words (which would give that marker's first place).
// npos for any other digest.
[[gnu::noinline]] size_t ValueEnd(std::string_view digest, size_t from, std::string_view word) {
  const DigestWords& w = Words();
  const size_t at = digest.find('%', from);
  if (at == std::string_view::npos || digest.size() - at < word.size() + 2 || !SameAt(digest, at + 1, word) ||
      digest[at + 1 + word.size()] != '%' || !StartsCharacter(digest, from, at) || EndsAt(digest, at, w.sent) ||
      EndsAt(digest, at, w.latest) || EndsAt(digest, at, w.whole)) {
    return std::string_view::npos;
  }
  return at;
}

// The digest as TraceDigest lays it out, read in one pass by where its "%"s
// stand: "%State%" s "%发出物流信息%" f "%最新物流信息%" l "%全部%" w "%".
// Every marker the text-between rule looks for holds a "%" at its start or end,
// so when s, f and l hold no "%", the markers' first places can only be these,
// unless a value ends in a marker's word; the places then are the rule's as long
// as each "%" after a value starts a character. Any other digest: nullopt.
std::optional<DigestView> ViewLaidOutDigest(std::string_view digest) {
  if (!SameAt(digest, 0, "%State%")) return std::nullopt;
  const DigestWords& w = Words();
  const auto valueEnd = [digest](size_t from, const auto& word) {
    return ValueEnd(digest, from, std::string_view(word.data(), word.size()));
  };
  const size_t stateEnd = valueEnd(7, w.sent);
  if (stateEnd == std::string_view::npos) return std::nullopt;
  const size_t firstStart = stateEnd + w.sent.size() + 2;
  const size_t firstEnd = valueEnd(firstStart, w.latest);
  if (firstEnd == std::string_view::npos) return std::nullopt;
  const size_t latestStart = firstEnd + w.latest.size() + 2;
  const size_t latestEnd = valueEnd(latestStart, w.whole);
  if (latestEnd == std::string_view::npos) return std::nullopt;

  DigestView v;
  v.digest = digest;
  v.state = digest.substr(7, stateEnd - 7);
  v.firstTrace = digest.substr(firstStart, firstEnd - firstStart);
  v.latestTrace = digest.substr(latestStart, latestEnd - latestStart);
  v.wholeStart = latestEnd + w.whole.size() + 2;
  ViewTrace(v.latestTrace, v.latestTime, v.latestDescription);
  ViewTrace(v.firstTrace, v.firstTime, v.firstDescription);
  return v;
}

DigestView ViewDigest(std::string_view digest) {
  if (auto v = ViewLaidOutDigest(digest)) return *v;
  return ViewDigestBySearch(digest);
}

}  // namespace

DigestValues ReadDigest(std::string_view digest) {
  const DigestView v = ViewDigest(digest);
  return {std::string(v.state),        std::string(v.firstTrace),        std::string(v.latestTrace),
          std::string(v.WholeReply()), std::string(v.latestDescription), std::string(v.latestTime),
          std::string(v.firstTime),    std::string(v.firstDescription)};
}

std::string RowFailureText(std::string_view queryResult) {
  if (queryResult == kNotYetPushedText || queryResult == kMissingCodeText || queryResult == kErrorKeyText) {
    return std::string(kNotYetPushedText);
  }
  if (queryResult == kNoTracesText) return std::string(kNoTracesText);
  if (queryResult == kPushFailedText) return std::string(kPushFailedText);
  if (queryResult == kRequestFailedText) return kRequestFailedText;
  return {};
}

std::string StateText(std::string_view state) {
  if (state == "2") return "在途"_gbk;
  if (state == "3") return "签收"_gbk;
  if (state == "4") return "问题件"_gbk;
  return std::string(state);
}

namespace {

// The keywords that hold no other keyword of the list at one of their
// character starts. A text holds a keyword of the list exactly when it holds
// one of these: where 已签收 stands at a character start, so does its 签收
// (after whole characters), and 签收 is a keyword itself. Of the signed
// keywords five remain (签收, 妥投, 派送完毕, 本人, 欢迎您再次).
std::vector<std::string_view> CoreKeywords(std::span<const std::string_view> keywords) {
  std::vector<std::string_view> cores;
  for (std::string_view keyword : keywords) {
    bool holdsAnother = false;
    for (std::string_view other : keywords) {
      holdsAnother = holdsAnother || (other != keyword && Contains(keyword, other));
    }
    if (!holdsAnother) cores.push_back(keyword);
  }
  return cores;
}

// Whether the text holds one of the scan's words.
bool HoldsAny(const NeedleScan& words, std::string_view text) {
  bool found = false;
  words.Run(text, [&found](size_t, size_t) { return !(found = true); });
  return found;
}

struct KeywordScans {
  NeedleScan signedWords, notSignedWords;
};

// Made once, apart from the test itself, whose code a row reads out of the caches.
[[gnu::noinline]] KeywordScans MakeKeywordScans() {
  return {NeedleScan(CoreKeywords(SignedKeywords())), NeedleScan(CoreKeywords(NotSignedKeywords()))};
}

}  // namespace

bool IsSignedDescription(std::string_view latestDescription) {
  // Each list looked for in one pass over the description.
  static const KeywordScans kScans = MakeKeywordScans();
  return HoldsAny(kScans.signedWords, latestDescription) && !HoldsAny(kScans.notSignedWords, latestDescription);
}

int32_t MinutesBetween(const DateTime& later, const DateTime& earlier) {
  const int64_t seconds = DateTimeToSeconds(later) - DateTimeToSeconds(earlier);
  // Date-times are reckoned in days; a half-second nudge (1/172800 of a
  // minute's day fraction) keeps whole minutes whole after the multiplication.
  const double minutes = std::trunc(static_cast<double>(seconds) / 60.0 + 1.0 / 172800.0);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(minutes)));
}

namespace {

// A trace time's SplitTimeText parts as views of it, and the two joined by a
// blank as TextToDateTime reads them: where the text has a blank, the text up
// to the end of the second part, viewed in place; else (rare) made in `spare`.
struct TimeParts {
  std::string_view date, clock, dateAndClock;
};
[[gnu::cold]] TimeParts TimeWithoutBlank(std::string_view timeText, std::string& spare) {
  spare.assign(timeText).push_back(' ');
  return {timeText, {}, spare};
}
TimeParts SplitTime(std::string_view timeText, std::string& spare) {
  const size_t blank = timeText.find(' ');
  if (blank == std::string_view::npos) return TimeWithoutBlank(timeText, spare);
  const size_t next = timeText.find(' ', blank + 1);
  const size_t end = next == std::string_view::npos ? timeText.size() : next;
  return {timeText.substr(0, blank), timeText.substr(blank + 1, end - blank - 1), timeText.substr(0, end)};
}

}  // namespace

std::pair<std::string, std::string> SplitTimeText(std::string_view timeText) {
  std::string spare;
  const TimeParts parts = SplitTime(timeText, spare);
  return {std::string(parts.date), std::string(parts.clock)};
}

std::string FormatQueryTime(const DateTime& at) { return FormatDateAndClock(at); }

std::string DelayText(int32_t hoursSinceLatest, std::string_view delayHoursText) {
  if (hoursSinceLatest < TextToInteger(delayHoursText)) return std::string(kOnTime);
  std::string text(kOverPrefix);
  text += delayHoursText;
  text += kOverSuffix;
  return text;
}

std::optional<std::string> RuleRemark(const RemarkRules& rules, RuleScope scope,
                                      std::string_view latestDescription,
                                      std::string_view wholeReply) {
  // Later rules win: the last one whose condition the text holds decides.
  const std::string* remark =
      rules.LastMatch(scope == RuleScope::kLatestTrace ? latestDescription : wholeReply);
  if (!remark) return std::nullopt;
  return *remark;
}

std::optional<std::string> RuleRemark(std::string_view rules, RuleScope scope,
                                      std::string_view latestDescription,
                                      std::string_view wholeReply) {
  return RuleRemark(RemarkRules(rules), scope, latestDescription, wholeReply);
}

namespace {

using Cells = std::vector<std::pair<size_t, std::string>>;

// Every cell goes in through one of these, so that the code that makes a cell
// stands once: a row is judged with its code out of the caches.
[[gnu::noinline]] void CopyCell(Cells& cells, size_t column, std::string_view text) {
  cells.emplace_back(column, text);
}
[[gnu::noinline]] void MoveCell(Cells& cells, size_t column, std::string&& text) {
  cells.emplace_back(column, std::move(text));
}

[[gnu::noinline]] void NumberCell(Cells& cells, size_t column, int32_t number) {
  cells.emplace_back(column, std::to_string(number));
}

// The remark of a row: the register's, unless a rule gives one. `registered`
// tells whether the register gave one.
[[gnu::noinline]] std::optional<std::string> RowRemark(std::string_view number, const RunInputs& inputs,
                                                       const DigestView& v, bool& registered) {
  std::optional<std::string> remark;
  if (auto reason = LookUpRegisterRemark(inputs.registerChoice, inputs.registerText, number)) {
    remark = "[" + *reason + "]";
    registered = true;
  }
  // The store's split rules read in place (no count taken on them from every worker).
  std::shared_ptr<const RemarkRules> splitHere;
  const RemarkRules& rules = inputs.splitRules ? *inputs.splitRules : *(splitHere = inputs.Rules());
  if (rules.empty()) return remark;  // no rule gives a remark
  const std::string_view wholeReply = inputs.ruleScope == RuleScope::kWholeReply ? v.WholeReply() : std::string_view();
  if (auto rule = RuleRemark(rules, inputs.ruleScope, v.latestDescription, wholeReply)) remark = std::move(rule);
  return remark;
}

// A request that got no usable answer: its failure text in every written cell.
[[gnu::noinline]] void FailedCells(Cells& cells, std::string&& queryTime, const std::string& failure) {
  MoveCell(cells, kColQueryTime, std::move(queryTime));
  for (size_t col = kColCompany; col < kResultColumnCount; ++col) {
    if (col != kColRemark) CopyCell(cells, col, failure);
  }
}

}  // namespace

RowJudgement ClassifyRow(std::string_view number, std::string_view queryResult,
                         const RunInputs& inputs, const DateTime& queryStart,
                         const DateTime& now) {
  RowJudgement j;
  Cells& cells = j.cells;
  cells.reserve(kResultColumnCount);
  std::string queryTime = FormatQueryTime(queryStart);  // moved into its cell: one copy fewer a row

  // A digest is no failure text: those are the relay client's own words.
  const std::string failure = queryResult.starts_with("%State%") ? std::string() : RowFailureText(queryResult);
  if (!failure.empty()) {
    j.rowClass = RowClass::kFailed;
    j.keyRefused = queryResult == kErrorKeyText;
    FailedCells(cells, std::move(queryTime), failure);
    return j;
  }

  const DigestView v = ViewDigest(queryResult);
  std::string state = StateText(v.state);

  std::optional<std::string> remark = RowRemark(number, inputs, v, j.registered);

  std::string spare, latestSpare;
  const TimeParts first = SplitTime(v.firstTime, spare);
  const DateTime firstAt = TextToDateTime(first.dateAndClock);
  const bool isSigned = IsSignedDescription(v.latestDescription);
  j.rowClass = isSigned ? RowClass::kSigned : RowClass::kNotSigned;

  MoveCell(cells, kColQueryTime, std::move(queryTime));
  CopyCell(cells, kColCompany, inputs.courierName);
  CopyCell(cells, kColFirstTime, v.firstTime);
  CopyCell(cells, kColFirstTrace, v.firstDescription);
  CopyCell(cells, kColLatestTime, v.latestTime);
  CopyCell(cells, kColLatestTrace, v.latestDescription);
  CopyCell(cells, kColLastState, isSigned ? kSignedText : kNotSignedText);
  if (remark) MoveCell(cells, kColRemark, std::move(*remark));

  TimeParts latest;
  int32_t minutes = 0;
  if (isSigned) {
    latest = SplitTime(v.latestTime, latestSpare);
    minutes = MinutesBetween(TextToDateTime(latest.dateAndClock), firstAt);
  } else {
    minutes = MinutesBetween(now, firstAt);
  }
  NumberCell(cells, kColMinutes, minutes);
  CopyCell(cells, kColSentDate, first.date);
  CopyCell(cells, kColSentClock, first.clock);
  CopyCell(cells, kColSignedDate, isSigned ? latest.date : kNotSignedText);
  CopyCell(cells, kColSignedClock, isSigned ? latest.clock : kNotSignedText);
  MoveCell(cells, kColState, std::move(state));
  if (isSigned) {
    CopyCell(cells, kColDelay, kSignedText);
  } else {
    const int32_t hours = MinutesBetween(now, TextToDateTime(v.latestTime)) / 60;
    MoveCell(cells, kColDelay, DelayText(hours, inputs.delayHours));
  }
  return j;
}

}  // namespace zentrova
