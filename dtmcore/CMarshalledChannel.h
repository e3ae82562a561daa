// The central module's record of the I/O-module DTMs placed below its slot
// channels 1 to 16: which slots hold a child (persisted as one marker byte
// per slot), the child's system tag per slot (looked up in the frame's
// topology when needed and kept until the child goes), and what the
// central module offers of its children's process channels as its own
// marshalled channels: their names with the slot's prefix, documents,
// counts, the bit offsets of each child's process data, the protected-by-
// channel-assignment flags, and whether a child may be removed.
//
// The data set owns one and calls it from the child topology's threads and
// its own; one lock guards the markers and the tags' first store. No lock
// is held while the frame or a child is called.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/T_Pool.h"
#include "dtmcore/CGRTProcessChannelHandler.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/Stream.h"

#include <array>
#include <vector>

class CDataSetFunctions;
class CDtmProperties;
class FDTXMLMsg;
class ILanguageResources;

class CMarshalledChannel {
public:
    static constexpr ULONG Slots = 16;
    // The persisted block: this version, then one marker byte per slot, slot 1 first.
    static constexpr ULONG BlockVersion = 0x01000000;
    // Sent to the frame when a child's channel is protected by a channel assignment.
    static constexpr LONG ProtectedChildText = 352;

    // The data set's fields (read at every call), its data-set functions
    // for save requests and the language texts its error messages go
    // through (null: no message). No marker is set.
    CMarshalledChannel(FDTXMLMsg* const* xmlMsg, CDtmProperties* const* properties, CDataSetFunctions* functions,
                       ILanguageResources* messages = nullptr);
    virtual ~CMarshalledChannel();
    CMarshalledChannel(const CMarshalledChannel&) = delete;
    CMarshalledChannel& operator=(const CMarshalledChannel&) = delete;

    // Every slot operation answers false for a slot outside 1 to 16 or
    // without a child (CanRemoveChild answers true there).

    // The kept tag, else the first node the frame lists below the slot's
    // channel "TAG/Slot NN" of a marked slot, which is then kept.
    bool GetChildSystemTag(ULONG slot, CComBSTR* tag);
    // Whether a tag is kept for the slot; the frame is not asked.
    bool HoldsChildSystemTag(ULONG slot);
    // Only for a slot without a kept tag: keeps it, marks the slot and with
    // saveRequest 1 asks the frame to save; false when a tag is kept.
    bool StoreChildSystemTag(ULONG slot, BYTE saveRequest, CComBSTR tag);
    // Only for a marked slot: clears the marker and the tag; the save
    // request's answer.
    bool RemoveChild(ULONG slot);
    // The child's channel names behind the slot's prefix "M01_" to "M16_";
    // true whenever the slot has a child.
    bool GetChannelNames(ULONG slot, std::vector<CComBSTR>* names);
    bool GetChannelCount(ULONG slot, LONG* count);
    bool GetChannelDescription(ULONG slot, LONG channel, CComBSTR* document);
    bool SetProtected(ULONG slot, LONG channel, bool protectedByChannel);
    // Gives each child the bit offsets of its input, output and alarm data:
    // the start bytes times 8 plus the data of every lower slot's child.
    bool UpdateAllSlots(LONG inputStart, LONG outputStart, LONG alarmStart);
    // The highest marked slot, 0 when none; true.
    bool GetHighestSlot(ULONG* slot);
    // False when a channel of the child is protected by a channel
    // assignment (the frame is told, text 352) or its document cannot be
    // read; true for a slot whose child or channel count is unknown.
    bool CanRemoveChild(ULONG slot);
    // The slot whose kept tag equals the text.
    bool FindSlot(CComBSTR tag, ULONG* slot);

    // A cut block, another version or a marker other than 0 or 1 loads
    // nothing and answers false. A loaded block forgets the kept tags.
    bool Load(IStream* stream);
    bool Save(IStream* stream);

    // "M07_" of slot 7, "M12_" of slot 12.
    static CComBSTR ChannelNamePrefix(ULONG slot);

private:
    bool IsMarked(ULONG slot);
    // The slot's channel path below the DTM's own tag.
    bool LookUpChildTag(ULONG slot, CComBSTR* tag);

    T_Pool<ULONG, CComBSTR> m_tags;
    FDTXMLMsg* const* m_xmlMsg;
    CDtmProperties* const* m_properties;
    CGRTProcessChannelHandler m_handler;
    CDataSetFunctions* m_functions;
    ILanguageResources* m_messages;
    CCriticalSection m_lock;
    std::array<BYTE, Slots> m_markers{};
};
