// A row of the table "AllowedValue": one choice: its raw value and text.
#pragma once

#include "common/xmlhelperclass/CHWDBRow.h"

class CAllowedValueRow : public CHWDBRow {
public:
    CAllowedValueRow()
        : CHWDBRow(L"AllowedValue", {{L"AllowedValueID", E_HWDB_COLUMN_KIND::Number},
                                     {L"Value", E_HWDB_COLUMN_KIND::Number},
                                     {L"TextRef", E_HWDB_COLUMN_KIND::Number},
                                     {L"Kommentar", E_HWDB_COLUMN_KIND::Text}})
    {
    }

    LONG GetValue() const { return NumberAt(1); }
    LONG GetTextRef() const { return NumberAt(2); }
};
