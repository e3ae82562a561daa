/*
 * Copies data between the program's own records and the T_IF records of the interface, in both
 * directions. Each Convert method hands Build a fill function; Build runs it on a fresh local
 * record and moves the result to the target, or clears the target when the fill throws. Texts are
 * copied, so source and result can be released independently. T_IF records hold raw BSTR and
 * VARIANT fields, which the matching Free overload gives back, while the program's records clean
 * up through their members. The byte blocks bypass Build and are copied straight into the caller's
 * memory.
 */
#include "dtmcore/CZV7InterfaceConverter.h"

#include "platform/com/Bstr.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace {

// A conversion that cannot finish: the record built so far is dropped.
struct ConversionFailed { };

// SysFreeString ignores null, so fields that were never filled can be passed as well; the reset
// keeps a second call from freeing the same text again.
void FreeText(BSTR& text)
{
    ::SysFreeString(text);
    text = nullptr;
}

// VariantInit follows so that the value reads as empty whatever VariantClear returned.
void FreeValue(VARIANT& value)
{
    ::VariantClear(&value);
    ::VariantInit(&value);
}

// Copies by the stored length, so zero characters inside the text survive. Null stays null and an
// empty text stays an allocated empty text; the caller owns the result.
BSTR NewText(BSTR from)
{
    if (!from)
        return nullptr;
    BSTR copy = ::SysAllocStringLen(from, ::SysStringLen(from));
    if (!copy)
        throw ConversionFailed{};
    return copy;
}

// Unlike the BSTR overload this one never returns null: a null source becomes an allocated empty
// text. It stops at the first zero character.
BSTR NewText(const wchar_t* from)
{
    BSTR copy = ::SysAllocString(from ? from : L"");
    if (!copy)
        throw ConversionFailed{};
    return copy;
}

// VariantCopy clears its target before writing, so the target must be a valid VARIANT by then;
// stray bytes in it could be taken for a pointer to free.
void CopyValue(const VARIANT& from, VARIANT* to)
{
    ::VariantInit(to);
    if (FAILED(::VariantCopy(to, &from)))
        throw ConversionFailed{};
}

// The value records keep names and texts in values; an empty one is no text.
BSTR TextOf(const VARIANT& from)
{
    if (from.vt == VT_EMPTY || from.vt == VT_NULL)
        return nullptr;
    if (from.vt == VT_BSTR)
        return NewText(from.bstrVal);
    VARIANT text;
    ::VariantInit(&text);
    // Other types are turned into text, so a VT_I4 of 12 gives "12". A type without a text form
    // ends the whole conversion, not just this field.
    if (FAILED(::VariantChangeType(&text, &from, 0, VT_BSTR)))
        throw ConversionFailed{};
    // The converted BSTR passes to the caller, which is why the local VARIANT is not cleared.
    return text.bstrVal;
}

// Reads a number that may be stored in another type: the text "7" gives 7, an empty value 0. Text
// that is no number throws, and Build then drops the record. A VT_UI4 owns no memory, so nothing
// is cleared afterwards.
ULONG NumberOf(const VARIANT& from)
{
    if (from.vt == VT_EMPTY || from.vt == VT_NULL)
        return 0;
    VARIANT number;
    ::VariantInit(&number);
    if (FAILED(::VariantChangeType(&number, &from, 0, VT_UI4)))
        throw ConversionFailed{};
    return number.ulVal;
}

// Counterpart of NewText for the program's records. A null source leaves the target without a
// text; otherwise Attach takes over the fresh copy without copying it again, and the target frees
// it later.
void AssignText(CComBSTR& to, BSTR from)
{
    to.Empty();
    if (from) {
        to.Attach(::SysAllocStringLen(from, ::SysStringLen(from)));
        if (!to)
            throw ConversionFailed{};
    }
}

// Gives the record its own copy of the value, so a text in it stays valid after the interface
// record has been freed.
void AssignValue(CComVariant& to, const VARIANT& from)
{
    to.Clear();
    if (FAILED(::VariantCopy(&to, &from)))
        throw ConversionFailed{};
}

// A mapped enumeration: values outside 0..last leave the target as it was.
template <class Target>
void MapRange(LONGLONG value, LONGLONG last, Target& to)
{
    // Both ends count: with last 2 the values 0, 1 and 2 are taken over, while -1 and 3 leave the
    // default of the fresh record. Comparing as LONGLONG keeps a large unsigned value from turning
    // negative and a negative one from passing as large.
    if (value >= 0 && value <= last)
        to = static_cast<Target>(value);
}

