// The FDT channel of one HART channel of the I/O module: a fixed name made
// from its number ("Channel 0" for the first), the HART protocol, and its
// record in the DTM's stream. The name cannot be changed through the
// frame's channel document.
#pragma once

#include "dtmcore/CFDTChannelParameter.h"

class CGRTChannelParameter : public CFDTChannelParameter {
public:
    // Layouts of the channel's stream record: 1 wrote the name in the ANSI
    // code page, 2 writes it wide.
    static constexpr ULONG LayoutAnsi = 1;
    static constexpr ULONG LayoutWide = 2;
    static constexpr ULONG NameCharacters = 260;

    CGRTChannelParameter(LONG channelNumber, CDataSetFunctions* functions);

    void GetChannelName(CComBSTR* name) override;
    // None: the channel object's default document.
    bool GetChannelParameter(CGUID protocolId, CComBSTR* document) override;
    bool InitChannel() override;
    // False when the stream fails.
    bool Save(IStream* stream, bool clearDirty) override;
    // An unknown layout keeps the name; a cut record fails.
    bool Load(IStream* stream, ULONG streamVersion) override;
    bool SetChannelParameter(CComBSTR tag) override;
};
