// Query steps for run tests, in the one form the program runs: a fake's answer
// goes to the exchange, and the judging takes it as it stands, so the answer is
// what the row is judged by.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/query_run.h"

namespace zentrova::testing {

inline std::string AnswerAsItStands(std::string answer) { return answer; }

inline std::unique_ptr<QueryStep> QueryStepAnswering(RunInputsStore& inputs, QueryExchange exchange,
                                                     ThreadStarter startThread = {}) {
  return std::make_unique<QueryStep>(inputs, std::move(exchange), &AnswerAsItStands, std::move(startThread));
}

// A thread starter that never starts one: the run's finishing thread cannot start.
inline std::thread NoThread(std::function<void()>) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

}  // namespace zentrova::testing