// Builds the target in a record of its own and hands it over whole; a
// failing fill frees what it made and clears the target.
template <class Record, class Fill>
bool Build(Record* target, Fill&& fill)
{
    // A null target is refused before the fill runs, so nothing has been allocated yet.
    if (!target)
        return false;
    // The empty braces set raw pointers to null and VARIANTs to VT_EMPTY. The clean-up below
    // relies on it, since a fill may throw after any number of fields.
    Record built{};
    try {
        fill(built);
    } catch (...) {
        // Only record types with a Free overload are freed by hand; for the others the destructors
        // of their members do it. A new T_IF record with raw texts therefore needs its own
        // overload, or a failed fill leaks them.
        if constexpr (requires { CZV7InterfaceConverter::Free(&built); })
            CZV7InterfaceConverter::Free(&built);
        *target = Record{};
        return false;
    }
    *target = std::move(built);
    // Ownership of raw texts goes over with the assignment, so the local record is not freed on
    // this path. The assignment frees nothing an interface target still held: pass such a record
    // to Free before using it as a target again.
    return true;
}

// Only a flag of exactly 1 brings handles and text along. Any other flag is still passed on, with
// the rest left empty; as a BYTE, -1 arrives as 255.
void FillChoice(const T_CHOICE_INFO& from, T_IF_PARAMETER_CHOICE& to)
{
    to.bValid = static_cast<BYTE>(from.bValid);
    if (from.bValid != 1)
        return;
    to.uChoicelistHandle = from.uChoicelistHandle;
    to.currentChoiceString = NewText(from.currentChoiceString.m_str);
    to.uCurrentChoiceHandle = from.uCurrentChoiceHandle;
}

// exactOne: only 1 counts as set; otherwise any non-zero flag does and is
// written as 1.
void FillRange(const T_LIMIT_INFO& from, T_IF_RANGE& to, bool exactOne)
{
    // A flag of 2 shows the difference: with exactOne it is written as 2 and the limits stay
    // empty, without it it is written as 1 and both limits are copied.
    const bool set = exactOne ? from.bValid == 1 : from.bValid != 0;
    to.bValid = exactOne ? static_cast<BYTE>(from.bValid) : static_cast<BYTE>(set ? 1 : 0);
    if (!set)
        return;
    CopyValue(from.lower.vValue, &to.lower);
    CopyValue(from.upper.vValue, &to.upper);
}

// The handles are plain numbers; the text is the only thing a choice owns.
void FreeChoice(T_IF_PARAMETER_CHOICE& choice)
{
    FreeText(choice.currentChoiceString);
}

// The flag is not asked: limits that were never filled are empty values, and clearing those has no
// effect.
void FreeRange(T_IF_RANGE& range)
{
    FreeValue(range.lower);
    FreeValue(range.upper);
}

}  // namespace

// Builds what a page shows of one parameter. An empty name or tooltip arrives as a null pointer,
// not as an empty text, because TextOf makes that distinction.
bool CZV7InterfaceConverter::Convert(const T_ZV7_VALUE& from, T_IF_PARAMETER* to) const
{
    return Build(to, [&](T_IF_PARAMETER& r) {
        r.bInsecure = static_cast<BYTE>(from.bInsecure);
        r.bWriteable = static_cast<BYTE>(from.value.bWriteable);
        r.bReadOnly = static_cast<BYTE>(from.bReadOnly);
        r.name = TextOf(from.name.vValue);
        r.tooltip = TextOf(from.tooltip.vValue);
        // The sign is only reinterpreted: a handle of -1 goes out as 4294967295 and the conversion
        // back to LONG makes it -1 again.
        r.handle = static_cast<ULONG>(from.handle);
        // A firmware version reaches the page as the text a user reads; the
        // catalogue marks such values read-only, so the page never writes it back.
        std::wstring version;
        if (VersionTextOf(from, &version)) {
            // The type is set before the text exists. If the allocation throws, the value is a
            // VT_BSTR with a null pointer, which VariantClear accepts.
            r.value.vt = VT_BSTR;
            r.value.bstrVal = NewText(version.c_str());
        } else {
            CopyValue(from.value.vValue, &r.value);
        }
        FillChoice(from.choice, r.choice);
        // Parameters demand a flag of exactly 1 for their limits; the signal ranges further down
        // accept any non-zero flag.
        FillRange(from.limit, r.limit, true);
    });
}

// Takes back only what identifies and changes a parameter: handle, value and choice handles. Name,
// tooltip, limits and the remaining flags keep their defaults, so the result is no full
// replacement for the record the page was filled from.
bool CZV7InterfaceConverter::Convert(const T_IF_PARAMETER_VALUE& from, T_ZV7_VALUE* to) const
{
    return Build(to, [&](T_ZV7_VALUE& r) {
        r.handle = static_cast<LONG>(from.handle);
        AssignValue(r.value.vValue, from.value);
        r.choice.bValid = static_cast<std::int8_t>(from.choice.bValid);
        // Any non-zero flag brings the handles here, while FillChoice demands 1. The choice text
        // is left out; the two handles name the choice.
        if (from.choice.bValid != 0) {
            r.choice.uChoicelistHandle = from.choice.uChoicelistHandle;
            r.choice.uCurrentChoiceHandle = from.choice.uCurrentChoiceHandle;
        }
    });
}

