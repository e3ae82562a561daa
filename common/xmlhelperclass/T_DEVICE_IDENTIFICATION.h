// One PROFIBUS device identification of the central module, as the
// device-type identification document lists it (one element per field).
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

struct T_DEVICE_IDENTIFICATION {
    WORD identNumber = 0;  // IdTypeID
    WORD manufacturerId = 0;  // Manufacturer_id
    CComBSTR orderId;  // Order_id
    CComBSTR hardwareRevision;  // IdHardwareRevision
    CComBSTR softwareRevision;  // IdSoftwareRevision
    WORD profileId = 0;  // ProfileID
    WORD profileSpecificType = 0;  // ProfileSpecificType
    float imVersion = 0.0f;  // ImVersion
    WORD imSupported = 0;  // ImSupported
};
