/*
 * Keeps named totals in one map behind a mutex, for any thread to add to or read.
 */
#include "platform/win/ProcessCounters.h"

#include <map>
#include <mutex>
#include <string>

namespace zv7::win {

namespace {

struct Counters {
    std::mutex lock;
    // The transparent comparison lets a lookup use a string_view without building a string.
    std::map<std::string, unsigned long, std::less<>> values;
};

Counters& TheCounters()
{
    static auto* counters = new Counters;  // never destroyed: threads may outlive statics
    return *counters;
}

}  // namespace

void AddToProcessCounter(const char* name, unsigned long amount)
{
    if (!name)
        return;
    Counters& counters = TheCounters();
    // A count that cannot be stored for lack of memory is dropped, so counting does not disturb
    // the caller.
    try {
        std::lock_guard<std::mutex> guard(counters.lock);
        counters.values[name] += amount;
    } catch (...) {
    }
}

unsigned long ProcessCounter(const char* name)
{
    if (!name)
        return 0;
    Counters& counters = TheCounters();
    std::lock_guard<std::mutex> guard(counters.lock);
    const auto found = counters.values.find(std::string_view(name));
    return found == counters.values.end() ? 0 : found->second;
}

}  // namespace zv7::win
