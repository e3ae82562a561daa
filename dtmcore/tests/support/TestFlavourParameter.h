// The test flavour's data set: FDT channels "Slot 01", "Slot 02", ... and,
// unless switched off, own data of a 4-byte version 1 and the 520-byte name
// buffer. Channel records are a 4-byte version 2 and the 520-byte name.
#pragma once

#include "dtmcore/CDtmParameter.h"

namespace dtmcore_test {

class CTestChannelParameter : public CFDTChannelParameter {
public:
    static constexpr ULONG RecordVersion = 2;
    static constexpr ULONG NameUnits = NameLength + 1;

    CTestChannelParameter(LONG channelNumber, CDataSetFunctions* functions);
    void GetChannelName(CComBSTR* name) override;
    bool GetChannelParameter(CGUID protocolId, CComBSTR* document) override;
    bool InitChannel() override;
    bool Save(IStream* stream, bool clearDirty) override;
    bool Load(IStream* stream, ULONG streamVersion) override;
    using CFDTChannelParameter::SetProtocol;
};

class CTestParameter : public CDtmParameter {
public:
    static constexpr ULONG StreamVersion = 0x02000000;
    static constexpr ULONG OwnDataVersion = 1;

    CTestParameter(CDataSetFunctions* functions, CLanguageResources* language, ULONG channels = 2,
                   bool ownData = true);
    CFDTChannelParameter* CreateChannelParameter(ULONG index, CDataSetFunctions* functions) override;
    bool InitOwnData() override;
    bool SaveOwnData(IStream* stream, bool clearDirty) override;
    bool LoadOwnData(IStream* stream, ULONG streamVersion) override;
    ULONG GetVersion() override { return StreamVersion; }

    // The index whose channel parameter cannot be made; -1: every one can.
    LONG failingIndex = -1;

private:
    bool m_ownData;
};

} // namespace dtmcore_test
