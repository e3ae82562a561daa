// One device type that a DTM serves, as its data set describes it: the
// DTM information and parameter documents write it as an fdt:DtmDeviceType
// entry with its version, languages and bus categories.
#pragma once

#include <array>

#include "common/xmlhelperclass/T_XmlList.h"
#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

struct T_DEVICE_TYPE_INFO {
    // Room for the Windows language identifiers of one device type; the
    // count says how many of them are used.
    static constexpr std::size_t MaxLanguages = 256;

    CComBSTR deviceTypeInformation;
    CComBSTR name;
    CComBSTR vendor;
    CComBSTR version;
    CComBSTR date;
    ULONG manufacturerId = 0;
    ULONG deviceTypeId = 0;
    CComBSTR subDeviceType;
    // 1031 German, 1033 English.
    BYTE languageCount = 0;
    std::array<WORD, MaxLanguages> languageIds{};
    // Protocol numbers of the bus categories (0 none, 1 PROFIBUS DP/V1,
    // 2 HART, 3 the station bus, 4 PROFIBUS DP/V0, 5 FF H1).
    LONG requiredProtocol = 0;
    LONG supportedProtocol = 0;
};

using XmlDeviceTypeList = T_XmlList<T_DEVICE_TYPE_INFO>;
