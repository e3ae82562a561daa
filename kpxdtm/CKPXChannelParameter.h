// One slot channel of the central module: channel n carries the I/O module
// in slot n + 1 over the station bus. Its name is fixed ("Slot 01" to
// "Slot 16"), so a rename from the frame is refused; the name still goes
// into the DTM's stream, where older data sets kept it as ANSI text.
#pragma once

#include "dtmcore/CFDTChannelParameter.h"

class CKPXChannelParameter : public CFDTChannelParameter {
public:
    static constexpr LONG SlotChannelCount = 16;
    static constexpr ULONG StreamVersionAnsi = 1;
    static constexpr ULONG StreamVersion = 2;
    // Characters (with the terminator) of the name record in the stream.
    static constexpr ULONG NameUnits = 260;

    // A channel number above 15 throws std::out_of_range: there is no such slot.
    CKPXChannelParameter(LONG channelNumber, CDataSetFunctions* functions);

    void GetChannelName(CComBSTR* name) override;
    // No document of its own: the channel object's default one.
    bool GetChannelParameter(CGUID protocolId, CComBSTR* document) override;
    bool InitChannel() override;
    bool Save(IStream* stream, bool clearDirty) override;
    // A short or unreadable stream answers false; the name keeps what was
    // read completely before.
    bool Load(IStream* stream, ULONG streamVersion) override;
    bool SetChannelParameter(CComBSTR tag) override;
};
