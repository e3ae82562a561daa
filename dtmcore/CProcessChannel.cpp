/*
 * Builds one parameter object for each valid signal of a module and answers questions about these
 * channels by position. CreateChannels walks the module's signals in the database and has the
 * factory make the objects, which this class owns until RemoveAllLocked deletes them. The objects
 * are given this object as their sink and the addresses of its bit offsets, so they must not
 * outlive it. Protection flags take a round trip: Load fills m_protected, CreateChannels passes
 * the flags to new channels, OnProtectedByChannelChanged records changes, and Save writes them.
 * m_lock guards the channels, the offsets and the flags.
 */
#include "dtmcore/CProcessChannel.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "common/xmlhelperclass/ChannelParameterElements.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/StreamIO.h"

CProcessChannel::CProcessChannel(CBrenkHWDBProxy* database, const LONG* moduleId, IZV7ValueList* values,
                                 FDTXMLMsg* const* xmlMsg, Factory factory)
    : m_database(database), m_moduleId(moduleId), m_values(values), m_xmlMsg(xmlMsg), m_factory(std::move(factory))
{
}

CProcessChannel::~CProcessChannel()
{
    // The channels hold pointers into this object, so they are deleted while its members still
    // exist.
    RemoveAllChannels();
}

bool CProcessChannel::CreateChannels(T_DEVICE_TYPE_INFO deviceType)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        // The old channels go before the checks, so a failed call does not leave channels of the
        // previous module behind.
        RemoveAllLocked();
        if (!m_database || !m_moduleId || !m_values || !m_factory)
            return false;
        ULONG channel = 0;
        LONG handle = 0;
        // The database ends the loop by giving no handle for a position. position counts signals,
        // while channel counts the channels made from them.
        for (ULONG position = 0; m_database->getSignalHandle(*m_moduleId, position, &handle); ++position) {
            T_ZV7_VALUE value;
            if (!m_values->GetValue(handle, value))
                return false;
            // A signal that is not valid uses up no channel number: if signal 1 of the signals 0
            // to 3 is not valid, signals 0, 2 and 3 become channels 0, 1 and 2.
            if (value.signal.bValid != 1)
                continue;
            T_PROCESS_CHANNEL_SETUP setup;
            setup.channel = channel;
            setup.deviceType = deviceType;
            setup.signalHandle = handle;
            setup.values = m_values;
            // Addresses and not values, so the channel is tied to the offsets that SetContext may
            // change after its creation.
            setup.inputBitOffset = &m_inputBitOffset;
            setup.outputBitOffset = &m_outputBitOffset;
            setup.alarmBitOffset = &m_alarmBitOffset;
            setup.sink = this;
            // Channels beyond the stored table always start protected.
            setup.isProtected = channel < StoredFlags ? m_protected[channel] == 1 : true;
            // The factory must return an object made with new, because RemoveAllLocked deletes it.
            CFDTProcessChannelParameter* parameter = m_factory(setup);
            // Channels added before the failure stay in the pool until the next CreateChannels or
            // RemoveAllChannels.
            if (!parameter)
                return false;
            m_channels.Add(channel, parameter);
            ++channel;
        }
        return true;
    } catch (...) {
        return false;
    }
}

// The caller holds m_lock: between the deletes and RemoveAll the pool still contains pointers to
// deleted objects, which no other thread may fetch.
void CProcessChannel::RemoveAllLocked()
{
    ULONG key = 0;
    CFDTProcessChannelParameter* parameter = nullptr;
    for (bool more = m_channels.GetNext(false, &key, &parameter); more;
         more = m_channels.GetNext(true, &key, &parameter))
        delete parameter;
    m_channels.RemoveAll();
}

bool CProcessChannel::RemoveAllChannels()
{
    try {
        CCriticalSectionLock lock(&m_lock);
        RemoveAllLocked();
    } catch (...) {
    }
    return true;
}

ULONG CProcessChannel::GetChannelCount()
{
    CCriticalSectionLock lock(&m_lock);
    return m_channels.GetCount();
}

// The pointer stays owned by this object and is valid only until the next CreateChannels or
// RemoveAllChannels; the lock does not protect it after the return.
bool CProcessChannel::GetChannelParameter(ULONG position, CFDTProcessChannelParameter** parameter)
{
    CCriticalSectionLock lock(&m_lock);
    return parameter && m_channels.GetAt(position, nullptr, parameter);
}

bool CProcessChannel::GetChannelName(ULONG position, CComBSTR* name)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        CFDTProcessChannelParameter* parameter = nullptr;
        if (!name || !m_channels.GetAt(position, nullptr, &parameter) || !parameter)
            return false;
        parameter->GetChannelName(name);
        return true;
    } catch (...) {
        return false;
    }
}

bool CProcessChannel::GetNextChannelName(VARIANT_BOOL first, CComBSTR* name, VARIANT_BOOL* more)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        // The cursor belongs to this object and not to the caller, so only one enumeration can run
        // at a time. At the end it stays there, and VARIANT_TRUE is needed to start again.
        if (first == VARIANT_TRUE)
            m_cursor = 0;
        CFDTProcessChannelParameter* parameter = nullptr;
        if (m_cursor < m_channels.GetCount() && m_channels.GetAt(m_cursor, nullptr, &parameter) && parameter) {
            // A null name still moves the cursor on, so a caller can step over a channel.
            if (name)
                parameter->GetChannelName(name);
            ++m_cursor;
            if (more)
                *more = VARIANT_TRUE;
            return true;
        }
        if (more)
            *more = VARIANT_FALSE;
        return false;
    } catch (...) {
        return false;
    }
}

