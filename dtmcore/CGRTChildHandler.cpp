/*
 * Reaches the DTM in a slot through the frame and turns one call on its private interfaces into a
 * record of the data set. Visit lends the own DTM, lets FindChildTag go from the slot's channel to
 * a tag, lends that child, runs the caller's lambda on it and hands both back, child first. Many
 * operations ask HasChild, itself a visit without a call, before CallChild, so they look the child
 * up twice. Reads with a cache area try it before calling the child and store the converted
 * answer. Exceptions do not leave the public methods.
 */
#include "dtmcore/CGRTChildHandler.h"

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CLentDtm.h"
#include "platform/com/CComVariant.h"
#include "platform/fdt/IBRENK_PrivateOnlineAccess.h"
#include "platform/fdt/IBRENK_Properties.h"
#include "platform/fdt/IBRENK_Properties2.h"
#include "platform/fdt/IDtmChannel.h"
#include "platform/fdt/IFdtChannel.h"
#include "platform/fdt/IFdtChannelCollection.h"

#include <algorithm>
#include <memory>

namespace {

// The slot count of the cache also bounds the walk in GetNextChildModule; it is narrowed once here
// for the comparison with the BYTE cursor.
constexpr BYTE LastSlot = static_cast<BYTE>(T_CHILD_CACHE::Slots);

template <class I>
I* As(IUnknown* object)
{
    return static_cast<I*>(object);
}

}  // namespace

CGRTChildHandler::CGRTChildHandler(FDTXMLMsg* const* xmlMsg, CDtmProperties* const* properties, T_CHILD_CACHE* cache)
    : m_xmlMsg(xmlMsg), m_properties(properties), m_cache(cache)
{
}

CGRTChildHandler::~CGRTChildHandler() = default;

// A null iid ends the visit after the tag search; call may then be empty because it is not run.
// childTag may be null and is filled once the slot's child is found, even if the call on that
// child fails.
bool CGRTChildHandler::Visit(BYTE slot, CComBSTR* childTag, const IID* iid, const ChildCall& call)
{
    CDtmProperties* properties = m_properties ? *m_properties : nullptr;
    CComPtr<IFrameTopology> topology = CLentDtm::TopologyOf(properties);
    if (!topology)
        return false;
    const CComBSTR ownTag = properties->GetSystemTag();
    CLentDtm own(topology, ownTag);
    // A failed loan is handed back too; the answer of HandBack does not matter here because the
    // visit has failed anyway.
    if (!own.Lend()) {
        own.HandBack();
        return false;
    }
    bool result = false;
    CComBSTR tag;
    // std::addressof is needed because the & of CComBSTR gives the raw BSTR pointer that the frame
    // calls take, not a CComBSTR pointer.
    if (FindChildTag(topology, own.Object(), ownTag, slot, std::addressof(tag))) {
        if (!iid) {
            result = true;
        } else {
            CLentDtm child(topology, tag);
            if (child.Lend()) {
                CComPtr<IUnknown> wanted;
                // Only S_OK together with a pointer counts. wanted ends with this block, so its
                // reference is released before the child is handed back below.
                if (child.Object()->QueryInterface(*iid, reinterpret_cast<void**>(&wanted)) == S_OK && wanted)
                    result = call(wanted);
            }
            // An unconfirmed hand-back turns even a successful call into false. The call has run
            // by then, so out values may be filled and an answer cached although the caller sees
            // false.
            if (!child.HandBack())
                result = false;
        }
        if (childTag)
            *childTag = tag;
    }
    // The own DTM stays lent for the whole visit and goes back after the child.
    if (!own.HandBack())
        result = false;
    return result;
}

