// The data set of one I/O module: its name, its slot in the station, the
// module id of the catalogue's module (one id per operating mode) and its
// comment; the value collections through which the module's parameters,
// signals, diagnoses and the parameters and diagnoses of each signal are
// read from and written to the station; the module's process channels,
// register/coil numbers and identification data; and the link to the
// parent central-module DTM, which the module reaches through the frame's
// topology for everything station-wide (change id, station state, online
// compare, identity of the central module). The link is made lazily,
// before the first online operation, and kept until the data set goes; the
// parent's interfaces stay parked in the global interface table and are
// fetched for each call.
//
// The change id of the station lives only in the parent: the data set's
// IChangeID forwards to the parent link.
//
// The frame's data-set lock is taken once for all its takers (a page's
// lock, a parameter document being applied, a signal-list row written by
// the parent): the first takes it from the frame, later ones join after
// their own level check, the last gives it back, so that no taker ever
// releases a lock another still holds.
#pragma once

#include "common/helperclass/CGUID.h"
#include "common/helperclass/T_GITInterface.h"
#include "common/xmlhelperclass/XmlLists.h"
#include "dtmcore/CDtmParameter.h"
#include "dtmcore/CSharedFrameLock.h"
#include "dtmcore/ZV7DataSetRecords.h"
#include "grtdtm/CChangeIDProxy.h"
#include "grtdtm/CKPXParentHandler.h"
#include "grtdtm/CZV7ServiceBusDiagnoseProxy.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/CComPtr.h"
#include "platform/fdt/IBRENK_PrivateOnlineAccess.h"
#include "platform/fdt/IBRENK_Properties.h"
#include "platform/fdt/IFrameTopology.h"
#include "servicebus/IChangeID.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CAccessRights;
class CAuditTrail;
class CBrenkHWDBProxy;
class CDtmProperties;
class CGRTCommunication;
class COfflineCompare;
class CProcessChannel;
class CRegisterCoil;
class CServicebusAdapter;
class CZV7ModulConnection;
class CZV7ServiceBusIM;
class CZV7ValueCollection;
class IAllowedValueSource;
class IAuditTrailDocuments;
class IDtmFrameProperties;
class FDTXMLMsg;

class CGRTParameter : public CDtmParameter, public IChangeID {
public:
    static constexpr LONG DefaultSlot = 1;
    static constexpr LONG LastSlot = 16;
    static constexpr const wchar_t* DefaultName = L"ZV7 GRT ";
    static constexpr ULONG StreamVersion = 0x2000000;
    // Own data written as UTF-16 (2) and the older Windows-1252 form (1).
    static constexpr ULONG OwnDataLayout = 2;
    static constexpr ULONG OwnDataLayoutAnsi = 1;
    static constexpr ULONG NameUnits = NameLength + 1;
    static constexpr ULONG CommentUnits = 500;
    // The module id no collection was built for.
    static constexpr LONG NoModule = -1;
    // Status of the online reads, lists and writes.
    static constexpr LONG StatusNotReady = 0;
    static constexpr LONG StatusDelivered = 1;
    static constexpr LONG StatusFailed = 2;
    static constexpr LONG StatusBusy = 3;
    static constexpr LONG StatusEnd = 4;
    // SetParameters.
    static constexpr LONG ParametersTaken = 0;
    static constexpr LONG ParametersRefused = 1;
    static constexpr LONG ParametersUnlockFailed = 2;
    // The user level of changes through a parameter document.
    static constexpr LONG PlanningEngineer = 3;
    static constexpr const wchar_t* VariablesGroup = L"BrenkDtmVariables";
    static constexpr ULONG ManufacturerId = 158;
    // Bus categories of a device type: the station bus, HART.
    static constexpr LONG ProtocolStationBus = 3;
    static constexpr LONG ProtocolHart = 2;
    // The frame control of every page, and the functions the data set lists.
    static constexpr const wchar_t* FrameControlProgId = L"BrenkDlgs.GRTFrameCtrl";
    static constexpr LONG FirstSignalFunction = 2100;
    static constexpr LONG WholeDocumentation = 5000;
    static constexpr const wchar_t* SlotFormat = L" (Slot %i)";
    static constexpr const wchar_t* UnknownModule = L"ERROR";

