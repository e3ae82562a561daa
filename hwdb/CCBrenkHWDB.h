// The one database object of the hardware database server: every DTM on
// the machine asks it about module types. The first client's folder holds
// for the life of the process; the tables load on first use and stay.
#pragma once

#include "hwdb/CBrenkIdlConvert.h"
#include "hwdb/ICBrenkHWDB.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/ComObject.h"

#include <atomic>
#include <mutex>

class CBrenkXMLMsg;
class CBrenkHWDBTableRelations;

class CCBrenkHWDB final : public zv7::com::ComObject<CCBrenkHWDB, zv7::com::DispatchImpl<ICBrenkHWDB>> {
public:
    static constexpr bool aggregatable = false;
    // The object locks the server program itself: only references beyond
    // the class factory's own keep the program alive.
    static constexpr bool counts_module_lock = false;

    CCBrenkHWDB();
    ~CCBrenkHWDB() override;

    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT Test(INT* value) override;
    HRESULT setXMLSchemaPath(BSTR schemaPath) override;
    HRESULT getModulInformation(E_IF_ZV7MODUL_TYPE eModulType, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG* position,
                                PQ_IF_ZV7ModulInfo* ModulInfo) override;
    HRESULT getModulInformationByModulID(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                         PQ_IF_ZV7ModulInfo* ModulInfo) override;
    HRESULT isProfibusKPX(LONG modulID, VARIANT_BOOL* isPBDtm) override;
    HRESULT getRegisterCoilRanges(LONG modulID, ULONG* input, ULONG* output) override;
    HRESULT getModulSignalsToPrint(LONG modulID, LONG* signalsToPrint) override;
    HRESULT getModulHartChannels(LONG modulID, LONG* hartChannels) override;
    HRESULT getModulInformationByHardwareID(LONG hardwareID, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                            PQ_IF_ZV7ModulInfo* ModulInfo) override;
    HRESULT getModulConfigInformation(LONG modulID, PQ_IF_ZV7ConfigInfo* ConfigInfo) override;
    HRESULT getModulConfigInformationBMCP(LONG modulID, T__IFZV7_CONFIG_BMCP_MODULE* ModulConf) override;
    HRESULT getParameterInformation(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG index,
                                    PQ_IF_ZV7_VALUE* ParamInfo) override;
    HRESULT getSignalParameterInformation(LONG signalID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                          PQ_IF_ZV7_VALUE* ParamInfo) override;
    HRESULT getParameterName(LONG paramhandle, E_IF_BRENK_LANGUAGE_INDEX eLanguage, BSTR* currentname,
                             BSTR* currenttooltip) override;
    HRESULT getDiagnoseName(LONG diaghandle, E_IF_BRENK_LANGUAGE_INDEX eLanguage, BSTR* currentname,
                            BSTR* currenttooltip) override;
    HRESULT getSignalName(LONG signalhandle, E_IF_BRENK_LANGUAGE_INDEX eLanguage, BSTR* currentname,
                          BSTR* currenttooltip) override;
    HRESULT getChoiceInformation(LONG allowedListRef, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                 PQ__IF_ZV7Choice* choice) override;
    HRESULT getChoiceInformationByValue(LONG allowedListRef, LONG value, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                        LONG* choicehandle, BSTR* choicestring) override;
    HRESULT getKPXStateByValue(BYTE state, E_IF_BRENK_LANGUAGE_INDEX eLanguage, BSTR* statestring) override;
    HRESULT getSignalInformation(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                 PQ_IF_ZV7_VALUE* SignalInfo) override;
    HRESULT getSignalNumber(LONG modulID, LONG signalNumber, LONG* signalhandle) override;
    HRESULT getSignalHandle(LONG modulID, ULONG position, LONG* signalhandle) override;
    HRESULT getDiagnoseInformation(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                   PQ_IF_ZV7_VALUE* DiagInfo) override;
    HRESULT getSignalDiagnoseInformation(LONG signalID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                         PQ_IF_ZV7_VALUE* DiagInfo) override;
    HRESULT getOperationMode(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                             PQ__IF_ZV7OperationMode* Mode) override;
    HRESULT getAllowedValueInformation(LONG choicehandle, E_IF_BRENK_LANGUAGE_INDEX eLanguage, LONG* rawval,
                                       BSTR* choicestring) override;
    HRESULT getDatabaseReleaseNotesInformation(PQ__IF_ZV7DBVersion* dbversion) override;
    HRESULT getText(LONG textID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, BSTR* text) override;

private:
    // Runs one query: E_FAIL before a folder was chosen, when the query
    // finds nothing, on any exception, and when the answer cannot be copied.
    template <class Query>
    HRESULT Ask(Query&& query);
    HRESULT TwoTexts(bool (CBrenkHWDBTableRelations::*query)(LONG, LONG, CComBSTR&, CComBSTR&), LONG id,
                     E_IF_BRENK_LANGUAGE_INDEX eLanguage, BSTR* first, BSTR* second);
    // A query with a number and a text out, both written only on success.
    template <class Query>
    HRESULT NumberAndText(LONG* number, BSTR* text, Query&& query);
    template <class Record>
    HRESULT ValueAt(bool (CBrenkHWDBTableRelations::*query)(LONG, LONG, ULONG, T_ZV7_VALUE*), LONG id,
                    E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position, Record* out);

    std::atomic<LONG> m_counter{0};
    CComBSTR m_folder;
    CBrenkXMLMsg* m_store = nullptr;
    // Published once, after the store: queries read it without a lock.
    std::atomic<CBrenkHWDBTableRelations*> m_relations{nullptr};
    CBrenkIdlConvert m_convert;
    std::mutex m_folderMutex;
};
