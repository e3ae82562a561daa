/*
 * Carries calls on the hardware database interface to an object in a server process. A method
 * checks its out-pointers, writes its arguments in a fixed order and gives CallRemote a lambda
 * that reads the results back in the order they were sent. CallRemote sends through Answer, which
 * picks between CallKept and a plain Call, and then turns a reply that cannot be read into
 * RPC_E_INVALID_DATA. Both orders are the wire contract with CBrenkHWDBStub, so a change here
 * needs the same change there. The proxies of a process share one record of the servers that
 * accepted a schema path, and this decides whether failures may be kept.
 */
#include "hwdb/CBrenkHWDBInterfaceProxy.h"

#include "hwdb/CBrenkHWDBRecordCodec.h"
#include "hwdb/CBrenkHWDBStub.h"
#include "platform/com/CComError.h"
#include "platform/com/LocalServer.h"

#include <mutex>
#include <optional>
#include <set>

using zv7::com::CWireReader;
using zv7::com::CWireWriter;

namespace {

// Writes a method's leading arguments: the id, and the language when given.
CWireWriter Args(LONG id, std::optional<E_IF_BRENK_LANGUAGE_INDEX> eLanguage = std::nullopt)
{
    CWireWriter args;
    args.WriteI32(id);
    // Without a language nothing is written in its place: Args(7) sends only 7, while Args(7,
    // E_IF_BRENK_LANGUAGE_INDEX_ENGLISH) sends 7 and then 1. A method that takes no language must
    // therefore not pass one.
    if (eLanguage)
        args.WriteI32(*eLanguage);
    return args;
}

// A text out-argument: the caller owns it only once the whole answer read.
bool ReadText(CWireReader& in, BSTR* text)
{
    return in.ReadBstr(text);
}

// The queries that change something or test the channel are always asked.
bool IsKept(ULONG method)
{
    return method != DISPID_HWDB_TEST && method != DISPID_HWDB_SETXMLSCHEMAPATH;
}

// The server processes that were told their catalogue folder here. Before
// that a server fails what it answers afterwards: only then are its
// failures the catalogue's own, and kept.
struct NamedServers {
    // Guards processes, which proxies on different threads read and extend.
    std::mutex lock;
    std::set<std::uint32_t> processes;
};

NamedServers& Named()
{
    static auto* named = new NamedServers;  // outlives every proxy
    return *named;
}

bool HasCatalogue(std::uint32_t server)
{
    NamedServers& named = Named();
    std::lock_guard<std::mutex> guard(named.lock);
    return named.processes.count(server) != 0;
}

void MarkCatalogue(std::uint32_t server)
{
    NamedServers& named = Named();
    // The insertion can throw when memory runs out. Catching it here lets the path call that has
    // just succeeded still return its S_OK.
    try {
        std::lock_guard<std::mutex> guard(named.lock);
        named.processes.insert(server);
    } catch (...) {
        // Failures are asked again: nothing is lost.
    }
}

}  // namespace

HRESULT CBrenkHWDBInterfaceProxy::Answer(ULONG method, const CWireWriter& args, std::vector<std::uint8_t>& reply)
{
    const std::uint32_t server = m_remote->ServerProcessId();
    // HasCatalogue is evaluated before the call goes out. If another thread sets the path while
    // this call is under way, a failure of this call is still not marked as one to keep.
    if (IsKept(method))
        return m_remote->CallKept(IID_ICBrenkHWDB, method, args, &reply, HasCatalogue(server));
    const HRESULT hr = m_remote->Call(IID_ICBrenkHWDB, method, args, &reply);
    // Only S_OK itself marks the server; another success code such as S_FALSE does not.
    if (method == DISPID_HWDB_SETXMLSCHEMAPATH && hr == S_OK)
        MarkCatalogue(server);
    return hr;
}

CBrenkHWDBInterfaceProxy::CBrenkHWDBInterfaceProxy(std::shared_ptr<zv7::com::CRemoteObject> remote)
    : m_remote(std::move(remote))
{
}

void CBrenkHWDBInterfaceProxy::RegisterMarshaller()
{
    // One registration covers both ends: Create builds the proxy on the client side, and the
    // stub's Invoke is its counterpart on the server side.
    zv7::com::RegisterInterfaceMarshaller(IID_ICBrenkHWDB, &CBrenkHWDBInterfaceProxy::Create, &CBrenkHWDBStub::Invoke);
}

