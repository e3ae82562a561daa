/*
 * Runs one database method for a remote caller. Invoke picks a function from a table by method
 * number; that function reads the arguments in a fixed order, calls the database object and writes
 * the results. Methods with the same argument shape share a helper that takes a pointer to the
 * interface method. Arguments that do not read end the call with RPC_E_INVALID_DATA before the
 * database is touched. Records and texts handed out by the database sit in local holders, which
 * free them on every return path, after the results have been written.
 */
#include "hwdb/CBrenkHWDBStub.h"

#include "hwdb/CBrenkHWDBRecordCodec.h"
#include "hwdb/CBrenkIdlConvert.h"
#include "hwdb/ICBrenkHWDB.h"

#include <cstring>
#include <iterator>

using zv7::com::CWireReader;
using zv7::com::CWireWriter;

namespace {

// A record that the called method fills and the stub frees after sending.
template <class Record>
struct OutRecord {
    // Copying a holder would make two destructors free the same texts, so it is used as a local
    // and passed on only through its value.
    Record value;
    // Zeroed so that the destructor finds null texts and empty values when the arguments do not
    // read or the method fails without filling the record.
    OutRecord() { std::memset(static_cast<void*>(&value), 0, sizeof value); }
    ~OutRecord()
    {
        // Records without a Free overload need no clean-up here, and the test drops the call for
        // them at compile time.
        if constexpr (requires(Record * r) { CBrenkIdlConvert::Free(r); })
            CBrenkIdlConvert::Free(&value);
    }
};

// A text that the called method hands out.
struct OutText {
    BSTR value = nullptr;
    // SysFreeString accepts null, so a text that was not filled needs no test.
    ~OutText() { SysFreeString(value); }
};

// The language travels as a signed 32-bit number. A failed read leaves language as the caller set
// it, and the callers then return without using it.
bool ReadLanguage(CWireReader& in, E_IF_BRENK_LANGUAGE_INDEX& language)
{
    std::int32_t raw;
    if (!in.ReadI32(raw))
        return false;
    language = static_cast<E_IF_BRENK_LANGUAGE_INDEX>(raw);
    return true;
}

// Sends the record after success; a value the channel cannot carry turns
// the answer into a failure rather than a half record.
template <class Record>
HRESULT Answer(HRESULT hr, const Record& record, CWireWriter& out)
{
    // A failed call writes no record. Other success codes such as S_FALSE pass this test, so their
    // record is sent and the code itself is returned unchanged.
    if (FAILED(hr))
        return hr;
    // On DISP_E_BADVARTYPE the output may already hold the first fields of the record, so the
    // receiver must look at the result before reading it.
    return CBrenkHWDBRecordCodec::Write(out, record) ? hr : DISP_E_BADVARTYPE;
}

// The list holds copies of the pointers, not references to the holders. The database call must
// therefore be finished before the list is built, which is why the callers store its result in hr
// first.
HRESULT AnswerTexts(HRESULT hr, std::initializer_list<BSTR> texts, CWireWriter& out)
{
    if (SUCCEEDED(hr))
        for (BSTR text : texts)
            out.WriteBstr(text);
    return hr;
}

// The stub of one method: reads its arguments, calls it, writes its
// out-arguments. One for each entry of the method list (a method without
// one does not link).
template <ULONG Method>
HRESULT Call(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out);

// The leading arguments most methods have.
bool ReadIdLanguage(CWireReader& in, std::int32_t& id, E_IF_BRENK_LANGUAGE_INDEX& language)
{
    return in.ReadI32(id) && ReadLanguage(in, language);
}

// Reads id, language and position in that order; the first failure stops the rest.
bool ReadIdLanguagePosition(CWireReader& in, std::int32_t& id, E_IF_BRENK_LANGUAGE_INDEX& language,
                            std::uint32_t& position)
{
    return ReadIdLanguage(in, id, language) && in.ReadU32(position);
}

// Shared by the lookups by module id and by hardware id, which differ only in the method that
// query points to.
HRESULT ModulInformation(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out,
                         HRESULT (ICBrenkHWDB::*query)(LONG, E_IF_BRENK_LANGUAGE_INDEX, PQ_IF_ZV7ModulInfo*))
{
    OutRecord<PQ_IF_ZV7ModulInfo> info;
    std::int32_t id = 0;
    E_IF_BRENK_LANGUAGE_INDEX language{};
    if (!ReadIdLanguage(in, id, language))
        return RPC_E_INVALID_DATA;
    // The record is passed by reference and read only inside Answer, after the query has returned.
    // It does not matter in which order the compiler evaluates these arguments.
    return Answer((db->*query)(id, language, &info.value), info.value, out);
}

// For methods that turn one id into one number. The number is written only on success, so a failed
// call leaves the output empty.
HRESULT ModulNumber(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out, HRESULT (ICBrenkHWDB::*query)(LONG, LONG*))
{
    std::int32_t id = 0;
    LONG value = 0;
    if (!in.ReadI32(id))
        return RPC_E_INVALID_DATA;
    const HRESULT hr = (db->*query)(id, &value);
    if (SUCCEEDED(hr))
        out.WriteI32(value);
    return hr;
}

// Record is deduced from the method pointer, and with it the codec overload that Answer uses and
// the clean-up in OutRecord. A new method with this signature needs just a one-line stub, provided
// its record has a Write overload.
template <class Record>
HRESULT RecordAt(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out,
                 HRESULT (ICBrenkHWDB::*query)(LONG, E_IF_BRENK_LANGUAGE_INDEX, ULONG, Record*))
{
    OutRecord<Record> record;
    std::int32_t id = 0;
    std::uint32_t position = 0;
    E_IF_BRENK_LANGUAGE_INDEX language{};
    if (!ReadIdLanguagePosition(in, id, language, position))
        return RPC_E_INVALID_DATA;
    return Answer((db->*query)(id, language, position, &record.value), record.value, out);
}

HRESULT TwoTexts(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out,
                 HRESULT (ICBrenkHWDB::*query)(LONG, E_IF_BRENK_LANGUAGE_INDEX, BSTR*, BSTR*))
{
    OutText name;
    OutText tooltip;
    std::int32_t id = 0;
    E_IF_BRENK_LANGUAGE_INDEX language{};
    if (!ReadIdLanguage(in, id, language))
        return RPC_E_INVALID_DATA;
    // Kept as a statement of its own: inside the AnswerTexts call the two pointers could be copied
    // while they are still null.
    const HRESULT hr = (db->*query)(id, language, &name.value, &tooltip.value);
    return AnswerTexts(hr, {name.value, tooltip.value}, out);
}

// Takes no arguments, so the reader is left unnamed and unread.
template <>
HRESULT Call<DISPID_HWDB_TEST>(ICBrenkHWDB* db, CWireReader&, CWireWriter& out)
{
    INT value = 0;
    const HRESULT hr = db->Test(&value);
    if (SUCCEEDED(hr))
        out.WriteI32(value);
    return hr;
}

template <>
HRESULT Call<DISPID_HWDB_SETXMLSCHEMAPATH>(ICBrenkHWDB* db, CWireReader& in, CWireWriter&)
{
    // Here the holder owns an incoming text: ReadBstr fills it, the database borrows it for the
    // call, and it is freed on return. The method has no out-arguments, so the writer stays
    // unused.
    OutText path;
    if (!in.ReadBstr(&path.value))
        return RPC_E_INVALID_DATA;
    return db->setXMLSchemaPath(path.value);
}

// The module type takes the place of the id in the shared argument order, so the same reader
// serves and the cast to the enum follows at the call.
template <>
HRESULT Call<DISPID_HWDB_GETMODULINFORMATION>(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out)
{
    OutRecord<PQ_IF_ZV7ModulInfo> info;
    std::int32_t type = 0;
    std::uint32_t position = 0;
    E_IF_BRENK_LANGUAGE_INDEX language{};
    if (!ReadIdLanguagePosition(in, type, language, position))
        return RPC_E_INVALID_DATA;
    // The position is an in-out argument: a copy goes in and the method may change it. It is
    // written ahead of the record and regardless of hr, so a client can read it first whether or
    // not a record follows.
    ULONG moved = position;
    const HRESULT hr = db->getModulInformation(static_cast<E_IF_ZV7MODUL_TYPE>(type), language, &moved, &info.value);
    out.WriteU32(moved);  // moves on failure too
    return Answer(hr, info.value, out);
}

template <>
HRESULT Call<DISPID_HWDB_GETMODULINFORMATIONBYMODULID>(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out)
{
    return ModulInformation(db, in, out, &ICBrenkHWDB::getModulInformationByModulID);
}

template <>
HRESULT Call<DISPID_HWDB_ISPROFIBUSKPX>(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out)
{
    std::int32_t id = 0;
    VARIANT_BOOL flag = VARIANT_FALSE;
    if (!in.ReadI32(id))
        return RPC_E_INVALID_DATA;
    const HRESULT hr = db->isProfibusKPX(id, &flag);
    // VARIANT_BOOL is a signed 16-bit type whose true value is -1, so it is sent as 16 bits with
    // its sign and arrives as VARIANT_TRUE.
    if (SUCCEEDED(hr))
        out.WriteI16(flag);
    return hr;
}

template <>
HRESULT Call<DISPID_HWDB_GETREGISTERCOILRANGES>(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out)
{
    std::int32_t id = 0;
    ULONG input = 0;
    ULONG output = 0;
    if (!in.ReadI32(id))
        return RPC_E_INVALID_DATA;
    const HRESULT hr = db->getRegisterCoilRanges(id, &input, &output);
    // Both numbers have the same type, so the client has to read them in this order, input before
    // output; a swap would not show up as a read error.
    if (SUCCEEDED(hr)) {
        out.WriteU32(input);
        out.WriteU32(output);
    }
    return hr;
}

template <>
HRESULT Call<DISPID_HWDB_GETMODULSIGNALSTOPRINT>(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out)
{
    return ModulNumber(db, in, out, &ICBrenkHWDB::getModulSignalsToPrint);
}

template <>
HRESULT Call<DISPID_HWDB_GETMODULHARTCHANNELS>(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out)
{
    return ModulNumber(db, in, out, &ICBrenkHWDB::getModulHartChannels);
}

template <>
HRESULT Call<DISPID_HWDB_GETMODULINFORMATIONBYHARDWAREID>(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out)
{
    return ModulInformation(db, in, out, &ICBrenkHWDB::getModulInformationByHardwareID);
}

// The argument is the id alone, without language or position, so none of the shared readers
// applies.
template <>
HRESULT Call<DISPID_HWDB_GETMODULCONFIGINFORMATION>(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out)
{
    std::int32_t id = 0;
    OutRecord<PQ_IF_ZV7ConfigInfo> info;
    if (!in.ReadI32(id))
        return RPC_E_INVALID_DATA;
    return Answer(db->getModulConfigInformation(id, &info.value), info.value, out);
}

template <>
HRESULT Call<DISPID_HWDB_GETMODULCONFIGINFORMATIONBMCP>(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out)
{
    std::int32_t id = 0;
    OutRecord<T__IFZV7_CONFIG_BMCP_MODULE> info;
    if (!in.ReadI32(id))
        return RPC_E_INVALID_DATA;
    return Answer(db->getModulConfigInformationBMCP(id, &info.value), info.value, out);
}

template <>
HRESULT Call<DISPID_HWDB_GETPARAMETERINFORMATION>(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out)
{
    return RecordAt(db, in, out, &ICBrenkHWDB::getParameterInformation);
}

template <>
HRESULT Call<DISPID_HWDB_GETSIGNALPARAMETERINFORMATION>(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out)
{
    return RecordAt(db, in, out, &ICBrenkHWDB::getSignalParameterInformation);
}

template <>
HRESULT Call<DISPID_HWDB_GETPARAMETERNAME>(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out)
{
    return TwoTexts(db, in, out, &ICBrenkHWDB::getParameterName);
}

template <>
HRESULT Call<DISPID_HWDB_GETDIAGNOSENAME>(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out)
{
    return TwoTexts(db, in, out, &ICBrenkHWDB::getDiagnoseName);
}

template <>
HRESULT Call<DISPID_HWDB_GETSIGNALNAME>(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out)
{
    return TwoTexts(db, in, out, &ICBrenkHWDB::getSignalName);
}

template <>
HRESULT Call<DISPID_HWDB_GETCHOICEINFORMATION>(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out)
{
    return RecordAt(db, in, out, &ICBrenkHWDB::getChoiceInformation);
}

// The value stands between id and language, so the arguments are read singly instead of through
// ReadIdLanguage.
template <>
HRESULT Call<DISPID_HWDB_GETCHOICEINFORMATIONBYVALUE>(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out)
{
    std::int32_t id = 0;
    std::int32_t value = 0;
    E_IF_BRENK_LANGUAGE_INDEX language{};
    LONG handle = 0;
    OutText text;
    if (!in.ReadI32(id) || !in.ReadI32(value) || !ReadLanguage(in, language))
        return RPC_E_INVALID_DATA;
    const HRESULT hr = db->getChoiceInformationByValue(id, value, language, &handle, &text.value);
    // The handle goes out before the text, and AnswerTexts tests the same hr, so either both are
    // sent or neither.
    if (SUCCEEDED(hr))
        out.WriteI32(handle);
    return AnswerTexts(hr, {text.value}, out);
}

// The first argument is a single byte rather than a 32-bit id. Reading it with ReadIdLanguage
// would take three bytes too many and shift the language.
template <>
HRESULT Call<DISPID_HWDB_GETKPXSTATEBYVALUE>(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out)
{
    std::uint8_t state = 0;
    E_IF_BRENK_LANGUAGE_INDEX language{};
    OutText text;
    if (!in.ReadU8(state) || !ReadLanguage(in, language))
        return RPC_E_INVALID_DATA;
    const HRESULT hr = db->getKPXStateByValue(state, language, &text.value);
    return AnswerTexts(hr, {text.value}, out);
}

template <>
HRESULT Call<DISPID_HWDB_GETSIGNALINFORMATION>(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out)
{
    return RecordAt(db, in, out, &ICBrenkHWDB::getSignalInformation);
}

template <>
HRESULT Call<DISPID_HWDB_GETSIGNALNUMBER>(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out)
{
    std::int32_t id = 0;
    std::uint32_t number = 0;
    LONG handle = 0;
    if (!in.ReadI32(id) || !in.ReadU32(number))
        return RPC_E_INVALID_DATA;
    // The number travels unsigned while the method takes a LONG; the cast keeps the bits, so 7
    // stays 7 and 4294967295 becomes -1.
    const HRESULT hr = db->getSignalNumber(id, static_cast<LONG>(number), &handle);
    if (SUCCEEDED(hr))
        out.WriteI32(handle);
    return hr;
}

// Same argument layout as the stub for getSignalNumber, but the position stays unsigned all the
// way to the method.
template <>
HRESULT Call<DISPID_HWDB_GETSIGNALHANDLE>(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out)
{
    std::int32_t id = 0;
    std::uint32_t position = 0;
    LONG handle = 0;
    if (!in.ReadI32(id) || !in.ReadU32(position))
        return RPC_E_INVALID_DATA;
    const HRESULT hr = db->getSignalHandle(id, position, &handle);
    if (SUCCEEDED(hr))
        out.WriteI32(handle);
    return hr;
}

template <>
HRESULT Call<DISPID_HWDB_GETDIAGNOSEINFORMATION>(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out)
{
    return RecordAt(db, in, out, &ICBrenkHWDB::getDiagnoseInformation);
}

template <>
HRESULT Call<DISPID_HWDB_GETSIGNALDIAGNOSEINFORMATION>(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out)
{
    return RecordAt(db, in, out, &ICBrenkHWDB::getSignalDiagnoseInformation);
}

template <>
HRESULT Call<DISPID_HWDB_GETOPERATIONMODE>(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out)
{
    return RecordAt(db, in, out, &ICBrenkHWDB::getOperationMode);
}

template <>
HRESULT Call<DISPID_HWDB_GETALLOWEDVALUEINFORMATION>(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out)
{
    std::int32_t id = 0;
    E_IF_BRENK_LANGUAGE_INDEX language{};
    LONG raw = 0;
    OutText text;
    if (!ReadIdLanguage(in, id, language))
        return RPC_E_INVALID_DATA;
    // The raw number and the text are filled by one call, then sent in that order on success.
    const HRESULT hr = db->getAllowedValueInformation(id, language, &raw, &text.value);
    if (SUCCEEDED(hr))
        out.WriteI32(raw);
    return AnswerTexts(hr, {text.value}, out);
}

template <>
HRESULT Call<DISPID_HWDB_GETDATABASERELEASENOTESINFORMATION>(ICBrenkHWDB* db, CWireReader&, CWireWriter& out)
{
    OutRecord<PQ__IF_ZV7DBVersion> version;
    return Answer(db->getDatabaseReleaseNotesInformation(&version.value), version.value, out);
}

template <>
HRESULT Call<DISPID_HWDB_GETTEXT>(ICBrenkHWDB* db, CWireReader& in, CWireWriter& out)
{
    std::int32_t id = 0;
    E_IF_BRENK_LANGUAGE_INDEX language{};
    OutText text;
    if (!ReadIdLanguage(in, id, language))
        return RPC_E_INVALID_DATA;
    const HRESULT hr = db->getText(id, language, &text.value);
    return AnswerTexts(hr, {text.value}, out);
}

// The stubs by dispatch id (1 upward), from the interface's method list.
using MethodStub = HRESULT (*)(ICBrenkHWDB*, CWireReader&, CWireWriter&);
#define ZV7_BRENKHWDB_STUB(name, id, parameters) &Call<DISPID_HWDB_##id>,
// The position in this table is the method number less one, so the method list must run in id
// order without gaps. The table stands below the specialisations because each has to be declared
// before its first use.
constexpr MethodStub MethodStubs[] = {ZV7_BRENKHWDB_METHODS(ZV7_BRENKHWDB_STUB)};
#undef ZV7_BRENKHWDB_STUB

}  // namespace

HRESULT CBrenkHWDBStub::Invoke(IUnknown* object, ULONG method, CWireReader& in, CWireWriter& out)
{
    // The highest valid number equals the table's size, hence > and not >=: with 5 entries, 5
    // would be served from slot 4 and 6 refused. DISPID_HWDB_NONE is refused by name, and a
    // refused number reads and writes nothing.
    if (method == DISPID_HWDB_NONE || method > std::size(MethodStubs))
        return E_NOTIMPL;
    // The cast checks nothing at run time and no QueryInterface is made, so the caller must pass
    // the object's ICBrenkHWDB pointer and keep it alive during the call.
    return MethodStubs[method - 1](static_cast<ICBrenkHWDB*>(object), in, out);
}
