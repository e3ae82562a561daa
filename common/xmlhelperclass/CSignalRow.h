// A row of the table "Signal": one signal with its process value, range, diagnoses and parameters.
#pragma once

#include "common/xmlhelperclass/CHWDBRow.h"

class CSignalRow : public CHWDBRow {
public:
    CSignalRow()
        : CHWDBRow(L"Signal", {{L"SignalID", E_HWDB_COLUMN_KIND::Number},
                               {L"TextRef", E_HWDB_COLUMN_KIND::Number},
                               {L"OperationMode", E_HWDB_COLUMN_KIND::Number},
                               {L"ManualValueRef", E_HWDB_COLUMN_KIND::Number},
                               {L"ProcessDataRef", E_HWDB_COLUMN_KIND::Number},
                               {L"SignalRangeRef", E_HWDB_COLUMN_KIND::Number},
                               {L"Direction", E_HWDB_COLUMN_KIND::Number},
                               {L"SignalDiagRef", E_HWDB_COLUMN_KIND::Number},
                               {L"SignalPrmRef", E_HWDB_COLUMN_KIND::Number},
                               {L"Terminal", E_HWDB_COLUMN_KIND::Text},
                               {L"ToolTipRef", E_HWDB_COLUMN_KIND::Number},
                               {L"Kommentar", E_HWDB_COLUMN_KIND::Text}})
    {
    }

    LONG GetSignalID() const { return NumberAt(0); }
    LONG GetTextRef() const { return NumberAt(1); }
    LONG GetProcessDataRef() const { return NumberAt(4); }
    LONG GetSignalRangeRef() const { return NumberAt(5); }
    LONG GetDirection() const { return NumberAt(6); }
    LONG GetSignalDiagRef() const { return NumberAt(7); }
    LONG GetSignalPrmRef() const { return NumberAt(8); }
    CComBSTR GetTerminal() const { return TextAt(9); }
    LONG GetToolTipRef() const { return NumberAt(10); }
};
