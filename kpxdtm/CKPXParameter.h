// The central module's data set: the configured central module of the
// catalogue, the project's name and bus address of the station, comments
// and label settings, the module's parameter and signal values, the
// station's change id, the DTMParameter document with the bus-master
// configuration record, and what the private interfaces of the
// central-module DTM ask of it. The station's online data (diagnosis,
// uploads and downloads) come with the central module's communication;
// until a data set has it, every online operation answers as a station
// without communication: false, status 2 or E_FAIL, error code 14 (not
// online) where the caller expects one.
//
// The frame's data-set lock is taken once for all its takers (a page's
// lock, a parameter document being applied): the first takes it from the
// frame, later ones join after their own level check, the last gives it
// back, so that one lock id stands for all of them.
//
// The I/O-module child DTMs below the slot channels are reached through
// the marshalled channels (which slots the project uses, persisted in the
// own data) and the child handler, whose answers the child cache keeps per
// slot until that slot's child changes or goes. The station's cyclic
// diagnosis hands the change-id keeper the station's id after every status
// answer, and the keeper reads the diagnosis back when it compares.
#pragma once

#include "common/helperclass/CGUID.h"
#include "dtmcore/CDtmParameter.h"
#include "dtmcore/CSharedFrameLock.h"
#include "dtmcore/T_CHILD_CACHE.h"
#include "dtmcore/ZV7DataSetRecords.h"
#include "platform/fdt/T_IF_HLL_DATA.h"
#include "servicebus/IChangeIDEvents.h"
#include "servicebus/ICommunicationError.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class CAuditTrail;
class IAllowedValueSource;
class IAuditTrailDocuments;
class IDtmFrameProperties;
class CBrenkHWDBProxy;
class CChangeID;
class CAccessRights;
class CGRTChildHandler;
class CKPXMarshalledChannelParameter;
class CKPXSlotChildren;
class CMarshalledChannel;
class CKPXBMCP;
class CKPXCSVImportExport;
class CKPXChildRecords;
class CKPXModullabelPrint;
class IKPXChildRecords;
class CKPXCommunication;
class CKPXOnlineParameter;
class COfflineCompare;
class CZV7ServiceBusDiagnose;
class CZV7ServiceBusHLL;
class CZV7ServiceBusIM;
class CZV7ServiceBusOnlineCompare;
class IOnlineCompareChecks;
class IServicebusAdapterResponse;
class CProcessChannel;
class CZV7ValueCollection;
class IKPXSlotChildren;

class CKPXParameter : public CDtmParameter, public IChangeIDEvents, public ICommunicationError {
public:
    static constexpr ULONG StreamVersion = 0x02000000;
    static constexpr ULONG OwnDataVersion = 2;
    // The name buffer of the stream: 260 UTF-16 units, 520 bytes.
    static constexpr ULONG NameUnits = NameLength + 1;
    // The invoke id of the DTM's own upload and download requests: their end
    // is not reported to the frame.
    static constexpr const wchar_t* OwnInvokeId = L"{0619C9BF-F0E3-4cb6-96A5-A28CC11BB58F}";
    // Status of the online reads and lists.
    static constexpr LONG StatusDelivered = 1;
    static constexpr LONG StatusFailed = 2;
    static constexpr LONG StatusBusy = 3;
    static constexpr LONG StatusEnd = 4;
    // A new data set.
    static constexpr const wchar_t* DefaultName = L"ZV7 KPX";
    static constexpr LONG DefaultBusAddress = 126;
    // The highest PROFIBUS station address a document may give.
    static constexpr LONG MaxProfibusAddress = 126;
    // Own data written as UTF-16 (2) and the older Windows-1252 form (1).
    static constexpr ULONG OwnDataVersionAnsi = 1;
    // Text buffers of the stream, in characters with their terminator.
    static constexpr ULONG CommentUnits = 500;
    static constexpr ULONG TextUnits = 260;
    static constexpr std::size_t LabelNumberCount = 3;
    static constexpr std::size_t LabelSlotCount = 16;
    static constexpr LONG NoModuleLoaded = -1;
    // The user level of changes through a parameter document.
    static constexpr LONG PlanningEngineer = 3;
    // SetParameters.
    static constexpr LONG ParametersTaken = 0;
    static constexpr LONG ParametersRefused = 1;
    static constexpr LONG ParametersUnlockFailed = 2;
    // The group of the exported variables and its first variable.
    static constexpr const wchar_t* VariablesGroup = L"BrenkDtmVariables";
    static constexpr const wchar_t* NameVariable = L"FSName";

