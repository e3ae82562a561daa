// Smart pointers over interfaces: CComPtr holds one reference,
// CComQIPtr acquires it by QueryInterface for its interface's identifier.
#pragma once

#include "platform/com/CComError.h"
#include "platform/com/Unknown.h"

#include <memory>
#include <utility>

// Owns one reference to p, or none when p is null. Construction and assignment from a raw pointer
// add a reference; moves, Attach and Detach hand one over without touching its count.
template <class T>
class CComPtr {
public:
    CComPtr() noexcept = default;
    CComPtr(std::nullptr_t) noexcept { }
    CComPtr(T* p) noexcept : p(p)
    {
        // The parameter hides the member here; both hold the same pointer.
        if (p)
            p->AddRef();
    }
    CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) { }
    CComPtr(CComPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) { }
    ~CComPtr() { Release(); }

    CComPtr& operator=(T* q) noexcept
    {
        // AddRef comes before Release, so assigning the pointer already held cannot drop the last
        // reference and destroy the object in between.
        if (q)
            q->AddRef();
        T* old = std::exchange(p, q);
        if (old)
            old->Release();
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
    CComPtr& operator=(CComPtr&& other) noexcept
    {
        if (this != std::addressof(other)) {
            // Moves the reference over and empties other, so no AddRef is needed; the object held
            // before is released last.
            T* old = std::exchange(p, std::exchange(other.p, nullptr));
            if (old)
                old->Release();
        }
        return *this;
    }
    CComPtr& operator=(std::nullptr_t) noexcept
    {
        Release();
        return *this;
    }

    // Lends the pointer without AddRef; it is good only while some reference keeps the object
    // alive.
    operator T*() const noexcept { return p; }
    T& operator*() const noexcept { return *p; }
    T* operator->() const noexcept { return p; }
    // The address for an out argument; the pointer must be empty.
    T** operator&() noexcept { return &p; }
    bool operator!() const noexcept { return p == nullptr; }
    explicit operator bool() const noexcept { return p != nullptr; }
    bool operator==(const T* q) const noexcept { return p == q; }
    bool operator==(std::nullptr_t) const noexcept { return p == nullptr; }

    T* Get() const noexcept { return p; }
    void Release() noexcept
    {
        // p is null before the object's Release runs, so code reached from its destruction sees an
        // empty pointer, and a second call does nothing.
        if (T* old = std::exchange(p, nullptr))
            old->Release();
    }
    // Takes over a reference without AddRef.
    void Attach(T* q) noexcept
    {
        // The caller's reference to q now belongs to this pointer, so the caller must not release
        // it as well.
        T* old = std::exchange(p, q);
        if (old)
            old->Release();
    }
    // Gives up the reference without Release.
    T* Detach() noexcept { return std::exchange(p, nullptr); }
    // An empty pointer copies as null with S_OK, whereas QueryInterface below answers E_POINTER
    // when there is no object to ask.
    HRESULT CopyTo(T** out) const noexcept
    {
        if (!out)
            return E_POINTER;
        *out = p;
        if (p)
            p->AddRef();
        return S_OK;
    }
    // Q must have a static iid. On success the caller owns the reference placed in *out.
    template <class Q>
    HRESULT QueryInterface(Q** out) const noexcept
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!p)
            return E_POINTER;
        return p->QueryInterface(Q::iid, reinterpret_cast<void**>(out));
    }
    // Two interface pointers of one object may differ in address, but COM requires a query for
    // IUnknown to give the same pointer each time. Both sides are therefore queried and those
    // results compared; a and b release the references on return.
    bool IsEqualObject(IUnknown* other) const noexcept
    {
        if (!p && !other)
            return true;
        if (!p || !other)
            return false;
        CComPtr<IUnknown> a, b;
        p->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&a));
        other->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(&b));
        return a.p == b.p;
    }
    // Creates an object of a registered class (ComRuntime.h) and queries it
    // for T; an unknown ProgID answers REGDB_E_CLASSNOTREG.
    HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = 0x17 /*CLSCTX_ALL*/);
    HRESULT CoCreateInstance(LPCOLESTR progId, IUnknown* outer = nullptr, DWORD context = 0x17 /*CLSCTX_ALL*/);

    T* p = nullptr;
};

// Adds conversion from unrelated interfaces: where U* does not convert to T*, the object is
// queried for T. The result is empty when the object does not offer T, so test it before use.
template <class T>
class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() noexcept = default;
    CComQIPtr(std::nullptr_t) noexcept { }
    // A pointer that is already a T* is not queried; it just gains a reference.
    CComQIPtr(T* q) noexcept : CComPtr<T>(q) { }
    CComQIPtr(const CComQIPtr& other) noexcept : CComPtr<T>(other.p) { }
    CComQIPtr(CComQIPtr&& other) noexcept : CComPtr<T>(std::move(other)) { }
    // The constraint leaves pointers that convert to T* to the constructor above, so the two do
    // not compete.
    template <class U>
    requires(!std::is_convertible_v<U*, T*>) CComQIPtr(U* unk)
    noexcept { Query(unk); }
    template <class U>
    requires(!std::is_convertible_v<U*, T*>) CComQIPtr(const CComPtr<U>& unk)
    noexcept { Query(unk.p); }

    CComQIPtr& operator=(T* q) noexcept
    {
        CComPtr<T>::operator=(q);
        return *this;
    }
    CComQIPtr& operator=(const CComQIPtr& other) noexcept
    {
        CComPtr<T>::operator=(other.p);
        return *this;
    }
    CComQIPtr& operator=(CComQIPtr&& other) noexcept
    {
        CComPtr<T>::operator=(std::move(other));
        return *this;
    }
    template <class U>
    requires(!std::is_convertible_v<U*, T*>) CComQIPtr& operator=(U* unk) noexcept
    {
        // Query writes straight into p, so the old reference has to be given up first or it would
        // be lost.
        this->Release();
        Query(unk);
        return *this;
    }

private:
    // Expects p to be null on entry, and a null unk leaves it so. The reference that
    // QueryInterface adds is the one this pointer owns.
    void Query(IUnknown* unk) noexcept
    {
        if (unk)
            unk->QueryInterface(T::iid, reinterpret_cast<void**>(&this->p));
    }
};

#include "platform/com/ComRuntime.h"

template <class T>
HRESULT CComPtr<T>::CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context)
{
    // The new pointer is written over p, so the old one is released first; after a failed creation
    // the earlier object is gone too.
    Release();
    return ::CoCreateInstance(clsid, outer, context, T::iid, reinterpret_cast<void**>(&p));
}

// Looks up the class identifier for the name first, then creates the object as the overload above
// does.
template <class T>
HRESULT CComPtr<T>::CoCreateInstance(LPCOLESTR progId, IUnknown* outer, DWORD context)
{
    Release();
    CLSID clsid;
    HRESULT hr = ::CLSIDFromProgID(progId, &clsid);
    // A ProgID that the registry does not know is a class that is not registered.
    if (hr == CO_E_CLASSSTRING)
        return REGDB_E_CLASSNOTREG;
    // Other lookup failures go back unchanged, and clsid is not used.
    if (FAILED(hr))
        return hr;
    return ::CoCreateInstance(clsid, outer, context, T::iid, reinterpret_cast<void**>(&p));
}
