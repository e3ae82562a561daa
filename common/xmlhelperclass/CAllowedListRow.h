// A row of the table "AllowedList": one entry of a choice list.
#pragma once

#include "common/xmlhelperclass/CHWDBRow.h"

class CAllowedListRow : public CHWDBRow {
public:
    CAllowedListRow()
        : CHWDBRow(L"AllowedList", {{L"AllowedListID", E_HWDB_COLUMN_KIND::Number},
                                    {L"AllowedValueRef", E_HWDB_COLUMN_KIND::Number},
                                    {L"ValueNumber", E_HWDB_COLUMN_KIND::Number},
                                    {L"Kommentar", E_HWDB_COLUMN_KIND::Text}})
    {
    }

    LONG GetAllowedValueRef() const { return NumberAt(1); }
};
