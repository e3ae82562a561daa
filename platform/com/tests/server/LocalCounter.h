// The class of the local-server tests: a counter served by its own program,
// with the hand-written proxy and stub that carry its interface across.
#pragma once

#include "platform/com/CRemoteObject.h"
#include "platform/com/ComObject.h"
#include "platform/com/LocalServer.h"
#include "platform/com/Variant.h"

#include <memory>
#include <vector>

// A change to these methods has to be repeated in three places: the method numbers, the proxy that
// packs the arguments and the stub that unpacks them.
struct ILocalCounter : IUnknown {
    ZV7_INTERFACE(ILocalCounter, IUnknown, "7E0B61A4-2F53-4D8C-B1E6-5A9C3D2F1B01")
    // The object's count before this call; the count then grows by 1.
    virtual HRESULT Next(LONG* value) = 0;
    // Hands back both arguments unchanged.
    virtual HRESULT Echo(BSTR text, VARIANT value, BSTR* textOut, VARIANT* valueOut) = 0;
    // Returns once `parties` calls are inside it at the same time; E_FAIL
    // after a generous wait. Shows that calls are served concurrently.
    virtual HRESULT Meet(LONG parties) = 0;
    virtual HRESULT ProcessId(LONG* pid) = 0;
    // Counter objects alive in the server process.
    virtual HRESULT LiveObjects(LONG* count) = 0;
    // Calls waiting inside Meet now.
    virtual HRESULT WaitingToMeet(LONG* count) = 0;
};

constexpr CLSID CLSID_LocalCounter = MakeGuid("7E0B61A4-2F53-4D8C-B1E6-5A9C3D2F1B02");

// Method numbers on the wire.
enum LocalCounterMethod : ULONG {
    // Counting on from 1 gives LC_ECHO 2 and LC_WAITING_TO_MEET 6. Client and server must agree on
    // these values, so a new method belongs at the end.
    LC_NEXT = 1,
    LC_ECHO,
    LC_MEET,
    LC_PROCESS_ID,
    LC_LIVE_OBJECTS,
    LC_WAITING_TO_MEET
};

class CLocalCounterProxy final : public zv7::com::ComObject<CLocalCounterProxy, ILocalCounter> {
public:
    static constexpr bool counts_module_lock = false;
    explicit CLocalCounterProxy(std::shared_ptr<zv7::com::CRemoteObject> remote = nullptr) : m_remote(std::move(remote))
    {
    }

    HRESULT Next(LONG* value) override { return CallForLong(LC_NEXT, value); }
    HRESULT Echo(BSTR text, VARIANT value, BSTR* textOut, VARIANT* valueOut) override
    {
        // Checked before the call, so a null pointer does not cost a trip to the server.
        if (!textOut || !valueOut)
            return E_POINTER;
        zv7::com::CWireWriter args;
        args.WriteBstr(text);
        // Some types cannot be carried, interface pointers among them. Such a value is refused
        // here and nothing is sent.
        HRESULT hr = args.WriteVariant(value);
        if (FAILED(hr))
            return hr;
        std::vector<std::uint8_t> reply;
        hr = m_remote->Call(ILocalCounter::iid, LC_ECHO, args, &reply);
        if (FAILED(hr))
            return hr;
        zv7::com::CWireReader in(reply.data(), reply.size());
        // valueOut is a pure output and may hold anything on entry. Initialising it first also
        // leaves it empty if the text already fails to read.
        VariantInit(valueOut);
        if (!in.ReadBstr(textOut))
            return RPC_E_INVALID_DATA;
        if (!in.ReadVariant(valueOut)) {
            // The text has been read by now. It is taken back so that a failed call leaves the
            // caller nothing to free.
            SysFreeString(*textOut);
            *textOut = nullptr;
            return RPC_E_INVALID_DATA;
        }
        return hr;
    }
    HRESULT Meet(LONG parties) override
    {
        zv7::com::CWireWriter args;
        args.WriteI32(parties);
        // Meet has no outputs, so no reply buffer is passed and the HRESULT is the whole answer.
        return m_remote->Call(ILocalCounter::iid, LC_MEET, args, nullptr);
    }
    HRESULT ProcessId(LONG* pid) override { return CallForLong(LC_PROCESS_ID, pid); }
    HRESULT LiveObjects(LONG* count) override { return CallForLong(LC_LIVE_OBJECTS, count); }
    HRESULT WaitingToMeet(LONG* count) override { return CallForLong(LC_WAITING_TO_MEET, count); }

