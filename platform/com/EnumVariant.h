// IEnumVARIANT, and an enumerator over a snapshot of values (what a
// collection hands out for its _NewEnum).
#pragma once

#include "platform/com/CComVariant.h"
#include "platform/com/ComObject.h"

#include <memory>
#include <mutex>
#include <vector>

struct IEnumVARIANT : IUnknown {
    ZV7_INTERFACE(IEnumVARIANT, IUnknown, "00020404-0000-0000-C000-000000000046")
    // Copies up to celt values into rgVar (each to be cleared by the
    // caller); S_FALSE when fewer than celt were left.
    virtual HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** clone) = 0;
};
constexpr IID IID_IEnumVARIANT = IEnumVARIANT::iid;

namespace zv7::com {

// Enumerates copies of the values it was given; clones share the values
// and keep their own position. Safe to call from several threads.
class CEnumVariant final : public ComObject<CEnumVariant, IEnumVARIANT> {
public:
    using Values = std::vector<CComVariant>;

    CEnumVariant() : m_values(std::make_shared<Values>()) { }
    explicit CEnumVariant(Values values, std::size_t position = 0)
        : m_values(std::make_shared<Values>(std::move(values))), m_position(position)
    {
    }
    CEnumVariant(std::shared_ptr<const Values> values, std::size_t position)
        : m_values(std::move(values)), m_position(position)
    {
    }

    // A new enumerator (reference count 1 in *out) over the values.
    static HRESULT Create(Values values, IEnumVARIANT** out)
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        try {
            auto* e = new CEnumVariant(std::move(values));
            e->AddRef();
            *out = e;
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* fetched) override
    {
        if (fetched)
            *fetched = 0;
        if (!rgVar && celt)
            return E_POINTER;
        if (celt > 1 && !fetched)
            return E_INVALIDARG;
        std::lock_guard lock(m_mutex);
        ULONG n = 0;
        while (n < celt && m_position < m_values->size()) {
            VariantInit(&rgVar[n]);
            HRESULT hr = VariantCopy(&rgVar[n], &(*m_values)[m_position]);
            if (FAILED(hr)) {
                for (ULONG i = 0; i < n; ++i)
                    VariantClear(&rgVar[i]);
                return hr;
            }
            ++n;
            ++m_position;
        }
        if (fetched)
            *fetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) override
    {
        std::lock_guard lock(m_mutex);
        const std::size_t left = m_values->size() - m_position;
        if (celt > left) {
            m_position = m_values->size();
            return S_FALSE;
        }
        m_position += celt;
        return S_OK;
    }
    HRESULT Reset() override
    {
        std::lock_guard lock(m_mutex);
        m_position = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** clone) override
    {
        if (!clone)
            return E_POINTER;
        *clone = nullptr;
        std::lock_guard lock(m_mutex);
        try {
            auto* e = new CEnumVariant(m_values, m_position);
            e->AddRef();
            *clone = e;
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<const Values> m_values;
    std::size_t m_position = 0;
};

}  // namespace zv7::com
