// The central module's transfers with its station: the download sends the
// project's configuration and parameters (the central module's and those
// of the I/O-module DTMs in the slots), the upload reads configuration,
// parameters and change id back, checks them against the project and hands
// them to the data set and the slots' DTMs. Progress and the end of each
// transfer go to the frame. The same object checks the station's
// configuration for the online compare and builds the two parts of the
// PROFIBUS master's configuration record.
//
// Requests come on the frame's threads, answers on the service-bus queue's
// worker. The state word is an atomic; a request claims the idle state by
// compare-exchange, and every answer step moves it on the same way, so a
// cancel in between wins and the late answer finds nothing to do.
#pragma once

#include "common/helperclass/CGUID.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/Variant.h"
#include "platform/win/WinTypes.h"
#include "servicebus/IOnlineCompareChecks.h"
#include "servicebus/IServicebusAdapterResponse.h"

#include <atomic>
#include <mutex>

class CKPXParameter;
class IKPXSlotChildren;
class IKPXStationLink;

// The configuration bytes of the central module and its slots.
struct T_BMCP_CONFIG_AREA {
    static constexpr ULONG Capacity = 306;
    BYTE bytes[Capacity] = {};
    ULONG count = 0;
};

class CKPXOnlineParameter : public IServicebusAdapterResponse, public IOnlineCompareChecks {
public:
    // The state word.
    static constexpr LONG Idle = 0;
    static constexpr LONG DownloadConfiguration = 1;
    static constexpr LONG DownloadParameters = 2;
    static constexpr LONG UploadConfiguration = 3;
    static constexpr LONG UploadParameters = 4;
    static constexpr LONG UploadChangeId = 5;
    // Service-bus jobs: writes 3 (08 10) and 0 (08 11); reads 3 (00 03),
    // 0 (00 04) and 1 (00 01).
    static constexpr unsigned int JobConfiguration = 3;
    static constexpr unsigned int JobParameters = 0;
    static constexpr unsigned int JobStatus = 1;
    static constexpr LONG FunctionConfiguration = 3;
    static constexpr LONG FunctionParameters = 4;
    static constexpr LONG FunctionStatus = 1;
    static constexpr LONG FunctionAcknowledge = 0x13;
    // Records of the station.
    static constexpr ULONG CentralConfigLength = 12;
    static constexpr ULONG ModuleRecordLength = 6;
    static constexpr ULONG IdentHeadLength = 22;
    static constexpr ULONG IdentRecordLength = 11;
    static constexpr ULONG ChangeIdLength = 2;
    static constexpr ULONG ConfigTelegramCapacity = ChangeIdLength + CentralConfigLength + 16 * ModuleRecordLength;
    static constexpr ULONG ParameterTelegramCapacity = ChangeIdLength + 10 + 16 * 14;
    // A type byte of 15 or less: no module in the slot.
    static constexpr BYTE NoModuleType = 15;

    static constexpr ULONG CentralBlockLength = 10;
    static constexpr ULONG SlotBlockLength = 14;
    static constexpr ULONG SlotCount = 16;
    // Two leading bytes that the record does not take, then the user parameter data.
    static constexpr ULONG ParameterLead = 2;
    static constexpr ULONG UserParameterCapacity = CentralBlockLength + SlotCount * SlotBlockLength;
    static constexpr ULONG ParameterBufferLength = ParameterLead + UserParameterCapacity;
    // The most configuration bytes one module brings.
    static constexpr ULONG ModuleConfigLimit = 18;

    CKPXOnlineParameter() = default;
    virtual ~CKPXOnlineParameter();
    CKPXOnlineParameter(const CKPXOnlineParameter&) = delete;
    CKPXOnlineParameter& operator=(const CKPXOnlineParameter&) = delete;

    // The data set whose values and children the builders read; not owned.
    // Set again before every request; the answer thread reads it, so only
    // a different owner is written.
    void SetOwner(CKPXParameter* owner)
    {
        if (m_owner != owner)
            m_owner = owner;
    }

    // parameters: ParameterBufferLength bytes; *length becomes U + 2 with U
    // = 10 + 14·m, m the last slot holding a child. Builds the
    // configuration area as well (highestSlot: the last slot whose bytes it takes).
    bool BuildBMCPParameterData(ULONG highestSlot, BYTE* parameters, ULONG* length, T_BMCP_CONFIG_AREA* configuration);
    // The central module's bytes from the catalogue, then slots 1..highestSlot.
    bool BuildBMCPConfigData(ULONG highestSlot, T_BMCP_CONFIG_AREA* configuration);

    // The road to the station; not owned, null: the owner's communication.
    void SetStationLink(IKPXStationLink* link) { m_link = link; }

    // *accepted -1 when the first telegram went out; 0 while a transfer
    // runs, for a refused lock or a request that could not be sent. S_OK.
    HRESULT DownloadRequest(BSTR invokeId, BSTR path, VARIANT_BOOL* accepted);
    HRESULT UploadRequest(BSTR invokeId, BSTR path, VARIANT_BOOL* accepted);
    // Ends a running transfer as failed; *done -1.
    HRESULT CancelAction(BSTR invokeId, VARIANT_BOOL* done);
    LONG GetState() const { return m_state.load(); }

