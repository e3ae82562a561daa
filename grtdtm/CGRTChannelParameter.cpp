/*
 * Names a HART channel after its number and keeps that name in a stream record: a ULONG layout
 * mark, then a name field of 260 characters. Save writes the wide layout, while Load accepts both
 * layouts and lets the mark decide how the field is read.
 */
#include "grtdtm/CGRTChannelParameter.h"

#include "dtmcore/StreamIO.h"
#include "platform/win/CodePage.h"

#include <cwchar>
#include <memory>
#include <string>

CGRTChannelParameter::CGRTChannelParameter(LONG channelNumber, CDataSetFunctions* functions)
    : CFDTChannelParameter(channelNumber, functions)
{
    SetProtocol(ProtocolHart, 0);
    // Inside the constructor this virtual call reaches this class's InitChannel, even for an
    // object of a derived class.
    InitChannel();
}

void CGRTChannelParameter::GetChannelName(CComBSTR* name)
{
    if (!name)
        return;
    wchar_t text[NameCharacters];
    std::swprintf(text, NameCharacters, L"Channel %u", static_cast<unsigned>(GetChannelNumber()));
    *name = CComBSTR(text);
}

bool CGRTChannelParameter::GetChannelParameter(CGUID, CComBSTR*)
{
    return false;
}

bool CGRTChannelParameter::InitChannel()
{
    CComBSTR name;
    // std::addressof gives the CComBSTR itself, where its own operator& would give the inner BSTR.
    GetChannelName(std::addressof(name));
    SetName(name.ToWString().c_str());
    return true;
}

bool CGRTChannelParameter::Save(IStream* stream, bool)
{
    return WriteULong(stream, LayoutWide) && WriteUtf16Buffer(stream, GetName(), NameCharacters);
}

bool CGRTChannelParameter::Load(IStream* stream, ULONG)
{
    ULONG layout = 0;
    if (!ReadULong(stream, &layout))
        return false;
    if (layout == LayoutAnsi) {
        std::string bytes(NameCharacters, '\0');
        if (!ReadExactly(stream, bytes.data(), NameCharacters))
            return false;
        // Cuts the fixed field at its first zero: "Channel 0" followed by zeros yields 9
        // characters. Without a zero all 260 bytes form the name.
        bytes.resize(bytes.find('\0') == std::string::npos ? bytes.size() : bytes.find('\0'));
        SetName(zv7::win::AnsiToWide(bytes).c_str());
    } else if (layout == LayoutWide) {
        std::wstring name;
        if (!ReadUtf16Buffer(stream, NameCharacters, &name))
            return false;
        SetName(name.c_str());
    }
    return true;
}

bool CGRTChannelParameter::SetChannelParameter(CComBSTR)
{
    return false;
}
