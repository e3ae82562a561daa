// The test's thread as an apartment for the time of a test, as the frame's
// main thread is: the global interface table serves it from then on.
#pragma once

#include "platform/com/Com.h"

namespace dlgstest {

struct ComApartment {
    ComApartment() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~ComApartment() { CoUninitialize(); }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
};

}  // namespace dlgstest
