// A process channel: one signal of an I/O module that the frame may assign,
// shown in the DTM's channel collection.
#pragma once

#include "dtmcore/CFDTProcessChannelParameter.h"
#include "dtmcore/T_FDTParameterChannel.h"

class CFDTProcessChannel final : public T_FDTParameterChannel<CFDTProcessChannel, CFDTProcessChannelParameter> {
public:
    static void SetProtectedFlag(CFDTProcessChannelParameter* parameter, bool isProtected)
    {
        parameter->SetProtectedByChannelAssignment(isProtected);
    }
};
