// The identification of the device a DTM stands for, asked by document.
#pragma once

#include "platform/com/Dispatch.h"

struct IDtmInformation2 : IDispatch {
    ZV7_INTERFACE(IDtmInformation2, IDispatch, "C2934CC6-B72D-4611-890F-1C6531D1F8EB")
    // The second argument is not evaluated by the DTMs of this system.
    virtual HRESULT GetDeviceIdentificationInformation(BSTR request, BSTR reserved, BSTR* identification) = 0;
};
constexpr IID IID_IDtmInformation2 = IDtmInformation2::iid;
