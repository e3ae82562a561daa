// The central module's one road to the I/O-module DTMs of its slots: the
// child of slot n is the first node the frame lists below the DTM's own
// channel n. Every operation finds that child anew through the frame's
// topology, lends it, calls one method of its private interfaces, turns the
// answer into the data set's record and hands the child back, so any thread
// of the data set may use a handler. Five reads keep their answer per slot
// in the data set's child cache until the data set invalidates the slot.
//
// A handler owns nothing; the document object, the frame properties and the
// cache belong to the data set. Its enumeration (selected slot, cursor) is
// for one thread at a time.
#pragma once

#include "dtmcore/CZV7InterfaceConverter.h"
#include "dtmcore/T_CHILD_CACHE.h"
#include "dtmcore/ZV7DataSetRecords.h"
#include "hwdb/HWDBRecords.h"
#include "platform/com/CComBSTR.h"

#include <functional>

class CDtmProperties;
class FDTXMLMsg;
struct IBRENK_PrivateOnlineAccess;
struct IFrameTopology;

class CGRTChildHandler {
public:
    // The data set's fields (read at every call) and its cache.
    CGRTChildHandler(FDTXMLMsg* const* xmlMsg, CDtmProperties* const* properties, T_CHILD_CACHE* cache);
    virtual ~CGRTChildHandler();
    CGRTChildHandler(const CGRTChildHandler&) = delete;
    CGRTChildHandler& operator=(const CGRTChildHandler&) = delete;

    // Slots are 1 to 16; every operation answers false on a failed step,
    // a child's answer other than S_OK or a hand-back the frame does not
    // confirm. "No child" answers are given without calling the child.

    // The system tag of the slot's child; false without one.
    bool GetChildSystemTag(BYTE slot, CComBSTR* tag);
    // No child: true.
    bool SetParameterBlock(BYTE slot, const T_PARAMETER_BLOCK& block);
    // No child: false. The cached block is not refreshed.
    bool SetConfigBlock(BYTE slot, const T_CONFIG_BLOCK& block);
    // A valid cache entry is answered without any call.
    bool ReadParameterBlock(BYTE slot, T_PARAMETER_BLOCK* block);
    // No child: false.
    bool GetChildParameterBlock(const BYTE* slot, T_PARAMETER_BLOCK* block);
    // A valid cache entry is answered without any call.
    bool ReadConfigBlock(BYTE slot, T_CONFIG_BLOCK* block);
    // Walks slots 1 to 16, one per call; first 1 starts again at slot 1.
    // A slot with a child: present 1 and the child's configuration block;
    // without: present 0 and true. After slot 16: more 0 and true.
    bool GetNextChildModule(BYTE first, T_CONFIG_BLOCK* block, BYTE* slot, BYTE* present, BYTE* more);
    // The last slot in which the walk found a child; 0 after a restart.
    bool GetSelectedSlot(BYTE* slot);
    // No child: valid 0, status 1, true. A label of more than 16 lines is
    // cut to 16.
    bool GetChildLabelTexts(BYTE slot, T_MODUL_LABEL* label, LONG* status);
    // first -1 restarts the child's rows, 0 goes on; false after the last row.
    bool GetChildSignalListEntry(BYTE slot, SHORT first, T_SIGNAL_LIST_ENTRY* entry);
    // To the child of the entry's module number.
    bool SetChildSignalListEntry(const T_SIGNAL_LIST_ENTRY& entry);
    bool GetChildModuleInfo(BYTE slot, T_MODUL_RECORD* info, LONG* status);
    // No child: one configuration byte 0x00, count 1, true.
    bool GetChildConfigBMCP(BYTE slot, T_ZV7_BMCP_MODULE* configuration);
    // No child: {0, 0}, true.
    bool GetChildRegisterCoilRanges(BYTE slot, T_REGISTER_COIL_PAIR* ranges);
    // No child: true.
    bool SetChildRegisterCoilStart(BYTE slot, LONG inputStart, LONG outputStart);
    // No child: true.
    bool OpenChildFunction(BYTE slot);
    // Asks the child of the entry's module number to save; its answer does not count.
    void RequestChildSave(const T_SIGNAL_LIST_ENTRY& entry);

private:
    using ChildCall = std::function<bool(IUnknown* childInterface)>;

    // Finds the slot's child and, with a call, lends the child, hands the
    // call its interface iid and gives the child back; then gives the own
    // DTM back. Without a call only the tag is looked for.
    bool Visit(BYTE slot, CComBSTR* childTag, const IID* iid, const ChildCall& call);
    bool FindChildTag(IFrameTopology* topology, IUnknown* ownDtm, const CComBSTR& ownTag, BYTE slot,
                      CComBSTR* childTag);
    bool CallChild(BYTE slot, const IID& iid, const ChildCall& call);
    bool HasChild(BYTE slot);
    // A block read through its cache area.
    template <class Block, int Bytes>
    bool ReadBlock(BYTE slot, T_CHILD_CACHE::T_AREA<Block> T_CHILD_CACHE::*area,
                   HRESULT (IBRENK_PrivateOnlineAccess::*method)(BYTE*), Block* block);

    FDTXMLMsg* const* m_xmlMsg;
    CDtmProperties* const* m_properties;
    CZV7InterfaceConverter m_converter;
    BYTE m_selectedSlot = 0;
    BYTE m_cursor = 0;
    T_CHILD_CACHE* m_cache;
};
