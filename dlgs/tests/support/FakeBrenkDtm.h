// A DTM as the frame controls see it, scripted by the test: the DTM's
// user-interface interface and its properties interface answer what the
// test sets, and every call is written to the log in order ("registerGUI
// ID 1009", "unregisterGUI ID", "getStatus 1009", ...). The controls of the
// tests append their own steps to the same log.
#pragma once

#include <array>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dlgs/ReaderRecords.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ComObject.h"
#include "platform/com/Dispatch.h"
#include "platform/fdt/IBRENK_Diagnostics.h"
#include "platform/fdt/IBRENK_GetHLL.h"
#include "platform/fdt/IBRENK_GetIMData.h"
#include "platform/fdt/IBRENK_Parameter.h"
#include "platform/fdt/IBRENK_Properties.h"
#include "platform/fdt/IBRENK_Signal.h"
#include "platform/fdt/IDtm.h"
#include "platform/fdt/IPQ_GUIInterface.h"

namespace dlgstest {

// One of the DTM's enumerations as a script: the statuses in `before` are
// answered first, one per call (busy, refusals, unknown values), then the
// list's records (status 1), then `end` for every further call. A call with
// the first-call flag starts the list over; `always` answers that status to
// every call instead.
struct FakeEnumeration {
    std::deque<LONG> before;
    LONG end = ReadStatus::End;
    std::optional<LONG> always;
    HRESULT result = S_OK;
    std::size_t position = 0;
    int calls = 0;

