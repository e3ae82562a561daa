/*
 * Presents one channel of a child DTM by forwarding to the marshalled-channel record, addressed by
 * slot and channel number. Only the name is cached; the document is asked for anew on each call.
 * Exceptions from the record or the stream end in these methods and show up as false or as an
 * unchanged output.
 */
#include "kpxdtm/CKPXMarshalledChannelParameter.h"

#include "dtmcore/CMarshalledChannel.h"
#include "dtmcore/StreamIO.h"

#include <vector>

CKPXMarshalledChannelParameter::CKPXMarshalledChannelParameter(LONG channelNumber, CDataSetFunctions* functions,
                                                               void* context, BYTE slot, CMarshalledChannel* channels)
    : CFDTMarshalledChannelParameter(channelNumber, functions, context), m_slot(slot), m_channels(channels)
{
}

void CKPXMarshalledChannelParameter::SetName(CComBSTR name)
{
    m_name = name;
}

void CKPXMarshalledChannelParameter::GetChannelName(CComBSTR* name)
{
    try {
        if (!name)
            return;
        // An empty name means "not known yet", so a child that reports an empty name is asked
        // again next time.
        if (m_name.Length() == 0) {
            std::vector<CComBSTR> names;
            const LONG channel = GetChannelNumber();
            // The channel number is a zero-based index into the slot's list: with four names, 0 to
            // 3 are accepted. The negative test must come before the cast, which would turn -1
            // into a huge value.
            if (!m_channels || !m_channels->GetChannelNames(m_slot, &names) || channel < 0 ||
                static_cast<std::size_t>(channel) >= names.size())
                return;
            m_name = names[static_cast<std::size_t>(channel)];
        }
        *name = m_name;
    } catch (...) {
    }
}

bool CKPXMarshalledChannelParameter::SetChannelParameter(CComBSTR)
{
    return true;
}

bool CKPXMarshalledChannelParameter::GetChannelParameter(CGUID, CComBSTR* document)
{
    try {
        return m_channels && m_channels->GetChannelDescription(m_slot, GetChannelNumber(), document);
    } catch (...) {
        return false;
    }
}

bool CKPXMarshalledChannelParameter::Save(IStream* stream, bool)
{
    try {
        // Load must read exactly what is written here, or whatever follows in the stream is read
        // from the wrong place.
        return WriteULong(stream, StreamVersion);
    } catch (...) {
        return false;
    }
}

bool CKPXMarshalledChannelParameter::Load(IStream* stream, ULONG)
{
    try {
        ULONG version = 0;
        return ReadULong(stream, &version);
    } catch (...) {
        return false;
    }
}

void CKPXMarshalledChannelParameter::SetProtected(bool isProtected)
{
    try {
        if (m_channels)
            m_channels->SetProtected(m_slot, GetChannelNumber(), isProtected);
    } catch (...) {
    }
}
