// The DTM's own version as the frame shows it: written as the
// fdt:VersionInformation of the DTM information document.
#pragma once

#include "platform/com/CComBSTR.h"

struct T_VERSION_INFO {
    CComBSTR name;
    CComBSTR vendor;
    CComBSTR version;
    CComBSTR date;
};
