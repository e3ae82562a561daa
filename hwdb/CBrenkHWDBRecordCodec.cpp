/*
 * Turns the database records into a flat run of fields and back. Each Write has a Read that takes
 * the same fields in the same order; nothing written here marks where a field starts, so a field
 * added or moved on one side has to be added or moved on the other. A reader zeroes its record,
 * reads field after field until one fails, and then passes the record to Abandon, which cleans up
 * and supplies the false result. The large value record uses the item and limit helpers for its
 * nested parts.
 */
#include "hwdb/CBrenkHWDBRecordCodec.h"

#include "hwdb/CBrenkIdlConvert.h"

#include <cstring>
#include <type_traits>

using zv7::com::CWireReader;
using zv7::com::CWireWriter;

namespace {

// Overwrites whatever the record held without freeing it, so a record passed to Read must own
// nothing beforehand or its texts leak. The zero bytes give null texts and VT_EMPTY values, which
// lets Abandon free a record that was filled only in part.
template <class T>
void Zero(T* record)
{
    // Clearing raw bytes is valid only for plain records; a member with its own constructor or
    // destructor stops the build here.
    static_assert(std::is_trivially_copyable_v<T>);
    std::memset(static_cast<void*>(record), 0, sizeof(T));
}

// Frees what a failed read had filled, for the records that own texts.
template <class T>
bool Abandon(T* record)
{
    // Decided at compile time: a record type without a Free overload skips this step, so new
    // records that own texts or values need such an overload.
    if constexpr (requires { CBrenkIdlConvert::Free(record); })
        CBrenkIdlConvert::Free(record);
    // Clears the pointers just freed, so a caller that frees the record again after a failure does
    // not free them twice.
    Zero(record);
    return false;
}

// The two flags are already in the output when the value fails, so after false the output must not
// be used as a complete record.
bool WriteItem(CWireWriter& out, const PQ_IF_ZV7_VALUE_ITEM& item)
{
    out.WriteU8(item.bWriteable);
    out.WriteU8(item.bVisible);
    return SUCCEEDED(out.WriteVariant(item.vValue));
}

bool ReadItem(CWireReader& in, PQ_IF_ZV7_VALUE_ITEM& item)
{
    return in.ReadU8(item.bWriteable) && in.ReadU8(item.bVisible) && in.ReadVariant(&item.vValue);
}

// The lower bound goes before the upper one, and both are sent even when bValid is 0, so the
// layout does not depend on the flag.
bool WriteLimit(CWireWriter& out, const PQ_IF_ZV7_LIMIT& limit)
{
    out.WriteU8(limit.bValid);
    return WriteItem(out, limit.lower) && WriteItem(out, limit.upper);
}

bool ReadLimit(CWireReader& in, PQ_IF_ZV7_LIMIT& limit)
{
    return in.ReadU8(limit.bValid) && ReadItem(in, limit.lower) && ReadItem(in, limit.upper);
}

// Reads into a 32-bit integer first because an enum cannot bind to the integer reference of
// ReadI32. If the read fails, value keeps what it had, which is zero in a record cleared by Read.
template <class E>
bool ReadEnum(CWireReader& in, E& value)
{
    std::int32_t raw;
    if (!in.ReadI32(raw))
        return false;
    value = static_cast<E>(raw);
    return true;
}

}  // namespace

bool CBrenkHWDBRecordCodec::Write(CWireWriter& out, const PQ_IF_ZV7ModulInfo& r)
{
    out.WriteBstr(r.sTypNumber);
    out.WriteBstr(r.sModulName);
    out.WriteU32(r.uModulID);
    return true;
}

bool CBrenkHWDBRecordCodec::Read(CWireReader& in, PQ_IF_ZV7ModulInfo* r)
{
    Zero(r);
    return (in.ReadBstr(&r->sTypNumber) && in.ReadBstr(&r->sModulName) && in.ReadU32(r->uModulID)) || Abandon(r);
}

bool CBrenkHWDBRecordCodec::Write(CWireWriter& out, const PQ_IF_ZV7ConfigInfo& r)
{
    // This list and the one in the matching Read set the wire order. All eight fields are plain
    // numbers, so two swapped entries would still read successfully and only give wrong values.
    for (ULONG v : {r.group, r.functionMode, r.hardwareNumber, r.lenByteInSB, r.lenByteOutSB, r.lenByteInDP,
                    r.lenByteOutDP, r.lenByteAlarm})
        out.WriteU32(v);
    return true;
}

