// Every dtmcore test program runs its tests on a thread in the process's
// multithreaded apartment, as the frame's calls into a DTM arrive.
#include "platform/com/ComRuntime.h"

#include <gtest/gtest.h>

namespace {

class ComEnvironment : public ::testing::Environment {
public:
    void SetUp() override { m_initialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)); }
    void TearDown() override
    {
        if (m_initialised)
            CoUninitialize();
    }

private:
    bool m_initialised = false;
};

const ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new ComEnvironment);

}  // namespace
