// The records in which a gateway DTM's data set answers the private
// interfaces, and in which the central module's data set keeps what its
// I/O-module children tell it. They own their texts, so that they copy and
// destroy like values; CZV7InterfaceConverter turns them into the
// interface records the user-interface library and the other gateway DTM
// exchange, and back.
#pragma once

#include "common/helperclass/T_ZV7_VALUE.h"
#include "dtmcore/T_ID_TEXT.h"
#include "hwdb/HWDBRecords.h"
#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"
#include "dtmcore/T_IM_LIST_ENTRY.h"
#include "dtmcore/T_KPX_DIAGNOSIS.h"

#include <cstdint>

// Entries of the hardware database's lists, as the data set hands them on.
using T_CHOICE_ENTRY = T_ZV7_CHOICE;
using T_OPERATION_MODE_ENTRY = T_ZV7_OPERATIONMODE;

// The three comment texts; the second and third count only with
// bMoreTexts 1, and a write needs it. The record goes by place: the
// interface's second text is comment 3 and its third text comment 2, so
// that the page's second text is the one stored right after comment 1.
struct T_COMMENT {
    BYTE bReadOnly = 0;
    CComBSTR text1;
    BYTE bMoreTexts = 0;
    CComBSTR text3;
    CComBSTR text2;
};

constexpr int ZV7_LABEL_LINES = 16;
constexpr int ZV7_LABEL_MODULES = ZV7_KPX_SLOT_COUNT + 1;

struct T_MODUL_LABEL_LINE {
    LONG number = 0;
    CComBSTR text;
};

// One module's lines of the label print; only valid counts unless it is 1.
struct T_MODUL_LABEL {
    BYTE valid = 0;
    LONG slot = 0;
    // 0 to ZV7_LABEL_LINES.
    LONG lineCount = 0;
    CComBSTR headerLine;
    CComBSTR metafilePath;
    T_MODUL_LABEL_LINE lines[ZV7_LABEL_LINES];
};

// The label-print settings; the names are kept to 259 characters. The
// record goes by place: label number 1 is the interface's font size,
// number 3 its first margin (left), number 2 its second (top); the data
// set stores the numbers in the order 1, 2, 3.
struct T_LABEL_PRINT_SETTINGS {
    CComBSTR printerName;
    CComBSTR fontName;
    LONG number1 = 0;
    LONG number3 = 0;
    LONG number2 = 0;
    // The central module, then slots 1 to 16.
    BYTE rotation[ZV7_LABEL_MODULES] = {};
    BYTE printingAllowed = 0;
    BYTE bReadOnly = 0;
};

// What the status bar of a user interface shows.
struct T_DTM_STATUS {
    // 1 once after new data arrived; the read clears it.
    BYTE changed = 0;
    BYTE flag2 = 0;
    // 0 to 3, 0 to 2, 0 to 4.
    LONG functionState = 0;
    LONG connectionState = 0;
    LONG diagnosisState = 0;
};

// A text of the hardware database; found 1 when it holds one.
struct T_HWDB_TEXT {
    BYTE found = 0;
    CComBSTR text;
};

// The configured module: its type number, variant ("ZV7 KPX" or
// "ZV7 KPX Ethernet") and the data set's name. The order is the data set's.
struct T_DEVICE_INFO {
    BYTE flag = 0;
    CComBSTR typeNumber;
    CComBSTR variant;
    CComBSTR name;
};

// One module of the station as its module information lists it.
struct T_MODUL_RECORD {
    LONG value1 = 0;
    LONG moduleId = 0;
    LONG value3 = 0;
    CComBSTR typeNumber;
    CComBSTR moduleName;
    BYTE flags[4] = {};
};

// The online compare of one slot.
struct T_COMPARE_TEXT {
    BYTE bEqual = 0;
    CComBSTR message;
};

// The device name with whether the user may change it.
struct T_DEVICE_NAME {
    BYTE bReadOnly = 0;
    CComBSTR name;
};

// One row of an I/O module's signal list (CSV export and import).
struct T_SIGNAL_LIST_ENTRY {
    ULONG stationAddress = 0;
    ULONG further[3] = {};
    LONG module = 0;
    LONG signal = 0;
    CComBSTR tag;
    CComBSTR note;
    float phys0 = 0;
    float phys100 = 0;
    CComBSTR unit;
};

constexpr int ZV7_CONFIG_BLOCK_BYTES = 6;
constexpr int ZV7_PARAMETER_BLOCK_BYTES = 14;

struct T_CONFIG_BLOCK {
    BYTE bytes[ZV7_CONFIG_BLOCK_BYTES] = {};
};

struct T_PARAMETER_BLOCK {
    BYTE bytes[ZV7_PARAMETER_BLOCK_BYTES] = {};
};

// The register and coil counts, or start numbers, of an I/O module.
struct T_REGISTER_COIL_PAIR {
    LONG input = 0;
    LONG output = 0;
};

// A numbered text that may be missing (text null unless valid is 1).
struct T_OPTIONAL_TEXT {
    BYTE valid = 0;
    LONG number = 0;
    CComBSTR text;
};