// Joins the general fields of the value record with those of its signal part. The nested value
// holds the editable half and has the same type that the next conversion takes back.
bool CZV7InterfaceConverter::Convert(const T_ZV7_VALUE& from, T_IF_SIGNAL* to) const
{
    return Build(to, [&](T_IF_SIGNAL& r) {
        const T_SIGNAL_INFO& s = from.signal;
        r.bInsecure = static_cast<BYTE>(from.bInsecure);
        // The number is kept in a VARIANT and may be empty, which gives 0.
        r.nr = NumberOf(from.nr.vValue);
        r.terminal = NewText(s.terminal.m_str);
        r.typestring = NewText(s.typestring.m_str);
        r.tooltip = TextOf(from.tooltip.vValue);
        r.bReadOnly = static_cast<BYTE>(from.bReadOnly);
        r.registerCoil.bValid = static_cast<BYTE>(s.registerCoil.bValid);
        // Without a flag of 1 the text stays a null pointer, though the flag itself is passed on.
        if (s.registerCoil.bValid == 1)
            r.registerCoil.registerCoil = NewText(s.registerCoil.registerCoil.m_str);
        FillRange(s.limitInt, r.limitInt, false);
        FillRange(s.limitPhys, r.limitPhys, false);
        // Accepts 0 to 2. The selected state that comes back is a separate field with its own
        // range of 0 to 3.
        MapRange(s.checkbox, 2, r.checkbox);
        // The handle sits in the nested value because that part travels back alone and must still
        // name its signal.
        r.value.handle = static_cast<ULONG>(from.handle);
        r.value.tag = NewText(s.tag.m_str);
        r.value.note = NewText(s.note.m_str);
        CopyValue(s.phys0.vValue, &r.value.phys0);
        CopyValue(s.phys100.vValue, &r.value.phys100);
        r.value.unit = NewText(s.unit.m_str);
        r.value.intValid = static_cast<BYTE>(s.intValid);
        CopyValue(s.messInt.vValue, &r.value.messInt);
        CopyValue(s.messPhys.vValue, &r.value.messPhys);
    });
}

// Reverse of the nested value only. Terminal, type, limits and number are not part of the source
// and keep their defaults.
bool CZV7InterfaceConverter::Convert(const T_IF_SIGNAL_VALUE& from, T_ZV7_VALUE* to) const
{
    return Build(to, [&](T_ZV7_VALUE& r) {
        T_SIGNAL_INFO& s = r.signal;
        // Marks the record as carrying no choice, so its choice handles mean nothing.
        r.choice.bValid = 0;
        r.handle = static_cast<LONG>(from.handle);
        AssignText(s.tag, from.tag);
        AssignText(s.note, from.note);
        AssignText(s.unit, from.unit);
        AssignValue(s.phys0.vValue, from.phys0);
        AssignValue(s.phys100.vValue, from.phys100);
        AssignValue(s.messInt.vValue, from.messInt);
        AssignValue(s.messPhys.vValue, from.messPhys);
        s.intValid = static_cast<std::int8_t>(from.intValid);
        // A value outside 0 to 3 is no error: the field keeps its default and the conversion still
        // succeeds.
        MapRange(from.checkboxSelected, 3, s.checkboxSelected);
    });
}

// Like the parameter conversion, but with an icon and without limits, and the value is copied as
// it is, with no version text put in its place.
bool CZV7InterfaceConverter::Convert(const T_ZV7_VALUE& from, T_IF_DIAGNOSIS* to) const
{
    return Build(to, [&](T_IF_DIAGNOSIS& r) {
        r.bInsecure = static_cast<BYTE>(from.bInsecure);
        r.name = TextOf(from.name.vValue);
        r.tooltip = TextOf(from.tooltip.vValue);
        // Only 1 to 5 are passed on; 0, 6 or a negative number all become 0.
        r.icon = from.icon >= 1 && from.icon <= 5 ? static_cast<ULONG>(from.icon) : 0;
        r.handle = static_cast<ULONG>(from.handle);
        CopyValue(from.value.vValue, &r.value);
        FillChoice(from.choice, r.choice);
    });
}

bool CZV7InterfaceConverter::Convert(const T_CHOICE_ENTRY& from, T_IF_CHOICE* to) const
{
    return Build(to, [&](T_IF_CHOICE& r) {
        r.name = NewText(from.name.m_str);
        r.uChoiceHandle = from.uChoiceHandle;
    });
}

bool CZV7InterfaceConverter::Convert(const T_OPERATION_MODE_ENTRY& from, T_IF_OPERATION_MODE* to) const
{
    return Build(to, [&](T_IF_OPERATION_MODE& r) {
        r.mode = from.uMode;
        r.subFamily = NewText(from.sSubfamily.m_str);
        r.typeNumber = NewText(from.sTypNr.m_str);
        r.moduleId = from.modulID;
        r.currentModuleId = from.currentModulID;
    });
}

