// A row of the table "DatabaseReleaseNotes": one release of the database.
#pragma once

#include "common/xmlhelperclass/CHWDBRow.h"

class CDatabaseReleaseNotesRow : public CHWDBRow {
public:
    CDatabaseReleaseNotesRow()
        : CHWDBRow(L"DatabaseReleaseNotes", {{L"ID", E_HWDB_COLUMN_KIND::Number},
                                             {L"DatabaseVersion", E_HWDB_COLUMN_KIND::Text},
                                             {L"Date", E_HWDB_COLUMN_KIND::Text},
                                             {L"VersionComment", E_HWDB_COLUMN_KIND::Text}})
    {
    }

    CComBSTR GetDatabaseVersion() const { return TextAt(1); }
};
