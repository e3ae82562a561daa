// The central module's data set: the configured central module of the
// catalogue, the project's name of the station, and what the private
// interfaces of the central-module DTM ask of it. The station's online data
// (value collections, diagnosis, change id, uploads and downloads) come with
// the central module's communication; until a data set has it, every online
// operation answers as a station without communication: false, status 2 or
// E_FAIL, error code 14 (not online) where the caller expects one.
#pragma once

#include "common/helperclass/CGUID.h"
#include "dtmcore/CDtmParameter.h"
#include "dtmcore/ZV7DataSetRecords.h"
#include "platform/fdt/T_IF_HLL_DATA.h"
#include "servicebus/ICommunicationError.h"

#include <memory>

class CBrenkHWDBProxy;

class CKPXParameter : public CDtmParameter, public ICommunicationError {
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
    static constexpr LONG StatusEnd = 4;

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
    // Only a central module of the catalogue (module kinds 2, 3, 30000, 4).
    bool SetDeviceType(DTMDeviceTypeElement deviceType) override;
    void SetPrivateDialogEnabled(BYTE enabled) override;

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

    LONG GetModuleId() const { return m_moduleId; }

    // The road to the station reports a broken communication; nothing
    // online runs yet that it would end.
    void OnCommunicationError(BSTR text) override;
    // The station's address as the communication reads it at every
    // connection: on PROFIBUS the low byte is the central module's bus
    // address, on Ethernet the whole word is the IPv4 address, first octet
    // in the most significant byte.
    DWORD* GetBusAddressField() { return &m_busAddress; }

protected:
    CBrenkHWDBProxy* GetDatabase() const { return m_database.get(); }

private:
    // Whether the catalogue lists the module id among its central modules.
    bool IsCentralModule(LONG moduleId);

    std::shared_ptr<CBrenkHWDBProxy> m_database;
    LONG m_moduleId = 0;
    // A new central module answers at the last PROFIBUS address.
    DWORD m_busAddress = 126;
    BYTE m_privateDialogEnabled = 1;
    CGUID m_lockId;
    bool m_locked = false;
};