    // Neither functions nor language is owned; the catalogue is shared with
    // the DTM's other objects. Without a catalogue no device type is taken.
    CKPXParameter(CDataSetFunctions* functions, CLanguageResources* language,
                  std::shared_ptr<CBrenkHWDBProxy> database = nullptr);
    ~CKPXParameter() override;

    CFDTChannelParameter* CreateChannelParameter(ULONG index, CDataSetFunctions* functions) override;
    bool InitOwnData() override;
    bool SaveOwnData(IStream* stream, bool clearDirty) override;
    bool LoadOwnData(IStream* stream, ULONG streamVersion) override;
    ULONG GetVersion() override { return StreamVersion; }
    // The constructor's set of slot channels and the set of InitNew or Load
    // are both stored; a stream with the first set only still loads.
    bool MayEndBeforeChannelRecord(ULONG position) const override;
    // Only a central module of the catalogue (module kinds 2, 3, 30000, 4).
    bool SetDeviceType(DTMDeviceTypeElement deviceType) override;
    void SetPrivateDialogEnabled(BYTE enabled) override;
    // False when the catalogue does not know the module or cannot say
    // whether it is a PROFIBUS variant.
    bool GetDeviceTypeInfo(T_DEVICE_TYPE_INFO* info) override;
    bool GetParameters(CComBSTR* document) override;
    // The library's folder and the icon's file name.
    bool GetDeviceIconPath(CComBSTR* path) override;
    LONG SetParameters(CComBSTR document) override;
    ULONG GetProcessChannelCount() override;
    bool GetProcessChannelParameter(ULONG index, CFDTProcessChannelParameter** parameter) override;

    // The station's change id.
    virtual HRESULT GetNewChangeID(USHORT value, LONG* changeId);
    virtual HRESULT IsChangeIDChanged(USHORT* changed, USHORT* changeId);
    // 0xFFFF keeps the current id.
    virtual HRESULT CommitChangeID(USHORT keep);

    // Cyclic diagnosis and online compare; true when nothing was to do.
    virtual bool StartCyclicRead(LONG number);
    virtual bool ResetOnlineData();
    virtual bool IsProfibusModule(bool* profibus);
    virtual bool AssignRegisterCoilStarts();

    // Online values, one per call; status 1 delivered, 0 change id differs,
    // 2 failed or not online, 3 busy, 4 end.
    virtual bool ReadParameterValue(BYTE first, BYTE mode, T_ZV7_VALUE* value, LONG* status);
    virtual bool ReadSignalValue(BYTE first, BYTE mode, T_ZV7_VALUE* value, LONG* status);
    virtual bool ReadDiagnosisValue(BYTE first, BYTE mode, T_ZV7_VALUE* value, LONG* status);
    virtual bool ReadKpxDiagnosis(T_KPX_DIAGNOSIS* diagnosis, LONG* status);
    // mode 1: the last value of a write run. Status 1 written, 2 refused.
    virtual bool WriteParameterValue(BYTE mode, const T_ZV7_VALUE& value, LONG* status);
    virtual bool WriteSignalValue(BYTE mode, const T_ZV7_VALUE& value, LONG* status);

    // Catalogue lists at a position: status 1 found, 2 nothing at 0, 4 end.
    virtual bool GetChoiceInformation(ULONG position, LONG choiceList, T_CHOICE_ENTRY* choice, LONG* status);
    virtual bool GetOperationMode(ULONG position, T_OPERATION_MODE_ENTRY* mode, LONG* status);
    virtual bool GetModuleInformation(T_ZV7_MODULINFO* module);
    virtual bool GetParameterAccess(LONG* busAddress, BYTE* readOnly);
    virtual bool GetDeviceName(T_DEVICE_NAME* name);
    // False when refused.
    virtual bool SetDeviceName(CComBSTR name);
    virtual bool SetBusAddress(LONG busAddress);

