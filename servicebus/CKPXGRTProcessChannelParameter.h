// One process channel of a module: a signal that the frame may assign to a
// channel of a device, described by a PROFIBUS channel document with its
// address in the cyclic data and either its two alarm values (inputs) or
// its range (outputs). The central module offers them for its own signals,
// the I/O-module DTM for its module's; the number of the module decides the
// prefix of the channel id. Name and record come from the module's signal
// collection, which the owner keeps.
#pragma once

#include "common/xmlhelperclass/T_DEVICE_TYPE_INFO.h"
#include "dtmcore/CFDTProcessChannelParameter.h"
#include "dtmcore/CProcessChannel.h"

class CZV7ValueCollection;
class FDTXMLMsg;
class IProtectedByChannelChanged;
struct T_ZV7_VALUE;

class CKPXGRTProcessChannelParameter : public CFDTProcessChannelParameter {
public:
    static constexpr ULONG StreamVersion = 1;

    // The holders (module number, input and output start, document object)
    // are read at every use; nothing is owned.
    CKPXGRTProcessChannelParameter(LONG channelNumber, T_DEVICE_TYPE_INFO deviceType, CDataSetFunctions* functions,
                                   FDTXMLMsg* const* xmlMsg, const LONG* moduleNumber, CZV7ValueCollection* values,
                                   LONG handle, const LONG* inputStart, const LONG* outputStart,
                                   IProtectedByChannelChanged* owner, bool isProtected);

    // The signal's type text; "" when the signal is unknown or not valid.
    void GetChannelName(CComBSTR* name) override;
    // The new type text of the signal, under the data-set lock at the
    // planning engineer's level; false when the lock, the level or the
    // signal refuses it.
    bool SetChannelParameter(CComBSTR tag) override;
    // The protocol is not read: a process channel has only its PROFIBUS document.
    bool GetChannelParameter(CGUID protocolId, CComBSTR* document) override;
    void SetProtectedByChannelAssignment(bool isProtected) override;
    bool Save(IStream* stream, bool clearDirty) override;
    bool Load(IStream* stream, ULONG streamVersion) override;

    bool IsProtected() const { return m_protected; }
    // The maker a data set hands to its CProcessChannel: one parameter
    // object per signal over that data set's functions, document object,
    // module number and signal collection (none owned).
    static CProcessChannel::Factory MakeFactory(CDataSetFunctions* functions, FDTXMLMsg* const* xmlMsg,
                                                const LONG* moduleNumber, CZV7ValueCollection* values);
    // fdt:id's prefix for the module: "" for 0, "M05_", "M12_".
    static CComBSTR IdPrefix(LONG moduleNumber);
    // The FDT data-type number of a station value type.
    static LONG FdtDataType(LONG stationType);
    // An alarm or range value; a type that does not convert gives 0.
    static float ToFloat(const VARIANT& value);

private:
    bool GetSignal(T_ZV7_VALUE* value) const;
    FDTXMLMsg* XmlMsg() const;

    const LONG* m_moduleNumber;
    CZV7ValueCollection* m_values;
    LONG m_handle;
    T_DEVICE_TYPE_INFO m_deviceType;
    const LONG* m_inputStart;
    const LONG* m_outputStart;
    bool m_protected;
    IProtectedByChannelChanged* m_owner;
};
