/*
 * Implements a small data set that the core's parameter code can create, save and load under test.
 * Channels are made by index and named from their number; channel records and own data are written
 * as a version followed by a fixed-size name buffer and read back in the same order. Device types
 * go from SetDeviceType through m_deviceType to FillTestDeviceType. The marshalled channels exist
 * from the first BuildMarshalledChannels on, which has to run before one can be fetched.
 */
#include "TestFlavourParameter.h"

#include "dtmcore/StreamIO.h"

#include <cwchar>
#include <string>

namespace dtmcore_test {

CTestChannelParameter::CTestChannelParameter(LONG channelNumber, CDataSetFunctions* functions)
    : CFDTChannelParameter(channelNumber, functions)
{
    SetProtocol(ProtocolStationBus, 1);
}

void CTestChannelParameter::GetChannelName(CComBSTR* name)
{
    wchar_t text[16];
    // Numbers count from 0 and names from 1: number 0 gives "Slot 01", number 11 gives "Slot 12".
    std::swprintf(text, sizeof(text) / sizeof(text[0]), L"Slot %02u", static_cast<unsigned>(GetChannelNumber() + 1));
    if (name)
        *name = text;
}

bool CTestChannelParameter::GetChannelParameter(CGUID, CComBSTR*)
{
    return false;
}

bool CTestChannelParameter::InitChannel()
{
    CComBSTR name;
    GetChannelName(std::addressof(name));
    SetName(name);
    return true;
}

bool CTestChannelParameter::Save(IStream* stream, bool)
{
    return WriteULong(stream, RecordVersion) && WriteUtf16Buffer(stream, GetName(), NameUnits);
}

bool CTestChannelParameter::Load(IStream* stream, ULONG)
{
    ULONG version = 0;
    std::wstring name;
    // The tests run left to right, so a wrong version stops the read before the name. The old name
    // stays unless the whole record was read.
    if (!ReadULong(stream, &version) || version != RecordVersion || !ReadUtf16Buffer(stream, NameUnits, &name))
        return false;
    SetName(name.c_str());
    return true;
}

CTestParameter::CTestParameter(CDataSetFunctions* functions, CLanguageResources* language, ULONG channels, bool ownData)
    : CDtmParameter(functions, language), m_ownData(ownData)
{
    SetChannelCount(channels);
}

CFDTChannelParameter* CTestParameter::CreateChannelParameter(ULONG index, CDataSetFunctions* functions)
{
    // The default of -1 matches no ordinary index; a test sets 1, say, to make the second channel
    // fail.
    if (static_cast<LONG>(index) == failingIndex)
        return nullptr;
    return new CTestChannelParameter(static_cast<LONG>(index), functions);
}

bool CTestParameter::InitOwnData()
{
    SetName(CComBSTR(L""));
    return true;
}

bool CTestParameter::SaveOwnData(IStream* stream, bool)
{
    if (failSave)
        return false;
    // LoadOwnData makes the same test: without own data nothing is written and nothing read, and
    // both report success.
    if (!m_ownData)
        return true;
    CComBSTR name;
    GetName(std::addressof(name));
    return WriteULong(stream, OwnDataVersion) &&
           WriteUtf16Buffer(stream, name.m_str ? name.m_str : L"", CTestChannelParameter::NameUnits);
}

bool CTestParameter::LoadOwnData(IStream* stream, ULONG)
{
    if (!m_ownData)
        return true;
    ULONG version = 0;
    std::wstring name;
    if (!ReadULong(stream, &version) || version != OwnDataVersion ||
        !ReadUtf16Buffer(stream, CTestChannelParameter::NameUnits, &name))
        return false;
    SetName(CComBSTR(name.c_str()));
    return true;
}

void FillTestDeviceType(ULONG subDeviceType, T_DEVICE_TYPE_INFO* info)
{
    static const wchar_t* const names[] = {L"Test module", L"Test module Ethernet", L"Test module refused"};
    wchar_t number[12];
    std::swprintf(number, sizeof(number) / sizeof(number[0]), L"%lu", static_cast<unsigned long>(subDeviceType));
    // The remainder keeps the index within the three names: 3 gives index 2, 4 starts over at 0,
    // and 0 wraps round in unsigned arithmetic to index 0 too.
    info->name = names[(subDeviceType - 1) % 3];
    info->vendor = L"Maker";
    info->version = L"1.0";
    info->date = L"2009-03-05";
    info->manufacturerId = 158;
    info->deviceTypeId = subDeviceType;
    info->subDeviceType = number;
    info->languageCount = 2;
    info->languageIds[0] = 1031;
    info->languageIds[1] = 1033;
    info->supportedProtocol = CFDTChannelParameter::ProtocolStationBus;
}

void CTestMarshalledParameter::GetChannelName(CComBSTR* name)
{
    wchar_t text[16];
    std::swprintf(text, sizeof(text) / sizeof(text[0]), L"Module %02u", static_cast<unsigned>(GetChannelNumber() + 1));
    if (name)
        *name = text;
}

bool CTestParameter::SetDeviceType(DTMDeviceTypeElement deviceType)
{
    CComVariant value = deviceType.attributes[0].value;
    if (FAILED(value.ChangeType(VT_UI4)) || value.ulVal == RefusedDeviceType)
        return false;
    // 0 is stored as 1, because GetDeviceTypeInfo takes a stored 0 as no type set. A refused type
    // leaves the former one in place.
    m_deviceType = value.ulVal ? value.ulVal : 1;
    return true;
}

bool CTestParameter::GetDeviceTypeInfo(T_DEVICE_TYPE_INFO* info)
{
    if (!info || m_deviceType == 0)
        return false;
    FillTestDeviceType(m_deviceType, info);
    return true;
}

bool CTestParameter::BuildMarshalledChannels(std::vector<CComBSTR>* names)
{
    // Built once; later calls just fill the names again, so pointers handed out by
    // GetMarshalledChannelParameter stay valid. They remain owned by this object.
    if (m_marshalled.empty())
        for (LONG number = 0; number < 2; ++number)
            m_marshalled.push_back(std::make_unique<CTestMarshalledParameter>(number));
    if (names) {
        names->clear();
        for (const auto& parameter : m_marshalled) {
            CComBSTR name;
            parameter->GetChannelName(std::addressof(name));
            names->push_back(name);
        }
    }
    return true;
}

bool CTestParameter::GetMarshalledChannelParameter(ULONG index, CFDTMarshalledChannelParameter** parameter)
{
    if (!parameter || index >= m_marshalled.size())
        return false;
    *parameter = m_marshalled[index].get();
    return true;
}

}  // namespace dtmcore_test
