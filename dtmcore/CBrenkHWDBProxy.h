// The DTMs' way to the hardware database server: creates the server's
// object (the server program starts when none runs), parks its interface in
// the global interface table and fetches it anew for every call, so that
// any thread may use one proxy. Each wrapper answers true only when the
// server answered exactly S_OK and its answer was copied whole, and leaves
// the caller's outputs as they were otherwise.
#pragma once

#include "common/helperclass/T_GITInterface.h"
#include "common/helperclass/T_ZV7_VALUE.h"
#include "dtmcore/T_ID_TEXT.h"
#include "hwdb/BrenkHWDBTypes.h"
#include "hwdb/HWDBRecords.h"
#include "hwdb/ICBrenkHWDB.h"
#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

class CBrenkHWDBProxy {
public:
    CBrenkHWDBProxy();
    virtual ~CBrenkHWDBProxy();
    CBrenkHWDBProxy(const CBrenkHWDBProxy&) = delete;
    // Shares the other proxy's server object under an entry of its own.
    CBrenkHWDBProxy& operator=(const CBrenkHWDBProxy& other);

    // Creates the server object; runs once, from the constructor.
    bool Connect();
    bool IsConnected() const { return m_connected; }

    bool setXMLSchemaPath(CComBSTR folder);
    bool getModulInformation(E_IF_ZV7MODUL_TYPE eModulType, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG* position,
                             T_ZV7_MODULINFO* modulInfo);
    bool getModulInformationByModulID(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, T_ZV7_MODULINFO* modulInfo);
    bool isProfibusKPX(LONG modulID, bool* isPBDtm);
    bool getRegisterCoilRanges(LONG modulID, ULONG* input, ULONG* output);
    bool getModulSignalsToPrint(LONG modulID, LONG* signalsToPrint);
    bool getModulHartChannels(LONG modulID, LONG* hartChannels);
    bool getModulInformationByHardwareID(LONG hardwareID, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                         T_ZV7_MODULINFO* modulInfo);
    bool getModulConfigInformation(LONG modulID, PQ_IF_ZV7ConfigInfo* configInfo);
    bool getModulConfigInformationBMCP(LONG modulID, T_ZV7_BMCP_MODULE* modulConf);
    bool getParameterInformation(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG index,
                                 T_ZV7_VALUE* paramInfo);
    bool getSignalParameterInformation(LONG signalID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                       T_ZV7_VALUE* paramInfo);
    bool getParameterName(LONG paramhandle, E_IF_BRENK_LANGUAGE_INDEX eLanguage, CComBSTR& name, CComBSTR& tooltip);
    bool getDiagnoseName(LONG diaghandle, E_IF_BRENK_LANGUAGE_INDEX eLanguage, CComBSTR& name, CComBSTR& tooltip);
    bool getSignalName(LONG signalhandle, E_IF_BRENK_LANGUAGE_INDEX eLanguage, CComBSTR& name, CComBSTR& tooltip);
    bool getChoiceInformation(LONG allowedListRef, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                              T_ZV7_CHOICE* choice);
    bool getChoiceInformationByValue(LONG allowedListRef, LONG value, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                     LONG* choicehandle, CComBSTR& choicestring);
    bool getKPXStateByValue(BYTE state, E_IF_BRENK_LANGUAGE_INDEX eLanguage, CComBSTR& statestring);
    bool getSignalInformation(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                              T_ZV7_VALUE* signalInfo);
    bool getSignalNumber(LONG modulID, LONG signalNumber, LONG* signalhandle);
    bool getSignalHandle(LONG modulID, ULONG position, LONG* signalhandle);
    bool getDiagnoseInformation(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                T_ZV7_VALUE* diagInfo);
    bool getSignalDiagnoseInformation(LONG signalID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                      T_ZV7_VALUE* diagInfo);
    bool getOperationMode(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position, T_ZV7_OPERATIONMODE* mode);
    bool getAllowedValueInformation(LONG choicehandle, E_IF_BRENK_LANGUAGE_INDEX eLanguage, LONG* rawval,
                                    CComBSTR& choicestring);
    bool getDatabaseReleaseNotesInformation(T_ZV7_DBVERSION* dbversion);
    // The release as the DTMs' about pages show it: its number and text.
    bool GetDatabaseRelease(T_ID_TEXT* release);
    bool getText(LONG textID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, CComBSTR& text);

    // An interface record with every value empty and every text null.
    static void InitValue(PQ_IF_ZV7_VALUE* value);

protected:
    // Copies of a received record into the caller's: false when the copy
    // fails, and then the caller's record is as it was. The received record
    // is freed either way.
    static bool CopyModulInfo(PQ_IF_ZV7ModulInfo& source, T_ZV7_MODULINFO* target);
    static bool CopyConfigInfo(const PQ_IF_ZV7ConfigInfo& source, PQ_IF_ZV7ConfigInfo* target);
    static bool CopyBMCPModule(const T__IFZV7_CONFIG_BMCP_MODULE& source, T_ZV7_BMCP_MODULE* target);
    static bool CopyChoice(PQ__IF_ZV7Choice& source, T_ZV7_CHOICE* target);
    static bool CopyOperationMode(PQ__IF_ZV7OperationMode& source, T_ZV7_OPERATIONMODE* target);
    static bool CopyDBVersion(PQ__IF_ZV7DBVersion& source, T_ZV7_DBVERSION* target);
    // The mirror of the server's conversion.
    static bool CopyValue(PQ_IF_ZV7_VALUE& source, T_ZV7_VALUE* target);

private:
    // The interface for the calling thread; null when none is registered.
    ICBrenkHWDB* GetInterface() const;
    bool Register(ICBrenkHWDB* db);
    void Revoke();
    template <class Call>
    bool Ask(Call&& call);
    // A query with a received record: copied into *target on S_OK only.
    template <class Received, class Target, class Call, class Copy>
    bool AskForRecord(Target* target, Call&& call, Copy&& copy);
    template <class Call>
    bool AskForText(CComBSTR& target, Call&& call);
    using ValueQuery = HRESULT (ICBrenkHWDB::*)(LONG, E_IF_BRENK_LANGUAGE_INDEX, ULONG, PQ_IF_ZV7_VALUE*);
    using TwoTextQuery = HRESULT (ICBrenkHWDB::*)(LONG, E_IF_BRENK_LANGUAGE_INDEX, BSTR*, BSTR*);
    bool AskForValue(ValueQuery query, LONG id, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position, T_ZV7_VALUE* out);
    bool AskForTwoTexts(TwoTextQuery query, LONG id, E_IF_BRENK_LANGUAGE_INDEX eLanguage, CComBSTR& name,
                        CComBSTR& tooltip);

    T_GITInterface<ICBrenkHWDB> m_database;
    bool m_connected = false;
};
