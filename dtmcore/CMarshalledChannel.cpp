/*
 * Turns a slot number into the system tag of the child below it and passes the request on to that
 * child by its tag. The channel operations first call GetChildSystemTag and then give the tag to
 * m_handler. The markers are the lasting record of which slots are occupied, while m_tags holds
 * tags that were stored or looked up, so Load replaces the markers and drops the tags.
 * StoreChildSystemTag and RemoveChild change both together under m_lock, and a save request
 * follows only after the lock is given back.
 */
#include "dtmcore/CMarshalledChannel.h"

#include "common/helperclass/CCriticalSectionLock.h"
#include "common/helperclass/ILanguageResources.h"
#include "common/xmlhelperclass/ChannelParameterElements.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "dtmcore/CDataSetFunctions.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CLentDtm.h"
#include "dtmcore/StreamIO.h"

#include <cwchar>
#include <memory>
#include <string>

namespace {

bool IsSlot(ULONG slot)
{
    return slot >= 1 && slot <= CMarshalledChannel::Slots;
}

// A null BSTR becomes an empty string, so null and empty tags compare as equal. The length is
// passed along, so characters behind an embedded null are kept.
std::wstring TextOf(const CComBSTR& text)
{
    return text.m_str ? std::wstring(text.m_str, text.Length()) : std::wstring();
}

}  // namespace

CMarshalledChannel::CMarshalledChannel(FDTXMLMsg* const* xmlMsg, CDtmProperties* const* properties,
                                       CDataSetFunctions* functions, ILanguageResources* messages)
    : m_xmlMsg(xmlMsg), m_properties(properties), m_handler(properties), m_functions(functions), m_messages(messages)
{
}

CMarshalledChannel::~CMarshalledChannel() = default;

CComBSTR CMarshalledChannel::ChannelNamePrefix(ULONG slot)
{
    // Enough for a slot number of any size, although only 1 to 16 are used: "M", ten digits, "_"
    // and the terminator make thirteen characters.
    wchar_t prefix[16] = {};
    std::swprintf(prefix, std::size(prefix), slot < 10 ? L"M0%u_" : L"M%u_", static_cast<unsigned>(slot));
    return CComBSTR(prefix);
}

bool CMarshalledChannel::IsMarked(ULONG slot)
{
    CCriticalSectionLock guard(&m_lock);
    return IsSlot(slot) && m_markers[slot - 1] == 1;
}

// Asks the frame anew at each call and keeps nothing itself; the out tag is written only on
// success. The caller has checked the slot's range and marker.
bool CMarshalledChannel::LookUpChildTag(ULONG slot, CComBSTR* tag)
{
    CDtmProperties* properties = m_properties ? *m_properties : nullptr;
    FDTXMLMsg* xmlMsg = m_xmlMsg ? *m_xmlMsg : nullptr;
    if (!xmlMsg)
        return false;
    // TopologyOf gives null for null properties, so once there is a topology, properties can be
    // used below without a check of its own.
    CComPtr<IFrameTopology> topology = CLentDtm::TopologyOf(properties);
    if (!topology)
        return false;
    const CComBSTR ownTag = properties->GetSystemTag();
    wchar_t channel[16] = {};
    // At least two digits: slot 3 of a DTM with the tag GW gives the path GW/Slot 03.
    std::swprintf(channel, std::size(channel), L"Slot %02u", static_cast<unsigned>(slot));
    const std::wstring path = TextOf(ownTag) + L"/" + channel;
    CComBSTR list;
    if (topology->GetChildNodes(ownTag, CComBSTR(path.c_str()), &list) != S_OK)
        return false;
    CComBSTR found;
    // An empty tag counts as no child, so the lookup does not lead to an empty tag being kept for
    // the slot.
    if (!xmlMsg->ReadSystemTagList(list, 0, found) || found.Length() == 0)
        return false;
    *tag = found;
    return true;
}

