// One channel of an I/O module that the central module offers again as its
// own marshalled channel. Name and document belong to the child DTM in the
// slot and are asked through the data set's marshalled-channel record; the
// name is kept once known, so the channel keeps it while the child is away.
// Nothing of it goes into the DTM's stream but a version word.
#pragma once

#include "dtmcore/CFDTMarshalledChannelParameter.h"

class CMarshalledChannel;

class CKPXMarshalledChannelParameter : public CFDTMarshalledChannelParameter {
public:
    static constexpr ULONG StreamVersion = 1;

    // channelNumber: the channel's position in the slot's channel list;
    // slot 1 to 16. functions, context and channels belong to the data set.
    CKPXMarshalledChannelParameter(LONG channelNumber, CDataSetFunctions* functions, void* context, BYTE slot,
                                   CMarshalledChannel* channels);

    // The data set names the channel right after making it.
    void SetName(CComBSTR name);
    BYTE GetSlot() const { return m_slot; }

    // The kept name, else the child's name of the channel (then kept); the
    // name stays untouched when the child does not list the channel.
    void GetChannelName(CComBSTR* name) override;
    // A rename belongs to the child's own channel: taken and ignored.
    bool SetChannelParameter(CComBSTR tag) override;
    // The child's document of the channel; the protocol is not read.
    bool GetChannelParameter(CGUID protocolId, CComBSTR* document) override;
    bool Save(IStream* stream, bool clearDirty) override;
    // The version word is read and not checked.
    bool Load(IStream* stream, ULONG streamVersion) override;
    void SetProtected(bool isProtected) override;

private:
    BYTE m_slot;
    CMarshalledChannel* m_channels;
    CComBSTR m_name;
};