// Maps primary to left and secondary to right. Each class may be 0 to 2 and each state 0 to 7; a
// value beyond that leaves its own field at the default without affecting the others.
bool CZV7InterfaceConverter::Convert(const T_KPX_DIAGNOSIS& from, T_IF_STATION_STATE* to) const
{
    return Build(to, [&](T_IF_STATION_STATE& r) {
        r.diagnosisFlag = from.valid;
        r.changeIdFlag = from.attention;
        MapRange(from.primaryClass, 2, r.leftState);
        MapRange(from.primaryState, 7, r.leftStateValue);
        r.leftStateText = NewText(from.primaryStateText.m_str);
        MapRange(from.secondaryClass, 2, r.rightState);
        MapRange(from.secondaryState, 7, r.rightStateValue);
        r.rightStateText = NewText(from.secondaryStateText.m_str);
        // The loop counts the interface's slots, so the source array must have at least
        // ZV7_IF_SLOT_COUNT entries.
        for (int slot = 0; slot < ZV7_IF_SLOT_COUNT; ++slot)
            MapRange(from.slotStates[slot], 2, r.slotState[slot]);
    });
}

// Collects the texts of the about box from the string table, apart from the database version,
// which the caller supplies. A null table is no failure: the table's texts are then empty and the
// result is still true.
bool CZV7InterfaceConverter::ConvertAboutInfo(const T_STRING_TABLE* strings, LONG language, LONG firstTextId,
                                              const T_ID_TEXT& database, BYTE flag1, VARIANT_BOOL privateDialogs,
                                              T_IF_ABOUT_INFO* to) const
{
    return Build(to, [&](T_IF_ABOUT_INFO& r) {
        // An unknown language or a missing text gives an empty text.
        auto text = [&](LONG id) {
            const bool known = strings && (language == 0 || language == 1);
            // The languages lie 10000 ids apart: with firstTextId 500 the maker is text 503 in
            // language 0 and 10503 in language 1.
            return NewText(known ? strings->Find(id + 10000 * language) : nullptr);
        };
        // The table must hold seven consecutive ids from firstTextId on, in exactly this order;
        // inserting one in between shifts the fields after it.
        r.productName = text(firstTextId);
        r.version = text(firstTextId + 1);
        r.databaseVersion = database.text ? NewText(database.text.m_str) : NewText(L"");
        r.fdtVersion = text(firstTextId + 2);
        r.maker = text(firstTextId + 3);
        r.supportAddress = text(firstTextId + 4);
        r.webAddress1 = text(firstTextId + 5);
        r.webAddress2 = text(firstTextId + 6);
        r.flag1 = flag1;
        // Only VARIANT_TRUE, which is -1, counts as enabled; a plain 1 gives 0.
        r.privateDialogsEnabled = privateDialogs == VARIANT_TRUE ? 1 : 0;
    });
}

bool CZV7InterfaceConverter::Convert(const T_COMMENT& from, T_IF_COMMENT* to) const
{
    return Build(to, [&](T_IF_COMMENT& r) {
        r.bReadOnly = from.bReadOnly;
        r.text1 = NewText(from.text1.m_str);
        r.bMoreTexts = from.bMoreTexts;
        // With any other flag the second and third text stay null pointers, not empty texts.
        if (from.bMoreTexts == 1) {
            // By place: the record's fourth field is the interface's second text.
            r.text2 = NewText(from.text3.m_str);
            r.text3 = NewText(from.text2.m_str);
        }
    });
}

bool CZV7InterfaceConverter::Convert(const T_IF_COMMENT& from, T_COMMENT* to) const
{
    return Build(to, [&](T_COMMENT& r) {
        r.bReadOnly = from.bReadOnly;
        AssignText(r.text1, from.text1);
        r.bMoreTexts = from.bMoreTexts;
        if (from.bMoreTexts == 1) {
            // Crosses the two texts the same way as the opposite conversion, so a round trip puts
            // both back where they were. A change to one side needs the same change to the other.
            AssignText(r.text3, from.text2);
            AssignText(r.text2, from.text3);
        }
    });
}

bool CZV7InterfaceConverter::Convert(const T_MODUL_LABEL& from, T_IF_MODUL_LABEL* to) const
{
    return Build(to, [&](T_IF_MODUL_LABEL& r) {
        r.valid = from.valid;
        // Leaving here is a success: the caller gets true and a record with nothing but the flag
        // filled in, so it has to look at the flag before using the rest.
        if (from.valid != 1)
            return;
        // Checked before the loop because the count indexes a fixed array. A count of 0 is fine;
        // one that is too large rejects the whole label and does not cut it short.
        if (from.lineCount < 0 || from.lineCount > ZV7_IF_LABEL_LINES)
            throw ConversionFailed{};
        r.slot = from.slot;
        r.lineCount = from.lineCount;
        r.headerLine = NewText(from.headerLine.m_str);
        r.metafilePath = NewText(from.metafilePath.m_str);
        for (LONG line = 0; line < from.lineCount; ++line) {
            r.lines[line].number = from.lines[line].number;
            r.lines[line].text = NewText(from.lines[line].text.m_str);
        }
    });
}