HRESULT CBrenkHWDBInterfaceProxy::Create(std::shared_ptr<zv7::com::CRemoteObject> remote, REFIID iid, void** ppv)
{
    auto* proxy = new (std::nothrow) CBrenkHWDBInterfaceProxy(std::move(remote));
    if (!proxy)
        return E_OUTOFMEMORY;
    // The temporary reference carries the proxy through QueryInterface. On success the caller's
    // reference remains after the Release; on failure the Release drops the last one and the proxy
    // goes away.
    proxy->AddRef();
    HRESULT hr = proxy->QueryInterface(iid, ppv);
    proxy->Release();
    return hr;
}

// Two readers share one pass over the reply: always takes the values that come back even with a
// failure code, and outs continues where it stopped, on success only. Either may be null.
HRESULT CBrenkHWDBInterfaceProxy::CallRemote(ULONG method, const CWireWriter& args, const OutReader& outs,
                                             const OutReader& always)
{
    if (!m_remote)
        return RPC_E_DISCONNECTED;
    std::vector<std::uint8_t> reply;
    HRESULT hr = Answer(method, args, reply);
    CWireReader in(reply.data(), reply.size());
    // This comes before the test of hr, so an in-out value is updated on failure too. An empty
    // reply, as when the call brought nothing back, is skipped so that hr is returned and not
    // RPC_E_INVALID_DATA.
    if (always && !reply.empty() && !always(in))
        return RPC_E_INVALID_DATA;
    if (FAILED(hr) || !outs)
        return hr;
    // A readable reply keeps the server's own success code, so S_FALSE reaches the caller as
    // S_FALSE.
    return outs(in) ? hr : RPC_E_INVALID_DATA;
}

// Shared path for the queries by id, language and position. The type of Record selects the codec's
// Read overload, so passing the right pointer type is what ties the method to its reply layout.
template <class Record>
HRESULT CBrenkHWDBInterfaceProxy::RecordAt(ULONG method, LONG id, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                           Record* record)
{
    if (!record)
        return E_POINTER;
    CWireWriter args = Args(id, eLanguage);
    args.WriteU32(position);
    return CallRemote(method, args, [&](CWireReader& in) { return CBrenkHWDBRecordCodec::Read(in, record); });
}

// The caller gets both texts or neither, and frees them with SysFreeString.
HRESULT CBrenkHWDBInterfaceProxy::TwoTexts(ULONG method, LONG id, E_IF_BRENK_LANGUAGE_INDEX eLanguage, BSTR* first,
                                           BSTR* second)
{
    if (!first || !second)
        return E_POINTER;
    return CallRemote(method, Args(id, eLanguage), [&](CWireReader& in) {
        BSTR a = nullptr;
        BSTR b = nullptr;
        if (!ReadText(in, &a) || !ReadText(in, &b)) {
            // When the second text fails, the first has already been allocated and must be freed
            // here. When the first fails, a is still null unless the read set it, and
            // SysFreeString accepts null.
            SysFreeString(a);
            return false;
        }
        *first = a;
        *second = b;
        return true;
    });
}

HRESULT CBrenkHWDBInterfaceProxy::Test(INT* value)
{
    return CallAtBoundary([&] {
        if (!value)
            return E_POINTER;
        // No arguments are sent. IsKept excludes this method, so the call goes to the server each
        // time.
        return CallRemote(DISPID_HWDB_TEST, CWireWriter(), [&](CWireReader& in) { return in.ReadI32(*value); });
    });
}

HRESULT CBrenkHWDBInterfaceProxy::setXMLSchemaPath(BSTR schemaPath)
{
    return CallAtBoundary([&] {
        CWireWriter args;
        args.WriteBstr(schemaPath);
        // There is nothing to read back, hence no reader. Failures of queries made before this has
        // succeeded are passed to CallKept as not to be kept, so those queries can be asked again
        // afterwards.
        return CallRemote(DISPID_HWDB_SETXMLSCHEMAPATH, args, nullptr);
    });
}

// position is both input and output. It is sent as the third argument and comes back at the front
// of the reply, ahead of the record.
HRESULT CBrenkHWDBInterfaceProxy::getModulInformation(E_IF_ZV7MODUL_TYPE eModulType,
                                                      E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG* position,
                                                      PQ_IF_ZV7ModulInfo* ModulInfo)
{
    return CallAtBoundary([&] {
        if (!position || !ModulInfo)
            return E_POINTER;
        CWireWriter args = Args(eModulType, eLanguage);
        args.WriteU32(*position);
        // The last reader stores the new position even when the server reports a failure, provided
        // the reply has content; ModulInfo is filled only on success. Swapping the two readers
        // would read the reply in the wrong order.
        return CallRemote(
            DISPID_HWDB_GETMODULINFORMATION, args,
            [&](CWireReader& in) { return CBrenkHWDBRecordCodec::Read(in, ModulInfo); },
            [&](CWireReader& in) { return in.ReadU32(*position); });
    });
}

