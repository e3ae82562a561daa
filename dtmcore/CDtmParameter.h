// The generic part of a gateway DTM's data set: its name, its language, its
// frame environment, its state and modified flag, and its FDT channel
// parameters. It writes and reads the DTM's persisted stream: the version,
// the derived data set's own data, then one record per channel parameter in
// ascending key order, with no count, length or checksum. Each gateway DTM
// derives its data set from it and supplies its own data and channels.
#pragma once

#include "common/helperclass/T_Pool.h"
#include "common/xmlhelperclass/DtmDocumentElements.h"
#include "common/xmlhelperclass/T_DEVICE_TYPE_INFO.h"
#include "common/xmlhelperclass/T_VERSION_INFO.h"
#include "dtmcore/CFDTChannelParameter.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/Stream.h"
#include "platform/win/WinTypes.h"

#include <string>
#include <vector>

class CDataSetFunctions;
class CDtmProperties;
class CFDTMarshalledChannelParameter;
class CFDTProcessChannelParameter;
class CFunctionEntryList;
class CLanguageResources;
class FDTXMLMsg;

class CDtmParameter {
public:
    // Data-set states.
    static constexpr LONG StateEmpty = 0;
    static constexpr LONG StateChanged = 1;
    static constexpr LONG StateLoaded = 3;
    // Characters of the name; a longer one is cut.
    static constexpr int NameLength = 259;
    // The FDT language ids the data set knows.
    static constexpr LONG LanguageGerman = 1031;
    static constexpr LONG LanguageEnglish = 1033;

    // Nothing is owned.
    CDtmParameter(CDataSetFunctions* functions, CLanguageResources* language);
    // Deletes every channel parameter.
    virtual ~CDtmParameter();
    CDtmParameter(const CDtmParameter&) = delete;
    CDtmParameter& operator=(const CDtmParameter&) = delete;

    // 1031 German, 1033 English: *result and the answer -1; any other id
    // keeps the language and answers 0.
    virtual VARIANT_BOOL SetLanguage(LONG languageId, VARIANT_BOOL* result);
    // 0 taken, 1 refused, 2 taken but the unlock afterwards failed.
    virtual LONG SetParameters(CComBSTR document);
    // Adds the data set's own parameters to the DTMParameter document.
    virtual bool GetParameters(CComBSTR* document);
    virtual HRESULT UploadRequest(BSTR invokeId, BSTR parameterPath, VARIANT_BOOL* result);
    virtual HRESULT DownloadRequest(BSTR invokeId, BSTR parameterPath, VARIANT_BOOL* result);
    virtual HRESULT CancelAction(BSTR invokeId, VARIANT_BOOL* result);
    virtual bool GetDeviceTypeInfo(T_DEVICE_TYPE_INFO* info);
    // The device type the frame chose for a new data set; false refuses it.
    virtual bool SetDeviceType(DTMDeviceTypeElement deviceType);
    // A new channel parameter for index 0 to channel count - 1; null fails.
    virtual CFDTChannelParameter* CreateChannelParameter(ULONG index, CDataSetFunctions* functions) = 0;
    virtual bool InitOwnData() = 0;
    virtual bool SaveOwnData(IStream* stream, bool clearDirty) = 0;
    virtual bool LoadOwnData(IStream* stream, ULONG streamVersion) = 0;
    // The version written first into the stream.
    virtual ULONG GetVersion() = 0;

