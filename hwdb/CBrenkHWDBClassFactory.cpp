/*
 * Hands out one shared database object: under the mutex, the first CreateInstance builds it and
 * records the outcome, which later calls reuse.
 */
#include "hwdb/CBrenkHWDBClassFactory.h"

#include "hwdb/CCBrenkHWDB.h"
#include "hwdb/CExeModule.h"

#include <new>

CBrenkHWDBClassFactory::~CBrenkHWDBClassFactory()
{
    if (m_object)
        m_object->Release();
}

HRESULT CBrenkHWDBClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    IUnknown* object;
    {
        std::lock_guard lock(m_mutex);
        if (!m_created) {
            m_created = true;
            // The factory's own reference, taken without locking the program.
            auto* created = new (std::nothrow) CCBrenkHWDB();
            if (created) {
                created->InternalAddRef();
                m_object = created->GetUnknown();
            }
            m_creation = created ? S_OK : E_OUTOFMEMORY;
        }
        if (FAILED(m_creation))
            return m_creation;
        object = m_object;
        // This extra reference covers the query made outside the lock. A failed query, say for an
        // unsupported interface, leaves m_creation unchanged, so later calls can still succeed.
        object->AddRef();
    }
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

HRESULT CBrenkHWDBClassFactory::LockServer(BOOL lock)
{
    if (lock)
        g_Module.Lock();
    else
        g_Module.Unlock();
    return S_OK;
}
