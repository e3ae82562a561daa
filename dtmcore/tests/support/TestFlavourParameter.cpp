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
    if (!ReadULong(stream, &version) || version != RecordVersion || !ReadUtf16Buffer(stream, NameUnits, &name))
        return false;
    SetName(name.c_str());
    return true;
}

CTestParameter::CTestParameter(CDataSetFunctions* functions, CLanguageResources* language, ULONG channels,
                               bool ownData)
    : CDtmParameter(functions, language), m_ownData(ownData)
{
    SetChannelCount(channels);
}

CFDTChannelParameter* CTestParameter::CreateChannelParameter(ULONG index, CDataSetFunctions* functions)
{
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

} // namespace dtmcore_test
