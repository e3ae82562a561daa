// Enumerations and records of the hardware database interface, as its
// clients receive them. The records hold plain BSTRs and VARIANTs that
// belong to the caller once a method has handed them out.
#pragma once

#include "common/helperclass/ZV7ValueTypes.h"
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "platform/win/WinTypes.h"

// The kind of module asked for; getModulInformation also takes 30000
// (central module on Ethernet in function mode 5), which no name covers.
enum E_IF_ZV7MODUL_TYPE : LONG {
    E_IF_GRT = 1,
    E_IF_KPX_PB = 2,
    E_IF_KPX_ETH = 3,
    E_IF_KPX_ETH_IP = 4,
};

// The Language key of the text table.
enum E_IF_BRENK_LANGUAGE_INDEX : LONG {
    E_IF_BRENK_LANGUAGE_INDEX_GERMAN = 0,
    E_IF_BRENK_LANGUAGE_INDEX_ENGLISH = 1,
    E_IF_BRENK_LANGUAGE_INDEX_FRENCH = 2,
};

struct PQ_IF_ZV7ModulInfo {
    BSTR sTypNumber;
    BSTR sModulName;
    ULONG uModulID;
};

struct PQ_IF_ZV7ConfigInfo {
    ULONG group;
    ULONG functionMode;
    ULONG hardwareNumber;
    ULONG lenByteInSB;
    ULONG lenByteOutSB;
    ULONG lenByteInDP;
    ULONG lenByteOutDP;
    ULONG lenByteAlarm;
};

// Most bus-master configuration bytes a module has.
constexpr ULONG ZV7_BMCP_CONFIG_SIZE = 18;

struct T__IFZV7_CONFIG_BMCP_MODULE {
    BYTE bmcpConfig[ZV7_BMCP_CONFIG_SIZE];
    ULONG dataLength;
};

struct PQ__IF_ZV7Choice {
    BSTR name;
    ULONG uChoiceHandle;
};

struct PQ__IF_ZV7OperationMode {
    LONG uMode;
    BSTR sSubfamily;
    BSTR sTypNr;
    LONG modulID;
    LONG currentModulID;
};

struct PQ__IF_ZV7DBVersion {
    ULONG uDBVersion;
    BSTR sDBVersion;
};

struct PQ_IF_ZV7_VALUE_ITEM {
    BYTE bWriteable;
    BYTE bVisible;
    VARIANT vValue;
};

struct PQ_IF_ZV7_CHOICE_STATE {
    BYTE bValid;
    ULONG uChoicelistHandle;
    BSTR currentChoiceString;
    ULONG uCurrentChoiceHandle;
};

struct PQ_IF_ZV7_MAPPING {
    PQ_IF_ZV7VALUE_DATATYP eDatatyp;
    BYTE uoffsetByteSB;
    BYTE uoffsetByteDP;
    BYTE uoffsetBit;
    ULONG ubitLen;
};

struct PQ_IF_ZV7_LIMIT {
    BYTE bValid;
    PQ_IF_ZV7_VALUE_ITEM lower;
    PQ_IF_ZV7_VALUE_ITEM upper;
};

struct PQ_IF_ZV7_REGISTER_COIL {
    BYTE bValid;
    BSTR registerCoil;
};

struct PQ_IF_ZV7_SIGNAL {
    BYTE bValid;
    BSTR tag;
    BSTR note;
    BSTR terminal;
    BSTR typestring;
    PQ_IF_ZV7_VALUE_ITEM digiMin;
    PQ_IF_ZV7_VALUE_ITEM digiMax;
    PQ_IF_ZV7_VALUE_ITEM digi0;
    PQ_IF_ZV7_VALUE_ITEM digi100;
    PQ_IF_ZV7_VALUE_ITEM phys0;
    PQ_IF_ZV7_VALUE_ITEM phys100;
    BSTR unit;
    BYTE intValid;
    PQ_IF_ZV7_REGISTER_COIL registerCoil;
    PQ_IF_ZV7_VALUE_ITEM messInt;
    PQ_IF_ZV7_LIMIT limitInt;
    PQ_IF_ZV7_VALUE_ITEM messPhys;
    PQ_IF_ZV7_LIMIT limitPhys;
    E_IF_ZV7_CHECKBOX checkbox;
    E_IF_ZV7_CHECKBOX_SELECTION checkboxSelected;
    BYTE output;
    ULONG inputLen;
    ULONG outputLen;
    ULONG alarmLen;
};

struct PQ_IF_ZV7_VALUE {
    BYTE bInsecure;
    LONG handle;
    BYTE visible;
    BYTE bReadOnly;
    PQ_IF_ZV7_VALUE_ITEM nr;
    PQ_IF_ZV7_VALUE_ITEM name;
    PQ_IF_ZV7_VALUE_ITEM tooltip;
    PQ_IF_ZV7_VALUE_ITEM value;
    PQ_IF_ZV7_CHOICE_STATE choice;
    PQ_IF_ZV7_MAPPING mapping;
    PQ_IF_ZV7_LIMIT limit;
    PQ_IF_ZV7_SIGNAL signal;
    E_IF_ZV7_ICON icon;
    E_ZV7_VALUE_DISPLAY display;
};
