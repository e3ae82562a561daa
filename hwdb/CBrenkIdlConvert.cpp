/*
 * Turns the records filled by the queries into interface records that own their texts and values,
 * and frees such records again. Most conversions go through Convert, which zeroes the target, lets
 * a lambda fill it field by field and, when a copy throws, passes the half-built record to the
 * matching Free. This works because a zeroed record holds null texts and empty variants, so Free
 * can run at any stage of the filling. The configuration and BMCP records have no Free overload
 * and are copied directly.
 */
#include "hwdb/CBrenkIdlConvert.h"

#include "platform/com/CComError.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace {

// A new BSTR with the same characters; null for a null text.
BSTR CopyText(const CComBSTR& text)
{
    // Null is answered before the allocation, so a null from SysAllocStringLen below can only mean
    // that memory ran out.
    if (text.m_str == nullptr)
        return nullptr;
    // Passing the length keeps zero characters inside the text; a scan for the end would stop at
    // the first one.
    BSTR copy = ::SysAllocStringLen(text.m_str, text.Length());
    if (copy == nullptr)
        throw CComError(E_OUTOFMEMORY);
    return copy;
}

void CopyValue(const VARIANT& source, VARIANT& target)
{
    // VariantCopy clears the target before it copies, so the target must already be a valid
    // variant. The zeroed record provides that as VT_EMPTY.
    ThrowIfFailed(::VariantCopy(&target, &source));
}

// With withValue false only the two flags travel and vValue stays VT_EMPTY from the zeroing. The
// flags are cut to one byte: the 255 of a hidden or not writable parameter still fits.
void CopyItem(const T_VALUE_ITEM& source, PQ_IF_ZV7_VALUE_ITEM& target, bool withValue = true)
{
    target.bWriteable = static_cast<BYTE>(source.bWriteable);
    target.bVisible = static_cast<BYTE>(source.bVisible);
    if (withValue)
        CopyValue(source.vValue, target.vValue);
}

void CopyLimit(const T_LIMIT_INFO& source, PQ_IF_ZV7_LIMIT& target)
{
    target.bValid = static_cast<BYTE>(source.bValid);
    // The limit values travel only with a valid limit; their flags always do.
    const bool valid = source.bValid == 1;
    CopyItem(source.lower, target.lower, valid);
    CopyItem(source.upper, target.upper, valid);
}

void FreeText(BSTR& text)
{
    ::SysFreeString(text);
    // SysFreeString accepts null, so the reset makes a second call on the same field harmless.
    text = nullptr;
}

void FreeItem(PQ_IF_ZV7_VALUE_ITEM& item)
{
    ::VariantClear(&item.vValue);
}

// Interface records are plain data: all zero is a valid empty record
// (null texts, VT_EMPTY values).
template <class T>
void Zero(T* record)
{
    // Stops the build for a record with members that manage themselves, which the memset would
    // overwrite behind their backs.
    static_assert(std::is_trivially_copyable_v<T>);
    std::memset(static_cast<void*>(record), 0, sizeof(T));
}

// Runs a conversion on a zeroed record; a failure frees what it built.
template <class T, class F>
bool Convert(T* target, F fill)
{
    if (target == nullptr)
        return false;
    // Overwrites the old contents without freeing them: a caller that reuses a record must call
    // Free on it first, or its texts leak.
    Zero(target);
    try {
        fill(*target);
        return true;
    } catch (...) {
        // The overload is chosen by the record type, so each type used with Convert needs its own
        // Free.
        CBrenkIdlConvert::Free(target);
        return false;
    }
}

}  // namespace

bool CBrenkIdlConvert::ToModulInfo(T_ZV7_MODULINFO source, PQ_IF_ZV7ModulInfo* target) const
{
    return Convert(target, [&](PQ_IF_ZV7ModulInfo& t) {
        t.sTypNumber = CopyText(source.sTypNumber);
        // If this copy throws, sTypNumber is already stored in the record and Free releases it;
        // sModulName is still null.
        t.sModulName = CopyText(source.sModulName);
        t.uModulID = source.uModulID;
    });
}

