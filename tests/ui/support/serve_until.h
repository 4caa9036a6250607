// Serving the UI thread's events in a test until a condition holds.
#pragma once

#include <functional>

namespace zentrova::test_support {

// Serves events until `done` holds; false after `limitMs`.
bool ServeUntil(const std::function<bool()>& done, int limitMs = 20000);

}  // namespace zentrova::test_support
