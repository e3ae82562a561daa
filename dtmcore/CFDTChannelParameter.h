// The data-set side of one FDT channel of a gateway DTM: its changeable
// name, its number and the protocol it carries. The DTM's data set owns
// these objects, persists them with its stream and derives them per DTM;
// the channel objects only point at them.
#pragma once

#include "common/helperclass/CGUID.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/Stream.h"
#include "platform/win/WinTypes.h"

#include <string>

class CDataSetFunctions;

// The text shown when a written channel document cannot be read.
constexpr LONG TextSettingParametersFailed = 201;

class CFDTChannelParameter {
public:
    // Characters of a name; a longer one is cut.
    static constexpr int NameLength = 259;

    static constexpr LONG ProtocolProfibusDPV1 = 1;
    static constexpr LONG ProtocolHart = 2;
    static constexpr LONG ProtocolStationBus = 3;
    static constexpr LONG ProtocolProfibusDPV0 = 4;

    CFDTChannelParameter(LONG channelNumber, CDataSetFunctions* functions);
    virtual ~CFDTChannelParameter();
    CFDTChannelParameter(const CFDTChannelParameter&) = delete;
    CFDTChannelParameter& operator=(const CFDTChannelParameter&) = delete;

    // The channel's fixed text: its id, path element and collection key.
    virtual void GetChannelName(CComBSTR* name) = 0;
    // A complete channel document for the protocol, or false for the
    // channel object's default document.
    virtual bool GetChannelParameter(CGUID protocolId, CComBSTR* document) = 0;
    // Gives the name its first value in a new data set.
    virtual bool InitChannel() = 0;
    // The channel's own record in the DTM's stream.
    virtual bool Save(IStream* stream, bool clearDirty) = 0;
    virtual bool Load(IStream* stream, ULONG streamVersion) = 0;
    // The "fdt:tag" of a channel document the frame wrote: renamed.
    virtual bool SetChannelParameter(CComBSTR tag);

    void GetChannelText(CComBSTR* name) const;
    // Under the data-set lock at the planning engineer's level, with a save
    // request; false (name kept) when the lock or the level is refused.
    bool Rename(BSTR name);
    LONG GetChannelNumber() const { return m_channelNumber; }
    void GetProtocol(LONG* kind, LONG* detail) const;
    // A new GUID, equal to no requested protocol, for a kind without one.
    void GetProtocolId(CGUID* protocolId) const;

protected:
    void SetName(const wchar_t* name);
    void SetProtocol(LONG kind, LONG detail);
    CDataSetFunctions* GetDataSetFunctions() const { return m_functions; }
    const std::wstring& GetName() const { return m_name; }

private:
    std::wstring m_name;
    const LONG m_channelNumber;
    CDataSetFunctions* const m_functions;
    LONG m_protocolKind = 0;
    LONG m_protocolDetail = 0;
};