bool CBrenkIdlConvert::ToConfigInfo(PQ_IF_ZV7ConfigInfo source, PQ_IF_ZV7ConfigInfo* target) const
{
    // Source and target share one type, so a plain assignment moves all fields. It is member by
    // member: a BSTR added to this record would need a copy of its own.
    if (target == nullptr)
        return false;
    *target = source;
    return true;
}

bool CBrenkIdlConvert::ToBMCPModule(T_ZV7_BMCP_MODULE source, T__IFZV7_CONFIG_BMCP_MODULE* target) const
{
    if (target == nullptr)
        return false;
    Zero(target);
    // A dataLength above ZV7_BMCP_CONFIG_SIZE is cut to that size, and the target reports the
    // shortened length. A shorter block leaves zeros behind its end.
    const ULONG length = std::min<ULONG>(source.dataLength, ZV7_BMCP_CONFIG_SIZE);
    std::copy(source.bmcpConfig, source.bmcpConfig + length, target->bmcpConfig);
    target->dataLength = length;
    return true;
}

bool CBrenkIdlConvert::ToChoice(T_ZV7_CHOICE source, PQ__IF_ZV7Choice* target) const
{
    return Convert(target, [&](PQ__IF_ZV7Choice& t) {
        t.name = CopyText(source.name);
        t.uChoiceHandle = source.uChoiceHandle;
    });
}

bool CBrenkIdlConvert::ToOperationMode(T_ZV7_OPERATIONMODE source, PQ__IF_ZV7OperationMode* target) const
{
    return Convert(target, [&](PQ__IF_ZV7OperationMode& t) {
        t.uMode = source.uMode;
        t.sSubfamily = CopyText(source.sSubfamily);
        t.sTypNr = CopyText(source.sTypNr);
        t.modulID = source.modulID;
        t.currentModulID = source.currentModulID;
    });
}

bool CBrenkIdlConvert::ToDBVersion(T_ZV7_DBVERSION source, PQ__IF_ZV7DBVersion* target) const
{
    return Convert(target, [&](PQ__IF_ZV7DBVersion& t) {
        t.uDBVersion = source.uDBVersion;
        t.sDBVersion = CopyText(source.sDBVersion);
    });
}

