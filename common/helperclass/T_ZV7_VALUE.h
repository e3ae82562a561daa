// One parameter, signal or diagnosis value of a module with everything that
// is shown or tested about it. Mirrors the hardware database's value record
// member by member, but owns its texts and variants so that it copies,
// assigns and destroys like a value. Plain members start at zero.
#pragma once

#include "common/helperclass/ZV7ValueTypes.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/CComVariant.h"
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <string>

struct T_VALUE_ITEM {
    std::int8_t bWriteable = 0;
    std::int8_t bVisible = 0;
    CComVariant vValue;

    void Clear() { vValue.Clear(); }
};

struct T_CHOICE_INFO {
    std::int8_t bValid = 0;
    ULONG uChoicelistHandle = 0;
    CComBSTR currentChoiceString;
    ULONG uCurrentChoiceHandle = 0;
};

struct T_MAPPING_INFO {
    PQ_IF_ZV7VALUE_DATATYP eDatatyp{};
    BYTE uoffsetByteSB = 0;
    BYTE uoffsetByteDP = 0;
    BYTE uoffsetBit = 0;
    ULONG ubitLen = 0;
};

struct T_LIMIT_INFO {
    std::int8_t bValid = 0;
    T_VALUE_ITEM lower;
    T_VALUE_ITEM upper;

    void Clear()
    {
        lower.Clear();
        upper.Clear();
    }
};

struct T_REGISTER_COIL_INFO {
    std::int8_t bValid = 0;
    CComBSTR registerCoil;
};

struct T_SIGNAL_INFO {
    std::int8_t bValid = 0;
    CComBSTR tag;
    CComBSTR note;
    CComBSTR terminal;
    CComBSTR typestring;
    T_VALUE_ITEM digiMin;
    T_VALUE_ITEM digiMax;
    T_VALUE_ITEM digi0;
    T_VALUE_ITEM digi100;
    T_VALUE_ITEM phys0;
    T_VALUE_ITEM phys100;
    CComBSTR unit;
    std::int8_t intValid = 0;
    T_REGISTER_COIL_INFO registerCoil;
    T_VALUE_ITEM messInt;
    T_LIMIT_INFO limitInt;
    T_VALUE_ITEM messPhys;
    T_LIMIT_INFO limitPhys;
    E_IF_ZV7_CHECKBOX checkbox = E_IF_ZV7_CHECKBOX_NONE;
    E_IF_ZV7_CHECKBOX_SELECTION checkboxSelected = E_IF_ZV7_CHECKBOX_NONE_SELECTED;
    std::int8_t output = 0;
    ULONG inputLen = 0;
    ULONG outputLen = 0;
    ULONG alarmLen = 0;

    // Texts and variants only.
    void Clear();
};

struct T_ZV7_VALUE {
    std::int8_t bInsecure = 0;
    LONG handle = 0;
    std::int8_t visible = 0;
    std::int8_t bReadOnly = 0;
    T_VALUE_ITEM nr;
    T_VALUE_ITEM name;
    T_VALUE_ITEM tooltip;
    T_VALUE_ITEM value;
    T_CHOICE_INFO choice;
    T_MAPPING_INFO mapping;
    T_LIMIT_INFO limit;
    T_SIGNAL_INFO signal;
    E_IF_ZV7_ICON icon = E_IF_ZV7_ICON_FAILURE;
    // From the catalogue; never stored in a data set.
    E_ZV7_VALUE_DISPLAY display = E_ZV7_VALUE_DISPLAY_NUMBER;

    T_ZV7_VALUE() = default;
    // A variant that cannot be copied throws the copy's error (CComError).
    T_ZV7_VALUE(const T_ZV7_VALUE& other) = default;
    T_ZV7_VALUE(T_ZV7_VALUE&& other) noexcept = default;
    // All or nothing: a failing copy leaves this record as it was.
    T_ZV7_VALUE& operator=(const T_ZV7_VALUE& other);
    T_ZV7_VALUE& operator=(T_ZV7_VALUE&& other) noexcept = default;
    ~T_ZV7_VALUE() = default;

    // Empties every text and variant; flags, handles, numbers, enumerations
    // and the mapping keep their values.
    void Clear();
};

// The text of a value the catalogue shows as a firmware version ("1.2",
// "1.2.7" when the low word is not zero); false, and no text, for a value
// shown as its type says or one that holds no 32-bit whole number.
bool VersionTextOf(const T_ZV7_VALUE& value, std::wstring* text);
