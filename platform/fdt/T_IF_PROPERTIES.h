// Records of the properties interface that every page and frame control
// uses: about texts, comment, module label and its print settings, status
// bar, texts of the hardware database, device and module identity, and the
// records the two gateway DTMs exchange about their I/O modules.
#pragma once

#include "platform/com/Variant.h"
#include "platform/win/WinTypes.h"

struct T_IF_ABOUT_INFO {
    BSTR productName;
    BSTR version;
    BSTR databaseVersion;
    BSTR fdtVersion;
    BSTR maker;
    BSTR supportAddress;
    BSTR webAddress1;
    BSTR webAddress2;
    // Always 1.
    BYTE flag1;
    // 1 while the frame allows private dialogs.
    BYTE privateDialogsEnabled;
};

// The second and third texts count only with bMoreTexts 1.
struct T_IF_COMMENT {
    BYTE bReadOnly;
    BSTR text1;
    BYTE bMoreTexts;
    BSTR text2;
    BSTR text3;
};

constexpr int ZV7_IF_LABEL_LINES = 16;
constexpr int ZV7_IF_LABEL_MODULES = 17;

struct T_IF_MODUL_LABEL_LINE {
    LONG number;
    BSTR text;
};

// One module of the label print; only valid is set when it is not 1.
struct T_IF_MODUL_LABEL {
    LONG valid;
    LONG slot;
    // At most ZV7_IF_LABEL_LINES.
    LONG lineCount;
    BSTR headerLine;
    BSTR metafilePath;
    T_IF_MODUL_LABEL_LINE lines[ZV7_IF_LABEL_LINES];
};

struct T_IF_LABEL_SETTINGS {
    BSTR printerName;
    BSTR fontName;
    // Points; margins in millimetres.
    LONG fontSize;
    LONG leftMargin;
    LONG topMargin;
    // The central module, then slots 1 to 16.
    BYTE rotation[ZV7_IF_LABEL_MODULES];
    // Answered only; ignored when set.
    BYTE printingAllowed;
    BYTE bReadOnly;
};

struct T_IF_STATUS {
    // 1 once after the data set changed; the read clears it.
    BYTE changed;
    BYTE flag2;
    // 0 to 3, 0 to 2, 0 to 4.
    LONG functionState;
    LONG connectionState;
    LONG diagnosisState;
};

struct T_IF_TEXT {
    // 1 found.
    BYTE status;
    // Null when not found.
    BSTR text;
};

struct T_IF_DEVICE_INFO {
    BYTE flag;
    BSTR moduleType;
    BSTR moduleName;
    // PROFIBUS or Ethernet.
    BSTR variant;
};

struct T_IF_MODUL_INFO {
    LONG value1;
    LONG moduleId;
    LONG value3;
    BSTR typeNumber;
    BSTR moduleName;
    BYTE flags[4];
};

struct T_IF_COMPARE_TEXT {
    BYTE bEqual;
    BSTR message;
};

// One row of an I/O module's signal list, as the central module's CSV
// export and import exchange it with the I/O-module DTMs.
struct T_IF_SIGNAL_LIST_ENTRY {
    // The bus address, or the IP address with its first field in the high byte.
    ULONG stationAddress;
    ULONG further[3];
    // Slot 1 to 16 and the signal's number in the module.
    LONG module;
    LONG signal;
    BSTR tag;
    BSTR note;
    float phys0;
    float phys100;
    BSTR unit;
};

constexpr int ZV7_IF_BMCP_BYTES = 18;

struct T_IF_BMCP_CONFIG {
    BYTE bytes[ZV7_IF_BMCP_BYTES];
    LONG count;
};

struct T_IF_SIGNAL_ITEM {
    BYTE valid;
    LONG number;
    BSTR name;
};

struct T_IF_REGISTER_COIL_RANGES {
    LONG input;
    LONG output;
};
