// One module found by the central module's topology scan, as the scan
// identification document reports it to the frame.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

struct T_SCAN_MODULE_INFO {
    WORD slaveAddress = 0;
    WORD identNumber = 0;
    WORD manufacturerId = 0;
    CComBSTR orderId;
    CComBSTR hardwareRevision;
    CComBSTR softwareRevision;
    WORD profileId = 0;
    WORD profileSpecificType = 0;
    CComBSTR serialNumber;
    float imVersion = 0.0f;
    CComBSTR tagFunction;
    CComBSTR tagLocation;
    WORD imSupported = 0;
};
