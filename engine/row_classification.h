// How one result row is judged from its tracking reply: failed, signed or not
// signed, and every cell the query worker writes for it (first and latest
// trace, minutes under way, delay, state, remark from the problem register and
// from the user's remark rules). A pure function of the reply, the run inputs
// and two clock readings, so it can be tested with a fixed clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/relay_protocol.h"
#include "engine/result_columns.h"
#include "engine/run_inputs.h"
#include "foundation/date_time.h"

namespace zentrova {

// What the relay query gives for a request that got no usable answer (no
// connection, time-out, error status, empty body): a failed row, never a
// parcel that is not signed. The relay client's own failure text.
inline constexpr GbkText kRequestFailedText = kQueryFailedText;

enum class RowClass { kFailed, kSigned, kNotSigned };

// The values a trace digest carries, each taken by the text-between rule.
struct DigestValues {
  std::string state;              // as the relay sent it
  std::string firstTrace;
  std::string latestTrace;
  std::string wholeReply;         // cut at its first "%"
  std::string latestDescription;
  std::string latestTime;
  std::string firstTime;
  std::string firstDescription;
};
DigestValues ReadDigest(std::string_view digest);

// The failure text a row shows for a query result that is not a digest
// ("暂未推送", "无物流信息", "推送失败", or "查询失败" when the request itself
// failed); empty for a digest.
std::string RowFailureText(std::string_view queryResult);

// "在途", "签收", "问题件" for the states "2", "3", "4"; any other state unchanged.
std::string StateText(std::string_view state);

// Signed: the description holds a signed keyword and no not-signed keyword.
bool IsSignedDescription(std::string_view latestDescription);

// Whole minutes from `earlier` to `later`, the sub-second rounding of the
// day-fraction reckoning included: exactly -5 minutes gives -4.
int32_t MinutesBetween(const DateTime& later, const DateTime& earlier);

// "date clock" split of a trace time at its blanks.
std::pair<std::string, std::string> SplitTimeText(std::string_view timeText);

// Query time cell: FormatDateIso date, a blank, H:M:S with two-digit parts.
std::string FormatQueryTime(const DateTime& at);

// The delay cell of a not-signed row whose latest trace is `hoursSinceLatest` old.
std::string DelayText(int32_t hoursSinceLatest, std::string_view delayHoursText);

// The remark the rules give (later lines win), or nullopt when no rule matches.
std::optional<std::string> RuleRemark(const RemarkRules& rules, RuleScope scope,
                                      std::string_view latestDescription,
                                      std::string_view wholeReply);
// The same for a rules text, split for this call.
std::optional<std::string> RuleRemark(std::string_view rules, RuleScope scope,
                                      std::string_view latestDescription,
                                      std::string_view wholeReply);

struct RowJudgement {
  RowClass rowClass = RowClass::kFailed;
  bool registered = false;  // a register remark was found (counts on top of the class)
  // A failed row whose request the relay refused for its signature ("Error-Key"): it shows as not
  // yet pushed, and the run says apart how many there were, since a wrong key is the user's to mend.
  bool keyRefused = false;
  // The cells to write, in column order; columns not listed stay as they were.
  std::vector<std::pair<size_t, std::string>> cells;
};

// Judges a row. `queryResult` is what the relay query returned for `number`;
// `queryStart` is the wall-clock time the worker began the row; `now` the wall
// clock after the reply arrived (minutes and delay of a not-signed parcel).
RowJudgement ClassifyRow(std::string_view number, std::string_view queryResult,
                         const RunInputs& inputs, const DateTime& queryStart,
                         const DateTime& now);

}  // namespace zentrova