bool CZV7InterfaceConverter::Convert(const T_IF_MODUL_LABEL& from, T_MODUL_LABEL* to) const
{
    return Build(to, [&](T_MODUL_LABEL& r) {
        r.valid = static_cast<BYTE>(from.valid);
        if (from.valid != 1)
            return;
        // The limit is that of the record being filled, so this direction checks against
        // ZV7_LABEL_LINES and the other against ZV7_IF_LABEL_LINES.
        if (from.lineCount < 0 || from.lineCount > ZV7_LABEL_LINES)
            throw ConversionFailed{};
        r.slot = from.slot;
        r.lineCount = from.lineCount;
        AssignText(r.headerLine, from.headerLine);
        AssignText(r.metafilePath, from.metafilePath);
        for (LONG line = 0; line < from.lineCount; ++line) {
            r.lines[line].number = from.lines[line].number;
            AssignText(r.lines[line].text, from.lines[line].text);
        }
    });
}

bool CZV7InterfaceConverter::Convert(const T_LABEL_PRINT_SETTINGS& from, T_IF_LABEL_SETTINGS* to) const
{
    return Build(to, [&](T_IF_LABEL_SETTINGS& r) {
        r.printerName = NewText(from.printerName.m_str);
        r.fontName = NewText(from.fontName.m_str);
        // The record numbers its fields: 1 is the font size, 2 the top margin and 3 the left
        // margin. The order here is therefore 1, 3, 2, and the reverse conversion has to match it.
        r.fontSize = from.number1;
        r.leftMargin = from.number3;
        r.topMargin = from.number2;
        // Copies as many elements as the source has, so the target array must not be shorter.
        std::copy(std::begin(from.rotation), std::end(from.rotation), r.rotation);
        r.printingAllowed = from.printingAllowed;
        r.bReadOnly = from.bReadOnly;
    });
}

// printingAllowed and bReadOnly are not taken back and keep their defaults in the result; a caller
// that needs them must keep its own.
bool CZV7InterfaceConverter::Convert(const T_IF_LABEL_SETTINGS& from, T_LABEL_PRINT_SETTINGS* to) const
{
    return Build(to, [&](T_LABEL_PRINT_SETTINGS& r) {
        AssignText(r.printerName, from.printerName);
        AssignText(r.fontName, from.fontName);
        r.number1 = from.fontSize;
        r.number3 = from.leftMargin;
        r.number2 = from.topMargin;
        std::copy(std::begin(from.rotation), std::end(from.rotation), r.rotation);
    });
}

// Each state has its own upper end, 3, 2 and 4. An unknown state falls back to the default of a
// fresh record while the change flags still come through.
bool CZV7InterfaceConverter::Convert(const T_DTM_STATUS& from, T_IF_STATUS* to) const
{
    return Build(to, [&](T_IF_STATUS& r) {
        r.changed = from.changed;
        r.flag2 = from.flag2;
        MapRange(from.functionState, 3, r.functionState);
        MapRange(from.connectionState, 2, r.connectionState);
        MapRange(from.diagnosisState, 4, r.diagnosisState);
    });
}

bool CZV7InterfaceConverter::Convert(const T_HWDB_TEXT& from, T_IF_TEXT* to) const
{
    return Build(to, [&](T_IF_TEXT& r) {
        // A text that was not found is no failure: the result is true with the status at its
        // default and a null text.
        if (from.found != 1)
            return;
        r.status = 1;
        r.text = NewText(from.text.m_str);
    });
}

bool CZV7InterfaceConverter::Convert(const T_DEVICE_INFO& from, T_IF_DEVICE_INFO* to) const
{
    return Build(to, [&](T_IF_DEVICE_INFO& r) {
        r.flag = from.flag;
        r.moduleType = NewText(from.typeNumber.m_str);
        r.moduleName = NewText(from.name.m_str);
        r.variant = NewText(from.variant.m_str);
    });
}

// Mirrors the conversion above under the record's names: moduleType returns to typeNumber and
// moduleName to name.
bool CZV7InterfaceConverter::Convert(const T_IF_DEVICE_INFO& from, T_DEVICE_INFO* to) const
{
    return Build(to, [&](T_DEVICE_INFO& r) {
        r.flag = from.flag;
        AssignText(r.typeNumber, from.moduleType);
        AssignText(r.name, from.moduleName);
        AssignText(r.variant, from.variant);
    });
}