// Any of the many copies in here may throw; the texts and values stored up to then are found and
// released by the Free overload for this record.
bool CBrenkIdlConvert::ToValue(T_ZV7_VALUE source, PQ_IF_ZV7_VALUE* target) const
{
    return Convert(target, [&](PQ_IF_ZV7_VALUE& t) {
        t.bInsecure = static_cast<BYTE>(source.bInsecure);
        t.handle = source.handle;
        t.visible = static_cast<BYTE>(source.visible);
        t.bReadOnly = static_cast<BYTE>(source.bReadOnly);
        CopyItem(source.nr, t.nr);
        CopyItem(source.name, t.name);
        CopyItem(source.tooltip, t.tooltip);
        CopyItem(source.value, t.value);

        t.choice.bValid = static_cast<BYTE>(source.choice.bValid);
        t.choice.uChoicelistHandle = source.choice.uChoicelistHandle;
        // The text travels only with a valid choice, while both handles are copied in either case.
        if (source.choice.bValid == 1)
            t.choice.currentChoiceString = CopyText(source.choice.currentChoiceString);
        t.choice.uCurrentChoiceHandle = source.choice.uCurrentChoiceHandle;

        t.mapping.eDatatyp = source.mapping.eDatatyp;
        t.mapping.uoffsetByteSB = source.mapping.uoffsetByteSB;
        t.mapping.uoffsetByteDP = source.mapping.uoffsetByteDP;
        t.mapping.uoffsetBit = source.mapping.uoffsetBit;
        t.mapping.ubitLen = source.mapping.ubitLen;

        CopyLimit(source.limit, t.limit);

        const T_SIGNAL_INFO& s = source.signal;
        t.signal.bValid = static_cast<BYTE>(s.bValid);
        // Without a valid signal part nothing of it travels: the record
        // stays with null texts, empty values and zeros there.
        if (s.bValid == 1) {
            PQ_IF_ZV7_SIGNAL& ts = t.signal;
            ts.tag = CopyText(s.tag);
            ts.note = CopyText(s.note);
            ts.terminal = CopyText(s.terminal);
            ts.typestring = CopyText(s.typestring);
            ts.unit = CopyText(s.unit);
            CopyItem(s.digiMin, ts.digiMin);
            CopyItem(s.digiMax, ts.digiMax);
            CopyItem(s.digi0, ts.digi0);
            CopyItem(s.digi100, ts.digi100);
            CopyItem(s.phys0, ts.phys0);
            CopyItem(s.phys100, ts.phys100);
            ts.intValid = static_cast<BYTE>(s.intValid);
            ts.registerCoil.bValid = static_cast<BYTE>(s.registerCoil.bValid);
            // The same rule as for the choice: the flag is always copied within a valid signal
            // part, the text only when the flag is 1.
            if (s.registerCoil.bValid == 1)
                ts.registerCoil.registerCoil = CopyText(s.registerCoil.registerCoil);
            CopyItem(s.messInt, ts.messInt);
            CopyLimit(s.limitInt, ts.limitInt);
            CopyItem(s.messPhys, ts.messPhys);
            CopyLimit(s.limitPhys, ts.limitPhys);
            ts.checkbox = s.checkbox;
            ts.checkboxSelected = s.checkboxSelected;
            ts.output = static_cast<BYTE>(s.output);
            ts.inputLen = s.inputLen;
            ts.outputLen = s.outputLen;
            ts.alarmLen = s.alarmLen;
        }
        t.icon = source.icon;
        t.display = source.display;
    });
}

void CBrenkIdlConvert::Free(PQ_IF_ZV7ModulInfo* record)
{
    if (record == nullptr)
        return;
    FreeText(record->sTypNumber);
    FreeText(record->sModulName);
    Zero(record);
}

void CBrenkIdlConvert::Free(PQ__IF_ZV7Choice* record)
{
    if (record == nullptr)
        return;
    FreeText(record->name);
    Zero(record);
}

void CBrenkIdlConvert::Free(PQ__IF_ZV7OperationMode* record)
{
    if (record == nullptr)
        return;
    FreeText(record->sSubfamily);
    FreeText(record->sTypNr);
    Zero(record);
}

void CBrenkIdlConvert::Free(PQ__IF_ZV7DBVersion* record)
{
    if (record == nullptr)
        return;
    FreeText(record->sDBVersion);
    Zero(record);
}

// Works through all texts and values without looking at the bValid flags, since a part that was
// not filled holds only nulls and VT_EMPTY. The lists must match what ToValue copies: a text or
// item added there and not here would leak.
void CBrenkIdlConvert::Free(PQ_IF_ZV7_VALUE* record)
{
    if (record == nullptr)
        return;
    for (PQ_IF_ZV7_VALUE_ITEM* item :
         {&record->nr, &record->name, &record->tooltip, &record->value, &record->limit.lower, &record->limit.upper}) {
        FreeItem(*item);
    }
    FreeText(record->choice.currentChoiceString);
    PQ_IF_ZV7_SIGNAL& s = record->signal;
    for (BSTR* text : {&s.tag, &s.note, &s.terminal, &s.typestring, &s.unit, &s.registerCoil.registerCoil}) {
        FreeText(*text);
    }
    for (PQ_IF_ZV7_VALUE_ITEM* item :
         {&s.digiMin, &s.digiMax, &s.digi0, &s.digi100, &s.phys0, &s.phys100, &s.messInt, &s.limitInt.lower,
          &s.limitInt.upper, &s.messPhys, &s.limitPhys.lower, &s.limitPhys.upper}) {
        FreeItem(*item);
    }
    // Clears the numbers and flags too, so that no bValid of 1 is left standing over freed
    // contents.
    Zero(record);
}
