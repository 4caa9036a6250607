#include "engine/run_inputs.h"

#include <utility>

namespace zentrova {

// 开启疑难件登记窗口 / 不开启疑难件登记窗口
const char* const kRegisterOnChoice =
    "\xBF\xAA\xC6\xF4\xD2\xC9\xC4\xD1\xBC\xFE\xB5\xC7\xBC\xC7\xB4\xB0\xBF\xDA";
const char* const kRegisterOffChoice =
    "\xB2\xBB\xBF\xAA\xC6\xF4\xD2\xC9\xC4\xD1\xBC\xFE\xB5\xC7\xBC\xC7\xB4\xB0\xBF\xDA";

bool RunInputs::RegisterOn() const { return registerChoice == kRegisterOnChoice; }

std::shared_ptr<const RunInputs> RunInputsStore::Get() const {
  std::lock_guard lock(mutex_);
  return current_;
}

template <typename Change>
void RunInputsStore::Update(Change change) {
  // Copy-on-write under the lock so two setters on different threads never
  // lose each other's field.
  std::lock_guard lock(mutex_);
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
  Update([&](RunInputs& in) { in.remarkRules = std::move(rules); });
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