HRESULT CBrenkHWDBInterfaceProxy::getModulInformationByModulID(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                                               PQ_IF_ZV7ModulInfo* ModulInfo)
{
    return CallAtBoundary([&] {
        if (!ModulInfo)
            return E_POINTER;
        // The id and the language are the whole request; with no position to hand back, a single
        // reader is enough.
        return CallRemote(DISPID_HWDB_GETMODULINFORMATIONBYMODULID, Args(modulID, eLanguage),
                      [&](CWireReader& in) { return CBrenkHWDBRecordCodec::Read(in, ModulInfo); });
    });
}

HRESULT CBrenkHWDBInterfaceProxy::isProfibusKPX(LONG modulID, VARIANT_BOOL* isPBDtm)
{
    return CallAtBoundary([&] {
        if (!isPBDtm)
            return E_POINTER;
        // A VARIANT_BOOL has 16 bits, with -1 for true and 0 for false, so it is read as a signed
        // 16-bit value.
        return CallRemote(DISPID_HWDB_ISPROFIBUSKPX, Args(modulID), [&](CWireReader& in) { return in.ReadI16(*isPBDtm); });
    });
}

HRESULT CBrenkHWDBInterfaceProxy::getRegisterCoilRanges(LONG modulID, ULONG* input, ULONG* output)
{
    return CallAtBoundary([&] {
        if (!input || !output)
            return E_POINTER;
        return CallRemote(DISPID_HWDB_GETREGISTERCOILRANGES, Args(modulID), [&](CWireReader& in) {
            // Both numbers go into locals first, so a reply that ends after the first leaves
            // *input and *output as they were.
            ULONG a, b;
            if (!in.ReadU32(a) || !in.ReadU32(b))
                return false;
            *input = a;
            *output = b;
            return true;
        });
    });
}

HRESULT CBrenkHWDBInterfaceProxy::getModulSignalsToPrint(LONG modulID, LONG* signalsToPrint)
{
    return CallAtBoundary([&] {
        if (!signalsToPrint)
            return E_POINTER;
        // A single number needs no local: no second value could be left out of step with it.
        return CallRemote(DISPID_HWDB_GETMODULSIGNALSTOPRINT, Args(modulID),
                      [&](CWireReader& in) { return in.ReadI32(*signalsToPrint); });
    });
}

HRESULT CBrenkHWDBInterfaceProxy::getModulHartChannels(LONG modulID, LONG* hartChannels)
{
    return CallAtBoundary([&] {
        if (!hartChannels)
            return E_POINTER;
        return CallRemote(DISPID_HWDB_GETMODULHARTCHANNELS, Args(modulID),
                      [&](CWireReader& in) { return in.ReadI32(*hartChannels); });
    });
}

HRESULT CBrenkHWDBInterfaceProxy::getModulInformationByHardwareID(LONG hardwareID, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                                                  PQ_IF_ZV7ModulInfo* ModulInfo)
{
    return CallAtBoundary([&] {
        if (!ModulInfo)
            return E_POINTER;
        // Differs from getModulInformationByModulID only in the method id and in the kind of id
        // sent, so passing one kind of id to the other method would not be noticed here.
        return CallRemote(DISPID_HWDB_GETMODULINFORMATIONBYHARDWAREID, Args(hardwareID, eLanguage),
                      [&](CWireReader& in) { return CBrenkHWDBRecordCodec::Read(in, ModulInfo); });
    });
}

HRESULT CBrenkHWDBInterfaceProxy::getModulConfigInformation(LONG modulID, PQ_IF_ZV7ConfigInfo* ConfigInfo)
{
    return CallAtBoundary([&] {
        if (!ConfigInfo)
            return E_POINTER;
        // The reply holds the record alone, and the pointer type picks the matching Read overload,
        // as it does for the BMCP variant below.
        return CallRemote(DISPID_HWDB_GETMODULCONFIGINFORMATION, Args(modulID),
                      [&](CWireReader& in) { return CBrenkHWDBRecordCodec::Read(in, ConfigInfo); });
    });
}

