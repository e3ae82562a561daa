/*
 * Copies and empties value records and turns a packed version number into text. Emptying goes from
 * the record down through its nested items, and the record can be filled again afterwards.
 */
#include "common/helperclass/T_ZV7_VALUE.h"

#include <utility>

void T_SIGNAL_INFO::Clear()
{
    tag.Empty();
    note.Empty();
    terminal.Empty();
    typestring.Empty();
    unit.Empty();
    registerCoil.registerCoil.Empty();
    for (T_VALUE_ITEM* item : {&digiMin, &digiMax, &digi0, &digi100, &phys0, &phys100, &messInt, &messPhys})
        item->Clear();
    limitInt.Clear();
    limitPhys.Clear();
}

T_ZV7_VALUE& T_ZV7_VALUE::operator=(const T_ZV7_VALUE& other)
{
    if (this != &other) {
        // Copying may throw, the move after it cannot, so this record changes only once the copy
        // is complete.
        T_ZV7_VALUE copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void T_ZV7_VALUE::Clear()
{
    nr.Clear();
    name.Clear();
    tooltip.Clear();
    value.Clear();
    choice.currentChoiceString.Empty();
    limit.Clear();
    signal.Clear();
}

bool VersionTextOf(const T_ZV7_VALUE& value, std::wstring* text)
{
    if (value.display != E_ZV7_VALUE_DISPLAY_VERSION || !text)
        return false;
    const VARIANT& v = value.value.vValue;
    std::uint32_t word = 0;
    switch (v.vt) {
    // Unsigned, so a top byte of 0x80 or more shifts down to 128 to 255, not to a negative number.
    case VT_I4: word = static_cast<std::uint32_t>(v.lVal); break;
    case VT_UI4: word = v.ulVal; break;
    default: return false;
    }
    // 0x01020007 gives "1.2.7" and 0x01020000 gives "1.2".
    std::wstring shown = std::to_wstring(word >> 24) + L"." + std::to_wstring((word >> 16) & 0xFFu);
    if ((word & 0xFFFFu) != 0)
        shown += L"." + std::to_wstring(word & 0xFFFFu);
    *text = std::move(shown);
    return true;
}
