// The database interface in a client process: each method goes to the
// server's object over the local-server channel and brings back its result
// and, when it succeeded, its out-arguments. Null out-pointers are answered
// E_POINTER here without a call.
#pragma once

#include "hwdb/ICBrenkHWDB.h"
#include "platform/com/CRemoteObject.h"
#include "platform/com/CWireReader.h"
#include "platform/com/ComObject.h"

#include <functional>
#include <memory>

class CBrenkHWDBInterfaceProxy final
    : public zv7::com::ComObject<CBrenkHWDBInterfaceProxy, zv7::com::DispatchImpl<ICBrenkHWDB>> {
public:
    static constexpr bool aggregatable = false;
    static constexpr bool counts_module_lock = false;

    explicit CBrenkHWDBInterfaceProxy(std::shared_ptr<zv7::com::CRemoteObject> remote = nullptr);

    // Registers this proxy and the server's stub for ICBrenkHWDB; clients
    // and the server program call it before their first activation.
    static void RegisterMarshaller();
    static HRESULT Create(std::shared_ptr<zv7::com::CRemoteObject> remote, REFIID iid, void** ppv);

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
    using OutReader = std::function<bool(zv7::com::CWireReader&)>;
    // Calls the method; its out-arguments are read only after success,
    // except by `always` (an in-out argument the server moves on failure too).
    HRESULT Invoke(ULONG method, const zv7::com::CWireWriter& args, const OutReader& outs,
                   const OutReader& always = nullptr);
    HRESULT TwoTexts(ULONG method, LONG id, E_IF_BRENK_LANGUAGE_INDEX eLanguage, BSTR* first, BSTR* second);
    template <class Record>
    HRESULT RecordAt(ULONG method, LONG id, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position, Record* record);

    std::shared_ptr<zv7::com::CRemoteObject> m_remote;
};
