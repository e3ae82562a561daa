/*
 * Keeps named channels in the order they were added and hands them out by name, by position
 * counted from one, or through an enumerator. Lookups are linear and a channel found is returned
 * with a reference the caller must release.
 */
#include "frame/tests/testdtm/CTestChannelCollection.h"

#include "platform/com/CComVariant.h"
#include "platform/com/EnumVariant.h"

namespace zv7::frametest {

void CTestChannelCollection::Add(IFdtChannel* channel, std::wstring name)
{
    m_channels.emplace_back(std::move(name), channel);
}

HRESULT CTestChannelCollection::get_Item(VARIANT* index, IFdtChannel** channel)
{
    if (!index || !channel)
        return E_INVALIDARG;
    *channel = nullptr;
    // VariantCopyInd follows a by-reference variant, and the conversion below then changes this
    // copy instead of the caller's value.
    CComVariant value;
    if (FAILED(VariantCopyInd(&value, index)))
        return E_FAIL;
    IFdtChannel* found = nullptr;
    if (V_VT(&value) == VT_BSTR) {
        const std::wstring name = value.bstrVal ? std::wstring(value.bstrVal, SysStringLen(value.bstrVal)) : L"";
        // The loop runs to the end, so of two channels with the same name the later one is
        // returned.
        for (const auto& [text, item] : m_channels)
            if (text == name)
                found = item;
    } else if (SUCCEEDED(value.ChangeType(VT_I4)) && value.lVal >= 1 &&
               static_cast<std::size_t>(value.lVal) <= m_channels.size()) {
        // Position 1 is element 0; zero, negative numbers and positions beyond the count end in
        // E_FAIL.
        found = m_channels[static_cast<std::size_t>(value.lVal) - 1].second;
    }
    if (!found)
        return E_FAIL;
    found->AddRef();
    *channel = found;
    return S_OK;
}

HRESULT CTestChannelCollection::get_Count(LONG* count)
{
    if (!count)
        return E_INVALIDARG;
    *count = static_cast<LONG>(m_channels.size());
    return S_OK;
}

HRESULT CTestChannelCollection::get__NewEnum(IUnknown** enumerator)
{
    if (!enumerator)
        return E_POINTER;
    *enumerator = nullptr;
    zv7::com::CEnumVariant::Values values;
    for (const auto& entry : m_channels)
        values.emplace_back(static_cast<IDispatch*>(entry.second.p));
    IEnumVARIANT* e = nullptr;
    const HRESULT hr = zv7::com::CEnumVariant::Create(std::move(values), &e);
    *enumerator = e;
    return hr;
}

}  // namespace zv7::frametest
