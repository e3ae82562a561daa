// The questions of the hardware database interface, answered by joining
// rows of the catalogue's tables. One method per interface query, with the
// interface's arguments and a boolean result; the program-side records are
// copied into the interface's records by CBrenkIdlConvert.
//
// Keeps no state between calls: every row object is local to one call, so
// any number of calls may run at once; each table lookup takes the store's
// lock for its own duration only.
#pragma once

#include "common/helperclass/T_ZV7_VALUE.h"
#include "hwdb/BrenkHWDBTypes.h"
#include "hwdb/HWDBRecords.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/Variant.h"
#include "platform/win/WinTypes.h"

class CBrenkXMLMsg;
class CModulRow;
class CValueRow;

class CBrenkHWDBTableRelations {
public:
    // getModulInformation's kind for a central module on Ethernet in
    // function mode 5, which the interface's enumeration does not name.
    static constexpr LONG ModulKindEthernetMode5 = 30000;
    // The parameter version the queries ask for.
    static constexpr LONG CurrentPrmVersion = 1;
    // Visible and AcessLevel value of a hidden or not writable parameter.
    static constexpr LONG ColumnOff = 255;
    // Text ids of the central module's state byte.
    static constexpr LONG KpxStateFaultText = 1233;
    static constexpr LONG KpxStateActiveText = 1232;
    static constexpr LONG KpxStateFirstText = 1222;

    // The store is not owned and must outlive the query object.
    explicit CBrenkHWDBTableRelations(CBrenkXMLMsg* store);
    virtual ~CBrenkHWDBTableRelations();

    bool getModulInformation(LONG eModulType, LONG eLanguage, ULONG* position, T_ZV7_MODULINFO* modulInfo);
    bool getModulInformationByModulID(LONG modulID, LONG eLanguage, T_ZV7_MODULINFO* modulInfo);
    bool isProfibusKPX(LONG modulID, bool* isPBDtm);
    bool getRegisterCoilRanges(LONG modulID, ULONG* input, ULONG* output);
    bool getModulSignalsToPrint(LONG modulID, LONG* signalsToPrint);
    bool getModulHartChannels(LONG modulID, LONG* hartChannels);
    bool getModulInformationByHardwareID(LONG hardwareID, LONG eLanguage, T_ZV7_MODULINFO* modulInfo);
    bool getModulConfigInformation(LONG modulID, PQ_IF_ZV7ConfigInfo* configInfo);
    bool getModulConfigInformationBMCP(LONG modulID, T_ZV7_BMCP_MODULE* modulConf);
    bool getParameterInformation(LONG modulID, LONG eLanguage, ULONG index, T_ZV7_VALUE* paramInfo);
    bool getSignalParameterInformation(LONG signalID, LONG eLanguage, ULONG position, T_ZV7_VALUE* paramInfo);
    bool getParameterName(LONG paramhandle, LONG eLanguage, CComBSTR& currentname, CComBSTR& currenttooltip);
    bool getDiagnoseName(LONG diaghandle, LONG eLanguage, CComBSTR& currentname, CComBSTR& currenttooltip);
    bool getSignalName(LONG signalhandle, LONG eLanguage, CComBSTR& currentname, CComBSTR& currenttooltip);
    bool getChoiceInformation(LONG allowedListRef, LONG eLanguage, ULONG position, T_ZV7_CHOICE* choice);
    bool getChoiceInformationByValue(LONG allowedListRef, LONG value, LONG eLanguage, LONG* choicehandle,
                                     CComBSTR& choicestring);
    bool getKPXStateByValue(BYTE state, LONG eLanguage, CComBSTR& statestring);
    bool getSignalInformation(LONG modulID, LONG eLanguage, ULONG position, T_ZV7_VALUE* signalInfo);
    bool getSignalNumber(LONG modulID, LONG signalNumber, LONG* signalhandle);
    bool getSignalHandle(LONG modulID, ULONG position, LONG* signalhandle);
    bool getDiagnoseInformation(LONG modulID, LONG eLanguage, ULONG position, T_ZV7_VALUE* diagInfo);
    bool getSignalDiagnoseInformation(LONG signalID, LONG eLanguage, ULONG position, T_ZV7_VALUE* diagInfo);
    // A central module on Ethernet has no variants: it answers itself at
    // position 0 and nothing beyond, so that an enumeration ends.
    bool getOperationMode(LONG modulID, LONG eLanguage, ULONG position, T_ZV7_OPERATIONMODE* mode);
    bool getAllowedValueInformation(LONG choicehandle, LONG eLanguage, LONG* rawval, CComBSTR& choicestring);
    bool getDatabaseReleaseNotesInformation(T_ZV7_DBVERSION* dbversion);
    bool getText(LONG textID, LONG eLanguage, CComBSTR& text);

    // The number as a value of the data type: boolean, 8/16-bit signed as
    // VT_I2, 32-bit and 16/32-bit unsigned as VT_I4, 8-bit unsigned as
    // VT_UI1, float as VT_R4, the text types as the empty text, any other
    // type empty. A number that does not fit the narrower type stays VT_I4.
    static void MakeTypedValue(LONG datatyp, LONG number, VARIANT* out);
    static void MakeFloatValue(float number, VARIANT* out);
    // The choice at position p of an allowed list: its handle (not written
    // when the list has no such entry) and its text (empty when missing).
    bool GetChoiceText(LONG allowedListID, LONG position, LONG eLanguage, CComBSTR& text, ULONG* handle);
    // Up to four dotted decimal numbers, each cut to 8 bits, packed from the
    // highest byte down; 0 for a text without a digit.
    static void ParseVersionText(const CComBSTR& text, ULONG* out);
    static bool IsDigit(wchar_t c);

private:
    bool LookupText(LONG textID, LONG eLanguage, CComBSTR& text);
    bool FindModul(LONG modulID, CModulRow& row);
    // Fills what the parameter and diagnosis records share from a Value row.
    void FillCommonParts(const CValueRow& valueRow, LONG eLanguage, T_ZV7_VALUE& record);
    bool FillParameter(LONG parameterRef, LONG parameterNumber, LONG eLanguage, T_ZV7_VALUE& record);
    bool FillDiagnosis(LONG diagnosticRef, LONG diagnosticNumber, LONG eLanguage, T_ZV7_VALUE& record);
    // Runs read on the module row of the id; false when there is none.
    template <class Read>
    bool ReadModul(LONG modulID, Read read);
    // Name and tool tip of a parameter, diagnosis or signal row; both texts must exist.
    template <class Row>
    bool NameAndToolTipOf(bool (CBrenkXMLMsg::*lookup)(LONG, Row*), LONG id, LONG eLanguage, CComBSTR& name,
                          CComBSTR& tooltip);

    CBrenkXMLMsg* m_store;
};