HRESULT CBrenkHWDBInterfaceProxy::getModulConfigInformationBMCP(LONG modulID, T__IFZV7_CONFIG_BMCP_MODULE* ModulConf)
{
    return CallAtBoundary([&] {
        if (!ModulConf)
            return E_POINTER;
        return CallRemote(DISPID_HWDB_GETMODULCONFIGINFORMATIONBMCP, Args(modulID),
                      [&](CWireReader& in) { return CBrenkHWDBRecordCodec::Read(in, ModulConf); });
    });
}

HRESULT CBrenkHWDBInterfaceProxy::getParameterInformation(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                                          ULONG index, PQ_IF_ZV7_VALUE* ParamInfo)
{
    // index travels in the position field of RecordAt and is sent unsigned, without a range check
    // on this side.
    return CallAtBoundary(
        [&] { return RecordAt(DISPID_HWDB_GETPARAMETERINFORMATION, modulID, eLanguage, index, ParamInfo); });
}

HRESULT CBrenkHWDBInterfaceProxy::getSignalParameterInformation(LONG signalID, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                                                ULONG position, PQ_IF_ZV7_VALUE* ParamInfo)
{
    return CallAtBoundary(
        [&] { return RecordAt(DISPID_HWDB_GETSIGNALPARAMETERINFORMATION, signalID, eLanguage, position, ParamInfo); });
}

HRESULT CBrenkHWDBInterfaceProxy::getParameterName(LONG paramhandle, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                                   BSTR* currentname, BSTR* currenttooltip)
{
    // A null for either text gives E_POINTER, so a caller that wants only the name must still take
    // the tooltip and free it.
    return CallAtBoundary(
        [&] { return TwoTexts(DISPID_HWDB_GETPARAMETERNAME, paramhandle, eLanguage, currentname, currenttooltip); });
}

HRESULT CBrenkHWDBInterfaceProxy::getDiagnoseName(LONG diaghandle, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                                  BSTR* currentname, BSTR* currenttooltip)
{
    return CallAtBoundary(
        [&] { return TwoTexts(DISPID_HWDB_GETDIAGNOSENAME, diaghandle, eLanguage, currentname, currenttooltip); });
}

HRESULT CBrenkHWDBInterfaceProxy::getSignalName(LONG signalhandle, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                                BSTR* currentname, BSTR* currenttooltip)
{
    return CallAtBoundary(
        [&] { return TwoTexts(DISPID_HWDB_GETSIGNALNAME, signalhandle, eLanguage, currentname, currenttooltip); });
}

HRESULT CBrenkHWDBInterfaceProxy::getChoiceInformation(LONG allowedListRef, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                                       ULONG position, PQ__IF_ZV7Choice* choice)
{
    // The first argument names the list and position selects the entry in it; the result carries a
    // name that the caller must free.
    return CallAtBoundary(
        [&] { return RecordAt(DISPID_HWDB_GETCHOICEINFORMATION, allowedListRef, eLanguage, position, choice); });
}

HRESULT CBrenkHWDBInterfaceProxy::getChoiceInformationByValue(LONG allowedListRef, LONG value,
                                                              E_IF_BRENK_LANGUAGE_INDEX eLanguage, LONG* choicehandle,
                                                              BSTR* choicestring)
{
    return CallAtBoundary([&] {
        if (!choicehandle || !choicestring)
            return E_POINTER;
        // The value stands between the list reference and the language, so Args is called without
        // a language. List 5, value 2 and English go out as 5, 2, 1.
        CWireWriter args = Args(allowedListRef);
        args.WriteI32(value);
        args.WriteI32(eLanguage);
        return CallRemote(DISPID_HWDB_GETCHOICEINFORMATIONBYVALUE, args, [&](CWireReader& in) {
            LONG handle;
            // The handle is stored only after the text was read, so a failed reply leaves
            // *choicehandle alone. The comma expression makes the result true whatever the handle
            // is; without it a handle of 0 would count as a read failure.
            return in.ReadI32(handle) && ReadText(in, choicestring) && ((*choicehandle = handle), true);
        });
    });
}

HRESULT CBrenkHWDBInterfaceProxy::getKPXStateByValue(BYTE state, E_IF_BRENK_LANGUAGE_INDEX eLanguage, BSTR* statestring)
{
    return CallAtBoundary([&] {
        if (!statestring)
            return E_POINTER;
        // The request starts with a single byte instead of a 32-bit id, so Args cannot be used
        // here.
        CWireWriter args;
        args.WriteU8(state);
        args.WriteI32(eLanguage);
        return CallRemote(DISPID_HWDB_GETKPXSTATEBYVALUE, args, [&](CWireReader& in) { return ReadText(in, statestring); });
    });
}

