// A row of the table "Text": one text in one language.
#pragma once

#include "common/xmlhelperclass/CHWDBRow.h"

class CTextRow : public CHWDBRow {
public:
    CTextRow()
        : CHWDBRow(L"Text", {{L"TextID", E_HWDB_COLUMN_KIND::Number},
                             {L"Language", E_HWDB_COLUMN_KIND::Number},
                             {L"Text", E_HWDB_COLUMN_KIND::Text}})
    {
    }

    CComBSTR GetText() const { return TextAt(2); }
};