    virtual bool GetDatabaseVersion(T_ID_TEXT* version);
    virtual bool GetConnectionPicture(CComBSTR* path);
    virtual bool GetComment(T_COMMENT* comment);
    // False when nothing was stored.
    virtual bool SetComment(const T_COMMENT& comment);
    virtual bool GetModulLabel(BYTE first, T_MODUL_LABEL* label, LONG* status);
    virtual bool GetLabelSettings(T_LABEL_PRINT_SETTINGS* settings);
    // Only while the data set holds its lock.
    virtual bool SetLabelSettings(const T_LABEL_PRINT_SETTINGS& settings);
    virtual bool GetStatus(LONG functionId, T_DTM_STATUS* status);
    // found 0 when the catalogue holds no such text; always true.
    virtual bool GetHwdbText(LONG textId, T_HWDB_TEXT* text);
    virtual bool GetModuleDescription(T_DEVICE_INFO* info);
    // *granted -1 while a lock is held afterwards, 0 when the frame refused.
    virtual bool LockDataSet(VARIANT_BOOL* granted);
    // Gives a held lock back; *done always -1.
    virtual bool UnlockDataSet(VARIANT_BOOL* done);
    virtual bool PrintDocumentation(LONG documentId);
    // The library's folder and the help file's name; empty without a folder.
    virtual bool GetHelpFilePath(CComBSTR* path);
    virtual bool IsEthernetModule(VARIANT_BOOL* ethernet);
    virtual bool OpenSlotFunction(LONG slot);
    // Slot 0 the central module, 1 to 16 the I/O modules.
    virtual bool GetModulInfo(LONG slot, T_MODUL_RECORD* module, LONG* status);
    // The frame saves the data set and learns of the change.
    virtual void NotifyParameterChanged();
    // The slot's online compare; flag 0 and text 324 without communication.
    virtual bool GetSlotCompareResult(LONG slot, T_COMPARE_TEXT* compare);
    virtual HRESULT GetModulErrorFlag(VARIANT_BOOL* error);
    // -1 while the station is not connected.
    virtual HRESULT GetKPXStateFlag(VARIANT_BOOL* flag);
    // -1 and S_OK while not connected; E_FAIL while connected.
    virtual HRESULT IsOffline(VARIANT_BOOL* offline);
    virtual bool GetHartLiveList(BYTE first, LONG slot, LONG* error, T_IF_HLL_DATA* liveList);
    virtual bool GetIMData(BYTE first, LONG slot, LONG* error, T_IM_LIST_ENTRY* entry);

    // Downloads and uploads: the central-module test of the kind (0xFFFF: a
    // download), with whether its diagnosis data are pending.
    virtual bool ReadStationDiagnosis(LONG kind, BYTE* dataValid);
    // Keeps a download for when the diagnosis allows it; false while one waits.
    virtual bool QueueDownloadRequest(CGUID invokeId, CComBSTR parameterPath);
    // Ends a download; a failed one is shown (text 301) and reported to the
    // frame, unless the DTM asked for it itself. *result true.
    virtual HRESULT FinishDownload(bool success, CGUID invokeId, VARIANT_BOOL* result);
    virtual bool StartUpload(CGUID invokeId, CComBSTR parameterPath);