HRESULT CBrenkHWDBInterfaceProxy::getSignalInformation(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                                       ULONG position, PQ_IF_ZV7_VALUE* SignalInfo)
{
    return CallAtBoundary(
        [&] { return RecordAt(DISPID_HWDB_GETSIGNALINFORMATION, modulID, eLanguage, position, SignalInfo); });
}

HRESULT CBrenkHWDBInterfaceProxy::getSignalNumber(LONG modulID, LONG signalNumber, LONG* signalhandle)
{
    return CallAtBoundary([&] {
        if (!signalhandle)
            return E_POINTER;
        // signalNumber is sent signed, unlike the unsigned position in getSignalHandle; the width
        // is the same, but the two methods are not interchangeable.
        CWireWriter args = Args(modulID);
        args.WriteI32(signalNumber);
        return CallRemote(DISPID_HWDB_GETSIGNALNUMBER, args, [&](CWireReader& in) { return in.ReadI32(*signalhandle); });
    });
}

HRESULT CBrenkHWDBInterfaceProxy::getSignalHandle(LONG modulID, ULONG position, LONG* signalhandle)
{
    return CallAtBoundary([&] {
        if (!signalhandle)
            return E_POINTER;
        CWireWriter args = Args(modulID);
        args.WriteU32(position);
        return CallRemote(DISPID_HWDB_GETSIGNALHANDLE, args, [&](CWireReader& in) { return in.ReadI32(*signalhandle); });
    });
}

HRESULT CBrenkHWDBInterfaceProxy::getDiagnoseInformation(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                                         ULONG position, PQ_IF_ZV7_VALUE* DiagInfo)
{
    return CallAtBoundary(
        [&] { return RecordAt(DISPID_HWDB_GETDIAGNOSEINFORMATION, modulID, eLanguage, position, DiagInfo); });
}

HRESULT CBrenkHWDBInterfaceProxy::getSignalDiagnoseInformation(LONG signalID, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                                               ULONG position, PQ_IF_ZV7_VALUE* DiagInfo)
{
    // The id here is that of a signal, not of a module as in getDiagnoseInformation; the record
    // and the argument order are the same.
    return CallAtBoundary(
        [&] { return RecordAt(DISPID_HWDB_GETSIGNALDIAGNOSEINFORMATION, signalID, eLanguage, position, DiagInfo); });
}

HRESULT CBrenkHWDBInterfaceProxy::getOperationMode(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                                   PQ__IF_ZV7OperationMode* Mode)
{
    // The record holds two strings, sSubfamily and sTypNr, which the caller must free after
    // success.
    return CallAtBoundary([&] { return RecordAt(DISPID_HWDB_GETOPERATIONMODE, modulID, eLanguage, position, Mode); });
}

HRESULT CBrenkHWDBInterfaceProxy::getAllowedValueInformation(LONG choicehandle, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                                             LONG* rawval, BSTR* choicestring)
{
    return CallAtBoundary([&] {
        if (!rawval || !choicestring)
            return E_POINTER;
        return CallRemote(DISPID_HWDB_GETALLOWEDVALUEINFORMATION, Args(choicehandle, eLanguage), [&](CWireReader& in) {
            LONG raw;
            // Works like the reader in getChoiceInformationByValue: a raw value of 0 is valid and
            // must not turn the result into false, and *rawval changes only once the text has been
            // read.
            return in.ReadI32(raw) && ReadText(in, choicestring) && ((*rawval = raw), true);
        });
    });
}

HRESULT CBrenkHWDBInterfaceProxy::getDatabaseReleaseNotesInformation(PQ__IF_ZV7DBVersion* dbversion)
{
    return CallAtBoundary([&] {
        if (!dbversion)
            return E_POINTER;
        // The query has no arguments. On success the caller owns sDBVersion in the record.
        return CallRemote(DISPID_HWDB_GETDATABASERELEASENOTESINFORMATION, CWireWriter(),
                      [&](CWireReader& in) { return CBrenkHWDBRecordCodec::Read(in, dbversion); });
    });
}

HRESULT CBrenkHWDBInterfaceProxy::getText(LONG textID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, BSTR* text)
{
    return CallAtBoundary([&] {
        if (!text)
            return E_POINTER;
        // *text is written only by the reader, which does not run on a failure code; a caller
        // should set it to null beforehand if it frees it unconditionally.
        return CallRemote(DISPID_HWDB_GETTEXT, Args(textID, eLanguage),
                      [&](CWireReader& in) { return ReadText(in, text); });
    });
}
