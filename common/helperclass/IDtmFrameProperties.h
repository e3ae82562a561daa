// What the DTM keeps of its frame application: the container it was given
// with its environment and its system tag.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/com/CComPtr.h"
#include "platform/fdt/IFrameContainer.h"

class IDtmFrameProperties {
public:
    virtual ~IDtmFrameProperties() = default;
    // Fetched for the calling thread; empty when there is none.
    virtual CComPtr<IFrameContainer> GetContainer() = 0;
    // A new copy of the DTM's system tag.
    virtual CComBSTR GetSystemTag() = 0;
};