    // functions and language: the DTM's, not owned; the catalogue is shared
    // with the DTM's other objects; communication: where the factory keeps
    // the communication object, null until it exists (not owned).
    CGRTParameter(CDataSetFunctions* functions, CLanguageResources* language, std::shared_ptr<CBrenkHWDBProxy> database,
                  CGRTCommunication* const* communication);
    // A data set without catalogue, functions or language: its parent link only.
    explicit CGRTParameter(CGRTCommunication* const* communication);
    // Deletes the process channels, the per-signal collections and the
    // parent links (change id, diagnosis, parent handler), then the owned
    // objects in reverse order.
    ~CGRTParameter() override;

    // --- The virtual operations of the data set ----------------------------
    LONG SetParameters(CComBSTR document) override;
    bool GetParameters(CComBSTR* document) override;
    bool GetDeviceTypeInfo(T_DEVICE_TYPE_INFO* info) override;
    bool SetDeviceType(DTMDeviceTypeElement deviceType) override;
    CFDTChannelParameter* CreateChannelParameter(ULONG index, CDataSetFunctions* functions) override;
    bool InitOwnData() override;
    bool SaveOwnData(IStream* stream, bool clearDirty) override;
    bool LoadOwnData(IStream* stream, ULONG streamVersion) override;
    ULONG GetVersion() override { return StreamVersion; }
    void SetPrivateDialogEnabled(BYTE enabled) override;
    bool GetDeviceIconPath(CComBSTR* path) override { return GetIconPath(path); }
    bool GetDeviceIdentification(CComBSTR request, CComBSTR* document) override;
    bool GetDocumentation(LONG functionId, const T_VERSION_INFO& version, BSTR* document) override;
    bool HasModuleInformation() override { return Verify(); }
    HRESULT InitCompare(CComBSTR partnerTag, VARIANT_BOOL* result) override;
    HRESULT Compare(VARIANT_BOOL* result) override { return OfflineCompare(result); }
    HRESULT ReleaseCompare(VARIANT_BOOL* result) override;
    bool GetOnlineCompareDocument(CComBSTR* document) override { return OnlineCompare(document); }
    // S_FALSE without a parent link.
    HRESULT GetDeviceStatusDocument(CComBSTR* document) override;
    bool AddSignalFunctions(CFunctionEntryList* functions) override;
    using CDtmParameter::GetProcessChannelCount;

    // Where the factory keeps the communication; null when the factory goes
    // (the data set outlives it and its communication).
    void SetCommunicationHolder(CGRTCommunication* const* holder) { m_communication = holder; }

    // --- Parent link -----------------------------------------------------------
    // Makes the parent links that are missing. False: no parent can be
    // reached now; true with links missing when the topology knows the
    // parent's tag but cannot lend its object (every link user tests for
    // its link). Safe on several threads at once.
    bool ConnectToParent(CDtmProperties* properties);
    // The parent's system tag, asked of the topology until it has answered once.
    bool ResolveParentSystemTag(CDtmProperties* properties);
    // Null when the frame's container offers no topology.
    static void GetFrameTopology(CDtmProperties* properties, CComPtr<IFrameTopology>* topology);
    // Gives the parent DTM back when the topology lent it; failures are ignored.
    void ReleaseParentDtm();
    // The parent's cyclic station reading, which a channel scan needs.
    bool StartParentCyclicRead();
    void StopParentCyclicRead();
    // Ends the read and write jobs of the module's values.
    bool ResetJobs();
    // The DTM's system tag as an online client of the parent.
    HRESULT RegisterOnlineClient(BSTR key);
    HRESULT UnregisterOnlineClient(BSTR key);
    CComBSTR GetParentSystemTag();
    // Null until bound. A link that a later binding replaces stays alive
    // for the caller that holds it.
    std::shared_ptr<CChangeIDProxy> GetChangeIdLink();
    std::shared_ptr<CZV7ServiceBusDiagnoseProxy> GetDiagnosisLink();
    std::shared_ptr<CKPXParentHandler> GetParentHandler();