    // --- The station's files, documentation and labels (CKPXParameter_Files.cpp) ---
    // The PROFIBUS schemas beside the library copied into the frame's schema folder.
    bool InstallSchemaFiles(CComBSTR folder) override;
    bool GetDocumentation(LONG functionId, const T_VERSION_INFO& version, BSTR* document) override;
    // The children's signal-list entries, with the station's address, into the lists.
    bool FillSignalListExport(CKPXCSVImportExport* csv);
    // The imported entries of the station's address handed to their children;
    // the others go to the report.
    bool ApplySignalListImport(CKPXCSVImportExport* csv, const std::wstring& reportPath);
    // What the import came to, told the user: the lines taken and refused
    // and the report, as a message when every line was taken and as the
    // DTM's error message when lines were refused; or why it failed, as
    // the DTM's error message.
    void TellSignalListImport(const CKPXCSVImportExport& csv, bool done);
    // Always true: a cancelled dialog or a file that cannot be written changes nothing.
    bool ExportModuleList();
    // refusal, when given, receives why no tool was started (the tool
    // refused, with the path and the reason); empty otherwise.
    bool ExportControllerProject(std::wstring* refusal = nullptr);
    // Copies only into the sub-folder it makes; false when a copy fails.
    bool CopySchemaFiles(CComBSTR schemaFolder);
    static bool CopyFileContents(const std::wstring& source, const std::wstring& target);
    // The I/O-module children as the files and labels read them; not owned.
    // Null (the default): the children the frame's topology lists.
    void SetChildRecords(IKPXChildRecords* children) { m_childRecords = children; }
    // What the station data objects hold for the documentation: the HART
    // live list of a slot (index 0..15) and an I&M entry (0..17); false, the
    // record left empty, while the data set has no station data.
    virtual bool GetStationLiveListRecord(ULONG slotIndex, T_IF_HLL_DATA* record);
    virtual bool GetStationIMEntry(ULONG index, T_IM_LIST_ENTRY* entry);

    LONG GetModuleId() const { return m_moduleId; }
    // Where the module id lives, for the objects that read it at each use.
    const LONG* GetModuleIdField() const { return &m_moduleId; }
    LONG GetBusAddress() const { return static_cast<LONG>(m_busAddress); }
    // The values, children and catalogue the bus-master record is built of.
    CZV7ValueCollection* GetParameterCollection() const { return m_parameters.get(); }
    CZV7ValueCollection* GetSignalCollection() const { return m_signals.get(); }
    IKPXSlotChildren* GetSlotChildren() const { return m_children; }
    CBrenkHWDBProxy* GetCatalogue() const { return m_database.get(); }
    CChangeID* GetChangeIdKeeper() const { return m_changeId.get(); }
    // Another view of the slots' children (not owned); null goes back to
    // the data set's own.
    void SetSlotChildren(IKPXSlotChildren* children);
    // What the child topology records a child in the slots with: the slots'
    // record (markers, kept tags and marshalled channels), the audit trail
    // toward the frame, and the slot (1 to 16, others do nothing) whose child
    // went, so that its answers are asked anew.
    virtual CMarshalledChannel* GetMarshalledChannel() { return m_marshalled.get(); }
    virtual CAuditTrail* GetAuditTrail();
    virtual void OnChildRemoved(ULONG slot);
    // The one road to the children's private interfaces, over the child cache.
    CGRTChildHandler* GetChildHandler() const { return m_childHandler.get(); }
    T_CHILD_CACHE* GetChildCache() { return &m_childCache; }
    // The channel names of the slots' children, slot 1 first, appended to
    // names; then each child learns where its data lie in the station's
    // cyclic data. False when the catalogue or a child cannot tell.
    // A channel name met for the first time gets its marshalled channel,
    // numbered by its place in its slot's list; a name keeps its channel
    // for the data set's life, also while its child is away.
    bool BuildMarshalledChannels(std::vector<CComBSTR>* names) override;
    ULONG GetMarshalledChannelCount() override;
    bool GetMarshalledChannelParameter(ULONG index, CFDTMarshalledChannelParameter** parameter) override;
    // The system tag of each slot's child, by slot 1 to 16; slots without
    // a child are left out. False when the record cannot tell.
    bool GetChildSlotMap(std::map<ULONG, CComBSTR>* children);
    // The child's cached answers go; its slot is found by the child's tag.
    void OnChildParameterChanged(CComBSTR systemTag) override;
    // Forgets what the child of slot index + 1 told; 16 or more does nothing.
    void ResetSlotCache(ULONG slotIndex);

