// The base of every object that implements interfaces: a thread-safe
// reference count, QueryInterface over the object's interface list, and
// aggregation (an outer object's controlling unknown).
//
//   class CChannel : public zv7::com::ComObject<CChannel, IFdtChannel, IFdtCommunication> {
//   public:
//       HRESULT FinalConstruct();     // optional: runs after creation through CreateInstance
//       void FinalRelease();          // optional: runs before deletion
//       // ... the interface methods ...
//   };
//
// QueryInterface answers IUnknown (the identity: the first interface) and
// every listed interface and its base interfaces (so IDispatch for a dual
// interface); then QueryOtherInterface, which a class overrides to answer
// further identifiers (for example from an aggregated inner object);
// anything else E_NOINTERFACE.
//
// Objects start with reference count 0: `new CChannel` followed by AddRef
// (or a CComPtr) is the direct construction (FinalConstruct does not run);
// CChannel::CreateObject(outer, iid, &p) is the creation of a class
// object (FinalConstruct runs; a failure deletes the object).
// A class that must not be aggregated declares
//   static constexpr bool aggregatable = false;
#pragma once

#include "platform/com/Unknown.h"

#include <atomic>
#include <new>
#include <type_traits>

namespace zv7::com {

// Objects alive and LockServer locks of the module (shared library or
// program) that includes this header: each module counts its own.
inline __attribute__((visibility("hidden"))) std::atomic<long> g_moduleLockCount{0};

inline void ModuleLock()
{
    g_moduleLockCount.fetch_add(1, std::memory_order_relaxed);
}
inline void ModuleUnlock()
{
    g_moduleLockCount.fetch_sub(1, std::memory_order_acq_rel);
}
inline long ModuleLockCount()
{
    return g_moduleLockCount.load(std::memory_order_acquire);
}
// The answer of a library's DllCanUnloadNow.
inline HRESULT ModuleCanUnloadNow()
{
    return ModuleLockCount() == 0 ? S_OK : S_FALSE;
}

template <class Derived, class FirstInterface, class... Interfaces>
class ComObject : public FirstInterface, public Interfaces... {
public:
    static constexpr bool aggregatable = true;
    static constexpr bool counts_module_lock = true;

    // IUnknown of every interface of the object: delegated to the
    // controlling unknown when aggregated.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (m_outer)
            return m_outer->QueryInterface(riid, ppv);
        return InternalQueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return m_outer ? m_outer->AddRef() : InternalAddRef(); }
    ULONG Release() override { return m_outer ? m_outer->Release() : InternalRelease(); }

    // The non-delegating IUnknown of the object itself.
    HRESULT InternalQueryInterface(REFIID riid, void** ppv)
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid == IUnknown::iid) {
            *ppv = GetUnknown();
        } else if (!Find<FirstInterface, Interfaces...>(riid, ppv)) {
            return static_cast<Derived*>(this)->QueryOtherInterface(riid, ppv);
        }
        static_cast<IUnknown*>(*ppv)->AddRef();
        return S_OK;
    }
    ULONG InternalAddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG InternalRelease()
    {
        const ULONG left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) {
            m_refs.store(1, std::memory_order_relaxed);  // guards against re-entry during FinalRelease
            static_cast<Derived*>(this)->FinalRelease();
            delete static_cast<Derived*>(this);
        }
        return left;
    }

    // The object's identity (its own IUnknown, not the outer's).
    IUnknown* GetUnknown() { return static_cast<IUnknown*>(static_cast<FirstInterface*>(this)); }
    // The outer object when aggregated, else the object itself.
    IUnknown* GetControllingUnknown() { return m_outer ? m_outer : GetUnknown(); }
    bool IsAggregated() const { return m_outer != nullptr; }

    // Creation as a class object does it: construct, FinalConstruct, then
    // query riid. With an outer unknown only IUnknown may be asked for, and
    // the answer is the inner (non-delegating) unknown.
    static HRESULT CreateObject(IUnknown* outer, REFIID riid, void** ppv)
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer && (!Derived::aggregatable || riid != IUnknown::iid))
            return CLASS_E_NOAGGREGATION;
        Derived* derived = new (std::nothrow) Derived();
        if (!derived)
            return E_OUTOFMEMORY;
        // Through the base: a derived class may use the same member names.
        ComObject* object = derived;
        object->m_outer = outer;
        object->m_refs.store(1, std::memory_order_relaxed);
        HRESULT hr;
        try {
            hr = derived->FinalConstruct();
        } catch (...) {
            hr = E_FAIL;
        }
        object->m_refs.store(0, std::memory_order_relaxed);
        if (FAILED(hr)) {
            object->m_outer = nullptr;
            object->m_refs.store(1, std::memory_order_relaxed);
            object->InternalRelease();
            return hr;
        }
        if (outer) {
            object->m_inner.AddRef();
            *ppv = &object->m_inner;
            return S_OK;
        }
        object->InternalAddRef();
        hr = object->InternalQueryInterface(riid, ppv);
        object->InternalRelease();
        return hr;
    }

    // Convenience: creation without aggregation into a typed pointer.
    template <class Q>
    static HRESULT CreateObject(Q** pp)
    {
        return CreateObject(nullptr, Q::iid, reinterpret_cast<void**>(pp));
    }

    // Hooks; a derived class declares its own to replace them.
    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() { }
    HRESULT QueryOtherInterface(REFIID, void**) { return E_NOINTERFACE; }

    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

protected:
    ComObject()
    {
        m_inner.owner = this;
        if constexpr (Derived::counts_module_lock)
            ModuleLock();
    }
    ~ComObject() override
    {
        if constexpr (Derived::counts_module_lock)
            ModuleUnlock();
    }

private:
    template <class Itf, class Entry>
    bool FindIn(REFIID riid, void** ppv)
    {
        if (Itf::iid == riid) {
            *ppv = static_cast<Itf*>(static_cast<Entry*>(this));
            return true;
        }
        if constexpr (!std::is_void_v<typename Itf::base_interface>)
            return FindIn<typename Itf::base_interface, Entry>(riid, ppv);
        else
            return false;
    }
    template <class... Entries>
    bool Find(REFIID riid, void** ppv)
    {
        return (FindIn<Entries, Entries>(riid, ppv) || ...);
    }

    // The non-delegating unknown that an outer object holds.
    struct InnerUnknown final : IUnknown {
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            if (!ppv)
                return E_POINTER;
            if (riid == IUnknown::iid) {
                *ppv = this;
                AddRef();
                return S_OK;
            }
            return Owner()->InternalQueryInterface(riid, ppv);
        }
        ULONG AddRef() override { return Owner()->InternalAddRef(); }
        ULONG Release() override { return Owner()->InternalRelease(); }
        ComObject* Owner() const { return owner; }
        ComObject* owner = nullptr;
    };

    InnerUnknown m_inner;
    IUnknown* m_outer = nullptr;
    std::atomic<ULONG> m_refs{0};
};

}  // namespace zv7::com
