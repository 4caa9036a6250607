/*
 * Keeps the query inputs as immutable snapshots behind a mutex: each setter copies the current
 * RunInputs, changes its fields and publishes a new shared snapshot, so a snapshot taken by Get()
 * never changes under its reader. A rules text is split into RemarkRules once, and LastMatch walks
 * a text's GBK characters, trying only the rules whose first bytes begin there.
 */
#include "engine/run_inputs.h"

#include <utility>

#include "foundation/gbk.h"
#include "foundation/text.h"

namespace zentrova {

bool RunInputs::RegisterOn() const { return registerChoice == kRegisterOnChoice; }

RemarkRules::RemarkRules(std::string_view rulesText) {
  // The offsets below treat the separator as a one-based position: for "ab----x----y" it is 3, so
  // the condition is "ab" and the remark, cut at the next "----", is "x".
  for (const std::string& line : SplitText(rulesText, "\r\n")) {
    const int separator = FindText(line, "----");
    if (separator == -1) continue;
    const std::string_view view(line);
    std::string_view remark = view.substr(static_cast<size_t>(separator - 1) + 4);
    const int next = FindText(remark, "----");
    if (next != -1) remark = remark.substr(0, static_cast<size_t>(next - 1));
    rules_.push_back({std::string(view.substr(0, static_cast<size_t>(separator - 1))), std::string(remark)});
  }
  // An empty condition keeps only its latest index; a one-byte condition is filed by that byte, a
  // longer one by its first two bytes with the first byte high, the same key LastMatch builds.
  for (size_t i = 0; i < rules_.size(); ++i) {
    const std::string& condition = rules_[i].condition;
    const auto index = static_cast<uint32_t>(i);
    if (condition.empty()) {
      lastEmpty_ = static_cast<int>(i);
    } else if (condition.size() == 1) {
      byOnlyByte_[static_cast<uint8_t>(condition[0])].push_back(index);
    } else {
      byFirstBytes_[static_cast<uint16_t>(static_cast<uint8_t>(condition[0]) << 8 |
                                          static_cast<uint8_t>(condition[1]))]
          .push_back(index);
    }
  }
}

const std::string* RemarkRules::LastMatch(std::string_view text) const {
  if (text.empty() || rules_.empty()) return nullptr;
  // The search starts from the last empty condition, which any non-empty text holds; a later match
  // can only raise best.
  int best = lastEmpty_;
  // Of the rules listed for these first bytes, the latest that is found at `pos`.
  const auto latestAt = [&](const std::vector<uint32_t>& candidates, size_t pos) {
    // Candidates run from the latest rule down and stop at best, since an earlier rule cannot win,
    // so the first hit is the latest.
    for (auto it = candidates.rbegin(); it != candidates.rend() && static_cast<int>(*it) > best; ++it) {
      const std::string& condition = rules_[*it].condition;
      if (text.compare(pos, condition.size(), condition) == 0) {
        best = static_cast<int>(*it);
        return;
      }
    }
  };
  // Stepping by GBK character length keeps every match at a character start, never at the second
  // byte of a double-byte character.
  for (size_t pos = 0; pos < text.size(); pos += GbkCharLength(text, pos)) {
    if (!byOnlyByte_.empty()) {
      if (auto found = byOnlyByte_.find(static_cast<uint8_t>(text[pos])); found != byOnlyByte_.end()) {
        latestAt(found->second, pos);
      }
    }
    if (pos + 1 < text.size()) {
      const auto key = static_cast<uint16_t>(static_cast<uint8_t>(text[pos]) << 8 | static_cast<uint8_t>(text[pos + 1]));
      if (auto found = byFirstBytes_.find(key); found != byFirstBytes_.end()) latestAt(found->second, pos);
    }
  }
  return best >= 0 ? &rules_[static_cast<size_t>(best)].remark : nullptr;
}

// Store snapshots share their split rules; inputs made elsewhere are split again on each call.
std::shared_ptr<const RemarkRules> RunInputs::Rules() const {
  if (splitRules) return splitRules;
  return std::make_shared<const RemarkRules>(remarkRules);
}

RunInputsStore::RunInputsStore(RunInputs initial) {
  initial.splitRules = std::make_shared<const RemarkRules>(initial.remarkRules);
  current_ = std::make_shared<const RunInputs>(std::move(initial));
}

std::shared_ptr<const RunInputs> RunInputsStore::Get() const {
  std::lock_guard lock(mutex_);
  return current_;
}

template <typename Change>
void RunInputsStore::Update(Change change) {
  // Copy-on-write under the lock so two setters on different threads never
  // lose each other's field.
  std::lock_guard lock(mutex_);
  // Readers still holding the old snapshot keep it unchanged; only later Get() calls see the new
  // one.
  RunInputs next = *current_;
  change(next);
  current_ = std::make_shared<const RunInputs>(std::move(next));
}

void RunInputsStore::SetCourier(std::string code, std::string name) {
  Update([&](RunInputs& in) {
    in.courierCode = std::move(code);
    in.courierName = std::move(name);
  });
}
void RunInputsStore::SetRemarkRules(std::string rules) {
  // Split outside the lock: a long rules text takes a while, and workers read the store meanwhile.
  auto split = std::make_shared<const RemarkRules>(rules);
  // The text and its split rules go into one snapshot, so no reader sees one without the other.
  Update([&](RunInputs& in) {
    in.remarkRules = std::move(rules);
    in.splitRules = std::move(split);
  });
}
void RunInputsStore::SetRuleScope(RuleScope scope) {
  Update([&](RunInputs& in) { in.ruleScope = scope; });
}
void RunInputsStore::SetDelayHours(std::string text) {
  Update([&](RunInputs& in) { in.delayHours = std::move(text); });
}
void RunInputsStore::SetRegisterChoice(std::string choice) {
  Update([&](RunInputs& in) { in.registerChoice = std::move(choice); });
}
void RunInputsStore::SetRegisterText(std::string text) {
  Update([&](RunInputs& in) { in.registerText = std::move(text); });
}

}  // namespace zentrova
