#include "engine/row_classification.h"

#include <array>
#include <cmath>

#include "engine/register_lookup.h"
#include "engine/relay_protocol.h"
#include "foundation/http_text.h"
#include "foundation/text.h"

namespace zentrova {
namespace {

// Digest markers: 发出物流信息% / %最新物流信息 / 最新物流信息% / %全部 / 全部% / %发出物流信息
constexpr std::string_view kFirstStart = "\xB7\xA2\xB3\xF6\xCE\xEF\xC1\xF7\xD0\xC5\xCF\xA2%";
constexpr std::string_view kFirstEnd = "%\xD7\xEE\xD0\xC2\xCE\xEF\xC1\xF7\xD0\xC5\xCF\xA2";
constexpr std::string_view kLatestStart = "\xD7\xEE\xD0\xC2\xCE\xEF\xC1\xF7\xD0\xC5\xCF\xA2%";
constexpr std::string_view kLatestEnd = "%\xC8\xAB\xB2\xBF";
constexpr std::string_view kWholeStart = "\xC8\xAB\xB2\xBF%";
constexpr std::string_view kStateEnd = "%\xB7\xA2\xB3\xF6\xCE\xEF\xC1\xF7\xD0\xC5\xCF\xA2";

// Cell texts.
constexpr std::string_view kSignedText = "\xD2\xD1\xC7\xA9\xCA\xD5";     // 已签收
constexpr std::string_view kNotSignedText = "\xCE\xB4\xC7\xA9\xCA\xD5";  // 未签收
constexpr std::string_view kOnTime = "\xD5\xFD\xB3\xA3";                 // 正常
constexpr std::string_view kOverPrefix = "\xB3\xAC";                     // 超
constexpr std::string_view kOverSuffix = "h\xCE\xB4\xB8\xFC\xD0\xC2";    // h未更新

constexpr std::array<std::string_view, 18> kSignedKeywords = {
    "\xD2\xD1\xC7\xA9\xCA\xD5",                  // 已签收
    "\xD2\xD1\xCD\xD7\xCD\xB6",                  // 已妥投
    "\xC7\xA9\xCA\xD5\xC8\xCB",                  // 签收人
    "\xD5\xFD\xB3\xA3\xC7\xA9\xCA\xD5",          // 正常签收
    "]\xCD\xD7\xCD\xB6",                         // ]妥投
    "\xB2\xA2\xC7\xA9\xCA\xD5",                  // 并签收
    "\xA1\xBF\xC7\xA9\xCA\xD5",                  // 】签收
    "]\xC7\xA9\xCA\xD5",                         // ]签收
    ".\xCD\xD7\xCD\xB6",                         // .妥投
    "\xCD\xD7\xCD\xB6",                          // 妥投
    "\xC5\xC9\xCB\xCD\xCD\xEA\xB1\xCF",          // 派送完毕
    "\xD2\xD1\xBE\xAD\xC7\xA9\xCA\xD5",          // 已经签收
    "\xD2\xD1\xB1\xBB\xC7\xA9\xCA\xD5",          // 已被签收
    "\xA1\xBE\xC7\xA9\xCA\xD5\xA1\xBF",          // 【签收】
    "\xB1\xBE\xC8\xCB",                          // 本人
    " \xC7\xA9\xCA\xD5",                         // " 签收"
    "\xC7\xA9\xCA\xD5",                          // 签收
    "\xBB\xB6\xD3\xAD\xC4\xFA\xD4\xD9\xB4\xCE",  // 欢迎您再次
};

constexpr std::array<std::string_view, 5> kNotSignedKeywords = {
    "\xD7\xBC\xB1\xB8\xC7\xA9\xCA\xD5",                  // 准备签收
    "\xCE\xB4\xC7\xA9\xCA\xD5",                          // 未签收
    "\xCA\xA7\xB0\xDC\xC7\xA9\xCA\xD5\xC2\xBC\xC8\xEB",  // 失败签收录入
    "\xC7\xA9\xCA\xD5\xCA\xA7\xB0\xDC",                  // 签收失败
    "\xCE\xB4\xCD\xD7\xCD\xB6",                          // 未妥投
};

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
  if (state == "2") return "\xD4\xDA\xCD\xBE";          // 在途
  if (state == "3") return "\xC7\xA9\xCA\xD5";          // 签收
  if (state == "4") return "\xCE\xCA\xCC\xE2\xBC\xFE";  // 问题件
  return std::string(state);
}

bool IsSignedDescription(std::string_view latestDescription) {
  bool signedKeyword = false;
  for (std::string_view keyword : kSignedKeywords) {
    if (Contains(latestDescription, keyword)) {
      signedKeyword = true;
      break;
    }
  }
  if (!signedKeyword) return false;
  for (std::string_view keyword : kNotSignedKeywords) {
    if (Contains(latestDescription, keyword)) return false;
  }
  return true;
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

std::string FormatQueryTime(const DateTime& at) {
  return FormatDateIso(at) + " " + FormatClock(at);
}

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
  const std::string queryTime = FormatQueryTime(queryStart);

  const std::string failure = RowFailureText(queryResult);
  if (!failure.empty()) {
    j.rowClass = RowClass::kFailed;
    cells.emplace_back(kColQueryTime, queryTime);
    for (size_t col = kColCompany; col < kResultColumnCount; ++col) {
      if (col != kColRemark) cells.emplace_back(col, failure);
    }
    return j;
  }

  const DigestView v = ViewDigest(queryResult);
  const std::string state = StateText(v.state);

  std::optional<std::string> remark;
  if (auto reason = LookUpRegisterRemark(inputs.registerChoice, inputs.registerText, number)) {
    remark = "[" + *reason + "]";
    j.registered = true;
  }
  if (auto rule = RuleRemark(*inputs.Rules(), inputs.ruleScope, v.latestDescription,
                             v.wholeReply)) {
    remark = std::move(rule);
  }

  const auto [firstDate, firstClock] = SplitTimeText(v.firstTime);
  const DateTime firstAt = TextToDateTime(firstDate + " " + firstClock);
  const bool isSigned = IsSignedDescription(v.latestDescription);
  j.rowClass = isSigned ? RowClass::kSigned : RowClass::kNotSigned;

  cells.emplace_back(kColQueryTime, queryTime);
  cells.emplace_back(kColCompany, inputs.courierName);
  cells.emplace_back(kColFirstTime, v.firstTime);
  cells.emplace_back(kColFirstTrace, v.firstDescription);
  cells.emplace_back(kColLatestTime, v.latestTime);
  cells.emplace_back(kColLatestTrace, v.latestDescription);
  cells.emplace_back(kColLastState, isSigned ? kSignedText : kNotSignedText);
  if (remark) cells.emplace_back(kColRemark, *remark);

  if (isSigned) {
    const auto [latestDate, latestClock] = SplitTimeText(v.latestTime);
    const DateTime latestAt = TextToDateTime(latestDate + " " + latestClock);
    cells.emplace_back(kColMinutes, std::to_string(MinutesBetween(latestAt, firstAt)));
    cells.emplace_back(kColSentDate, firstDate);
    cells.emplace_back(kColSentClock, firstClock);
    cells.emplace_back(kColSignedDate, latestDate);
    cells.emplace_back(kColSignedClock, latestClock);
    cells.emplace_back(kColState, state);
    cells.emplace_back(kColDelay, kSignedText);
  } else {
    const int32_t hours = MinutesBetween(now, TextToDateTime(v.latestTime)) / 60;
    cells.emplace_back(kColMinutes, std::to_string(MinutesBetween(now, firstAt)));
    cells.emplace_back(kColSentDate, firstDate);
    cells.emplace_back(kColSentClock, firstClock);
    cells.emplace_back(kColSignedDate, kNotSignedText);
    cells.emplace_back(kColSignedClock, kNotSignedText);
    cells.emplace_back(kColState, state);
    cells.emplace_back(kColDelay, DelayText(hours, inputs.delayHours));
  }
  return j;
}

}  // namespace zentrova
