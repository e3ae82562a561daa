// The I/O-module DTM's own part: the interfaces through which the module's
// pages read and write its values, comment and records, through which the
// parent central-module DTM reads and writes the module's configuration
// and parameter blocks, process channels and signal list and opens the
// module's user interface, and through which the child-address control
// asks for the addresses of the module's HART channels. Almost every
// method hands its work to the data set (CGRTParameter) and converts the
// record it answers with; the calls that need the station first bind the
// data set to its parent.
//
// An inner object of the DTM object: its IUnknown is the DTM object's, and
// the DTM object owns it. The three enumeration positions and the flag of
// an open request of the parent live here.
#pragma once

#include "dtmcore/CDtmPrivateInterfaces.h"
#include "dtmcore/T_PrivateInterfaceSteps.h"
#include "platform/com/Dispatch.h"
#include "platform/fdt/IBRENK_Diagnostics.h"
#include "platform/fdt/IBRENK_Parameter.h"
#include "platform/fdt/IBRENK_PrivateOnlineAccess.h"
#include "platform/fdt/IBRENK_PrivateOnlineAccess2.h"
#include "platform/fdt/IBRENK_Properties.h"
#include "platform/fdt/IBRENK_Properties2.h"
#include "platform/fdt/IBRENK_Signal.h"
#include "platform/fdt/IPQ_ISetDtmAddress.h"

#include <atomic>

class CDtm;
class CGRTParameter;

namespace grt_detail {

// Both interfaces have a requestSave of their own.
struct PropertiesSave : zv7::com::DispatchImpl<IBRENK_Properties2> {
    HRESULT requestSave() final { return requestPropertiesSave(); }
    virtual HRESULT requestPropertiesSave() = 0;
};

struct OnlineAccessSave : zv7::com::DispatchImpl<IBRENK_PrivateOnlineAccess> {
    HRESULT requestSave() final { return requestOnlineAccessSave(); }
    virtual HRESULT requestOnlineAccessSave() = 0;
};

}  // namespace grt_detail