    // What the DTM object asks of every data set; the base answers as
    // bracketed, a data set whose own operation has another name forwards.
    virtual bool InstallSchemaFiles(CComBSTR folder);  // [true]
    virtual void SetPrivateDialogEnabled(BYTE enabled);  // [nothing]
    virtual void OnChildParameterChanged(CComBSTR systemTag);  // [nothing]
    virtual bool GetDeviceIconPath(CComBSTR* path);  // [false]
    virtual bool GetDeviceIdentification(CComBSTR request, CComBSTR* document);  // [false]
    virtual bool GetDocumentation(LONG functionId, const T_VERSION_INFO& version, BSTR* document);  // [false]
    virtual bool HasModuleInformation();  // [false]
    virtual HRESULT InitCompare(CComBSTR partnerTag, VARIANT_BOOL* result);  // [E_FAIL]
    virtual HRESULT Compare(VARIANT_BOOL* result);  // [E_FAIL]
    virtual HRESULT ReleaseCompare(VARIANT_BOOL* result);  // [E_FAIL]
    virtual bool GetOnlineCompareDocument(CComBSTR* document);  // [false]
    // S_FALSE: the DTM answers S_OK with no document and no transition.
    virtual HRESULT GetDeviceStatusDocument(CComBSTR* document);  // [E_FAIL]
    virtual bool AddSignalFunctions(CFunctionEntryList* functions);  // [false]
    virtual ULONG GetProcessChannelCount();  // [0]
    virtual bool GetProcessChannelParameter(ULONG index, CFDTProcessChannelParameter** parameter);  // [false]
    virtual bool BuildMarshalledChannels(std::vector<CComBSTR>* names);  // [false]
    virtual ULONG GetMarshalledChannelCount();  // [0]
    virtual bool GetMarshalledChannelParameter(ULONG index, CFDTMarshalledChannelParameter** parameter);  // [false]

    // Not owned; kept from the DTM's environment on.
    void SetEnvironment(FDTXMLMsg* xmlMsg, CDtmProperties* properties);
    // 0 German, 1 English.
    void GetLanguage(LONG* language) const;
    bool GetName(CComBSTR* name) const;
    void SetName(CComBSTR name);
    ULONG GetChannelCount() const { return m_channelCount; }
    bool GetChannelParameter(ULONG key, CFDTChannelParameter** parameter) const;
    void GetState(LONG* modified, LONG* state) const;
    void SetModified();
    // Both at once, as a finished transfer leaves them.
    void SetState(LONG state, LONG modified);
    // Adds a whole set of channel parameters behind the present ones; a
    // set that cannot be made whole is dropped and answers false.
    bool CreateChannelParameters();
    // SetDeviceType, then a set of channel parameters.
    bool InitNewDeviceType(DTMDeviceTypeElement deviceType);
    // Nothing of the flags or the state changes when one of these fails.
    HRESULT InitNew();
    HRESULT Save(IStream* stream, bool clearDirty);
    HRESULT Load(IStream* stream);

protected:
    // Set by the derived data set before any channel parameter is made.
    void SetChannelCount(ULONG count) { m_channelCount = count; }
    // Whether a stream that ends before the channel record at the position
    // still loads, the records from there on keeping their initial values
    // (a data set whose older streams held fewer records). [false]
    virtual bool MayEndBeforeChannelRecord(ULONG position) const;
    CDataSetFunctions* GetDataSetFunctions() const { return m_functions; }
    CLanguageResources* GetLanguageResources() const { return m_language; }
    CDtmProperties* GetProperties() const { return m_properties; }
    FDTXMLMsg* GetXmlMsg() const { return m_xmlMsg; }
    // The fields themselves, for the data set's helpers that are made
    // before the DTM's environment and must use the one it brings.
    CDtmProperties* const& PropertiesField() const { return m_properties; }
    FDTXMLMsg* const& XmlMsgField() const { return m_xmlMsg; }

private:
    // Removes and deletes the entries from the key on.
    void DropChannelParameters(ULONG firstKey);

    CDataSetFunctions* m_functions;
    CDtmProperties* m_properties = nullptr;
    FDTXMLMsg* m_xmlMsg = nullptr;
    ULONG m_channelCount = 0;
    std::wstring m_name;
    T_Pool<ULONG, CFDTChannelParameter*> m_channels;
    LONG m_modified = 0;
    LONG m_state = StateEmpty;
    CLanguageResources* m_language;
};