bool CZV7InterfaceConverter::Convert(const T_MODUL_RECORD& from, T_IF_MODUL_INFO* to) const
{
    return Build(to, [&](T_IF_MODUL_INFO& r) {
        r.value1 = from.value1;
        r.moduleId = from.moduleId;
        r.value3 = from.value3;
        r.typeNumber = NewText(from.typeNumber.m_str);
        r.moduleName = NewText(from.moduleName.m_str);
        // The flag arrays are copied whole in both directions, so they need the same length on
        // both sides.
        std::copy(std::begin(from.flags), std::end(from.flags), r.flags);
    });
}

bool CZV7InterfaceConverter::Convert(const T_IF_MODUL_INFO& from, T_MODUL_RECORD* to) const
{
    return Build(to, [&](T_MODUL_RECORD& r) {
        r.value1 = from.value1;
        r.moduleId = from.moduleId;
        r.value3 = from.value3;
        AssignText(r.typeNumber, from.typeNumber);
        AssignText(r.moduleName, from.moduleName);
        std::copy(std::begin(from.flags), std::end(from.flags), r.flags);
    });
}

bool CZV7InterfaceConverter::Convert(const T_COMPARE_TEXT& from, T_IF_COMPARE_TEXT* to) const
{
    return Build(to, [&](T_IF_COMPARE_TEXT& r) {
        r.bEqual = from.bEqual;
        r.message = NewText(from.message.m_str);
    });
}

// The flag is passed on without being checked: the four texts are copied even when it says the
// data is not valid.
bool CZV7InterfaceConverter::Convert(const T_IM_LIST_ENTRY& from, T_IF_IM_INFORMATION* to) const
{
    return Build(to, [&](T_IF_IM_INFORMATION& r) {
        r.dataValid = from.valid;
        r.orderID = NewText(from.orderNumber.m_str);
        r.serial = NewText(from.serialNumber.m_str);
        r.hwrevision = NewText(from.hardwareRevision.m_str);
        r.swrevision = NewText(from.softwareRevision.m_str);
    });
}

bool CZV7InterfaceConverter::Convert(const T_DEVICE_NAME& from, T_IF_NAME* to) const
{
    return Build(to, [&](T_IF_NAME& r) {
        r.bReadOnly = from.bReadOnly;
        r.name = NewText(from.name.m_str);
    });
}

bool CZV7InterfaceConverter::Convert(const T_SIGNAL_LIST_ENTRY& from, T_IF_SIGNAL_LIST_ENTRY* to) const
{
    return Build(to, [&](T_IF_SIGNAL_LIST_ENTRY& r) {
        r.stationAddress = from.stationAddress;
        std::copy(std::begin(from.further), std::end(from.further), r.further);
        r.module = from.module;
        r.signal = from.signal;
        r.tag = NewText(from.tag.m_str);
        r.note = NewText(from.note.m_str);
        r.phys0 = from.phys0;
        r.phys100 = from.phys100;
        r.unit = NewText(from.unit.m_str);
    });
}

// Exact reverse of the conversion above, field by field, so an entry comes back unchanged from a
// round trip. A new field has to be added to both.
bool CZV7InterfaceConverter::Convert(const T_IF_SIGNAL_LIST_ENTRY& from, T_SIGNAL_LIST_ENTRY* to) const
{
    return Build(to, [&](T_SIGNAL_LIST_ENTRY& r) {
        r.stationAddress = from.stationAddress;
        std::copy(std::begin(from.further), std::end(from.further), r.further);
        r.module = from.module;
        r.signal = from.signal;
        AssignText(r.tag, from.tag);
        AssignText(r.note, from.note);
        r.phys0 = from.phys0;
        r.phys100 = from.phys100;
        AssignText(r.unit, from.unit);
    });
}

bool CZV7InterfaceConverter::Convert(const T_ZV7_BMCP_MODULE& from, T_IF_BMCP_CONFIG* to) const
{
    return Build(to, [&](T_IF_BMCP_CONFIG& r) {
        // The length is unsigned, so the upper end is the only one to check. A longer
        // configuration is refused as a whole, since a shortened one would pass for complete.
        if (from.dataLength > static_cast<ULONG>(ZV7_IF_BMCP_BYTES))
            throw ConversionFailed{};
        std::copy(from.bmcpConfig, from.bmcpConfig + from.dataLength, r.bytes);
        r.count = static_cast<LONG>(from.dataLength);
    });
}

bool CZV7InterfaceConverter::Convert(const T_IF_BMCP_CONFIG& from, T_ZV7_BMCP_MODULE* to) const
{
    return Build(to, [&](T_ZV7_BMCP_MODULE& r) {
        // This count is signed, so negative values need a check too: they would put the end of the
        // copy before its start.
        if (from.count < 0 || from.count > static_cast<LONG>(ZV7_BMCP_CONFIG_SIZE))
            throw ConversionFailed{};
        std::copy(from.bytes, from.bytes + from.count, r.bmcpConfig);
        r.dataLength = static_cast<ULONG>(from.count);
    });
}

