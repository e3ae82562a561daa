// The data-set side of a marshalled channel: a channel that the central
// module's DTM shows for a child module's own channel. Each DTM derives it;
// the data set owns it.
#pragma once

#include "common/helperclass/CGUID.h"
#include "dtmcore/CChannelParameterFields.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/Stream.h"
#include "platform/win/WinTypes.h"

class CFDTMarshalledChannelParameter : public CChannelParameterFields {
public:
    CFDTMarshalledChannelParameter(LONG channelNumber, CDataSetFunctions* functions, void* context = nullptr)
        : CChannelParameterFields(channelNumber, functions, context)
    {
    }
    virtual ~CFDTMarshalledChannelParameter() = default;
    CFDTMarshalledChannelParameter(const CFDTMarshalledChannelParameter&) = delete;
    CFDTMarshalledChannelParameter& operator=(const CFDTMarshalledChannelParameter&) = delete;

    virtual void GetChannelName(CComBSTR* name) = 0;
    virtual bool SetChannelParameter(CComBSTR tag) = 0;
    virtual bool GetChannelParameter(CGUID protocolId, CComBSTR* document) = 0;
    virtual bool Save(IStream* stream, bool clearDirty) = 0;
    virtual bool Load(IStream* stream, ULONG streamVersion) = 0;
    // The "protectedByChannelAssignment" flag of a written channel document.
    virtual void SetProtected(bool isProtected) = 0;
};
