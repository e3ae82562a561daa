// The database interface in a client process: each method goes to the
// server's object over the local-server channel and brings back its result
// and, when it succeeded, its out-arguments. Null out-pointers are answered
// E_POINTER here without a call.
//
// The catalogue does not change while its server runs: the answer of every
// query (result and out-arguments, as the server sent them) is kept for the
// life of the process and the same question is answered from memory.
#pragma once

#include "hwdb/ICBrenkHWDB.h"
#include "platform/com/CRemoteObject.h"
#include "platform/com/CWireReader.h"
#include "platform/com/ComObject.h"

#include <functional>
#include <memory>

class CBrenkHWDBInterfaceProxy final
    : public zv7::com::ComObject<CBrenkHWDBInterfaceProxy, zv7::com::DispatchImpl<ICBrenkHWDB>> {
public:
    static constexpr bool aggregatable = false;
    static constexpr bool counts_module_lock = false;

    explicit CBrenkHWDBInterfaceProxy(std::shared_ptr<zv7::com::CRemoteObject> remote = nullptr);

    // Registers this proxy and the server's stub for ICBrenkHWDB; clients
    // and the server program call it before their first activation.
    static void RegisterMarshaller();
    static HRESULT Create(std::shared_ptr<zv7::com::CRemoteObject> remote, REFIID iid, void** ppv);

    ZV7_BRENKHWDB_METHODS(ZV7_BRENKHWDB_OVERRIDE)

private:
    using OutReader = std::function<bool(zv7::com::CWireReader&)>;
    // Calls the method; its out-arguments are read only after success,
    // except by `always` (an in-out argument the server moves on failure too).
    HRESULT CallRemote(ULONG method, const zv7::com::CWireWriter& args, const OutReader& outs,
                       const OutReader& always = nullptr);
    // The server's result and reply; a query's kept one when there is one.
    HRESULT Answer(ULONG method, const zv7::com::CWireWriter& args, std::vector<std::uint8_t>& reply);
    HRESULT TwoTexts(ULONG method, LONG id, E_IF_BRENK_LANGUAGE_INDEX eLanguage, BSTR* first, BSTR* second);
    template <class Record>
    HRESULT RecordAt(ULONG method, LONG id, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position, Record* record);

    std::shared_ptr<zv7::com::CRemoteObject> m_remote;
};