// Only the input and output ranges are copied and no text is allocated.
bool CZV7InterfaceConverter::Convert(const T_REGISTER_COIL_PAIR& from, T_IF_REGISTER_COIL_RANGES* to) const
{
    return Build(to, [&](T_IF_REGISTER_COIL_RANGES& r) {
        r.input = from.input;
        r.output = from.output;
    });
}

bool CZV7InterfaceConverter::Convert(const T_IF_REGISTER_COIL_RANGES& from, T_REGISTER_COIL_PAIR* to) const
{
    return Build(to, [&](T_REGISTER_COIL_PAIR& r) {
        r.input = from.input;
        r.output = from.output;
    });
}

bool CZV7InterfaceConverter::Convert(const T_OPTIONAL_TEXT& from, T_IF_SIGNAL_ITEM* to) const
{
    return Build(to, [&](T_IF_SIGNAL_ITEM& r) {
        r.valid = from.valid;
        // An item that is not valid passes only its flag; number and name keep their defaults, and
        // the call still returns true.
        if (from.valid != 1)
            return;
        r.number = from.number;
        r.name = NewText(from.text.m_str);
    });
}

bool CZV7InterfaceConverter::Convert(const T_IF_SIGNAL_ITEM& from, T_OPTIONAL_TEXT* to) const
{
    return Build(to, [&](T_OPTIONAL_TEXT& r) {
        r.valid = from.valid;
        if (from.valid != 1)
            return;
        r.number = from.number;
        AssignText(r.text, from.name);
    });
}

// Copies a fixed number of bytes and cannot check the source, which must therefore hold at least
// ZV7_CONFIG_BLOCK_BYTES. On a null pointer the target stays as it was, whereas a failed Build
// clears it.
bool CZV7InterfaceConverter::CopyConfigBlock(const BYTE* from, T_CONFIG_BLOCK* to) const
{
    if (!from || !to)
        return false;
    std::copy(from, from + ZV7_CONFIG_BLOCK_BYTES, to->bytes);
    return true;
}

// The caller's buffer must have room for the whole block; no length is passed that could be
// checked.
bool CZV7InterfaceConverter::CopyConfigBlock(const T_CONFIG_BLOCK& from, BYTE* to) const
{
    if (!to)
        return false;
    std::copy(std::begin(from.bytes), std::end(from.bytes), to);
    return true;
}

// Same contract as the configuration block, but with ZV7_PARAMETER_BLOCK_BYTES as the fixed size;
// the two must not be mixed up.
bool CZV7InterfaceConverter::CopyParameterBlock(const BYTE* from, T_PARAMETER_BLOCK* to) const
{
    if (!from || !to)
        return false;
    std::copy(from, from + ZV7_PARAMETER_BLOCK_BYTES, to->bytes);
    return true;
}

bool CZV7InterfaceConverter::CopyParameterBlock(const T_PARAMETER_BLOCK& from, BYTE* to) const
{
    if (!to)
        return false;
    std::copy(std::begin(from.bytes), std::end(from.bytes), to);
    return true;
}

// The Free overloads share one pattern: give back what the record owns, then reset it, so a second
// call finds nothing left. The pointer must not be null, and the fields must come from the COM
// string and VARIANT functions. Flags are not consulted, because unused fields are null or empty.
void CZV7InterfaceConverter::Free(T_IF_PARAMETER* r)
{
    FreeText(r->name);
    FreeText(r->tooltip);
    FreeValue(r->value);
    FreeChoice(r->choice);
    FreeRange(r->limit);
    *r = T_IF_PARAMETER{};
}

void CZV7InterfaceConverter::Free(T_IF_PARAMETER_VALUE* r)
{
    FreeValue(r->value);
    FreeChoice(r->choice);
    *r = T_IF_PARAMETER_VALUE{};
}

// Serves records that stand alone and also the nested value of a T_IF_SIGNAL.
void CZV7InterfaceConverter::Free(T_IF_SIGNAL_VALUE* r)
{
    FreeText(r->tag);
    FreeText(r->note);
    FreeText(r->unit);
    // The list holds addresses because the originals must be reset; clearing copies would leave
    // freed pointers in the record.
    for (VARIANT* value : {&r->phys0, &r->phys100, &r->messInt, &r->messPhys})
        FreeValue(*value);
    *r = T_IF_SIGNAL_VALUE{};
}

void CZV7InterfaceConverter::Free(T_IF_SIGNAL* r)
{
    FreeText(r->terminal);
    FreeText(r->typestring);
    FreeText(r->tooltip);
    // Freed whatever the flag says; without a register text the pointer is null.
    FreeText(r->registerCoil.registerCoil);
    FreeRange(r->limitInt);
    FreeRange(r->limitPhys);
    // The nested value goes through its own overload, so a field added there needs freeing in one
    // place only.
    Free(&r->value);
    *r = T_IF_SIGNAL{};
}