bool CBrenkHWDBRecordCodec::Read(CWireReader& in, PQ_IF_ZV7ConfigInfo* r)
{
    Zero(r);
    for (ULONG* v : {&r->group, &r->functionMode, &r->hardwareNumber, &r->lenByteInSB, &r->lenByteOutSB,
                     &r->lenByteInDP, &r->lenByteOutDP, &r->lenByteAlarm})
        if (!in.ReadU32(*v))
            return Abandon(r);
    return true;
}

bool CBrenkHWDBRecordCodec::Write(CWireWriter& out, const T__IFZV7_CONFIG_BMCP_MODULE& r)
{
    // The whole array is sent whatever dataLength says, so the length always follows at the same
    // distance. Read accepts a dataLength of 18 and refuses 19.
    out.WriteBytes(r.bmcpConfig, sizeof r.bmcpConfig);
    out.WriteU32(r.dataLength);
    return true;
}

bool CBrenkHWDBRecordCodec::Read(CWireReader& in, T__IFZV7_CONFIG_BMCP_MODULE* r)
{
    Zero(r);
    // A length beyond the 18 bytes would make a reader copy past them.
    return (in.ReadBytes(r->bmcpConfig, sizeof r->bmcpConfig) && in.ReadU32(r->dataLength) &&
            r->dataLength <= ZV7_BMCP_CONFIG_SIZE) ||
           Abandon(r);
}

bool CBrenkHWDBRecordCodec::Write(CWireWriter& out, const PQ__IF_ZV7Choice& r)
{
    out.WriteBstr(r.name);
    out.WriteU32(r.uChoiceHandle);
    return true;
}

bool CBrenkHWDBRecordCodec::Read(CWireReader& in, PQ__IF_ZV7Choice* r)
{
    Zero(r);
    return (in.ReadBstr(&r->name) && in.ReadU32(r->uChoiceHandle)) || Abandon(r);
}

bool CBrenkHWDBRecordCodec::Write(CWireWriter& out, const PQ__IF_ZV7OperationMode& r)
{
    out.WriteI32(r.uMode);
    out.WriteBstr(r.sSubfamily);
    out.WriteBstr(r.sTypNr);
    out.WriteI32(r.modulID);
    out.WriteI32(r.currentModulID);
    return true;
}

bool CBrenkHWDBRecordCodec::Read(CWireReader& in, PQ__IF_ZV7OperationMode* r)
{
    Zero(r);
    return (in.ReadI32(r->uMode) && in.ReadBstr(&r->sSubfamily) && in.ReadBstr(&r->sTypNr) && in.ReadI32(r->modulID) &&
            in.ReadI32(r->currentModulID)) ||
           Abandon(r);
}

bool CBrenkHWDBRecordCodec::Write(CWireWriter& out, const PQ__IF_ZV7DBVersion& r)
{
    out.WriteU32(r.uDBVersion);
    out.WriteBstr(r.sDBVersion);
    return true;
}

bool CBrenkHWDBRecordCodec::Read(CWireReader& in, PQ__IF_ZV7DBVersion* r)
{
    Zero(r);
    return (in.ReadU32(r->uDBVersion) && in.ReadBstr(&r->sDBVersion)) || Abandon(r);
}