// Takes the own DTM's channel collection, picks the slot's channel and asks the frame for the
// nodes below that channel's path. A step that is not S_OK or brings nothing ends the search with
// false; childTag is written only at the very end.
bool CGRTChildHandler::FindChildTag(IFrameTopology* topology, IUnknown* ownDtm, const CComBSTR& ownTag, BYTE slot,
                                    CComBSTR* childTag)
{
    CComPtr<IDtmChannel> dtmChannel;
    if (ownDtm->QueryInterface(IID_IDtmChannel, reinterpret_cast<void**>(&dtmChannel)) != S_OK || !dtmChannel)
        return false;
    CComPtr<IFdtChannelCollection> channels;
    if (dtmChannel->GetChannels(&channels) != S_OK || !channels)
        return false;
    // The collection is asked by number: slot 3 becomes a VT_I4 variant of value 3 and selects
    // item 3. No offset is applied, so channel numbers must run as the slot numbers do.
    CComVariant number;
    number.vt = VT_I4;
    number.lVal = slot;
    CComPtr<IFdtChannel> channel;
    if (channels->get_Item(&number, &channel) != S_OK || !channel)
        return false;
    // A refused path comes as S_OK without text, and the frame would list
    // every child of the DTM for it.
    CComBSTR path;
    if (channel->GetChannelPath(&path) != S_OK || path.Length() == 0)
        return false;
    CComBSTR list;
    if (topology->GetChildNodes(ownTag, path, &list) != S_OK)
        return false;
    // The document object is read from the data set's field at each search, and while it is null
    // no child is found. Index 0 takes the first tag of the list; further nodes below the same
    // channel are ignored.
    FDTXMLMsg* xmlMsg = m_xmlMsg ? *m_xmlMsg : nullptr;
    CComBSTR tag;
    if (!xmlMsg || !xmlMsg->ReadSystemTagList(list, 0, tag) || tag.Length() == 0)
        return false;
    *childTag = tag;
    return true;
}

bool CGRTChildHandler::CallChild(BYTE slot, const IID& iid, const ChildCall& call)
{
    return Visit(slot, nullptr, &iid, call);
}

// False stands for an empty slot and for a failed lookup alike, so a caller's answer for a missing
// child is given in both cases.
bool CGRTChildHandler::HasChild(BYTE slot)
{
    CComBSTR tag;
    return GetChildSystemTag(slot, std::addressof(tag));
}

// A null tag only tests for the child. Visit gets neither iid nor call, so the child itself is not
// lent.
bool CGRTChildHandler::GetChildSystemTag(BYTE slot, CComBSTR* tag)
{
    try {
        CComBSTR found;
        if (!Visit(slot, std::addressof(found), nullptr, nullptr))
            return false;
        if (tag)
            *tag = found;
        return true;
    } catch (...) {
        return false;
    }
}

// The block goes through a zeroed buffer of the interface's size, and one the converter refuses
// does not reach the child. A parameter block already in the cache stays there, so
// ReadParameterBlock goes on answering it until the slot is invalidated.
bool CGRTChildHandler::SetParameterBlock(BYTE slot, const T_PARAMETER_BLOCK& block)
{
    try {
        if (!HasChild(slot))
            return true;
        return CallChild(slot, IID_IBRENK_PrivateOnlineAccess, [&](IUnknown* child) {
            BYTE bytes[ZV7_IF_PARAMETER_BLOCK_BYTES] = {};
            return m_converter.CopyParameterBlock(block, bytes) &&
                   As<IBRENK_PrivateOnlineAccess>(child)->setParameterBlock(bytes) == S_OK;
        });
    } catch (...) {
        return false;
    }
}

// Without a HasChild test, an empty slot makes Visit fail and so gives false, where
// SetParameterBlock gives true.
bool CGRTChildHandler::SetConfigBlock(BYTE slot, const T_CONFIG_BLOCK& block)
{
    try {
        return CallChild(slot, IID_IBRENK_PrivateOnlineAccess, [&](IUnknown* child) {
            BYTE bytes[ZV7_IF_CONFIG_BLOCK_BYTES] = {};
            return m_converter.CopyConfigBlock(block, bytes) &&
                   As<IBRENK_PrivateOnlineAccess>(child)->setConfigBlock(bytes) == S_OK;
        });
    } catch (...) {
        return false;
    }
}