class CGRTPrivateInterfaces : public CDtmPrivateInterfaces,
                              public T_PrivateInterfaceSteps<CGRTPrivateInterfaces, CGRTParameter>,
                              public dtm_private::ParameterChoice,
                              public dtm_private::SignalChoice,
                              public zv7::com::DispatchImpl<IBRENK_Diagnostics>,
                              public grt_detail::OnlineAccessSave,
                              public zv7::com::DispatchImpl<IBRENK_PrivateOnlineAccess2>,
                              public zv7::com::DispatchImpl<IBRENK_Properties>,
                              public grt_detail::PropertiesSave,
                              public zv7::com::DispatchImpl<IPQ_ISetDtmAddress> {
public:
    // The function the parent opens: the signals and diagnoses.
    static constexpr LONG OpenedFunction = 2001;
    // The HART addresses of the module's child devices.
    static constexpr BYTE LowestChildAddress = 0;
    static constexpr BYTE HighestChildAddress = 15;

    // Not owned; the DTM object owns this part.
    explicit CGRTPrivateInterfaces(CDtm* dtm);
    ~CGRTPrivateInterfaces() override;
    CGRTPrivateInterfaces(const CGRTPrivateInterfaces&) = delete;
    CGRTPrivateInterfaces& operator=(const CGRTPrivateInterfaces&) = delete;

    // CDtmPrivateInterfaces
    HRESULT QueryPrivateInterface(const IID& iid, void** object) override;
    void UnregisterOwnOnlineClient() override;
    void OnCommunicationReleased() override;
    void ReleaseParentDtm() override;
    void RegisterOwnOnlineClient();

    // IUnknown: the DTM object's.
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IBRENK_Parameter
    HRESULT getParameter(BYTE module, BYTE first, T_IF_PARAMETER* parameter, LONG* status) override;
    HRESULT getParameterChoice(BYTE first, LONG choiceList, T_IF_CHOICE* choice, LONG* status) override;
    HRESULT setParameter(BYTE last, T_IF_PARAMETER_VALUE value, LONG* status) override;
    HRESULT getOperationMode(BYTE first, T_IF_OPERATION_MODE* operationMode, LONG* status) override;
    HRESULT getModulType(BSTR* typeNumber) override;
    HRESULT getBusAddress(T_IF_BUS_ADDRESS* address) override;
    HRESULT getName(T_IF_NAME* name) override;
    HRESULT setName(T_IF_NAME name) override;
    HRESULT setOperationMode(LONG moduleId) override;
    HRESULT setBusAddress(ULONG address) override;

    // IBRENK_Signal
    HRESULT getSignal(BYTE module, BYTE first, T_IF_SIGNAL* signal, LONG* status) override;
    HRESULT setSignal(BYTE last, T_IF_SIGNAL_VALUE value, LONG* status) override;
    HRESULT getSignalParameter(BYTE module, BYTE first, ULONG signal, T_IF_PARAMETER* parameter,
                               LONG* status) override;
    HRESULT setSignalParameter(BYTE last, ULONG signal, T_IF_PARAMETER_VALUE value, LONG* status) override;
    HRESULT getSignalDiagnosis(BYTE module, BYTE first, ULONG signal, T_IF_DIAGNOSIS* diagnosis,
                               LONG* status) override;
    HRESULT getSignalChoice(BYTE first, LONG choiceList, T_IF_CHOICE* choice, LONG* status) override;

    // IBRENK_Diagnostics
    HRESULT getDiagnosis(BYTE module, BYTE first, T_IF_DIAGNOSIS* diagnosis, LONG* status) override;
    HRESULT getStationState(T_IF_STATION_STATE* state, LONG* status) override;

    // IBRENK_Properties
    HRESULT getConnectionPicture(BSTR* path, VARIANT_BOOL* found) override;
    HRESULT getAboutInfo(T_IF_ABOUT_INFO* about) override;
    HRESULT getIMRecord(T_IF_IM_INFORMATION* record, LONG* status) override;
    HRESULT getComment(T_IF_COMMENT* comment) override;
    HRESULT setComment(T_IF_COMMENT comment) override;
    HRESULT getModulLabel(VARIANT_BOOL reserved, T_IF_MODUL_LABEL* label, LONG* status) override;
    HRESULT getLabelSettings(T_IF_LABEL_SETTINGS* settings) override;
    HRESULT setLabelSettings(T_IF_LABEL_SETTINGS settings) override;
    HRESULT getStatus(LONG functionId, T_IF_STATUS* status) override;
    HRESULT getText(LONG textId, T_IF_TEXT* text) override;
    HRESULT getDeviceInfo(T_IF_DEVICE_INFO* info) override;
    HRESULT lockDataSet(VARIANT_BOOL* locked) override;
    HRESULT unlockDataSet(VARIANT_BOOL* unlocked) override;
    HRESULT getSignalListEntry(VARIANT_BOOL first, T_IF_SIGNAL_LIST_ENTRY* entry, VARIANT_BOOL* found) override;
    HRESULT setSignalListEntry(T_IF_SIGNAL_LIST_ENTRY entry, VARIANT_BOOL* result) override;
    HRESULT getModuleConfigBMCP(T_IF_BMCP_CONFIG* configuration) override;
    HRESULT getSignalItem(BYTE first, T_IF_SIGNAL_ITEM* item) override;
    HRESULT invokeFunction(LONG functionId) override;
    HRESULT requestUpload(VARIANT_BOOL* accepted) override;
    HRESULT requestDownload(VARIANT_BOOL* accepted) override;
    HRESULT getHelpFile(BSTR* path) override;
    HRESULT isEthernet(VARIANT_BOOL* ethernet) override;
    HRESULT getRegisterCoilRanges(T_IF_REGISTER_COIL_RANGES* ranges) override;
    HRESULT setRegisterCoilStart(LONG inputStart, LONG outputStart) override;
    HRESULT openSlotFunction(LONG slot) override;
    HRESULT getModulInfo(ULONG reserved, T_IF_MODUL_INFO* info, LONG* status) override;

    // IBRENK_Properties2
    HRESULT requestPropertiesSave() override;

    // IBRENK_PrivateOnlineAccess
    HRESULT isChangeIDChanged(USHORT* changed, USHORT* changeId) override;
    HRESULT commitChangeID(USHORT keep) override;
    HRESULT getNewChangeID(USHORT value, LONG* changeId) override;
    HRESULT getConfigBlock(BYTE block[ZV7_IF_CONFIG_BLOCK_BYTES]) override;
    HRESULT getParameterBlock(BYTE block[ZV7_IF_PARAMETER_BLOCK_BYTES]) override;
    HRESULT setConfigBlock(const BYTE block[ZV7_IF_CONFIG_BLOCK_BYTES]) override;
    HRESULT setParameterBlock(const BYTE block[ZV7_IF_PARAMETER_BLOCK_BYTES]) override;
    HRESULT getProcessChannel(SHORT first, BSTR* channelName, VARIANT_BOOL* more) override;
    HRESULT getProcessChannelDescription(LONG channel, BSTR* description) override;
    HRESULT getProcessChannelCount(LONG* count) override;
    HRESULT requestOnlineAccessSave() override;
    HRESULT getProcessChannelByIndex(LONG index, BSTR* channelName) override;
    HRESULT initProcessChannels(LONG value1, LONG value2, LONG value3) override;
    HRESULT getProcessDataLengths(LONG* length1, LONG* length2, LONG* length3) override;
    HRESULT isWriteAllowed(LONG kind, VARIANT_BOOL* allowed) override;
    HRESULT getSlotCompareText(LONG slot, T_IF_COMPARE_TEXT* compare) override;
    HRESULT getModulErrorFlag(VARIANT_BOOL* error) override;
    HRESULT getKPXStateFlag(VARIANT_BOOL* flag) override;
    HRESULT openFunction() override;
    HRESULT setChannelProtected(LONG channel, SHORT flag) override;
    HRESULT startCyclicRead() override;
    HRESULT addClient(BSTR* key) override;
    HRESULT removeClient(BSTR* key) override;
    HRESULT stopCyclicRead() override;

    // IBRENK_PrivateOnlineAccess2
    HRESULT isOffline(VARIANT_BOOL* offline) override;

    // IPQ_ISetDtmAddress
    HRESULT getAddressInfo(BSTR* info) override;
    HRESULT getAddressRange(BYTE* first, BYTE* last) override;

private:
    friend class T_PrivateInterfaceSteps<CGRTPrivateInterfaces, CGRTParameter>;

    // The data set, or null; never throws.
    CGRTParameter* Parameter();
    IUnknown* ControllingUnknown();
    bool ConnectToParent(CGRTParameter* parameter);
    // The calls that need the station, lists included, first bind the data
    // set to its parent: without one, status 2 and S_OK.
    bool PassOnlineGate(CGRTParameter* parameter, LONG* status, HRESULT* answer);
    bool PassListGate(CGRTParameter* parameter, LONG* status, HRESULT* answer)
    {
        return PassOnlineGate(parameter, status, answer);
    }
    HRESULT Choice(std::atomic<ULONG>& counter, BYTE first, LONG choiceList, T_IF_CHOICE* choice, LONG* status);

    CDtm* m_dtm;
    // Two controls may enumerate at once.
    std::atomic<ULONG> m_parameterChoice{0};
    std::atomic<ULONG> m_signalChoice{0};
    std::atomic<ULONG> m_operationMode{0};
    // Set when the parent asks to open a function while a page is open,
    // reported once by getStatus.
    std::atomic<BYTE> m_openRequest{0};
};
