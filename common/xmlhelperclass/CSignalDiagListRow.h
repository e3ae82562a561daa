// A row of the table "SignalDiagList": one diagnosis of a signal.
#pragma once

#include "common/xmlhelperclass/CHWDBRow.h"

class CSignalDiagListRow : public CHWDBRow {
public:
    CSignalDiagListRow()
        : CHWDBRow(L"SignalDiagList", {{L"SignalID", E_HWDB_COLUMN_KIND::Number},
                                       {L"DiagnosticNumber", E_HWDB_COLUMN_KIND::Number},
                                       {L"DiacnosticRef", E_HWDB_COLUMN_KIND::Number},
                                       {L"Kommentar", E_HWDB_COLUMN_KIND::Text}})
    {
    }

    LONG GetDiagnosticNumber() const { return NumberAt(1); }
    LONG GetDiacnosticRef() const { return NumberAt(2); }
};
