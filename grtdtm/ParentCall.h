// One call on an interface of the parent central-module DTM, fetched from
// its global-interface-table holder for the calling thread and let go
// afterwards: no link keeps a reference between calls. E_FAIL when the
// parent cannot be fetched or the call throws.
#pragma once

#include "common/helperclass/T_GITInterface.h"
#include "platform/com/HResult.h"

template <class I, class Call>
HRESULT CallParent(const T_GITInterface<I>& holder, Call call)
{
    try {
        CComPtr<I> parent = holder.Get();
        if (!parent)
            return E_FAIL;
        return call(parent.p);
    } catch (...) {
        return E_FAIL;
    }
}
