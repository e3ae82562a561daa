// The test flavour's data set: FDT channels "Slot 01", "Slot 02", ... and,
// unless switched off, own data of a 4-byte version 1 and the 520-byte name
// buffer. Channel records are a 4-byte version 2 and the 520-byte name.
#pragma once

#include "dtmcore/CDtmParameter.h"
#include "dtmcore/CFDTMarshalledChannelParameter.h"

#include <memory>
#include <vector>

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

// The test device types 1 to 3 as the information and parameter
// documents describe them.
void FillTestDeviceType(ULONG subDeviceType, T_DEVICE_TYPE_INFO* info);

// A child module's channel shown as a marshalled channel: "Module NN".
class CTestMarshalledParameter : public CFDTMarshalledChannelParameter {
public:
    explicit CTestMarshalledParameter(LONG channelNumber) : CFDTMarshalledChannelParameter(channelNumber, nullptr) { }
    void GetChannelName(CComBSTR* name) override;
    bool SetChannelParameter(CComBSTR) override { return false; }
    bool GetChannelParameter(CGUID, CComBSTR*) override { return false; }
    bool Save(IStream*, bool) override { return true; }
    bool Load(IStream*, ULONG) override { return true; }
    void SetProtected(bool) override { }
};

class CTestParameter : public CDtmParameter {
public:
    static constexpr ULONG StreamVersion = 0x02000000;
    static constexpr ULONG OwnDataVersion = 1;
    static constexpr ULONG RefusedDeviceType = 3;

    CTestParameter(CDataSetFunctions* functions, CLanguageResources* language, ULONG channels = 2, bool ownData = true);
    CFDTChannelParameter* CreateChannelParameter(ULONG index, CDataSetFunctions* functions) override;
    bool InitOwnData() override;
    bool SaveOwnData(IStream* stream, bool clearDirty) override;
    bool LoadOwnData(IStream* stream, ULONG streamVersion) override;
    ULONG GetVersion() override { return StreamVersion; }
    // Every device type but 3, which the information object lists.
    bool SetDeviceType(DTMDeviceTypeElement deviceType) override;
    bool GetDeviceTypeInfo(T_DEVICE_TYPE_INFO* info) override;
    // A failing save: the stream stays untouched.
    bool failSave = false;
    // Two child modules' channels, "Module 01" and "Module 02".
    bool BuildMarshalledChannels(std::vector<CComBSTR>* names) override;
    ULONG GetMarshalledChannelCount() override { return static_cast<ULONG>(m_marshalled.size()); }
    bool GetMarshalledChannelParameter(ULONG index, CFDTMarshalledChannelParameter** parameter) override;

    // The index whose channel parameter cannot be made; -1: every one can.
    LONG failingIndex = -1;

private:
    bool m_ownData;
    ULONG m_deviceType = 0;
    std::vector<std::unique_ptr<CTestMarshalledParameter>> m_marshalled;
};

}  // namespace dtmcore_test