    // The value collections and process channels follow the module id;
    // false (tried again next time) when the catalogue cannot describe it.
    bool EnsureModuleCollections();
    // The module's process channels made anew, each with its stored
    // protected flag; none without a module.
    bool CreateProcessChannels();
    // A taker of the frame's lock joins the one held or takes it at the
    // level; false when the level or the frame refuses it.
    bool AcquireFrameLock(LONG level);
    // The last taker gives the lock back; false when the frame refuses.
    bool ReleaseFrameLock();
    // The frame's lock is held for some taker.
    bool IsDataSetLocked() const;

    // The road to the station reports a broken communication: waiting and
    // started transfers fail towards the frame, the online data are reset.
    void OnCommunicationError(BSTR text) override;
    // The station's address as the communication reads it at every
    // connection: on PROFIBUS the low byte is the central module's bus
    // address, on Ethernet the whole word is the IPv4 address, first octet
    // in the most significant byte.
    DWORD* GetBusAddressField() { return &m_busAddress; }

    // --- the station online (CKPXParameterOnline.cpp) ---

    // Where the factory keeps the communication object; null (or a null
    // object) while there is none. Null takes the service-bus adapter from
    // the diagnosis, whose pacing may send a held read later.
    void SetCommunicationHolder(CKPXCommunication* const* holder);
    CKPXCommunication* GetCommunication() const;
    CZV7ServiceBusDiagnose* GetDiagnosis() const { return m_diagnosis.get(); }
    CZV7ServiceBusOnlineCompare* GetOnlineCompare() const { return m_onlineCompare.get(); }
    CKPXOnlineParameter* GetOnlineParameter() const { return m_onlineParameter.get(); }

    // IDtmOnlineParameter through the data set; the frame's requests.
    HRESULT UploadRequest(BSTR invokeId, BSTR parameterPath, VARIANT_BOOL* result) override;
    HRESULT DownloadRequest(BSTR invokeId, BSTR parameterPath, VARIANT_BOOL* result) override;
    HRESULT CancelAction(BSTR invokeId, VARIANT_BOOL* result) override;
    // A request that waits for the station's first diagnosis (true: taken).
    virtual bool QueueUploadRequest(CGUID invokeId, CComBSTR parameterPath);
    virtual bool StartPendingDownload();
    virtual bool StartPendingUpload();
    // Ends a waiting request as failed: a download with text 301 first; the
    // frame learns of it unless the DTM asked itself. *result -1.
    virtual HRESULT FailPendingRequest(bool upload, CGUID invokeId, VARIANT_BOOL* result);
    void ClearPendingRequests();
    // The central-module test of the kind; *pending the diagnosis object's
    // flag of a diagnosis not yet read. True when writing is allowed.
    virtual bool IsWriteAllowed(LONG kind, BYTE* pending);
    virtual bool GetModuleInfo(LONG slot, T_MODUL_RECORD* module, LONG* status);
    // The data set's state after a transfer.
    void UpdateState(LONG state, LONG modified);

    // IChangeIDEvents, on the service bus's answer thread.
    void OnChangeIDChanged() override;
    void OnDiagnosisRead() override;
    void SetCommunicationFault(bool fault) override;
    // Asks the communication, whose link may have told it already.
    bool ClaimNoConnectionMessage() override;

    // The offline compare's answer while online; the online compare, device
    // status and identification documents.
    HRESULT Compare(VARIANT_BOOL* result) override;
    // The offline compare with another central module of the project.
    HRESULT InitCompare(CComBSTR partnerTag, VARIANT_BOOL* result) override;
    HRESULT ReleaseCompare(VARIANT_BOOL* result) override;
    bool GetOnlineCompareDocument(CComBSTR* document) override;
    HRESULT GetDeviceStatusDocument(CComBSTR* document) override;
    bool GetDeviceIdentification(CComBSTR request, CComBSTR* document) override;
    bool HasModuleInformation() override;

