// The interface of the hardware database server's one object, and the
// identities under which the server program and its class are registered.
#pragma once

#include "hwdb/BrenkHWDBTypes.h"
#include "platform/com/Dispatch.h"

struct ICBrenkHWDB : IDispatch {
    ZV7_INTERFACE(ICBrenkHWDB, IDispatch, "2CF64F12-1F03-4C79-9175-F3E4D0CAA4CF")
    virtual HRESULT Test(INT* value) = 0;
    virtual HRESULT setXMLSchemaPath(BSTR schemaPath) = 0;
    virtual HRESULT getModulInformation(E_IF_ZV7MODUL_TYPE eModulType, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                        ULONG* position, PQ_IF_ZV7ModulInfo* ModulInfo) = 0;
    virtual HRESULT getModulInformationByModulID(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                                 PQ_IF_ZV7ModulInfo* ModulInfo) = 0;
    virtual HRESULT isProfibusKPX(LONG modulID, VARIANT_BOOL* isPBDtm) = 0;
    virtual HRESULT getRegisterCoilRanges(LONG modulID, ULONG* input, ULONG* output) = 0;
    virtual HRESULT getModulSignalsToPrint(LONG modulID, LONG* signalsToPrint) = 0;
    virtual HRESULT getModulHartChannels(LONG modulID, LONG* hartChannels) = 0;
    virtual HRESULT getModulInformationByHardwareID(LONG hardwareID, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                                    PQ_IF_ZV7ModulInfo* ModulInfo) = 0;
    virtual HRESULT getModulConfigInformation(LONG modulID, PQ_IF_ZV7ConfigInfo* ConfigInfo) = 0;
    virtual HRESULT getModulConfigInformationBMCP(LONG modulID, T__IFZV7_CONFIG_BMCP_MODULE* ModulConf) = 0;
    virtual HRESULT getParameterInformation(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG index,
                                            PQ_IF_ZV7_VALUE* ParamInfo) = 0;
    virtual HRESULT getSignalParameterInformation(LONG signalID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                                  PQ_IF_ZV7_VALUE* ParamInfo) = 0;
    virtual HRESULT getParameterName(LONG paramhandle, E_IF_BRENK_LANGUAGE_INDEX eLanguage, BSTR* currentname,
                                     BSTR* currenttooltip) = 0;
    virtual HRESULT getDiagnoseName(LONG diaghandle, E_IF_BRENK_LANGUAGE_INDEX eLanguage, BSTR* currentname,
                                    BSTR* currenttooltip) = 0;
    virtual HRESULT getSignalName(LONG signalhandle, E_IF_BRENK_LANGUAGE_INDEX eLanguage, BSTR* currentname,
                                  BSTR* currenttooltip) = 0;
    virtual HRESULT getChoiceInformation(LONG allowedListRef, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                         PQ__IF_ZV7Choice* choice) = 0;
    virtual HRESULT getChoiceInformationByValue(LONG allowedListRef, LONG value, E_IF_BRENK_LANGUAGE_INDEX eLanguage,
                                                LONG* choicehandle, BSTR* choicestring) = 0;
    virtual HRESULT getKPXStateByValue(BYTE state, E_IF_BRENK_LANGUAGE_INDEX eLanguage, BSTR* statestring) = 0;
    virtual HRESULT getSignalInformation(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                         PQ_IF_ZV7_VALUE* SignalInfo) = 0;
    virtual HRESULT getSignalNumber(LONG modulID, LONG signalNumber, LONG* signalhandle) = 0;
    virtual HRESULT getSignalHandle(LONG modulID, ULONG position, LONG* signalhandle) = 0;
    virtual HRESULT getDiagnoseInformation(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                           PQ_IF_ZV7_VALUE* DiagInfo) = 0;
    virtual HRESULT getSignalDiagnoseInformation(LONG signalID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                                 PQ_IF_ZV7_VALUE* DiagInfo) = 0;
    virtual HRESULT getOperationMode(LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position,
                                     PQ__IF_ZV7OperationMode* Mode) = 0;
    virtual HRESULT getAllowedValueInformation(LONG choicehandle, E_IF_BRENK_LANGUAGE_INDEX eLanguage, LONG* rawval,
                                               BSTR* choicestring) = 0;
    virtual HRESULT getDatabaseReleaseNotesInformation(PQ__IF_ZV7DBVersion* dbversion) = 0;
    virtual HRESULT getText(LONG textID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, BSTR* text) = 0;
};
constexpr IID IID_ICBrenkHWDB = ICBrenkHWDB::iid;

// The method numbers on the wire are the methods' dispatch ids.
enum E_BRENKHWDB_DISPID : ULONG {
    DISPID_HWDB_TEST = 1,
    DISPID_HWDB_SETXMLSCHEMAPATH,
    DISPID_HWDB_GETMODULINFORMATION,
    DISPID_HWDB_GETMODULINFORMATIONBYMODULID,
    DISPID_HWDB_ISPROFIBUSKPX,
    DISPID_HWDB_GETREGISTERCOILRANGES,
    DISPID_HWDB_GETMODULSIGNALSTOPRINT,
    DISPID_HWDB_GETMODULHARTCHANNELS,
    DISPID_HWDB_GETMODULINFORMATIONBYHARDWAREID,
    DISPID_HWDB_GETMODULCONFIGINFORMATION,
    DISPID_HWDB_GETMODULCONFIGINFORMATIONBMCP,
    DISPID_HWDB_GETPARAMETERINFORMATION,
    DISPID_HWDB_GETSIGNALPARAMETERINFORMATION,
    DISPID_HWDB_GETPARAMETERNAME,
    DISPID_HWDB_GETDIAGNOSENAME,
    DISPID_HWDB_GETSIGNALNAME,
    DISPID_HWDB_GETCHOICEINFORMATION,
    DISPID_HWDB_GETCHOICEINFORMATIONBYVALUE,
    DISPID_HWDB_GETKPXSTATEBYVALUE,
    DISPID_HWDB_GETSIGNALINFORMATION,
    DISPID_HWDB_GETSIGNALNUMBER,
    DISPID_HWDB_GETSIGNALHANDLE,
    DISPID_HWDB_GETDIAGNOSEINFORMATION,
    DISPID_HWDB_GETSIGNALDIAGNOSEINFORMATION,
    DISPID_HWDB_GETOPERATIONMODE,
    DISPID_HWDB_GETALLOWEDVALUEINFORMATION,
    DISPID_HWDB_GETDATABASERELEASENOTESINFORMATION,
    DISPID_HWDB_GETTEXT,
};

constexpr CLSID CLSID_CBrenkHWDB = MakeGuid("E03109F6-F891-4939-82D4-6DF4768375D5");
constexpr GUID LIBID_BRENKHWDBLib = MakeGuid("AF6B793C-974D-409C-B70F-8242DD2D24AD");
constexpr GUID APPID_BrenkHWDB = MakeGuid("909B9526-0B16-4795-87FF-A67A4BBFD1BA");
