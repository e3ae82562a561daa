// The program-side twins of the database interface's records: the queries
// fill them, the converter copies them into the interface records, and the
// DTMs' database client receives them. They own their texts.
#pragma once

#include "hwdb/BrenkHWDBTypes.h"
#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

struct T_ZV7_MODULINFO {
    CComBSTR sTypNumber;
    CComBSTR sModulName;
    ULONG uModulID = 0;
};

struct T_ZV7_BMCP_MODULE {
    BYTE bmcpConfig[ZV7_BMCP_CONFIG_SIZE] = {};
    ULONG dataLength = 0;
};

struct T_ZV7_CHOICE {
    CComBSTR name;
    ULONG uChoiceHandle = 0;
};

struct T_ZV7_OPERATIONMODE {
    LONG uMode = 0;
    CComBSTR sSubfamily;
    CComBSTR sTypNr;
    LONG modulID = 0;
    LONG currentModulID = 0;
};

struct T_ZV7_DBVERSION {
    ULONG uDBVersion = 0;
    CComBSTR sDBVersion;
};