    bool IsStationReady() const { return m_stationReady.load(); }
    // Status of an online read while the station has not answered yet:
    // busy, or failed once after the link failed meanwhile.
    LONG NotReadyStatus() { return m_linkFailed.exchange(false) ? StatusFailed : StatusBusy; }
    bool HasLinkFailed() const { return m_linkFailed.load(); }
    bool IsCyclicReading() const { return m_cyclicReading.load(); }
    LONG GetSelectedSlot() const { return m_selectedSlot; }

protected:
    CBrenkHWDBProxy* GetDatabase() const { return m_database.get(); }

private:
    friend class CKPXOnlineParameter;
    // The online objects, made by the constructor after the value collections.
    void CreateOnlineObjects();
    bool ServicebusWrite(IServicebusAdapterResponse* sink, unsigned int kind, BYTE length, const BYTE* data);
    bool ServicebusRead(IServicebusAdapterResponse* sink, unsigned int kind);
    bool IsCommunicationSet() const;
    // The communication holds a good service-bus answer.
    bool IsLinkGood() const;
    E_IF_BRENK_LANGUAGE_INDEX CatalogueLanguage() const;
    // The text of the id as the DTM's error message, before anything the
    // caller reports next.
    void SendErrorText(LONG textId);
    void SendErrorMessage(const CComBSTR& text);
    // An information with its OK button.
    void ShowUserMessage(LONG textId);
    void ShowUserMessageText(const CComBSTR& text);
    // An upload's central module: its id, then the collections follow.
    bool TakeCentralModule(LONG moduleId);
    bool ChangeIdConsistent();
    // The station link for an online read of the collection, null without
    // one or when the module's collections cannot be made.
    CKPXCommunication* OnlineReadLink(CZV7ValueCollection& values);
    // False, with the status set, while the change ids differ or the station
    // has not answered its first diagnosis; which is asked first differs.
    bool OnlineReadAllowed(bool online, bool changeIdFirst, LONG* status);
    // The online read of a collection the pages may write: its values, read
    // only unless the station allows the kind, the user has the right and
    // the data set holds the frame's lock.
    bool ReadWritableValue(CZV7ValueCollection& values, SHORT kind, LONG right, bool changeIdFirst, BYTE first,
                           BYTE mode, T_ZV7_VALUE* value, LONG* status);
    bool CheckAccess(ULONG kind, bool showMessage);
    bool HasAccess(LONG kind);
    HRESULT FinishRequest(bool upload, const CComBSTR& invokeId, VARIANT_BOOL result);
    // FailPendingRequest with the id as the frame gave it.
    void FailRequest(bool upload, const CComBSTR& invokeId);

    // Whether the catalogue lists the module id among its central modules.
    bool IsCentralModule(LONG moduleId);
    // The own data read into this (fresh) data set; false at the first part that fails.
    bool ReadOwnData(IStream* stream);
    bool SaveTexts(IStream* stream);
    bool LoadTexts(IStream* stream, ULONG ownVersion);
    bool SaveLabels(IStream* stream);
    bool LoadLabels(IStream* stream, ULONG ownVersion);
    bool AddExportedParameters(CComBSTR* document);
    // The catalogue's DP data starts of the central module for the children.
    bool UpdateSlotDataLengths();
    // Stores name and bus address under the held lock at the planning level.
    bool ApplyNameAndBusAddress(const std::wstring& name, DWORD busAddress);

    std::shared_ptr<CBrenkHWDBProxy> m_database;
    LONG m_moduleId = 0;
    // The module whose descriptions the collections hold: none yet (-1),
    // so that the first EnsureModuleCollections always builds them.
    LONG m_loadedModuleId = NoModuleLoaded;
    // On PROFIBUS the central module's bus address; on Ethernet the whole
    // word is the station's IPv4 address.
    DWORD m_busAddress = DefaultBusAddress;
    std::wstring m_comment1;
    std::wstring m_comment2;
    std::wstring m_comment3;
    std::wstring m_labelTextA;
    std::wstring m_labelTextB;
    std::array<LONG, LabelNumberCount> m_labelNumbers{};
    BYTE m_labelFlag = 0;
    std::array<BYTE, LabelSlotCount> m_labelSlots{};
    BYTE m_privateDialogEnabled = 1;
    IKPXSlotChildren* m_children = nullptr;
    // The central module's own signals are numbered as module 0.
    const LONG m_moduleNumber = 0;