    static HRESULT Create(std::shared_ptr<zv7::com::CRemoteObject> remote, REFIID iid, void** ppv)
    {
        auto* proxy = new CLocalCounterProxy(std::move(remote));
        // Holds the proxy during the query. If the query succeeds, the caller's reference is the
        // one that remains after the Release; if it fails, the Release destroys the proxy.
        proxy->AddRef();
        HRESULT hr = proxy->QueryInterface(iid, ppv);
        proxy->Release();
        return hr;
    }

private:
    // Serves the four methods that take no arguments and answer one 32-bit number. A reply too
    // short for it becomes RPC_E_INVALID_DATA, even if the call itself succeeded.
    HRESULT CallForLong(ULONG method, LONG* out)
    {
        if (!out)
            return E_POINTER;
        std::vector<std::uint8_t> reply;
        HRESULT hr = m_remote->Call(ILocalCounter::iid, method, zv7::com::CWireWriter(), &reply);
        if (FAILED(hr))
            return hr;
        zv7::com::CWireReader in(reply.data(), reply.size());
        return in.ReadI32(*out) ? hr : RPC_E_INVALID_DATA;
    }

    // Must be set before any method that calls the server is used. Shared ownership keeps the
    // remote object alive as long as the proxy.
    std::shared_ptr<zv7::com::CRemoteObject> m_remote;
};

// The server's half: reads the arguments in the order the proxy wrote them, calls the object and
// writes its outputs in the order the proxy reads them. The cast is unchecked, so object must
// really be an ILocalCounter pointer.
inline HRESULT InvokeLocalCounter(IUnknown* object, ULONG method, zv7::com::CWireReader& in, zv7::com::CWireWriter& out)
{
    auto* counter = static_cast<ILocalCounter*>(object);
    LONG value = 0;
    HRESULT hr;
    switch (method) {
    case LC_NEXT:
        hr = counter->Next(&value);
        // Written even after a failure, which is why value starts at 0. The proxy looks at the
        // reply only when the call succeeded.
        out.WriteI32(value);
        return hr;
    case LC_ECHO: {
        BSTR text = nullptr;
        VARIANT v;
        VariantInit(&v);
        // If the variant fails after the text was read, the text must still be freed; if the text
        // itself failed, it is null and freeing it does nothing.
        if (!in.ReadBstr(&text) || !in.ReadVariant(&v)) {
            SysFreeString(text);
            return RPC_E_INVALID_DATA;
        }
        BSTR textOut = nullptr;
        VARIANT vOut;
        // Echo may copy into vOut with VariantCopy, which clears the target first and so needs a
        // valid variant.
        VariantInit(&vOut);
        hr = counter->Echo(text, v, &textOut, &vOut);
        out.WriteBstr(textOut);
        // An output that cannot be carried turns the call into a failure, so the proxy does not
        // try to read an incomplete reply.
        if (FAILED(out.WriteVariant(vOut)))
            hr = DISP_E_BADVARTYPE;
        // The stub owns inputs and outputs alike. They can go now because the outputs are already
        // written to the reply.
        SysFreeString(text);
        SysFreeString(textOut);
        VariantClear(&v);
        VariantClear(&vOut);
        return hr;
    }
    case LC_MEET: {
        std::int32_t parties;
        if (!in.ReadI32(parties))
            return RPC_E_INVALID_DATA;
        // Blocks the serving thread until enough parties arrive, so meeting calls have to be
        // served on different threads.
        return counter->Meet(parties);
    }
    case LC_PROCESS_ID:
        hr = counter->ProcessId(&value);
        out.WriteI32(value);
        return hr;
    case LC_LIVE_OBJECTS:
        hr = counter->LiveObjects(&value);
        out.WriteI32(value);
        return hr;
    case LC_WAITING_TO_MEET:
        hr = counter->WaitingToMeet(&value);
        out.WriteI32(value);
        return hr;
    default: return E_NOTIMPL;
    }
}

// Ties both halves to the interface id: Create builds the proxy on the client's side and
// InvokeLocalCounter answers on the server's. A process needs this registration before the
// interface crosses its boundary.
inline void RegisterLocalCounterMarshaller()
{
    zv7::com::RegisterInterfaceMarshaller(ILocalCounter::iid, &CLocalCounterProxy::Create, &InvokeLocalCounter);
}
