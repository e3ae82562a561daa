// The class object of the database class: the first creation makes the one
// database object and keeps a reference for the life of the process; every
// later one hands out the same object. A failed first creation is answered
// to every later request too.
#pragma once

#include "platform/com/ClassFactory.h"

#include <mutex>

class CBrenkHWDBClassFactory final : public zv7::com::ComObject<CBrenkHWDBClassFactory, IClassFactory> {
public:
    static constexpr bool aggregatable = false;
    static constexpr bool counts_module_lock = false;

    ~CBrenkHWDBClassFactory() override;

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    HRESULT LockServer(BOOL lock) override;

private:
    std::mutex m_mutex;
    IUnknown* m_object = nullptr;
    HRESULT m_creation = S_OK;
    bool m_created = false;
};
