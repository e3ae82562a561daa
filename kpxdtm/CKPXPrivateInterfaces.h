// The central-module DTM's own part: the interfaces through which the
// central module's pages read and write its values, diagnosis, comment and
// label print, through which its I/O-module DTMs ask for the station's
// change id, cyclic reading and state, and through which the frame uploads
// and downloads the data set. Almost every method hands its work to the
// data set (CKPXParameter) and converts the record it answers with.
//
// An inner object of the DTM object: its IUnknown is the DTM object's, and
// the DTM object owns it. The set of online clients (the DTMs that want the
// station's cyclic data) and the three enumeration positions live here.
#pragma once

#include "common/helperclass/CCriticalSection.h"
#include "dtmcore/CDtmPrivateInterfaces.h"
#include "dtmcore/T_PrivateInterfaceSteps.h"
#include "kpxdtm/IKPXDtmHost.h"
#include "platform/com/Dispatch.h"
#include "platform/fdt/IBRENK_Diagnostics.h"
#include "platform/fdt/IBRENK_GetHLL.h"
#include "platform/fdt/IBRENK_GetIMData.h"
#include "platform/fdt/IBRENK_Parameter.h"
#include "platform/fdt/IBRENK_PrivateOnlineAccess.h"
#include "platform/fdt/IBRENK_PrivateOnlineAccess2.h"
#include "platform/fdt/IBRENK_Properties.h"
#include "platform/fdt/IBRENK_Signal.h"
#include "platform/fdt/IDtmOnlineParameter.h"

#include <atomic>
#include <memory>
#include <set>
#include <string>

class CKPXParameter;

