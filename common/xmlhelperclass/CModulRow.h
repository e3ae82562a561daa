// A row of the table "Modul": one module type in one operation mode.
#pragma once

#include "common/xmlhelperclass/CHWDBRow.h"

class CModulRow : public CHWDBRow {
public:
    CModulRow()
        : CHWDBRow(L"Modul", {{L"ModulID", E_HWDB_COLUMN_KIND::Number},
                              {L"TextRef", E_HWDB_COLUMN_KIND::Number},
                              {L"TypNr", E_HWDB_COLUMN_KIND::Text},
                              {L"ModulTyp", E_HWDB_COLUMN_KIND::Number},
                              {L"Family", E_HWDB_COLUMN_KIND::Text},
                              {L"SubFamily", E_HWDB_COLUMN_KIND::Text},
                              {L"PrmVersion", E_HWDB_COLUMN_KIND::Text},
                              {L"PrmLength", E_HWDB_COLUMN_KIND::Number},
                              {L"Group", E_HWDB_COLUMN_KIND::Number},
                              {L"FunctionMode", E_HWDB_COLUMN_KIND::Number},
                              {L"HardwareNumber", E_HWDB_COLUMN_KIND::Number},
                              {L"TelRef", E_HWDB_COLUMN_KIND::Number},
                              {L"InputFailureMode", E_HWDB_COLUMN_KIND::Number},
                              {L"OutputFailureMode", E_HWDB_COLUMN_KIND::Number},
                              {L"InputFailureValue", E_HWDB_COLUMN_KIND::Text},
                              {L"OutputFailureValue", E_HWDB_COLUMN_KIND::Text},
                              {L"OperationMode", E_HWDB_COLUMN_KIND::Number},
                              {L"RangeInput", E_HWDB_COLUMN_KIND::Number},
                              {L"RangeOutput", E_HWDB_COLUMN_KIND::Number},
                              {L"LoadBothKPX", E_HWDB_COLUMN_KIND::Number},
                              {L"SignalsToPrint", E_HWDB_COLUMN_KIND::Number},
                              {L"DefaultFunctionMode", E_HWDB_COLUMN_KIND::Number},
                              {L"DPConfigData", E_HWDB_COLUMN_KIND::TextFromZero},
                              {L"HARTChann", E_HWDB_COLUMN_KIND::Number}})
    {
    }

    LONG GetModulID() const { return NumberAt(0); }
    LONG GetTextRef() const { return NumberAt(1); }
    CComBSTR GetTypNr() const { return TextAt(2); }
    LONG GetModulTyp() const { return NumberAt(3); }
    CComBSTR GetSubFamily() const { return TextAt(5); }
    LONG GetGroup() const { return NumberAt(8); }
    LONG GetFunctionMode() const { return NumberAt(9); }
    LONG GetHardwareNumber() const { return NumberAt(10); }
    LONG GetTelRef() const { return NumberAt(11); }
    LONG GetRangeInput() const { return NumberAt(17); }
    LONG GetRangeOutput() const { return NumberAt(18); }
    LONG GetSignalsToPrint() const { return NumberAt(20); }
    LONG GetDefaultFunctionMode() const { return NumberAt(21); }
    CComBSTR GetDPConfigData() const { return TextAt(22); }
    LONG GetHARTChann() const { return NumberAt(23); }
};