    // IChangeID, forwarded to the parent; without communication the
    // station's id counts as consistent and not being read.
    HRESULT Commit(SHORT accept) override;
    HRESULT GetNewChangeId(SHORT force, USHORT* id) override;
    HRESULT IsChanged(SHORT* consistent, SHORT* reading) override;

    // --- The module and its collections ---------------------------------------
    // Everything that depends on the module id; false (tried again next
    // time) when the catalogue cannot describe the module.
    bool EnsureModuleCollections();
    // The module's process channels made anew, each with its stored
    // protected flag.
    bool CreateProcessChannels();
    // The slot field (1 to 16), which the tunnel, the service bus and the
    // audit trail read at every use.
    LONG* GetSlotField() { return &m_slot; }
    CAuditTrail* GetAuditTrail();
    LONG GetModuleId() const { return m_moduleId; }
    bool IsFunctionAvailable(LONG functionId);
    bool GetIconPath(CComBSTR* path);
    // The frame's lock is held for some taker.
    bool IsDataSetLocked() const;
    // Signal-parameter collections, one per signal, in the signals' order.
    ULONG GetSignalParameterCollectionCount();
    // The module's signals as the catalogue described them.
    CZV7ValueCollection* GetSignalCollection() const { return m_signals.get(); }

    // --- Services of the private interfaces ------------------------------------
    // Online reads, one value per call: status 1 delivered, 0 the station's
    // change id differs, 2 failed, 3 busy, 4 end. False without communication object.
    bool GetParameter(BYTE first, BYTE module, T_ZV7_VALUE* value, LONG* status);
    bool GetSignal(BYTE first, BYTE module, T_ZV7_VALUE* value, LONG* status);
    bool GetSignalParameter(BYTE first, BYTE module, ULONG signal, T_ZV7_VALUE* value, LONG* status);
    bool GetDiagnosis(BYTE first, BYTE module, T_ZV7_VALUE* value, LONG* status);
    bool GetSignalDiagnosis(BYTE first, BYTE module, ULONG signal, T_ZV7_VALUE* value, LONG* status);
    // Writes of one value; last: the last value of a series. Status 1
    // written, 2 refused or failed, 3 call again.
    bool SetParameter(BYTE last, const T_ZV7_VALUE& value, LONG* status);
    bool SetSignal(BYTE last, const T_ZV7_VALUE& value, LONG* status);
    bool SetSignalParameter(BYTE last, ULONG signal, const T_ZV7_VALUE& value, LONG* status);
    // Catalogue lists at a position: status 1 found, 2 nothing at 0, 4 end.
    bool GetChoice(ULONG position, LONG choiceList, T_CHOICE_ENTRY* choice, LONG* status);
    bool GetOperationMode(ULONG position, T_OPERATION_MODE_ENTRY* mode, LONG* status);
    // A failed rebuild puts the previous module back: false.
    bool SetOperationMode(LONG moduleId);
    bool GetModuleType(T_ZV7_MODULINFO* module);
    bool GetName(T_DEVICE_NAME* name);
    using CDtmParameter::GetName;
    // False when refused.
    bool SetName(CComBSTR name);
    using CDtmParameter::SetName;
    bool GetConnectionPicture(CComBSTR* path);
    bool GetAboutInfo(T_ID_TEXT* database);
    bool GetIMRecord(T_IM_LIST_ENTRY* entry, LONG* status);
    bool GetComment(T_COMMENT* comment);
    // True also when the rights were refused (nothing stored).
    bool SetComment(const T_COMMENT& comment);
    bool GetModulLabel(BYTE reserved, T_MODUL_LABEL* label, LONG* status);
    // The module's state for a page; the open-request flag is the DTM's.
    bool GetSlotState(LONG functionId, T_DTM_STATUS* state);
    bool GetText(LONG textId, T_HWDB_TEXT* text);
    bool GetDeviceInformation(T_DEVICE_INFO* info);
    // *granted -1 while a lock is held afterwards, 0 when the frame refused.
    bool LockDataSet(VARIANT_BOOL* granted);
    bool UnlockDataSet(VARIANT_BOOL* done);
    bool GetSignalListEntry(SHORT first, T_SIGNAL_LIST_ENTRY* entry, VARIANT_BOOL* delivered);
    bool SetSignalListEntry(const T_SIGNAL_LIST_ENTRY& entry, VARIANT_BOOL* stored);
    bool GetModulConfigBMCP(T_ZV7_BMCP_MODULE* configuration);
    bool GetSignalItem(BYTE first, T_OPTIONAL_TEXT* item);
    bool RequestPrint(LONG functionId);
    bool GetHelpFilePath(CComBSTR* path);
    bool IsParentEthernet(VARIANT_BOOL* ethernet);
    bool GetRegisterCoilRanges(T_REGISTER_COIL_PAIR* ranges);
    bool SetRegisterCoilStart(const T_REGISTER_COIL_PAIR& starts);
    bool GetModuleInformation(ULONG reserved, T_MODUL_RECORD* module, LONG* status);
    // The parent's calls for the station configuration.
    bool GetConfigBlock(T_CONFIG_BLOCK* block);
    bool GetParameterBlock(T_PARAMETER_BLOCK* block);
    bool SetConfigBlock(const T_CONFIG_BLOCK& block);
    bool SetParameterBlock(const T_PARAMETER_BLOCK& block);
    bool GetProcessChannel(SHORT first, CComBSTR* name, VARIANT_BOOL* more);
    bool GetProcessChannelDescription(LONG index, CComBSTR* description);
    bool GetProcessChannelCount(LONG* count);
    bool GetProcessChannelByIndex(LONG index, CComBSTR* name);
    bool InitProcessChannels(LONG input, LONG output, LONG alarm);
    bool GetProcessDataLengths(LONG* input, LONG* output, LONG* alarm);
    bool SetChannelProtected(LONG channel, SHORT flag);
    void SaveRequest();

