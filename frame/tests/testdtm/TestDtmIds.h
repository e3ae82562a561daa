// The class of the frame's test DTM.
#pragma once

#include "platform/com/Guid.h"

namespace zv7::frametest {

constexpr CLSID CLSID_FrameTestDtm = MakeGuid("5B0E9D52-7C41-4F0A-9C1D-2E7A1F3B8D64");
constexpr const wchar_t* kFrameTestDtmProgId = L"ZV7Test.FrameDtm";

}  // namespace zv7::frametest
