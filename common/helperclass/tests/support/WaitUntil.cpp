/*
 * Retries the condition on the caller's thread until it holds or time runs out.
 */
#include "WaitUntil.h"

#include <thread>

namespace helperclass_test {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        // Checked after the condition, so a zero bound still tries once.
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace helperclass_test