    // The status to answer; index is the record to deliver with status 1.
    LONG Next(BYTE first, std::size_t count, std::size_t& index);
};

class FakeBrenkDtm final
    : public zv7::com::ComObject<FakeBrenkDtm, zv7::com::DispatchImpl<IDtm>, zv7::com::DispatchImpl<IPQ_GUIInterface>,
                                 zv7::com::DispatchImpl<IBRENK_Properties>, zv7::com::DispatchImpl<IBRENK_Parameter>,
                                 zv7::com::DispatchImpl<IBRENK_Signal>, zv7::com::DispatchImpl<IBRENK_Diagnostics>,
                                 zv7::com::DispatchImpl<IBRENK_GetHLL>, zv7::com::DispatchImpl<IBRENK_GetIMData>> {
public:
    // --- the script ---------------------------------------------------------------
    bool offerGUIInterface = true;
    bool offerProperties = true;
    CComPtr<IUnknown> container;
    HRESULT containerResult = S_OK;
    LONG language = 1;
    HRESULT registerResult = S_OK;
    HRESULT unregisterResult = S_OK;
    std::map<LONG, std::wstring> texts;
    // Status records answered in turn; the last one stays.
    std::deque<T_IF_STATUS> statuses{T_IF_STATUS{}};
    HRESULT statusResult = S_OK;
    bool grantLock = true;
    // The about record: eight texts, then the two flags.
    std::vector<std::wstring> about{L"ZV7 KPX DTM",
                                    L"1.0",
                                    L"DB 1",
                                    L"1.2",
                                    L"Maker",
                                    L"support@example.com",
                                    L"https://example.com",
                                    L"https://example.com/zv7"};
    BYTE aboutFlag1 = 1;
    HRESULT aboutResult = S_OK;
    std::wstring connectionPicture;
    VARIANT_BOOL connectionCentral = VARIANT_TRUE;
    HRESULT connectionResult = S_OK;
    // The header of the central module's control: the flag enables its links.
    BYTE deviceFlag = 1;
    std::vector<std::wstring> deviceTexts{L"ZV7-KPX-ETH", L"KPX1", L"Ethernet"};
    HRESULT deviceInfoResult = S_OK;
    // The comment record: read-only, comment, first and second short text.
    BYTE commentReadOnly = 0;
    std::wstring comment;
    std::wstring firstText;
    std::wstring secondText;
    HRESULT commentResult = S_OK;
    HRESULT setCommentResult = S_OK;
    // Print requests, transfers, help and the module variant.
    HRESULT invokeResult = S_OK;
    HRESULT transferResult = S_OK;
    VARIANT_BOOL transferAccepted = VARIANT_TRUE;
    std::wstring helpFile = L"/opt/zv7/help/ZV7KPX.chm";
    HRESULT helpResult = S_OK;
    VARIANT_BOOL ethernet = VARIANT_FALSE;

    // An I/O module's tree items (handle and name of each signal, answered
    // in order, then valid 0), its identification record (answered after
    // the statuses in imStatuses, then status 1) and its module type.
    std::vector<std::pair<LONG, std::wstring>> signalItems;
    HRESULT signalItemResult = S_OK;
    ULONG imNumber = 0;
    std::vector<std::wstring> imTexts{L"ZV7-AI8-H", L"S123", L"2", L"1.4"};
    std::deque<LONG> imStatuses;
    HRESULT imRecordResult = S_OK;
    std::wstring moduleType = L"ZV7-KPX-DP";
    HRESULT setOperationModeResult = S_OK;

    // Parameters, choice lists (by list handle: name and handle of each
    // entry), operation modes (mode, subfamily, module id, current module id).
    std::vector<T_ZV7_PARAMETER> parameters;
    FakeEnumeration parameterScript;
    std::deque<LONG> setParameterStatuses;  // then 1
    HRESULT setParameterResult = S_OK;
    std::map<ULONG, std::vector<std::pair<std::wstring, ULONG>>> choices;
    FakeEnumeration choiceScript;
    struct OperationMode {
        LONG mode;
        std::wstring subFamily;
        LONG moduleId;
        LONG currentModuleId;
    };
    std::vector<OperationMode> operationModes;
    FakeEnumeration operationModeScript;
    T_IF_BUS_ADDRESS busAddress{0, 3};
    HRESULT setBusAddressResult = S_OK;
    std::wstring name = L"KPX1";
    BYTE nameReadOnly = 0;
    HRESULT setNameResult = S_OK;

    // Signals, their parameters and their diagnosis texts (by signal
    // handle: status and text, answered in turn; then 4).
    std::vector<T_SIGNAL> signalList;
    FakeEnumeration signalScript;
    std::deque<LONG> setSignalStatuses;  // then 1
    // The range option of every signal written, in order.
    std::vector<ULONG> writtenOptions;
    std::vector<T_ZV7_PARAMETER> signalParameters;
    FakeEnumeration signalParameterScript;
    std::deque<LONG> setSignalParameterStatuses;  // then 1
    std::map<ULONG, std::deque<std::pair<LONG, std::wstring>>> signalDiagnoses;

    // Diagnoses and the station state (raw values, handed on as they are).
    std::vector<T_DIAGNOSTIC> diagnoses;
    FakeEnumeration diagnosisScript;
    T_STATION_STATE stationState;
    std::deque<LONG> stationStatuses;  // then 1
    HRESULT openSlotResult = S_OK;

    // The HART live list: the record of each slot 1 to 16 (a slot without
    // one answers valid 0), the error code of every call.
    std::map<LONG, T_IF_HLL_DATA> liveList;
    LONG liveListError = 0;
    HRESULT liveListResult = S_OK;

    // The identification entries: order id, serial, hardware and software
    // revision of entries 0 to 17, handed out in turn (first restarts at 0);
    // while imReady is false every entry answers dataValid 0.
    std::vector<std::array<std::wstring, 4>> imEntries;
    bool imReady = true;
    LONG imError = 0;
    HRESULT imResult = S_OK;
    VARIANT_BOOL imPrivateEnabled = VARIANT_TRUE;
    std::size_t imPosition = 0;

    // Module labels, delivered by labelScript; then the print settings.
    struct Label {
        LONG valid = 1;
        LONG slot = 0;
        std::wstring header;
        std::wstring metafile;
        std::vector<std::wstring> lines;
        LONG lineCount = -1;  // -1: the lines' count
    };
    std::vector<Label> labels;
    FakeEnumeration labelScript;
    std::wstring labelPrinter;
    std::wstring labelFont;
    LONG labelSize = 0;
    LONG labelLeft = 0;
    LONG labelTop = 0;
    std::array<BYTE, ZV7_IF_LABEL_MODULES> labelRotation{};
    BYTE labelPrintingAllowed = 1;
    BYTE labelReadOnly = 0;
    HRESULT labelSettingsResult = S_OK;

    // --- what happened ---------------------------------------------------------------
    void Log(const std::string& entry);
    std::vector<std::string> LogEntries() const;
    void ClearLog();
    // The sink the last registerGUI kept (null after unregisterGUI).
    CComPtr<IPQ_GUIEvent> sink;
    long locks = 0;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;

    // IDtm: not called by the controls.
    HRESULT Environment(BSTR, IFrameContainer*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT InitNew(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT Config(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SetCommunication(IFdtCommunication*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT PrepareToRelease(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT PrepareToReleaseCommunication(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT ReleaseCommunication(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT PrepareToDelete(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SetLanguage(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetFunctions(BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT InvokeFunctionRequest(BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT PrivateDialogEnabled(VARIANT_BOOL, VARIANT_BOOL*) override { return E_NOTIMPL; }

    // IPQ_GUIInterface
    HRESULT registerGUI(BSTR invokeId, LONG functionId, IPQ_GUIEvent* sink) override;
    HRESULT unregisterGUI(BSTR invokeId) override;
    HRESULT closeGUI(BSTR invokeId) override;
    HRESULT getContainer(IUnknown** container) override;
    HRESULT getLanguage(LONG* language) override;
    HRESULT getSystemTag(BSTR* systemTag) override;

    // IBRENK_Properties: texts, status and the data-set lock; the rest is
    // not the framework's.
    HRESULT getConnectionPicture(BSTR* path, VARIANT_BOOL* central) override;
    HRESULT getAboutInfo(T_IF_ABOUT_INFO* info) override;
    HRESULT getIMRecord(T_IF_IM_INFORMATION* record, LONG* status) override;
    HRESULT getComment(T_IF_COMMENT* record) override;
    HRESULT setComment(T_IF_COMMENT record) override;
    HRESULT getModulLabel(VARIANT_BOOL first, T_IF_MODUL_LABEL* label, LONG* status) override;
    HRESULT getLabelSettings(T_IF_LABEL_SETTINGS* settings) override;
    HRESULT setLabelSettings(T_IF_LABEL_SETTINGS settings) override;
    HRESULT getStatus(LONG functionId, T_IF_STATUS* status) override;
    HRESULT getText(LONG textId, T_IF_TEXT* text) override;
    HRESULT getDeviceInfo(T_IF_DEVICE_INFO* info) override;
    HRESULT lockDataSet(VARIANT_BOOL* locked) override;
    HRESULT unlockDataSet(VARIANT_BOOL* unlocked) override;
    HRESULT getSignalListEntry(VARIANT_BOOL, T_IF_SIGNAL_LIST_ENTRY*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT setSignalListEntry(T_IF_SIGNAL_LIST_ENTRY, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT getModuleConfigBMCP(T_IF_BMCP_CONFIG*) override { return E_NOTIMPL; }
    HRESULT getSignalItem(BYTE first, T_IF_SIGNAL_ITEM* item) override;
    HRESULT invokeFunction(LONG functionId) override;
    HRESULT requestUpload(VARIANT_BOOL* accepted) override;
    HRESULT requestDownload(VARIANT_BOOL* accepted) override;
    HRESULT getHelpFile(BSTR* path) override;
    HRESULT isEthernet(VARIANT_BOOL* answer) override;
    HRESULT getRegisterCoilRanges(T_IF_REGISTER_COIL_RANGES*) override { return E_NOTIMPL; }
    HRESULT setRegisterCoilStart(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT openSlotFunction(LONG slot) override;
    HRESULT getModulInfo(ULONG, T_IF_MODUL_INFO*, LONG*) override { return E_NOTIMPL; }

    // IBRENK_Parameter (getChoice serves the signal interface too)
    HRESULT getParameter(BYTE mode, BYTE first, T_IF_PARAMETER* parameter, LONG* status) override;
    HRESULT getChoice(BYTE first, LONG choiceList, T_IF_CHOICE* choice, LONG* status) override;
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

    // IBRENK_Diagnostics
    HRESULT getDiagnosis(BYTE mode, BYTE first, T_IF_DIAGNOSIS* diagnosis, LONG* status) override;
    HRESULT getStationState(T_IF_STATION_STATE* state, LONG* status) override;

    // IBRENK_GetHLL, IBRENK_GetIMData
    HRESULT getHLLData(BYTE bFirst, LONG modul, LONG* errorCode, T_IF_HLL_DATA* hll) override;
    HRESULT getIMData(BYTE bFirst, LONG slot, LONG* errorCode, T_IF_IM_INFORMATION* imData,
                      VARIANT_BOOL* privateEnabled) override;

    // Log entries of one kind ("setParameter ..." for "setParameter").
    std::vector<std::string> LogOf(const std::string& call) const;
    // Without the log: the benchmark's fake answers as fast as it can.
    bool logging = true;

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_log;
    std::size_t m_signalItem = 0;
};

// An id in the log's narrow text.
std::string Narrow(BSTR text);

}  // namespace dlgstest