    // --- Documentation, identification, compare --------------------------------
    bool GetDeviceIdentificationInformation(CComBSTR request, CComBSTR* document);
    bool OnlineCompare(CComBSTR* document);
    bool GetDeviceStatus(CComBSTR* document);
    bool Verify();
    HRESULT OfflineCompare(VARIANT_BOOL* result);

private:
    // One signal's parameters or diagnoses, by the signal's handle.
    using SignalCollections = std::vector<std::pair<LONG, std::unique_ptr<CZV7ValueCollection>>>;

    bool IsBound();
    E_IF_BRENK_LANGUAGE_INDEX Language() const;
    CGRTCommunication* Communication() const;
    CServicebusAdapter* Adapter() const;
    bool CommunicationSet() const;
    BYTE SlotByte() const { return static_cast<BYTE>(m_slot & 0xFF); }
    // The HART channels of the module id, 0 without.
    bool ReadHartChannels(LONG moduleId, LONG* channels);
    bool BuildSignalCollections();
    void DeleteSignalCollections();
    CZV7ValueCollection* FindSignalParameters(LONG handle);
    CZV7ValueCollection* FindSignalDiagnoses(LONG handle);
    // The operation-mode entry whose mode value is mode.
    bool FindOperationMode(LONG mode, T_OPERATION_MODE_ENTRY* entry);
    // Sets the module id and builds for it; a failure puts the previous one back.
    bool ChangeModule(LONG moduleId);
    bool ReadGsdText();
    bool AddExportedVariables(CComBSTR* document);
    bool AppendVariable(CZV7ValueCollection* values, LONG handle, XmlNameValueList& variables);
    bool ApplyNameAndSlot(const std::wstring& name, LONG slot);
    // The shared frame lock.
    bool AcquireFrameLock(LONG level);
    bool ReleaseFrameLock();
    // The station's change-id state, the parent's write permission and the
    // user's rights in front of an online read; false when status is set.
    bool PrepareRead(LONG rightsKind, SHORT stateKind, bool* writable, LONG* status);
    bool ReadStep(CZV7ValueCollection* values, BYTE first, BYTE module, T_ZV7_VALUE* value, LONG* status);
    void MarkReadOnly(bool writable, T_ZV7_VALUE* value);
    bool AskWritePermission(SHORT kind);
    // Steps 6 to 11 of a write through a collection.
    bool WriteStep(CZV7ValueCollection* values, BYTE last, bool commit, const T_ZV7_VALUE& value, LONG* status);
    bool ReadSignalDiagnosisList(LONG handle, T_ZV7_VALUE* value, LONG* status);
    bool FillLabelSignals(T_MODUL_LABEL* label);
    bool TakeOwnData(const std::wstring& name, LONG slot, LONG moduleId, const std::wstring& comment, IStream* stream);