// Shared by the parameter and configuration reads: area selects the cache field and method the
// child's getter, and both must fit Block and Bytes. A cache hit is answered without looking for
// the child.
template <class Block, int Bytes>
bool CGRTChildHandler::ReadBlock(BYTE slot, T_CHILD_CACHE::T_AREA<Block> T_CHILD_CACHE::*area,
                                 HRESULT (IBRENK_PrivateOnlineAccess::*method)(BYTE*), Block* block)
{
    try {
        if (!block)
            return false;
        if (m_cache && m_cache->Fetch(m_cache->*area, slot, block))
            return true;
        return CallChild(slot, IID_IBRENK_PrivateOnlineAccess, [&](IUnknown* child) {
            BYTE bytes[Bytes] = {};
            if ((As<IBRENK_PrivateOnlineAccess>(child)->*method)(bytes) != S_OK)
                return false;
            // The answer passes through a local record, so the child's bytes reach block and the
            // cache only after S_OK.
            Block read;
            std::copy(std::begin(bytes), std::end(bytes), std::begin(read.bytes));
            *block = read;
            if (m_cache)
                m_cache->Store(m_cache->*area, slot, read);
            return true;
        });
    } catch (...) {
        return false;
    }
}

bool CGRTChildHandler::ReadParameterBlock(BYTE slot, T_PARAMETER_BLOCK* block)
{
    return ReadBlock<T_PARAMETER_BLOCK, ZV7_IF_PARAMETER_BLOCK_BYTES>(
        slot, &T_CHILD_CACHE::parameterBlock, &IBRENK_PrivateOnlineAccess::getParameterBlock, block);
}

// HasChild comes first, so a block still cached for a slot without a child is not answered here,
// while ReadParameterBlock alone would answer it.
bool CGRTChildHandler::GetChildParameterBlock(const BYTE* slot, T_PARAMETER_BLOCK* block)
{
    try {
        return slot && HasChild(*slot) && ReadParameterBlock(*slot, block);
    } catch (...) {
        return false;
    }
}

bool CGRTChildHandler::ReadConfigBlock(BYTE slot, T_CONFIG_BLOCK* block)
{
    return ReadBlock<T_CONFIG_BLOCK, ZV7_IF_CONFIG_BLOCK_BYTES>(slot, &T_CHILD_CACHE::configBlock,
                                                                &IBRENK_PrivateOnlineAccess::getConfigBlock, block);
}

// With first 1 on the first call and another value afterwards, sixteen calls report slots 1 to 16.
// The seventeenth finds the cursor at 16, sets more to 0 and leaves slot, present and block as
// they were.
bool CGRTChildHandler::GetNextChildModule(BYTE first, T_CONFIG_BLOCK* block, BYTE* slot, BYTE* present, BYTE* more)
{
    try {
        if (!block || !slot || !present || !more)
            return false;
        if (first == 1) {
            m_selectedSlot = 0;
            m_cursor = 0;
        }
        if (m_cursor >= LastSlot) {
            *more = 0;
            return true;
        }
        // The cursor moves before the child is asked. If slot 5 has a child whose configuration
        // cannot be read, this call gives false with slot 5 selected, and the next call goes on
        // with slot 6.
        ++m_cursor;
        *slot = m_cursor;
        *more = 1;
        if (!HasChild(m_cursor)) {
            *present = 0;
            return true;
        }
        *present = 1;
        m_selectedSlot = m_cursor;
        return ReadConfigBlock(m_cursor, block);
    } catch (...) {
        return false;
    }
}

bool CGRTChildHandler::GetSelectedSlot(BYTE* slot)
{
    if (slot)
        *slot = m_selectedSlot;
    return true;
}

