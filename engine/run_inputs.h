// The values a query worker reads afresh for every row: the chosen courier,
// the remark rules and their scope, the delay hours and the problem register.
// The UI thread copies each control's text in here whenever it changes; workers
// never touch widgets. All texts are GBK, exactly as the controls hold them.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/gbk_literal.h"

namespace zentrova {

// Which text the remark rules are sought in: the latest trace's description
// ("判断最后一条物流信息") or the whole reply ("判断全部物流信息").
enum class RuleScope { kLatestTrace, kWholeReply };

// One line "condition----remark" of the remark rules; the remark ends at a further "----".
struct RemarkRule {
  std::string condition;
  std::string remark;
};

// The rules of a rules text in line order (CR LF lines; lines without "----"
// give none), indexed by the first bytes of their conditions, so that finding
// the rules a text holds looks at the text's characters rather than at every
// rule.
class RemarkRules {
 public:
  RemarkRules() = default;
  explicit RemarkRules(std::string_view rulesText);

  size_t size() const { return rules_.size(); }
  bool empty() const { return rules_.empty(); }
  const RemarkRule& operator[](size_t i) const { return rules_[i]; }

  // The remark of the last rule whose condition the text holds (found at a
  // character start, as the text search finds it; an empty condition is held
  // by any text that is not empty), or null when none does.
  const std::string* LastMatch(std::string_view text) const;

 private:
  std::vector<RemarkRule> rules_;
  // First two bytes of a condition (one for a one-byte condition) → rule
  // indices in line order.
  std::unordered_map<uint16_t, std::vector<uint32_t>> byFirstBytes_;
  std::unordered_map<uint8_t, std::vector<uint32_t>> byOnlyByte_;
  int lastEmpty_ = -1;  // the last rule whose condition is empty
};

struct RunInputs {
  std::string courierCode;     // hidden box "编辑框_快递公司代码"; empty: no courier chosen
  std::string courierName;     // hidden box "编辑框_快递公司名"
  std::string remarkRules;     // rules box: lines "condition----remark" joined by CR LF
  // remarkRules split, made once when the store takes a new rules text; null in inputs made
  // without the store (Rules() then splits the text itself).
  std::shared_ptr<const RemarkRules> splitRules;
  RuleScope ruleScope = RuleScope::kLatestTrace;
  std::string delayHours = "24";  // delay box text, read by the text-to-integer rule when used
  std::string registerChoice;     // the register chooser's shown text
  std::string registerText;       // the register box text, one entry per registered number

  // The register counts only while the chooser shows exactly "开启疑难件登记窗口".
  bool RegisterOn() const;
  // The rules of remarkRules.
  std::shared_ptr<const RemarkRules> Rules() const;
};

// The chooser text that switches the register on ("开启疑难件登记窗口") and the
// one it shows at start ("不开启疑难件登记窗口").
inline constexpr GbkText kRegisterOnChoice = GbkTextOf<"开启疑难件登记窗口">;
inline constexpr GbkText kRegisterOffChoice = GbkTextOf<"不开启疑难件登记窗口">;

// Thread-safe holder of the current inputs. Snapshots are immutable and cheap
// to take, so a worker can read them for every row even when the register or
// the rules are long; a setter replaces the whole snapshot, and a new rules
// text is split once here rather than for every row.
class RunInputsStore {
 public:
  // Rules split for the empty rules text too: a run reads them for every row.
  RunInputsStore() : RunInputsStore(RunInputs{}) {}
  explicit RunInputsStore(RunInputs initial);

  std::shared_ptr<const RunInputs> Get() const;

  void SetCourier(std::string code, std::string name);
  void SetRemarkRules(std::string rules);
  void SetRuleScope(RuleScope scope);
  void SetDelayHours(std::string text);
  void SetRegisterChoice(std::string choice);
  void SetRegisterText(std::string text);

 private:
  template <typename Change>
  void Update(Change change);

  mutable std::mutex mutex_;
  std::shared_ptr<const RunInputs> current_;
};

}  // namespace zentrova