    std::shared_ptr<CBrenkHWDBProxy> m_database;
    // Read by any caller while the factory may unhook it.
    std::atomic<CGRTCommunication* const*> m_communication;
    LONG m_slot = DefaultSlot;
    LONG m_moduleId = 0;
    LONG m_loadedModuleId = NoModule;
    std::wstring m_comment;
    CComBSTR m_gsdText;
    std::atomic<BYTE> m_valuesRead{0};
    std::atomic<BYTE> m_privateDialogEnabled{1};
    std::atomic<ULONG> m_signalListCursor{0};
    std::atomic<ULONG> m_signalItemCursor{0};
    // Where the audit trail finds the DTM's environment.
    IDtmFrameProperties* m_auditProperties = nullptr;
    IAuditTrailDocuments* m_auditDocuments = nullptr;

    std::unique_ptr<IAllowedValueSource> m_allowedValues;
    std::unique_ptr<CZV7ValueCollection> m_parameters;
    std::unique_ptr<CZV7ValueCollection> m_signals;
    std::unique_ptr<CZV7ValueCollection> m_diagnoses;
    std::unique_ptr<CZV7ServiceBusIM> m_im;
    // Guards the two lists and the working collection against a rebuild.
    std::recursive_mutex m_signalLock;
    SignalCollections m_signalParameters;
    SignalCollections m_signalDiagnoses;
    std::unique_ptr<CZV7ValueCollection> m_signalDiagnosisWork;
    std::unique_ptr<CZV7ModulConnection> m_connection;
    std::unique_ptr<CAccessRights> m_rights;
    std::unique_ptr<CAuditTrail> m_audit;
    std::unique_ptr<COfflineCompare> m_offlineCompare;
    std::unique_ptr<CProcessChannel> m_processChannels;
    std::unique_ptr<CRegisterCoil> m_registerCoil;

    // The frame's lock and how many take part in it; the page's share.
    CSharedFrameLock m_frameLock;
    bool m_pageHoldsLock = false;
    // Orders a page's lock and unlock.
    std::mutex m_pageLockGuard;

    // Parent link. Serialises the binding; guards the link pointers.
    std::recursive_mutex m_bindLock;
    CComBSTR m_parentSystemTag;
    bool m_parentResolved = false;
    // The topology lent the parent DTM and has not had it back.
    bool m_parentLent = false;
    T_GITInterface<IBRENK_PrivateOnlineAccess> m_parentOnlineAccess;
    T_GITInterface<IBRENK_Properties> m_parentProperties;
    std::shared_ptr<CChangeIDProxy> m_changeIdLink;
    std::shared_ptr<CZV7ServiceBusDiagnoseProxy> m_diagnosisLink;
    std::shared_ptr<CKPXParentHandler> m_parentHandler;
};
