// A row of the table "KpxDiagList": one diagnosis of a central module (read by no query).
#pragma once

#include "common/xmlhelperclass/CHWDBRow.h"

class CKpxDiagListRow : public CHWDBRow {
public:
    CKpxDiagListRow()
        : CHWDBRow(L"KpxDiagList", {{L"ModulID", E_HWDB_COLUMN_KIND::Number},
                                    {L"DiagnosticNumber", E_HWDB_COLUMN_KIND::Number},
                                    {L"DiagnosticRef", E_HWDB_COLUMN_KIND::Number},
                                    {L"Kommentar", E_HWDB_COLUMN_KIND::Text}})
    {
    }
};
