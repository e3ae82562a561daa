// Polls a condition that another thread makes true, with a bound far above
// any real delay so that a slow machine never fails a correct test.
#pragma once

#include <chrono>
#include <functional>

namespace helperclass_test {

constexpr std::chrono::milliseconds GenerousBound{10000};
// How long a test watches a thread that must stay blocked.
constexpr std::chrono::milliseconds BlockedGrace{100};

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = GenerousBound);

}  // namespace helperclass_test
