// A row of the table "Diagnostic": one diagnosis with its texts and value.
#pragma once

#include "common/xmlhelperclass/CHWDBRow.h"

class CDiagnosticRow : public CHWDBRow {
public:
    CDiagnosticRow()
        : CHWDBRow(L"Diagnostic", {{L"DiagID", E_HWDB_COLUMN_KIND::Number},
                                   {L"TextRef", E_HWDB_COLUMN_KIND::Number},
                                   {L"DiagClass", E_HWDB_COLUMN_KIND::Number},
                                   {L"IconName", E_HWDB_COLUMN_KIND::Text},
                                   {L"ValueRef", E_HWDB_COLUMN_KIND::Number},
                                   {L"ToolTipRef", E_HWDB_COLUMN_KIND::Number},
                                   {L"Kommentar", E_HWDB_COLUMN_KIND::Text}})
    {
    }

    LONG GetDiagID() const { return NumberAt(0); }
    LONG GetTextRef() const { return NumberAt(1); }
    LONG GetValueRef() const { return NumberAt(4); }
    LONG GetToolTipRef() const { return NumberAt(5); }
};