bool CMarshalledChannel::GetChildSystemTag(ULONG slot, CComBSTR* tag)
{
    try {
        if (!tag || !IsSlot(slot))
            return false;
        CComBSTR kept;
        // A kept tag answers at once; neither the marker nor the frame is asked.
        if (m_tags.Get(slot, kept)) {
            *tag = kept;
            return true;
        }
        // The frame is asked only about slots known to hold a child. IsMarked has given its lock
        // back by the time the lookup starts.
        if (!IsMarked(slot))
            return false;
        CComBSTR found;
        // The & of CComBSTR yields the address of its inner BSTR, so std::addressof is needed to
        // pass the object itself.
        if (!LookUpChildTag(slot, std::addressof(found)))
            return false;
        // No save is requested, because the slot is already marked and the persisted block holds
        // markers, not tags. The answer can be ignored, since the read below decides.
        StoreChildSystemTag(slot, 0, found);
        // Another thread may have kept the slot's tag first: the kept one counts.
        if (!m_tags.Get(slot, kept))
            return false;
        *tag = kept;
        return true;
    } catch (...) {
        return false;
    }
}

bool CMarshalledChannel::HoldsChildSystemTag(ULONG slot)
{
    try {
        CComBSTR kept;
        return IsSlot(slot) && m_tags.Get(slot, kept);
    } catch (...) {
        return false;
    }
}

bool CMarshalledChannel::StoreChildSystemTag(ULONG slot, BYTE saveRequest, CComBSTR tag)
{
    try {
        if (!IsSlot(slot))
            return false;
        {
            // The check, the tag and the marker form one locked step; otherwise two threads could
            // both find the slot free and both store a tag.
            CCriticalSectionLock guard(&m_lock);
            CComBSTR kept;
            if (m_tags.Get(slot, kept))
                return false;
            m_tags.Add(slot, tag);
            m_markers[slot - 1] = 1;
        }
        // A refused save request does not change the answer: the child is recorded either way.
        if (saveRequest == 1 && m_functions)
            m_functions->SaveRequest();
        return true;
    } catch (...) {
        return false;
    }
}

bool CMarshalledChannel::RemoveChild(ULONG slot)
{
    try {
        {
            CCriticalSectionLock guard(&m_lock);
            // The range check has to come first, since slot 0 would index before the first marker.
            if (!IsSlot(slot) || m_markers[slot - 1] != 1)
                return false;
            m_markers[slot - 1] = 0;
            m_tags.Remove(slot);
        }
        // The child is already out of the record here, so false can also mean that only the save
        // request failed. A repeated call then finds the slot unmarked and answers false without
        // asking for a save.
        return m_functions && m_functions->SaveRequest();
    } catch (...) {
        return false;
    }
}

bool CMarshalledChannel::GetChannelNames(ULONG slot, std::vector<CComBSTR>* names)
{
    try {
        CComBSTR tag;
        if (!names || !GetChildSystemTag(slot, std::addressof(tag)))
            return false;
        // Cleared only once the child is known, so a slot without one leaves the caller's list as
        // it was.
        names->clear();
        std::vector<CComBSTR> channels;
        m_handler.GetChannelNames(tag, &channels);
        // With slot 7 and a child channel named In1 the list gets M07_In1, which keeps equal
        // channel names of different slots apart.
        const std::wstring prefix = TextOf(ChannelNamePrefix(slot));
        for (const CComBSTR& channel : channels)
            names->push_back(CComBSTR((prefix + TextOf(channel)).c_str()));
        return true;
    } catch (...) {
        return false;
    }
}

bool CMarshalledChannel::GetChannelCount(ULONG slot, LONG* count)
{
    try {
        CComBSTR tag;
        return count && GetChildSystemTag(slot, std::addressof(tag)) && m_handler.GetChannelCount(tag, count);
    } catch (...) {
        return false;
    }
}

bool CMarshalledChannel::GetChannelDescription(ULONG slot, LONG channel, CComBSTR* document)
{
    try {
        CComBSTR tag;
        return document && GetChildSystemTag(slot, std::addressof(tag)) &&
               m_handler.GetChannelDescription(tag, channel, document);
    } catch (...) {
        return false;
    }
}

bool CMarshalledChannel::SetProtected(ULONG slot, LONG channel, bool protectedByChannel)
{
    try {
        CComBSTR tag;
        return GetChildSystemTag(slot, std::addressof(tag)) &&
               m_handler.SetChannelProtected(tag, channel, protectedByChannel ? 1 : 0);
    } catch (...) {
        return false;
    }
}

