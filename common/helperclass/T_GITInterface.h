// Holds one interface of type I in the global interface table: the database
// proxies, the topology proxy, the registry of open user interfaces and the
// pages register what they were handed once and fetch it for each call, on
// whichever thread makes it.
#pragma once

#include "common/helperclass/CGITInterfaceHolder.h"
#include "platform/com/CComPtr.h"

template <class I>
class T_GITInterface : public CGITInterfaceHolder {
public:
    T_GITInterface() : CGITInterfaceHolder(I::iid) { }

    using CGITInterfaceHolder::GetInterface;
    // False (and null) when nothing is registered or the fetch fails.
    bool GetInterface(I** object) const
    {
        return CGITInterfaceHolder::GetInterface(reinterpret_cast<IUnknown**>(object));
    }
    // Null when the fetch fails.
    CComPtr<I> Get() const
    {
        CComPtr<I> object;
        GetInterface(&object);
        return object;
    }
};
