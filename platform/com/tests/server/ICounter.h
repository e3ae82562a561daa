// The interface of the test server's class: a counter object created
// through the class registry from a shared library.
#pragma once

#include "platform/com/Dispatch.h"

struct ICounter : IDispatch {
    ZV7_INTERFACE(ICounter, IDispatch, "3C5A2E10-7B41-4C0E-9A55-0D1F6E2B7A01")
    virtual HRESULT Increment(LONG* value) = 0;
    // The number of counter objects alive in the server library.
    virtual HRESULT LiveObjects(LONG* count) = 0;
};

constexpr CLSID CLSID_TestCounter = MakeGuid("3C5A2E10-7B41-4C0E-9A55-0D1F6E2B7A02");
constexpr GUID LIBID_TestCounterLib = MakeGuid("3C5A2E10-7B41-4C0E-9A55-0D1F6E2B7A03");
constexpr CATID CATID_TestCounters = MakeGuid("3C5A2E10-7B41-4C0E-9A55-0D1F6E2B7A04");
inline constexpr const wchar_t* kTestCounterProgId = L"ZV7Test.Counter.1";
inline constexpr const wchar_t* kTestCounterVersionIndependentProgId = L"ZV7Test.Counter";
