// The process channels of one module: one parameter object per signal of
// the module, numbered in the order of the module's signals in the
// hardware database, with a persisted table of 96 protected-by-channel-
// assignment flags and the bit offsets of the module's cyclic process data.
// The data set owns it; one lock guards the channels, the enumeration
// cursor and the flags.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "common/helperclass/T_Pool.h"
#include "common/xmlhelperclass/T_DEVICE_TYPE_INFO.h"
#include "dtmcore/CFDTProcessChannelParameter.h"
#include "dtmcore/IProtectedByChannelChanged.h"
#include "dtmcore/IZV7ValueList.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/Stream.h"

#include <array>
#include <functional>

class CBrenkHWDBProxy;
class FDTXMLMsg;

// What a new process channel's parameter object is made with.
struct T_PROCESS_CHANNEL_SETUP {
    ULONG channel = 0;
    T_DEVICE_TYPE_INFO deviceType;
    LONG signalHandle = 0;
    IZV7ValueList* values = nullptr;
    // Read whenever the channel builds its document.
    const LONG* inputBitOffset = nullptr;
    const LONG* outputBitOffset = nullptr;
    const LONG* alarmBitOffset = nullptr;
    IProtectedByChannelChanged* sink = nullptr;
    bool isProtected = false;
};

class CProcessChannel : public IProtectedByChannelChanged {
public:
    static constexpr ULONG StoredFlags = 96;
    static constexpr ULONG BlockVersion = 0x01000000;
    // The protocol whose channel document describes a process channel.
    static constexpr const wchar_t* ChannelProtocol = L"036D1497-387B-11D4-86E1-00E0987270B9";

    // The data set's maker of its parameter objects (the shared class lives
    // with the station data, which this folder never links).
    using Factory = std::function<CFDTProcessChannelParameter*(const T_PROCESS_CHANNEL_SETUP&)>;

    // Nothing is owned; the module id and the document object are read at each use.
    CProcessChannel(CBrenkHWDBProxy* database, const LONG* moduleId, IZV7ValueList* values, FDTXMLMsg* const* xmlMsg,
                    Factory factory);
    ~CProcessChannel() override;
    CProcessChannel(const CProcessChannel&) = delete;
    CProcessChannel& operator=(const CProcessChannel&) = delete;

    // One channel per signal of the module; false when a signal's value is
    // unknown (the channels made so far stay).
    bool CreateChannels(T_DEVICE_TYPE_INFO deviceType);
    bool RemoveAllChannels();
    ULONG GetChannelCount();
    bool GetChannelParameter(ULONG position, CFDTProcessChannelParameter** parameter);
    bool GetChannelName(ULONG position, CComBSTR* name);
    // first -1 restarts; past the end false and more 0, every time.
    bool GetNextChannelName(VARIANT_BOOL first, CComBSTR* name, VARIANT_BOOL* more);
    bool GetChannelDescription(ULONG position, CComBSTR* document);
    // One channel reference per channel into the DTMParameter document.
    bool AddChannelReferences(CComBSTR* document);
    bool SetContext(LONG inputBitOffset, LONG outputBitOffset, LONG alarmBitOffset);
    bool GetDPDataLengths(LONG* input, LONG* output, LONG* alarm);
    // -1 protects, any other value unprotects.
    bool SetProtectedByChannelAssignment(ULONG position, VARIANT_BOOL flag);
    void OnProtectedByChannelChanged(ULONG channel, bool isProtected) override;
    // The 100-byte block: version 00 00 00 01, then one byte per flag.
    bool Save(IStream* stream, bool clearDirty);
    // A wrong version or a cut block: false, flags as they were.
    bool Load(IStream* stream);

private:
    void RemoveAllLocked();

    CCriticalSection m_lock;
    CBrenkHWDBProxy* m_database;
    const LONG* m_moduleId;
    IZV7ValueList* m_values;
    FDTXMLMsg* const* m_xmlMsg;
    Factory m_factory;
    ULONG m_cursor = 0;
    LONG m_inputBitOffset = 0;
    LONG m_outputBitOffset = 0;
    LONG m_alarmBitOffset = 0;
    T_Pool<ULONG, CFDTProcessChannelParameter*> m_channels;
    std::array<BYTE, StoredFlags> m_protected{};
};