bool CGRTChildHandler::GetChildLabelTexts(BYTE slot, T_MODUL_LABEL* label, LONG* status)
{
    try {
        if (!label)
            return false;
        LONG ownStatus = 0;
        // The lambda may write to the local status because CallChild runs it before returning.
        LONG* answeredStatus = status ? status : &ownStatus;
        if (!HasChild(slot)) {
            label->valid = 0;
            *answeredStatus = 1;
            return true;
        }
        T_MODUL_LABEL cached;
        // A cached label that is not valid clears only the valid field and leaves the caller's
        // other fields alone, while an answer fresh from the child replaces the whole record.
        if (m_cache && m_cache->Fetch(m_cache->label, slot, &cached)) {
            if (cached.valid == 1)
                *label = cached;
            else
                label->valid = 0;
            *answeredStatus = 1;
            return true;
        }
        return CallChild(slot, IID_IBRENK_Properties, [&](IUnknown* child) {
            T_IF_MODUL_LABEL answer{};
            const HRESULT hr = As<IBRENK_Properties>(child)->getModulLabel(VARIANT_TRUE, &answer, answeredStatus);
            // The record has room for 16 lines; a longer label is cut there.
            if (answer.valid == 1)
                answer.lineCount = std::min<LONG>(answer.lineCount, ZV7_IF_LABEL_LINES);
            T_MODUL_LABEL converted;
            const bool done = hr == S_OK && m_converter.Convert(answer, &converted);
            // Freed whether or not the conversion worked, but only after Convert has read it; from
            // here on only converted is used.
            CZV7InterfaceConverter::Free(&answer);
            if (!done)
                return false;
            *label = converted;
            // A label the child reports as not valid is stored too, so the next read does not ask
            // the child again.
            if (m_cache)
                m_cache->Store(m_cache->label, slot, converted);
            *answeredStatus = 1;
            return true;
        });
    } catch (...) {
        return false;
    }
}

// No row position is kept here; first goes to the child unchanged. The end of the rows and a
// failed call both give false and leave entry untouched.
bool CGRTChildHandler::GetChildSignalListEntry(BYTE slot, SHORT first, T_SIGNAL_LIST_ENTRY* entry)
{
    try {
        if (!entry || !HasChild(slot))
            return false;
        return CallChild(slot, IID_IBRENK_Properties, [&](IUnknown* child) {
            T_IF_SIGNAL_LIST_ENTRY answer{};
            VARIANT_BOOL found = VARIANT_FALSE;
            const HRESULT hr = As<IBRENK_Properties>(child)->getSignalListEntry(first, &answer, &found);
            T_SIGNAL_LIST_ENTRY converted;
            const bool done = hr == S_OK && found == VARIANT_TRUE && m_converter.Convert(answer, &converted);
            CZV7InterfaceConverter::Free(&answer);
            if (done)
                *entry = converted;
            return done;
        });
    } catch (...) {
        return false;
    }
}

bool CGRTChildHandler::SetChildSignalListEntry(const T_SIGNAL_LIST_ENTRY& entry)
{
    try {
        // The range is checked before the cast because a BYTE would wrap: module 257 would become
        // slot 1 and change the wrong child.
        if (entry.module < 0 || entry.module > 0xFF)
            return false;
        const BYTE slot = static_cast<BYTE>(entry.module);
        if (!HasChild(slot))
            return false;
        return CallChild(slot, IID_IBRENK_Properties, [&](IUnknown* child) {
            T_IF_SIGNAL_LIST_ENTRY record{};
            if (!m_converter.Convert(entry, &record))
                return false;
            VARIANT_BOOL taken = VARIANT_FALSE;
            const HRESULT hr = As<IBRENK_Properties>(child)->setSignalListEntry(record, &taken);
            // The record was built on this side, so it is freed here once the child has returned,
            // whatever it answered.
            CZV7InterfaceConverter::Free(&record);
            return hr == S_OK && taken == VARIANT_TRUE;
        });
    } catch (...) {
        return false;
    }
}

// slot both finds the child and goes to it as an argument. The child may write status even when
// the call fails, but info changes only with a converted record.
bool CGRTChildHandler::GetChildModuleInfo(BYTE slot, T_MODUL_RECORD* info, LONG* status)
{
    try {
        if (!info || !HasChild(slot))
            return false;
        LONG ownStatus = 0;
        return CallChild(slot, IID_IBRENK_Properties, [&](IUnknown* child) {
            T_IF_MODUL_INFO answer{};
            const HRESULT hr = As<IBRENK_Properties>(child)->getModulInfo(slot, &answer, status ? status : &ownStatus);
            T_MODUL_RECORD converted;
            const bool done = hr == S_OK && m_converter.Convert(answer, &converted);
            CZV7InterfaceConverter::Free(&answer);
            if (done)
                *info = converted;
            return done;
        });
    } catch (...) {
        return false;
    }
}

