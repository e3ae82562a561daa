// The data-set side of a process channel: one signal of a module that the
// frame may assign, with its tag and its protected-by-channel-assignment
// flag. Each DTM derives it; the data set owns it. Its slot order differs
// from the marshalled channel's: the protected flag comes fourth.
#pragma once

#include "common/helperclass/CGUID.h"
#include "dtmcore/CChannelParameterFields.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/Stream.h"
#include "platform/win/WinTypes.h"

class CFDTProcessChannelParameter : public CChannelParameterFields {
public:
    CFDTProcessChannelParameter(LONG channelNumber, CDataSetFunctions* functions, void* context = nullptr)
        : CChannelParameterFields(channelNumber, functions, context)
    {
    }
    virtual ~CFDTProcessChannelParameter() = default;
    CFDTProcessChannelParameter(const CFDTProcessChannelParameter&) = delete;
    CFDTProcessChannelParameter& operator=(const CFDTProcessChannelParameter&) = delete;

    virtual void GetChannelName(CComBSTR* name) = 0;
    virtual bool SetChannelParameter(CComBSTR tag) = 0;
    virtual bool GetChannelParameter(CGUID protocolId, CComBSTR* document) = 0;
    virtual void SetProtectedByChannelAssignment(bool isProtected) = 0;
    virtual bool Save(IStream* stream, bool clearDirty) = 0;
    virtual bool Load(IStream* stream, ULONG streamVersion) = 0;
};