// With inputStart 2 and children in slots 1 and 4, the first having 3 input bytes, slot 1 gets
// input bit offset 16 and slot 4 gets 16 + 24 = 40. When a later child fails, the children before
// it keep their new offsets.
bool CMarshalledChannel::UpdateAllSlots(LONG inputStart, LONG outputStart, LONG alarmStart)
{
    try {
        // Running sums over the lower slots' children; a child's lengths
        // are asked for once a higher slot with a child needs them.
        LONG input = inputStart * 8;
        LONG output = outputStart * 8;
        LONG alarm = alarmStart * 8;
        CComBSTR lower;
        for (ULONG slot = 1; slot <= Slots; ++slot) {
            CComBSTR tag;
            if (!GetChildSystemTag(slot, std::addressof(tag)))
                continue;
            // Null until the first child has been given its offsets, so that child begins at the
            // bare start values.
            if (lower.m_str) {
                LONG inputLength = 0, outputLength = 0, alarmLength = 0;
                if (!m_handler.GetDataLengths(lower, &inputLength, &outputLength, &alarmLength))
                    return false;
                input += inputLength * 8;
                output += outputLength * 8;
                alarm += alarmLength * 8;
            }
            if (!m_handler.InitChannels(tag, input, output, alarm))
                return false;
            lower = tag;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool CMarshalledChannel::GetHighestSlot(ULONG* slot)
{
    if (!slot)
        return false;
    CCriticalSectionLock guard(&m_lock);
    *slot = 0;
    // Searched downwards, so the first hit is the highest: with slots 2 and 5 marked the answer is
    // 5. The unsigned counter stops at 0 and does not wrap.
    for (ULONG candidate = Slots; candidate >= 1; --candidate)
        if (m_markers[candidate - 1] == 1) {
            *slot = candidate;
            break;
        }
    return true;
}

bool CMarshalledChannel::CanRemoveChild(ULONG slot)
{
    try {
        CComBSTR tag;
        LONG count = 0;
        if (!GetChildSystemTag(slot, std::addressof(tag)) || !m_handler.GetChannelCount(tag, &count))
            return true;
        FDTXMLMsg* xmlMsg = m_xmlMsg ? *m_xmlMsg : nullptr;
        for (LONG channel = 0; channel < count; ++channel) {
            CComBSTR document;
            if (!m_handler.GetChannelDescription(tag, channel, std::addressof(document)))
                return false;
            FDTChannelElement element;
            // Tested inside the loop, so a child with no channels can be removed even when there
            // is no XML reader.
            if (!xmlMsg || !xmlMsg->ReadProfibusChannel(document, element))
                return false;
            // The first protected channel ends the loop, so one message is sent however many
            // channels are protected.
            if (element.GetProtectedByChannelAssignment()) {
                if (m_messages)
                    m_messages->sendOnErrorMessage(ProtectedChildText);
                return false;
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool CMarshalledChannel::FindSlot(CComBSTR tag, ULONG* slot)
{
    try {
        if (!slot)
            return false;
        const std::wstring wanted = TextOf(tag);
        // Only kept tags are searched: a marked slot whose tag has not been looked up since Load
        // is not found. The comparison is exact, upper and lower case included.
        for (ULONG position = 0; position < m_tags.GetCount(); ++position) {
            ULONG key = 0;
            CComBSTR kept;
            if (m_tags.GetAt(position, key, kept) && TextOf(kept) == wanted) {
                *slot = key;
                return true;
            }
        }
        return false;
    } catch (...) {
        return false;
    }
}

bool CMarshalledChannel::Load(IStream* stream)
{
    try {
        ULONG version = 0;
        // Read into a local array and checked there, so the present markers are replaced only by a
        // complete, valid block.
        std::array<BYTE, Slots> markers{};
        if (!stream || !ReadULong(stream, &version) || version != BlockVersion ||
            !ReadExactly(stream, markers.data(), Slots))
            return false;
        for (BYTE marker : markers)
            if (marker > 1)
                return false;
        CCriticalSectionLock guard(&m_lock);
        m_markers = markers;
        // GetChildSystemTag looks at kept tags before markers, so an old tag left here would still
        // answer for a slot that the loaded block marks as empty.
        m_tags.RemoveAll();
        return true;
    } catch (...) {
        return false;
    }
}

bool CMarshalledChannel::Save(IStream* stream)
{
    try {
        std::array<BYTE, Slots> markers;
        {
            CCriticalSectionLock guard(&m_lock);
            // Copied under the lock so that the stream is written without holding it.
            markers = m_markers;
        }
        return stream && WriteULong(stream, BlockVersion) && WriteExactly(stream, markers.data(), Slots);
    } catch (...) {
        return false;
    }
}
