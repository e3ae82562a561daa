// Named counters of the whole process, one set however many libraries and
// loaded modules count into it: what a benchmark or a test reads of work
// done deep inside a module it cannot reach otherwise.
#pragma once

namespace zv7::win {

// Adds to the counter of that name (a new one starts at 0).
void AddToProcessCounter(const char* name, unsigned long amount = 1);
// The counter's value; 0 for one never counted.
unsigned long ProcessCounter(const char* name);

}  // namespace zv7::win