    // One step of the running transfer; nothing in the idle state.
    void OnServicebusResponse(T_SB_JOB job) override;

    // Identification list (22 + 11·n) and, for the upload, the six-byte
    // configuration form (12 + 6·n).
    bool CheckExtendedParameterSupport(const BYTE* configuration, ULONG length, LONG* textId) override;
    bool CheckSlotExtendedSupport(LONG slot, const BYTE* configuration, ULONG length, LONG* textId) override;
    bool CheckModulesMatchProject(const BYTE* configuration, ULONG length, LONG* textId) override;
    bool CompareModuleParameters(const BYTE* configuration, ULONG configurationLength, const BYTE* parameters,
                                 ULONG parameterLength, LONG* textId) override;
    bool CompareSlotParameters(LONG slot, const BYTE* configuration, ULONG configurationLength, const BYTE* parameters,
                               ULONG parameterLength, LONG* textId) override;
    bool CheckExtendedParameterSupport6(const BYTE* configuration, ULONG length, LONG* textId);
    bool CheckModulesMatchProject6(const BYTE* configuration, ULONG length, LONG* textId);

private:
    struct T_ANSWER {
        LONG functionCode = 0;
        ULONG length = 0;
        BYTE data[256] = {};
    };
    // The list's form: head and record length.
    struct T_LIST_FORM {
        ULONG head;
        ULONG record;
        ULONG extendedByte;
    };
    static constexpr T_LIST_FORM IdentForm{IdentHeadLength, IdentRecordLength, 10};
    static constexpr T_LIST_FORM ConfigForm{CentralConfigLength, ModuleRecordLength, 5};

    bool Write(unsigned int kind, ULONG length, const BYTE* data);
    bool Read(unsigned int kind);
    // Moves the state on from the one the step started in; false when a
    // cancel came first.
    bool Advance(LONG from, LONG to);
    bool BuildDownloadTelegrams();
    void DownloadStep(LONG state, const T_SB_JOB& job);
    void UploadStep(LONG state, const T_SB_JOB& job);
    // The three answers checked, then taken; the text of the first failure.
    bool TakeUpload(LONG* textId);
    // The station's records applied to the data set and the children; on a
    // failure what was already changed is put back.
    bool ApplyUpload(ULONG modules, ULONG blocks, LONG moduleId, LONG* textId);
    bool FindCentralModule(const BYTE* block, LONG* moduleId);
    // Whether the child in slot takes the station's module record: the
    // group of its module and one of its module family's operation modes.
    bool ChildTakesRecord(IKPXSlotChildren* children, ULONG slot, const BYTE* record);
    // The transfer that ran in state from ends: error text (0: none),
    // finish, upload lock given back, idle, then the frame hears of it.
    void EndTransfer(LONG from, LONG textId, bool result);
    // Progress 100, the data set's state and waiting requests.
    void FinishAction(LONG from, bool result);
    // The frame's finish event, or the user message of the DTM's own transfer.
    void ReportEnd(LONG from, const CComBSTR& invokeId, bool result);
    void ReportProgress(SHORT percent, LONG textId, bool show);
    void SendErrorText(LONG textId);
    static LONG StatusText(LONG status);
    CComBSTR InvokeId();
    // Compared as GUIDs: case and braces do not count.
    static bool IsOwnInvokeId(const CComBSTR& id);
    // n of a list in its form; false for a length the form cannot have.
    static bool ModuleCount(const T_LIST_FORM& form, ULONG length, ULONG* count);
    bool CheckExtended(const T_LIST_FORM& form, const BYTE* data, ULONG length, LONG* textId);
    bool CheckModules(const T_LIST_FORM& form, bool central, const BYTE* data, ULONG length, LONG* textId);
    // The station's block of a slot with the project's values of the
    // slot's module written over it (the module's parameters and those of
    // its signals, where the catalogue places them); false when the
    // catalogue cannot tell.
    bool OverlayChildBlock(ULONG slot, const BYTE* project, BYTE* station);
    bool CompareParameters(LONG onlySlot, const BYTE* configuration, ULONG configurationLength, const BYTE* parameters,
                           ULONG parameterLength, LONG* textId);

    CKPXParameter* m_owner = nullptr;
    IKPXStationLink* m_link = nullptr;
    std::atomic<LONG> m_state{Idle};
    // The running transfer's invoke id.
    std::mutex m_idGuard;
    CComBSTR m_invokeId;
    bool m_uploadLocked = false;
    T_ANSWER m_configuration;
    T_ANSWER m_parameters;
    T_ANSWER m_changeId;
    ULONG m_parameterLength = 0;
    ULONG m_configLength = 0;
    BYTE m_parameterData[ParameterTelegramCapacity] = {};
    BYTE m_configData[ConfigTelegramCapacity] = {};
};