void CZV7InterfaceConverter::Free(T_IF_DIAGNOSIS* r)
{
    FreeText(r->name);
    FreeText(r->tooltip);
    FreeValue(r->value);
    FreeChoice(r->choice);
    *r = T_IF_DIAGNOSIS{};
}

void CZV7InterfaceConverter::Free(T_IF_CHOICE* r)
{
    FreeText(r->name);
    *r = T_IF_CHOICE{};
}

void CZV7InterfaceConverter::Free(T_IF_OPERATION_MODE* r)
{
    FreeText(r->subFamily);
    FreeText(r->typeNumber);
    *r = T_IF_OPERATION_MODE{};
}

void CZV7InterfaceConverter::Free(T_IF_STATION_STATE* r)
{
    FreeText(r->leftStateText);
    FreeText(r->rightStateText);
    *r = T_IF_STATION_STATE{};
}

void CZV7InterfaceConverter::Free(T_IF_ABOUT_INFO* r)
{
    // A text added to the record has to be added to this list too, as the reset below would
    // otherwise drop its pointer unfreed.
    for (BSTR* text : {&r->productName, &r->version, &r->databaseVersion, &r->fdtVersion, &r->maker, &r->supportAddress,
                       &r->webAddress1, &r->webAddress2})
        FreeText(*text);
    *r = T_IF_ABOUT_INFO{};
}

void CZV7InterfaceConverter::Free(T_IF_COMMENT* r)
{
    FreeText(r->text1);
    FreeText(r->text2);
    FreeText(r->text3);
    *r = T_IF_COMMENT{};
}

void CZV7InterfaceConverter::Free(T_IF_MODUL_LABEL* r)
{
    FreeText(r->headerLine);
    FreeText(r->metafilePath);
    // Goes over the whole array and not just lineCount entries, so it does not depend on the count
    // being right; unused lines hold null.
    for (T_IF_MODUL_LABEL_LINE& line : r->lines)
        FreeText(line.text);
    *r = T_IF_MODUL_LABEL{};
}

void CZV7InterfaceConverter::Free(T_IF_LABEL_SETTINGS* r)
{
    FreeText(r->printerName);
    FreeText(r->fontName);
    *r = T_IF_LABEL_SETTINGS{};
}

// The record owns no memory. The overload just resets it, so callers can treat it like the other
// interface records.
void CZV7InterfaceConverter::Free(T_IF_STATUS* r)
{
    *r = T_IF_STATUS{};
}

void CZV7InterfaceConverter::Free(T_IF_TEXT* r)
{
    FreeText(r->text);
    *r = T_IF_TEXT{};
}

void CZV7InterfaceConverter::Free(T_IF_DEVICE_INFO* r)
{
    FreeText(r->moduleType);
    FreeText(r->moduleName);
    FreeText(r->variant);
    *r = T_IF_DEVICE_INFO{};
}

void CZV7InterfaceConverter::Free(T_IF_MODUL_INFO* r)
{
    FreeText(r->typeNumber);
    FreeText(r->moduleName);
    *r = T_IF_MODUL_INFO{};
}

void CZV7InterfaceConverter::Free(T_IF_COMPARE_TEXT* r)
{
    FreeText(r->message);
    *r = T_IF_COMPARE_TEXT{};
}

void CZV7InterfaceConverter::Free(T_IF_IM_INFORMATION* r)
{
    FreeText(r->orderID);
    FreeText(r->serial);
    FreeText(r->hwrevision);
    FreeText(r->swrevision);
    *r = T_IF_IM_INFORMATION{};
}

void CZV7InterfaceConverter::Free(T_IF_NAME* r)
{
    FreeText(r->name);
    *r = T_IF_NAME{};
}

void CZV7InterfaceConverter::Free(T_IF_SIGNAL_LIST_ENTRY* r)
{
    FreeText(r->tag);
    FreeText(r->note);
    FreeText(r->unit);
    *r = T_IF_SIGNAL_LIST_ENTRY{};
}

// The bytes lie inside the record, so resetting it is enough.
void CZV7InterfaceConverter::Free(T_IF_BMCP_CONFIG* r)
{
    *r = T_IF_BMCP_CONFIG{};
}

void CZV7InterfaceConverter::Free(T_IF_REGISTER_COIL_RANGES* r)
{
    *r = T_IF_REGISTER_COIL_RANGES{};
}

// Works for items that are not valid too, as their name was never allocated.
void CZV7InterfaceConverter::Free(T_IF_SIGNAL_ITEM* r)
{
    FreeText(r->name);
    *r = T_IF_SIGNAL_ITEM{};
}
