/*
 * Derives a slot channel's name from its number and keeps it in a stream as a version number
 * followed by a fixed-size text record, whose encoding Load chooses by that version.
 */
#include "kpxdtm/CKPXChannelParameter.h"

#include "dtmcore/StreamIO.h"
#include "platform/win/CodePage.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

CKPXChannelParameter::CKPXChannelParameter(LONG channelNumber, CDataSetFunctions* functions)
    : CFDTChannelParameter(channelNumber, functions)
{
    // Negative numbers are refused as well, so GetChannelName can rely on 0 to 15.
    if (channelNumber < 0 || channelNumber >= SlotChannelCount)
        throw std::out_of_range("a central module has slot channels 0 to 15");
    SetProtocol(ProtocolStationBus, 1);
    // Called from the constructor, this runs this class's InitChannel even if a derived class
    // overrides it.
    InitChannel();
}

void CKPXChannelParameter::GetChannelName(CComBSTR* name)
{
    if (!name)
        return;
    wchar_t text[16] = {};
    // Channel 0 gives "Slot 01" and channel 15 "Slot 16": seven characters and the terminator,
    // well inside the buffer.
    std::swprintf(text, std::size(text), L"Slot %02u", static_cast<unsigned>(GetChannelNumber() + 1));
    *name = text;
}

bool CKPXChannelParameter::GetChannelParameter(CGUID, CComBSTR*)
{
    return false;
}

bool CKPXChannelParameter::InitChannel()
{
    CComBSTR name;
    GetChannelName(std::addressof(name));
    SetName(name.m_str ? name.m_str : L"");
    return true;
}

bool CKPXChannelParameter::Save(IStream* stream, bool)
{
    try {
        // The version must go first, since Load reads it to choose the record's format; if it
        // cannot be written, the name is not attempted.
        return WriteULong(stream, StreamVersion) && WriteUtf16Buffer(stream, GetName(), NameUnits);
    } catch (...) {
        return false;
    }
}

bool CKPXChannelParameter::Load(IStream* stream, ULONG)
{
    try {
        ULONG version = 0;
        if (!ReadULong(stream, &version))
            return false;
        if (version == StreamVersionAnsi) {
            std::array<char, NameUnits> bytes{};
            if (!ReadExactly(stream, bytes.data(), NameUnits))
                return false;
            // The text ends at its first zero or fills the whole record.
            const auto end = std::find(bytes.begin(), bytes.end(), '\0');
            const std::string text(bytes.begin(), end);
            SetName(zv7::win::AnsiToWide(text).c_str());
        } else if (version == StreamVersion) {
            std::wstring name;
            if (!ReadUtf16Buffer(stream, NameUnits, &name))
                return false;
            SetName(name.c_str());
        }
        // A version other than 1 or 2 also ends here: the name is unchanged and nothing after the
        // version has been read.
        return true;
    } catch (...) {
        return false;
    }
}

bool CKPXChannelParameter::SetChannelParameter(CComBSTR)
{
    return false;
}
