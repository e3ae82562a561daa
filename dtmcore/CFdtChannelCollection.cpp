/*
 * Holds the channels in a vector and, beside it, a pool that gives each text its 1-based position
 * there. Add and Remove change both under one lock, so a text and a number given to get_Item end
 * in the same range check and vector access. The enumerator works on a copy of the sequence.
 */
#include "dtmcore/CFdtChannelCollection.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "platform/com/CComVariant.h"
#include "platform/com/EnumVariant.h"

CFdtChannelCollection::CFdtChannelCollection() = default;

CFdtChannelCollection::~CFdtChannelCollection()
{
    Clear();
}

HRESULT CFdtChannelCollection::get_Item(VARIANT* index, IFdtChannel** channel)
{
    if (!index || !channel)
        return E_INVALIDARG;
    *channel = nullptr;
    try {
        CComVariant key;
        // Resolves a by-reference variant first, so that the type test below sees the value
        // itself.
        if (FAILED(VariantCopyInd(&key, index)))
            return E_FAIL;
        CCriticalSectionLock lock(&m_lock);
        LONG position = 0;
        // A string counts as a text only: "2" finds the channel added under that text, not the
        // second one.
        if (key.vt == VT_BSTR) {
            if (!m_positions.Get(CComBSTR(key.bstrVal), &position))
                return E_FAIL;
        } else {
            CComVariant number;
            if (FAILED(VariantChangeType(&number, &key, 0, VT_I4)))
                return E_FAIL;
            position = number.lVal;
        }
        if (position < 1 || static_cast<size_t>(position) > m_channels.size())
            return E_FAIL;
        return m_channels[static_cast<size_t>(position - 1)].CopyTo(channel);
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CFdtChannelCollection::get_Count(LONG* count)
{
    if (!count)
        return E_INVALIDARG;
    CCriticalSectionLock lock(&m_lock);
    *count = static_cast<LONG>(m_channels.size());
    return S_OK;
}

HRESULT CFdtChannelCollection::get__NewEnum(IUnknown** enumerator)
{
    if (!enumerator)
        return E_POINTER;
    *enumerator = nullptr;
    try {
        zv7::com::CEnumVariant::Values snapshot;
        {
            // The lock covers the copying only; later additions and removals don't change an
            // enumeration already handed out.
            CCriticalSectionLock lock(&m_lock);
            for (const auto& channel : m_channels)
                snapshot.emplace_back(static_cast<IDispatch*>(channel.Get()));
        }
        IEnumVARIANT* created = nullptr;
        const HRESULT hr = zv7::com::CEnumVariant::Create(std::move(snapshot), &created);
        if (FAILED(hr))
            return hr;
        *enumerator = created;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

bool CFdtChannelCollection::Add(IFdtChannel* channel, BSTR text)
{
    if (!channel)
        return false;
    try {
        CCriticalSectionLock lock(&m_lock);
        // Room is made first, so that a failed allocation can't leave a text whose position lies
        // past the end.
        m_channels.reserve(m_channels.size() + 1);
        if (!m_positions.Add(CComBSTR(text), static_cast<LONG>(m_channels.size()) + 1))
            return false;
        m_channels.emplace_back(channel);
        return true;
    } catch (...) {
        return false;
    }
}

bool CFdtChannelCollection::Remove(BSTR text)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        const CComBSTR key(text);
        LONG position = 0;
        if (!m_positions.Get(key, &position) || position < 1 || static_cast<size_t>(position) > m_channels.size())
            return false;
        m_channels.erase(m_channels.begin() + (position - 1));
        m_positions.Remove(key);
        CComBSTR other;
        LONG otherPosition = 0;
        // Closes the gap in the positions: with texts at 1, 2 and 3, removing the second turns 3
        // into 2 and leaves 1.
        for (ULONG entry = 0; m_positions.GetAt(entry, other, otherPosition); ++entry)
            if (otherPosition > position)
                m_positions.Set(other, otherPosition - 1);
        return true;
    } catch (...) {
        return false;
    }
}

void CFdtChannelCollection::Clear()
{
    // Declared outside the locked block, so that the channels are released after the lock is given
    // back.
    std::vector<CComPtr<IFdtChannel>> released;
    {
        CCriticalSectionLock lock(&m_lock);
        m_positions.RemoveAll();
        released.swap(m_channels);
    }
}