bool CProcessChannel::GetChannelDescription(ULONG position, CComBSTR* document)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        CFDTProcessChannelParameter* parameter = nullptr;
        if (!document || !m_channels.GetAt(position, nullptr, &parameter) || !parameter)
            return false;
        CComBSTR description;
        // Fetched into a local text, so the caller's document changes only on success.
        if (!parameter->GetChannelParameter(CGUID(ChannelProtocol), std::addressof(description)))
            return false;
        *document = description;
        return true;
    } catch (...) {
        return false;
    }
}

bool CProcessChannel::AddChannelReferences(CComBSTR* document)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        FDTXMLMsg* xmlMsg = m_xmlMsg ? *m_xmlMsg : nullptr;
        if (!document)
            return false;
        for (ULONG position = 0; position < m_channels.GetCount(); ++position) {
            CFDTProcessChannelParameter* parameter = nullptr;
            CComBSTR description;
            FDTChannelElement channel;
            // The reference needs the channel's id, which is read back from its own description
            // document. The first channel that fails ends the loop, and references added before it
            // are not taken back. With no channels the answer is true even without an XML reader.
            if (!xmlMsg || !m_channels.GetAt(position, nullptr, &parameter) || !parameter ||
                !parameter->GetChannelParameter(CGUID(ChannelProtocol), std::addressof(description)) ||
                !xmlMsg->ReadProfibusChannel(description, channel) ||
                !xmlMsg->AddChannelReference(channel.GetId(), *document))
                return false;
        }
        return true;
    } catch (...) {
        return true;
    }
}

// The three offsets are in bits and change under one lock. Existing channels are not rebuilt,
// since they were given the addresses of these fields.
bool CProcessChannel::SetContext(LONG inputBitOffset, LONG outputBitOffset, LONG alarmBitOffset)
{
    CCriticalSectionLock lock(&m_lock);
    m_inputBitOffset = inputBitOffset;
    m_outputBitOffset = outputBitOffset;
    m_alarmBitOffset = alarmBitOffset;
    return true;
}

// The lengths come from the module's configuration in the database, so no channels need to exist.
// Each out pointer may be null, and on failure none is written.
bool CProcessChannel::GetDPDataLengths(LONG* input, LONG* output, LONG* alarm)
{
    try {
        PQ_IF_ZV7ConfigInfo configuration{};
        if (!m_database || !m_moduleId || !m_database->getModulConfigInformation(*m_moduleId, &configuration))
            return false;
        if (input)
            *input = static_cast<LONG>(configuration.lenByteInDP);
        if (output)
            *output = static_cast<LONG>(configuration.lenByteOutDP);
        if (alarm)
            *alarm = static_cast<LONG>(configuration.lenByteAlarm);
        return true;
    } catch (...) {
        return false;
    }
}

// An unknown position is ignored and still answers true. Only VARIANT_TRUE, which is -1, sets the
// protection; other values clear it. The lock is held during the call, so a report the channel
// makes to its sink on this thread enters m_lock again.
bool CProcessChannel::SetProtectedByChannelAssignment(ULONG position, VARIANT_BOOL flag)
{
    try {
        CCriticalSectionLock lock(&m_lock);
        CFDTProcessChannelParameter* parameter = nullptr;
        if (m_channels.GetAt(position, nullptr, &parameter) && parameter)
            parameter->SetProtectedByChannelAssignment(flag == VARIANT_TRUE);
    } catch (...) {
    }
    return true;
}

// The table outlives the channels, so a flag recorded here is given to the channel with the same
// number at the next CreateChannels. Numbers from StoredFlags upwards are not recorded and start
// protected again.
void CProcessChannel::OnProtectedByChannelChanged(ULONG channel, bool isProtected)
{
    CCriticalSectionLock lock(&m_lock);
    if (channel < StoredFlags)
        m_protected[channel] = isProtected ? 1 : 0;
}

bool CProcessChannel::Save(IStream* stream, bool)
{
    try {
        std::array<BYTE, StoredFlags> flags;
        {
            CCriticalSectionLock lock(&m_lock);
            // A copy of the flags is written, so a slow stream does not hold up other threads at
            // the lock.
            flags = m_protected;
        }
        return WriteULong(stream, BlockVersion) && WriteExactly(stream, flags.data(), StoredFlags);
    } catch (...) {
        return false;
    }
}

// Has to run before CreateChannels for the flags to take effect: they are handed over when a
// channel is made, and existing channels are not told of them here.
bool CProcessChannel::Load(IStream* stream)
{
    try {
        ULONG version = 0;
        std::array<BYTE, StoredFlags> flags{};
        // Version and flags are read into locals, so a cut block or another version leaves
        // m_protected as it was.
        if (!ReadULong(stream, &version) || version != BlockVersion || !ReadExactly(stream, flags.data(), StoredFlags))
            return false;
        CCriticalSectionLock lock(&m_lock);
        m_protected = flags;
        return true;
    } catch (...) {
        return false;
    }
}
