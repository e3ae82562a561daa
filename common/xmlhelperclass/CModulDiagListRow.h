// A row of the table "ModulDiagList": one diagnosis of a module.
#pragma once

#include "common/xmlhelperclass/CHWDBRow.h"

class CModulDiagListRow : public CHWDBRow {
public:
    CModulDiagListRow()
        : CHWDBRow(L"ModulDiagList", {{L"ModulID", E_HWDB_COLUMN_KIND::Number},
                                      {L"DiagnosticNumber", E_HWDB_COLUMN_KIND::Number},
                                      {L"DiagnosticRef", E_HWDB_COLUMN_KIND::Number},
                                      {L"Kommentar", E_HWDB_COLUMN_KIND::Text}})
    {
    }

    LONG GetDiagnosticNumber() const { return NumberAt(1); }
    LONG GetDiagnosticRef() const { return NumberAt(2); }
};