    // Reads the diagnosis for the change-id keeper while both exist.
    class DiagnosisSource;
    std::unique_ptr<DiagnosisSource> m_diagnosisSource;
    std::unique_ptr<CChangeID> m_changeId;
    // The audit trail reads the DTM's environment through these two, set
    // from it whenever the trail is asked for.
    IDtmFrameProperties* m_auditProperties = nullptr;
    IAuditTrailDocuments* m_auditDocuments = nullptr;
    LONG m_auditSlot = 0;
    // The audit trail's choice texts; before the trail, which reads them.
    std::unique_ptr<IAllowedValueSource> m_allowedValues;
    std::unique_ptr<CAuditTrail> m_audit;
    std::unique_ptr<COfflineCompare> m_offlineCompare;
    std::unique_ptr<CZV7ValueCollection> m_parameters;
    std::unique_ptr<CZV7ValueCollection> m_signals;
    std::unique_ptr<CZV7ValueCollection> m_diagnoses;
    std::unique_ptr<CProcessChannel> m_processChannels;
    std::unique_ptr<CKPXOnlineParameter> m_onlineParameter;
    // The record reads the online parameter through this holder.
    CKPXOnlineParameter* m_onlineHolder = nullptr;
    std::unique_ptr<CKPXBMCP> m_bmcp;
    T_CHILD_CACHE m_childCache;
    std::unique_ptr<CMarshalledChannel> m_marshalled;
    std::unique_ptr<CGRTChildHandler> m_childHandler;
    std::unique_ptr<CKPXSlotChildren> m_slotChildren;
    // The marshalled channels in the order they were first named, and the
    // place of each name among them; guarded by their lock.
    std::mutex m_marshalledPoolLock;
    std::vector<std::unique_ptr<CKPXMarshalledChannelParameter>> m_marshalledPool;
    std::map<std::wstring, ULONG> m_marshalledNames;

    // The children of the files and labels, and the label enumeration.
    IKPXChildRecords* ChildRecords();
    bool ConfiguredModule(T_ZV7_MODULINFO* module);
    IKPXChildRecords* m_childRecords = nullptr;
    std::unique_ptr<CKPXChildRecords> m_topologyChildren;
    std::unique_ptr<CKPXModullabelPrint> m_labelPrint;

    // The frame's lock and how many take part in it; the page's share.
    CSharedFrameLock m_frameLock;
    bool m_pageHoldsLock = false;

    // The station online: state flags written by the answer thread and
    // read by the frame's, and the requests waiting for the station. The
    // communication's holder is read by any caller while the factory may
    // unhook it.
    std::atomic<CKPXCommunication* const*> m_communicationHolder{nullptr};
    LONG m_selectedSlot = 0;
    std::atomic<bool> m_newData{false};
    std::atomic<bool> m_stationReady{false};
    std::atomic<bool> m_cyclicReading{false};
    std::atomic<bool> m_communicationFault{false};
    // The link failed before the station ever answered: the next online
    // read that would answer busy answers failed instead, once. A station
    // that answered before and is gone is read afresh (busy) as ever.
    std::atomic<bool> m_linkFailed{false};
    std::atomic<bool> m_stationAnswered{false};
    static constexpr LONG DownloadWaiting = 2;
    static constexpr LONG UploadWaiting = 1;
    static constexpr LONG UploadStarted = 2;
    std::atomic<LONG> m_pendingDownload{0};
    std::atomic<LONG> m_downloadStarted{0};
    std::atomic<LONG> m_pendingUpload{0};
    std::mutex m_pendingGuard;
    CComBSTR m_downloadId;
    CComBSTR m_downloadPath;
    CComBSTR m_uploadId;
    CComBSTR m_uploadPath;
    IOnlineCompareChecks* m_checksHolder = nullptr;
    std::unique_ptr<CAccessRights> m_rights;
    std::unique_ptr<CZV7ServiceBusDiagnose> m_diagnosis;
    std::unique_ptr<CZV7ServiceBusOnlineCompare> m_onlineCompare;
    std::unique_ptr<CZV7ServiceBusHLL> m_liveList;
    std::unique_ptr<CZV7ServiceBusIM> m_identification;
};