bool CGRTChildHandler::GetChildConfigBMCP(BYTE slot, T_ZV7_BMCP_MODULE* configuration)
{
    try {
        if (!configuration)
            return false;
        // The child is tested before the cache, so a slot that has lost its child gives the
        // default and not an older stored answer. The default itself is not cached.
        if (!HasChild(slot)) {
            T_ZV7_BMCP_MODULE none;
            none.bmcpConfig[0] = 0x00;
            none.dataLength = 1;
            *configuration = none;
            return true;
        }
        if (m_cache && m_cache->Fetch(m_cache->bmcp, slot, configuration))
            return true;
        return CallChild(slot, IID_IBRENK_Properties, [&](IUnknown* child) {
            T_IF_BMCP_CONFIG answer{};
            T_ZV7_BMCP_MODULE converted;
            if (As<IBRENK_Properties>(child)->getModuleConfigBMCP(&answer) != S_OK ||
                !m_converter.Convert(answer, &converted))
                return false;
            *configuration = converted;
            if (m_cache)
                m_cache->Store(m_cache->bmcp, slot, converted);
            return true;
        });
    } catch (...) {
        return false;
    }
}

// Keeps the order of GetChildConfigBMCP: missing child, cache, then the child, whose converted
// pair is stored.
bool CGRTChildHandler::GetChildRegisterCoilRanges(BYTE slot, T_REGISTER_COIL_PAIR* ranges)
{
    try {
        if (!ranges)
            return false;
        if (!HasChild(slot)) {
            *ranges = T_REGISTER_COIL_PAIR{};
            return true;
        }
        if (m_cache && m_cache->Fetch(m_cache->registerCoilRanges, slot, ranges))
            return true;
        return CallChild(slot, IID_IBRENK_Properties, [&](IUnknown* child) {
            T_IF_REGISTER_COIL_RANGES answer{};
            T_REGISTER_COIL_PAIR converted;
            if (As<IBRENK_Properties>(child)->getRegisterCoilRanges(&answer) != S_OK ||
                !m_converter.Convert(answer, &converted))
                return false;
            *ranges = converted;
            if (m_cache)
                m_cache->Store(m_cache->registerCoilRanges, slot, converted);
            return true;
        });
    } catch (...) {
        return false;
    }
}

// Only the two start values reach the child. Cached ranges are not touched, so
// GetChildRegisterCoilRanges may answer the former pair until the slot is invalidated.
bool CGRTChildHandler::SetChildRegisterCoilStart(BYTE slot, LONG inputStart, LONG outputStart)
{
    try {
        if (!HasChild(slot))
            return true;
        return CallChild(slot, IID_IBRENK_Properties, [&](IUnknown* child) {
            T_IF_REGISTER_COIL_RANGES starts{};
            if (!m_converter.Convert(T_REGISTER_COIL_PAIR{inputStart, outputStart}, &starts))
                return false;
            return As<IBRENK_Properties>(child)->setRegisterCoilStart(starts.input, starts.output) == S_OK;
        });
    } catch (...) {
        return false;
    }
}

// The own DTM and the child stay lent until openFunction returns, since both hand-backs follow the
// call.
bool CGRTChildHandler::OpenChildFunction(BYTE slot)
{
    try {
        if (!HasChild(slot))
            return true;
        return CallChild(slot, IID_IBRENK_PrivateOnlineAccess, [&](IUnknown* child) {
            return As<IBRENK_PrivateOnlineAccess>(child)->openFunction() == S_OK;
        });
    } catch (...) {
        return false;
    }
}

// With no result to report, a module number outside 0 to 255, an empty slot and an exception all
// end silently.
void CGRTChildHandler::RequestChildSave(const T_SIGNAL_LIST_ENTRY& entry)
{
    try {
        if (entry.module < 0 || entry.module > 0xFF)
            return;
        const BYTE slot = static_cast<BYTE>(entry.module);
        if (!HasChild(slot))
            return;
        CallChild(slot, IID_IBRENK_Properties2, [&](IUnknown* child) {
            As<IBRENK_Properties2>(child)->requestSave();
            return true;
        });
    } catch (...) {
    }
}
