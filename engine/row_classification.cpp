#include "engine/row_classification.h"

#include <array>
#include <cmath>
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
// whole reply least of all) unless a cell takes it.
struct DigestView {
  std::string_view state, firstTrace, latestTrace, wholeReply;
  std::string_view latestDescription, latestTime, firstTime, firstDescription;
};

DigestView ViewDigest(std::string_view digest) {
  DigestView v;
  v.firstTrace = Between(digest, kFirstStart, kFirstEnd);
  v.latestTrace = Between(digest, kLatestStart, kLatestEnd);
  v.wholeReply = Between(digest, kWholeStart, "%");
  v.state = Between(digest, "State%", kStateEnd);
  v.latestDescription = Between(v.latestTrace, "&&context=", "&&");
  v.latestTime = Between(v.latestTrace, "time=", "&&context");
  v.firstTime = Between(v.firstTrace, "time=", "&&context");
  v.firstDescription = Between(v.firstTrace, "&&context=", "&&");
  return v;
}

}  // namespace

DigestValues ReadDigest(std::string_view digest) {
  const DigestView v = ViewDigest(digest);
  return {std::string(v.state),       std::string(v.firstTrace),        std::string(v.latestTrace),
          std::string(v.wholeReply),  std::string(v.latestDescription), std::string(v.latestTime),
          std::string(v.firstTime),   std::string(v.firstDescription)};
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

}  // namespace

bool IsSignedDescription(std::string_view latestDescription) {
  // Each list looked for in one pass over the description.
  static const NeedleScan kSigned(CoreKeywords(SignedKeywords()));
  static const NeedleScan kNotSigned(CoreKeywords(NotSignedKeywords()));
  return HoldsAny(kSigned, latestDescription) && !HoldsAny(kNotSigned, latestDescription);
}

int32_t MinutesBetween(const DateTime& later, const DateTime& earlier) {
  const int64_t seconds = DateTimeToSeconds(later) - DateTimeToSeconds(earlier);
  // Date-times are reckoned in days; a half-second nudge (1/172800 of a
  // minute's day fraction) keeps whole minutes whole after the multiplication.
  const double minutes = std::trunc(static_cast<double>(seconds) / 60.0 + 1.0 / 172800.0);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(minutes)));
}

std::pair<std::string, std::string> SplitTimeText(std::string_view timeText) {
  const size_t blank = timeText.find(' ');
  if (blank == std::string_view::npos) return {std::string(timeText), std::string()};
  std::string_view rest = timeText.substr(blank + 1);
  const size_t next = rest.find(' ');
  return {std::string(timeText.substr(0, blank)),
          std::string(next == std::string_view::npos ? rest : rest.substr(0, next))};
}

namespace {

// SplitTimeText's two parts joined by a blank, as TextToDateTime reads them: where the text has a
// blank, the text up to the end of the second part, viewed in place; else (rare) made in `spare`.
std::string_view DateAndClock(std::string_view timeText, std::string& spare) {
  const size_t blank = timeText.find(' ');
  if (blank == std::string_view::npos) {
    spare.assign(timeText).push_back(' ');
    return spare;
  }
  const size_t next = timeText.find(' ', blank + 1);
  return next == std::string_view::npos ? timeText : timeText.substr(0, next);
}

}  // namespace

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

RowJudgement ClassifyRow(std::string_view number, std::string_view queryResult,
                         const RunInputs& inputs, const DateTime& queryStart,
                         const DateTime& now) {
  RowJudgement j;
  auto& cells = j.cells;
  cells.reserve(kResultColumnCount);
  std::string queryTime = FormatQueryTime(queryStart);  // moved into its cell: one copy fewer a row

  const std::string failure = RowFailureText(queryResult);
  if (!failure.empty()) {
    j.rowClass = RowClass::kFailed;
    cells.emplace_back(kColQueryTime, std::move(queryTime));
    for (size_t col = kColCompany; col < kResultColumnCount; ++col) {
      if (col != kColRemark) cells.emplace_back(col, failure);
    }
    return j;
  }

  const DigestView v = ViewDigest(queryResult);
  std::string state = StateText(v.state);

  std::optional<std::string> remark;
  if (auto reason = LookUpRegisterRemark(inputs.registerChoice, inputs.registerText, number)) {
    remark = "[" + *reason + "]";
    j.registered = true;
  }
  if (auto rule = RuleRemark(*inputs.Rules(), inputs.ruleScope, v.latestDescription,
                             v.wholeReply)) {
    remark = std::move(rule);
  }

  auto [firstDate, firstClock] = SplitTimeText(v.firstTime);
  std::string spare;
  const DateTime firstAt = TextToDateTime(DateAndClock(v.firstTime, spare));
  const bool isSigned = IsSignedDescription(v.latestDescription);
  j.rowClass = isSigned ? RowClass::kSigned : RowClass::kNotSigned;

  cells.emplace_back(kColQueryTime, std::move(queryTime));
  cells.emplace_back(kColCompany, inputs.courierName);
  cells.emplace_back(kColFirstTime, v.firstTime);
  cells.emplace_back(kColFirstTrace, v.firstDescription);
  cells.emplace_back(kColLatestTime, v.latestTime);
  cells.emplace_back(kColLatestTrace, v.latestDescription);
  cells.emplace_back(kColLastState, (isSigned ? kSignedText : kNotSignedText).str());
  if (remark) cells.emplace_back(kColRemark, std::move(*remark));

  if (isSigned) {
    auto [latestDate, latestClock] = SplitTimeText(v.latestTime);
    const DateTime latestAt = TextToDateTime(DateAndClock(v.latestTime, spare));
    cells.emplace_back(kColMinutes, std::to_string(MinutesBetween(latestAt, firstAt)));
    cells.emplace_back(kColSentDate, std::move(firstDate));
    cells.emplace_back(kColSentClock, std::move(firstClock));
    cells.emplace_back(kColSignedDate, std::move(latestDate));
    cells.emplace_back(kColSignedClock, std::move(latestClock));
    cells.emplace_back(kColState, std::move(state));
    cells.emplace_back(kColDelay, kSignedText);
  } else {
    const int32_t hours = MinutesBetween(now, TextToDateTime(v.latestTime)) / 60;
    cells.emplace_back(kColMinutes, std::to_string(MinutesBetween(now, firstAt)));
    cells.emplace_back(kColSentDate, std::move(firstDate));
    cells.emplace_back(kColSentClock, std::move(firstClock));
    cells.emplace_back(kColSignedDate, kNotSignedText);
    cells.emplace_back(kColSignedClock, kNotSignedText);
    cells.emplace_back(kColState, std::move(state));
    cells.emplace_back(kColDelay, DelayText(hours, inputs.delayHours));
  }
  return j;
}

}  // namespace zentrova
