// The interface of the hardware database server's one object, and the
// identities under which the server program and its class are registered.
#pragma once

#include "hwdb/BrenkHWDBTypes.h"
#include "platform/com/Dispatch.h"

// The interface's methods in the order of their dispatch ids (1 upward),
// each as X(name, dispatch-id name, parameters). This one list declares the
// interface, the methods of the client's proxy and of the server's object,
// the dispatch ids, and the server stub's table of methods.
#define ZV7_BRENKHWDB_METHODS(X)                                                                                       \
    X(Test, TEST, (INT * value))                                                                                       \
    X(setXMLSchemaPath, SETXMLSCHEMAPATH, (BSTR schemaPath))                                                           \
    X(getModulInformation, GETMODULINFORMATION,                                                                        \
      (E_IF_ZV7MODUL_TYPE eModulType, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG * position,                           \
       PQ_IF_ZV7ModulInfo * ModulInfo))                                                                                \
    X(getModulInformationByModulID, GETMODULINFORMATIONBYMODULID,                                                      \
      (LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, PQ_IF_ZV7ModulInfo * ModulInfo))                             \
    X(isProfibusKPX, ISPROFIBUSKPX, (LONG modulID, VARIANT_BOOL * isPBDtm))                                            \
    X(getRegisterCoilRanges, GETREGISTERCOILRANGES, (LONG modulID, ULONG * input, ULONG * output))                     \
    X(getModulSignalsToPrint, GETMODULSIGNALSTOPRINT, (LONG modulID, LONG * signalsToPrint))                           \
    X(getModulHartChannels, GETMODULHARTCHANNELS, (LONG modulID, LONG * hartChannels))                                 \
    X(getModulInformationByHardwareID, GETMODULINFORMATIONBYHARDWAREID,                                                \
      (LONG hardwareID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, PQ_IF_ZV7ModulInfo * ModulInfo))                          \
    X(getModulConfigInformation, GETMODULCONFIGINFORMATION, (LONG modulID, PQ_IF_ZV7ConfigInfo * ConfigInfo))          \
    X(getModulConfigInformationBMCP, GETMODULCONFIGINFORMATIONBMCP,                                                    \
      (LONG modulID, T__IFZV7_CONFIG_BMCP_MODULE * ModulConf))                                                         \
    X(getParameterInformation, GETPARAMETERINFORMATION,                                                                \
      (LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG index, PQ_IF_ZV7_VALUE * ParamInfo))                   \
    X(getSignalParameterInformation, GETSIGNALPARAMETERINFORMATION,                                                    \
      (LONG signalID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position, PQ_IF_ZV7_VALUE * ParamInfo))               \
    X(getParameterName, GETPARAMETERNAME,                                                                              \
      (LONG paramhandle, E_IF_BRENK_LANGUAGE_INDEX eLanguage, BSTR * currentname, BSTR * currenttooltip))              \
    X(getDiagnoseName, GETDIAGNOSENAME,                                                                                \
      (LONG diaghandle, E_IF_BRENK_LANGUAGE_INDEX eLanguage, BSTR * currentname, BSTR * currenttooltip))               \
    X(getSignalName, GETSIGNALNAME,                                                                                    \
      (LONG signalhandle, E_IF_BRENK_LANGUAGE_INDEX eLanguage, BSTR * currentname, BSTR * currenttooltip))             \
    X(getChoiceInformation, GETCHOICEINFORMATION,                                                                      \
      (LONG allowedListRef, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position, PQ__IF_ZV7Choice * choice))           \
    X(getChoiceInformationByValue, GETCHOICEINFORMATIONBYVALUE,                                                        \
      (LONG allowedListRef, LONG value, E_IF_BRENK_LANGUAGE_INDEX eLanguage, LONG * choicehandle,                      \
       BSTR * choicestring))                                                                                           \
    X(getKPXStateByValue, GETKPXSTATEBYVALUE, (BYTE state, E_IF_BRENK_LANGUAGE_INDEX eLanguage, BSTR * statestring))   \
    X(getSignalInformation, GETSIGNALINFORMATION,                                                                      \
      (LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position, PQ_IF_ZV7_VALUE * SignalInfo))               \
    X(getSignalNumber, GETSIGNALNUMBER, (LONG modulID, LONG signalNumber, LONG * signalhandle))                        \
    X(getSignalHandle, GETSIGNALHANDLE, (LONG modulID, ULONG position, LONG * signalhandle))                           \
    X(getDiagnoseInformation, GETDIAGNOSEINFORMATION,                                                                  \
      (LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position, PQ_IF_ZV7_VALUE * DiagInfo))                 \
    X(getSignalDiagnoseInformation, GETSIGNALDIAGNOSEINFORMATION,                                                      \
      (LONG signalID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position, PQ_IF_ZV7_VALUE * DiagInfo))                \
    X(getOperationMode, GETOPERATIONMODE,                                                                              \
      (LONG modulID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, ULONG position, PQ__IF_ZV7OperationMode * Mode))             \
    X(getAllowedValueInformation, GETALLOWEDVALUEINFORMATION,                                                          \
      (LONG choicehandle, E_IF_BRENK_LANGUAGE_INDEX eLanguage, LONG * rawval, BSTR * choicestring))                    \
    X(getDatabaseReleaseNotesInformation, GETDATABASERELEASENOTESINFORMATION, (PQ__IF_ZV7DBVersion * dbversion))       \
    X(getText, GETTEXT, (LONG textID, E_IF_BRENK_LANGUAGE_INDEX eLanguage, BSTR * text))

