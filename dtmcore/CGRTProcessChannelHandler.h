// The central module's access to the process channels of the I/O module in
// a slot, which the slot's child DTM keeps: given the child's system tag it
// lends the child from the frame's topology, asks its private online
// interface and hands it back. Nothing is kept between calls, so any thread
// may use it.
#pragma once

#include "platform/com/CComBSTR.h"

#include <functional>
#include <vector>

class CDtmProperties;
struct IBRENK_PrivateOnlineAccess;

class CGRTProcessChannelHandler {
public:
    // A child is asked for its channel names at most this often in one walk;
    // a module has far fewer channels, so a child that never ends its list
    // cannot hold the central module.
    static constexpr ULONG MaxNameCalls = 1024;

    // The data set's field, read at every call.
    explicit CGRTProcessChannelHandler(CDtmProperties* const* properties);
    virtual ~CGRTProcessChannelHandler();
    CGRTProcessChannelHandler(const CGRTProcessChannelHandler&) = delete;
    CGRTProcessChannelHandler& operator=(const CGRTProcessChannelHandler&) = delete;

    // Every operation answers false when the child cannot be lent or
    // reached, answers other than S_OK, or the frame does not confirm the
    // hand-back. Out values are untouched when the child cannot be lent.

    // The list is emptied once the child is reached; true when at least one
    // of the child's answers was S_OK.
    bool GetChannelNames(CComBSTR childTag, std::vector<CComBSTR>* names);
    bool GetChannelByIndex(CComBSTR childTag, LONG channel, CComBSTR* name);
    // The channel's FDT channel document.
    bool GetChannelDescription(CComBSTR childTag, LONG channel, CComBSTR* document);
    bool GetChannelCount(CComBSTR childTag, LONG* count);
    // Where the module's input, output and alarm data begin in the
    // station's cyclic process data, in bits.
    bool InitChannels(CComBSTR childTag, LONG inputBitOffset, LONG outputBitOffset, LONG alarmBitOffset);
    // The module's input, output and alarm data lengths in bytes.
    bool GetDataLengths(CComBSTR childTag, LONG* inputLength, LONG* outputLength, LONG* alarmLength);
    // Only exactly 1 protects the channel.
    bool SetChannelProtected(CComBSTR childTag, LONG channel, LONG flag);

private:
    using TextMethod = HRESULT (IBRENK_PrivateOnlineAccess::*)(LONG channel, BSTR* text);

    bool CallChild(const CComBSTR& childTag, const std::function<bool(IBRENK_PrivateOnlineAccess*)>& call);

    // A text the child answers for one of its channels.
    bool GetChannelText(const CComBSTR& childTag, LONG channel, TextMethod method, CComBSTR* text);

    CDtmProperties* const* m_properties;
};