class CKPXPrivateInterfaces : public CDtmPrivateInterfaces,
                              public zv7::com::DispatchImpl<IDtmOnlineParameter>,
                              public zv7::com::DispatchImpl<IBRENK_GetHLL>,
                              public zv7::com::DispatchImpl<IBRENK_GetIMData>,
                              public T_PrivateInterfaceSteps<CKPXPrivateInterfaces, CKPXParameter>,
                              public dtm_private::ParameterChoice,
                              public dtm_private::SignalChoice,
                              public zv7::com::DispatchImpl<IBRENK_Diagnostics>,
                              public zv7::com::DispatchImpl<IBRENK_PrivateOnlineAccess>,
                              public zv7::com::DispatchImpl<IBRENK_PrivateOnlineAccess2>,
                              public zv7::com::DispatchImpl<IBRENK_Properties> {
public:
    // The DTM's own upload and download requests, for the whole data set.
    static constexpr const wchar_t* OwnParameterPath = L"FDT";
    static constexpr ULONG LastSlot = 16;
    // The station-diagnosis test of a download.
    static constexpr LONG DownloadTestKind = 0xFFFF;

    // The host is not owned and outlives the part.
    explicit CKPXPrivateInterfaces(IKPXDtmHost* host);
    // The part's own view of its DTM object.
    explicit CKPXPrivateInterfaces(std::unique_ptr<IKPXDtmHost> host);
    ~CKPXPrivateInterfaces() override;
    CKPXPrivateInterfaces(const CKPXPrivateInterfaces&) = delete;
    CKPXPrivateInterfaces& operator=(const CKPXPrivateInterfaces&) = delete;

    // CDtmPrivateInterfaces
    HRESULT QueryPrivateInterface(const IID& iid, void** object) override;
    void UnregisterOwnOnlineClient() override;
    bool OnOnlineStateChanged(LONG state, bool answer) override;
    bool StopCyclicRead(bool force) override;

    // Adds the DTM's own system tag to the online clients and starts the
    // data set's cyclic reading; false when that fails.
    bool StartCyclicRead(LONG number);
    void RegisterOwnOnlineClient();
    // An Ethernet central module numbers its I/O modules' registers and
    // coils; failures are the next reader's concern.
    void UpdateRegisterCoilNumbering();
    size_t OnlineClientCount();

    // IUnknown: the DTM object's.
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IDtmOnlineParameter
    HRESULT CancelAction(BSTR invokeId, VARIANT_BOOL* result) override;
    HRESULT DownloadRequest(BSTR invokeId, BSTR parameterPath, VARIANT_BOOL* result) override;
    HRESULT UploadRequest(BSTR invokeId, BSTR parameterPath, VARIANT_BOOL* result) override;

    // IBRENK_GetHLL, IBRENK_GetIMData
    HRESULT getHLLData(BYTE bFirst, LONG modul, LONG* errorCode, T_IF_HLL_DATA* hll) override;
    HRESULT getIMData(BYTE bFirst, LONG slot, LONG* errorCode, T_IF_IM_INFORMATION* imData,
                      VARIANT_BOOL* privateEnabled) override;

    // IBRENK_Parameter
    HRESULT getParameter(BYTE mode, BYTE first, T_IF_PARAMETER* parameter, LONG* status) override;
    HRESULT getParameterChoice(BYTE first, LONG choiceList, T_IF_CHOICE* choice, LONG* status) override;
    HRESULT setParameter(BYTE mode, T_IF_PARAMETER_VALUE value, LONG* status) override;
    HRESULT getOperationMode(BYTE first, T_IF_OPERATION_MODE* operationMode, LONG* status) override;
    HRESULT getModulType(BSTR* typeNumber) override;
    HRESULT getBusAddress(T_IF_BUS_ADDRESS* address) override;
    HRESULT getName(T_IF_NAME* name) override;
    HRESULT setName(T_IF_NAME name) override;
    HRESULT setOperationMode(LONG mode) override;
    HRESULT setBusAddress(ULONG address) override;

    // IBRENK_Signal
    HRESULT getSignal(BYTE mode, BYTE first, T_IF_SIGNAL* signal, LONG* status) override;
    HRESULT setSignal(BYTE mode, T_IF_SIGNAL_VALUE value, LONG* status) override;
    HRESULT getSignalParameter(BYTE mode, BYTE first, ULONG signal, T_IF_PARAMETER* parameter, LONG* status) override;
    HRESULT setSignalParameter(BYTE mode, ULONG signal, T_IF_PARAMETER_VALUE value, LONG* status) override;
    HRESULT getSignalDiagnosis(BYTE mode, BYTE first, ULONG signal, T_IF_DIAGNOSIS* diagnosis, LONG* status) override;
    HRESULT getSignalChoice(BYTE first, LONG choiceList, T_IF_CHOICE* choice, LONG* status) override;

    // IBRENK_Diagnostics
    HRESULT getDiagnosis(BYTE mode, BYTE first, T_IF_DIAGNOSIS* diagnosis, LONG* status) override;
    HRESULT getStationState(T_IF_STATION_STATE* state, LONG* status) override;

    // IBRENK_Properties
    HRESULT getConnectionPicture(BSTR* path, VARIANT_BOOL* found) override;
    HRESULT getAboutInfo(T_IF_ABOUT_INFO* about) override;
    HRESULT getIMRecord(T_IF_IM_INFORMATION* record, LONG* status) override;
    HRESULT getComment(T_IF_COMMENT* comment) override;
    HRESULT setComment(T_IF_COMMENT comment) override;
    HRESULT getModulLabel(VARIANT_BOOL first, T_IF_MODUL_LABEL* label, LONG* status) override;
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
    HRESULT invokeFunction(LONG documentId) override;
    HRESULT requestUpload(VARIANT_BOOL* accepted) override;
    HRESULT requestDownload(VARIANT_BOOL* accepted) override;
    HRESULT getHelpFile(BSTR* path) override;
    HRESULT isEthernet(VARIANT_BOOL* ethernet) override;
    HRESULT getRegisterCoilRanges(T_IF_REGISTER_COIL_RANGES* ranges) override;
    HRESULT setRegisterCoilStart(LONG inputStart, LONG outputStart) override;
    HRESULT openSlotFunction(LONG slot) override;
    HRESULT getModulInfo(ULONG slot, T_IF_MODUL_INFO* info, LONG* status) override;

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
    HRESULT requestSave() override;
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

private:
    friend class T_PrivateInterfaceSteps<CKPXPrivateInterfaces, CKPXParameter>;

    // The data set, or null; never throws.
    CKPXParameter* Parameter();
    IUnknown* ControllingUnknown();
    bool PrivateDialogsEnabled();
    // The online reads and writes first start the station's cyclic reading:
    // E_FAIL when that fails.
    bool PassOnlineGate(CKPXParameter* parameter, LONG* status, HRESULT* answer);
    HRESULT Choice(std::atomic<ULONG>& counter, BYTE first, LONG choiceList, T_IF_CHOICE* choice, LONG* status);
    // A transfer of the data set, gated as the frame's online operations;
    // one that ends with S_OK and a true result moves the DTM on.
    template <class Body>
    HRESULT Transfer(VARIANT_BOOL* result, Body&& body);
    // The download's failure path and its queue need the invoke id as a GUID.
    HRESULT DownloadByDiagnosis(CKPXParameter* parameter, BSTR invokeId, BSTR parameterPath, VARIANT_BOOL* result);

    std::unique_ptr<IKPXDtmHost> m_ownHost;
    IKPXDtmHost* m_host;
    // Two controls may enumerate at once.
    std::atomic<ULONG> m_parameterChoice{0};
    std::atomic<ULONG> m_signalChoice{0};
    std::atomic<ULONG> m_operationMode{0};
    CCriticalSection m_clientsLock;
    std::set<std::wstring> m_onlineClients;
};