// Turns one entry of the list into a pure virtual method and drops the id. The parameter list
// arrives with its own parentheses, which keep its commas from splitting the macro's arguments:
// the entry getSignalNumber becomes "virtual HRESULT getSignalNumber (LONG modulID, LONG
// signalNumber, LONG * signalhandle) = 0;". An entry must therefore keep the parentheses even
// around a single parameter.
#define ZV7_BRENKHWDB_PURE(name, id, parameters) virtual HRESULT name parameters = 0;
// The method declarations of a class that implements the interface.
#define ZV7_BRENKHWDB_OVERRIDE(name, id, parameters) HRESULT name parameters override;
// Pastes the upper-case name behind DISPID_HWDB_, so GETTEXT gives DISPID_HWDB_GETTEXT. The
// preprocessor cannot change the case of a name, so the list spells each one twice. The comma at
// the end belongs to the expansion and makes the entries a valid enumerator list.
#define ZV7_BRENKHWDB_DISPID(name, id, parameters) DISPID_HWDB_##id,

// The virtual methods follow those of IDispatch in the order of the list, so the list fixes the
// layout of the method table as well as the dispatch ids. An entry inserted or moved in the middle
// shifts both for the entries behind it, and a client and a server built from different lists
// would then call the wrong method. A new method belongs at the end, and a changed parameter list
// needs both sides rebuilt.
struct ICBrenkHWDB : IDispatch {
    // Ties the interface to its identifier and its base. The identifier is what a client passes
    // when it creates the object, so an incompatible change of the methods calls for a new one.
    ZV7_INTERFACE(ICBrenkHWDB, IDispatch, "2CF64F12-1F03-4C79-9175-F3E4D0CAA4CF")
    ZV7_BRENKHWDB_METHODS(ZV7_BRENKHWDB_PURE)
};
// Read from the interface itself, so the identifier's text stands in one place and the two
// spellings cannot drift apart.
constexpr IID IID_ICBrenkHWDB = ICBrenkHWDB::iid;

// The method numbers on the wire are the methods' dispatch ids, 1 upward
// in the order of the list (DISPID_HWDB_TEST = 1 ... DISPID_HWDB_GETTEXT).
enum E_BRENKHWDB_DISPID : ULONG {
    // Takes the value 0, so the first entry of the list gets 1 without a number of its own.
    // Without this line the ids would start at 0 and each method would move down by one.
    DISPID_HWDB_NONE = 0,  // no method
    // The entries carry no explicit values and count on from 0: setXMLSchemaPath is second in the
    // list and gets 2, getText is last and gets 28.
    ZV7_BRENKHWDB_METHODS(ZV7_BRENKHWDB_DISPID)
};

// The class identifier that clients pass to CoCreateInstance. Registration writes it as the key
// below "CLSID" and as the "CLSID" value of both ProgIDs, so a changed identifier no longer
// matches the entries of a program registered earlier.
constexpr CLSID CLSID_CBrenkHWDB = MakeGuid("E03109F6-F891-4939-82D4-6DF4768375D5");
// The type library's identifier, which registration writes into the "TypeLib" key of the class.
constexpr GUID LIBID_BRENKHWDBLib = MakeGuid("AF6B793C-974D-409C-B70F-8242DD2D24AD");
// The application's identifier. It names a key below "AppID", and the class key and
// "AppID\BrenkHWDB.EXE" each refer to it by an "AppID" value, so the three entries have to agree.
constexpr GUID APPID_BrenkHWDB = MakeGuid("909B9526-0B16-4795-87FF-A67A4BBFD1BA");
