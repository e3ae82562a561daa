// A marshalled channel of the central module: a child module's own channel
// shown in the DTM's channel collection.
#pragma once

#include "dtmcore/CFDTMarshalledChannelParameter.h"
#include "dtmcore/T_FDTParameterChannel.h"

class CFDTMarshalledChannel final
    : public T_FDTParameterChannel<CFDTMarshalledChannel, CFDTMarshalledChannelParameter> {
public:
    static void SetProtectedFlag(CFDTMarshalledChannelParameter* parameter, bool isProtected)
    {
        parameter->SetProtected(isProtected);
    }
};