bool CBrenkHWDBRecordCodec::Write(CWireWriter& out, const PQ_IF_ZV7_VALUE& r)
{
    out.WriteU8(r.bInsecure);
    out.WriteI32(r.handle);
    out.WriteU8(r.visible);
    out.WriteU8(r.bReadOnly);
    // Any item whose value cannot be written ends the record at once. The fields before it stay in
    // the output, so the caller has to turn false into a failed answer.
    if (!WriteItem(out, r.nr) || !WriteItem(out, r.name) || !WriteItem(out, r.tooltip) || !WriteItem(out, r.value))
        return false;
    out.WriteU8(r.choice.bValid);
    out.WriteU32(r.choice.uChoicelistHandle);
    out.WriteBstr(r.choice.currentChoiceString);
    out.WriteU32(r.choice.uCurrentChoiceHandle);
    out.WriteI32(r.mapping.eDatatyp);
    out.WriteU8(r.mapping.uoffsetByteSB);
    out.WriteU8(r.mapping.uoffsetByteDP);
    out.WriteU8(r.mapping.uoffsetBit);
    out.WriteU32(r.mapping.ubitLen);
    if (!WriteLimit(out, r.limit))
        return false;
    const PQ_IF_ZV7_SIGNAL& s = r.signal;
    out.WriteU8(s.bValid);
    for (BSTR text : {s.tag, s.note, s.terminal, s.typestring})
        out.WriteBstr(text);
    // The two digi limits come first, then the 0 and 100 points of digi and of phys; Read names
    // the items one by one in this order.
    for (const PQ_IF_ZV7_VALUE_ITEM* item : {&s.digiMin, &s.digiMax, &s.digi0, &s.digi100, &s.phys0, &s.phys100})
        if (!WriteItem(out, *item))
            return false;
    out.WriteBstr(s.unit);
    out.WriteU8(s.intValid);
    out.WriteU8(s.registerCoil.bValid);
    out.WriteBstr(s.registerCoil.registerCoil);
    if (!WriteItem(out, s.messInt) || !WriteLimit(out, s.limitInt) || !WriteItem(out, s.messPhys) ||
        !WriteLimit(out, s.limitPhys))
        return false;
    out.WriteI32(s.checkbox);
    out.WriteI32(s.checkboxSelected);
    out.WriteU8(s.output);
    out.WriteU32(s.inputLen);
    out.WriteU32(s.outputLen);
    out.WriteU32(s.alarmLen);
    out.WriteI32(r.icon);
    out.WriteI32(r.display);
    return true;
}

bool CBrenkHWDBRecordCodec::Read(CWireReader& in, PQ_IF_ZV7_VALUE* r)
{
    Zero(r);
    PQ_IF_ZV7_SIGNAL& s = r->signal;
    // The && chain runs strictly left to right and stops at the first failed read. If s.unit
    // fails, for example, the items up to s.phys100 are filled and everything from s.intValid on
    // is still zero, which is the state Abandon can free.
    const bool ok =
        in.ReadU8(r->bInsecure) && in.ReadI32(r->handle) && in.ReadU8(r->visible) && in.ReadU8(r->bReadOnly) &&
        ReadItem(in, r->nr) && ReadItem(in, r->name) && ReadItem(in, r->tooltip) && ReadItem(in, r->value) &&
        in.ReadU8(r->choice.bValid) && in.ReadU32(r->choice.uChoicelistHandle) &&
        in.ReadBstr(&r->choice.currentChoiceString) && in.ReadU32(r->choice.uCurrentChoiceHandle) &&
        ReadEnum(in, r->mapping.eDatatyp) && in.ReadU8(r->mapping.uoffsetByteSB) &&
        in.ReadU8(r->mapping.uoffsetByteDP) && in.ReadU8(r->mapping.uoffsetBit) && in.ReadU32(r->mapping.ubitLen) &&
        ReadLimit(in, r->limit) && in.ReadU8(s.bValid) && in.ReadBstr(&s.tag) && in.ReadBstr(&s.note) &&
        in.ReadBstr(&s.terminal) && in.ReadBstr(&s.typestring) && ReadItem(in, s.digiMin) && ReadItem(in, s.digiMax) &&
        ReadItem(in, s.digi0) && ReadItem(in, s.digi100) && ReadItem(in, s.phys0) && ReadItem(in, s.phys100) &&
        in.ReadBstr(&s.unit) && in.ReadU8(s.intValid) && in.ReadU8(s.registerCoil.bValid) &&
        in.ReadBstr(&s.registerCoil.registerCoil) && ReadItem(in, s.messInt) && ReadLimit(in, s.limitInt) &&
        ReadItem(in, s.messPhys) && ReadLimit(in, s.limitPhys) && ReadEnum(in, s.checkbox) &&
        ReadEnum(in, s.checkboxSelected) && in.ReadU8(s.output) && in.ReadU32(s.inputLen) && in.ReadU32(s.outputLen) &&
        in.ReadU32(s.alarmLen) && ReadEnum(in, r->icon) && ReadEnum(in, r->display);
    return ok || Abandon(r);
}
