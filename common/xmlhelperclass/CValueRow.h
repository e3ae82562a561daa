// A row of the table "Value": where a value lies in the module data, its type, default, limits and choice list.
#pragma once

#include "common/xmlhelperclass/CHWDBRow.h"

class CValueRow : public CHWDBRow {
public:
    CValueRow()
        : CHWDBRow(L"Value", {{L"ValueID", E_HWDB_COLUMN_KIND::Number},
                              {L"Datatyp", E_HWDB_COLUMN_KIND::Number},
                              {L"ByteOffset", E_HWDB_COLUMN_KIND::Number},
                              {L"BitOffset", E_HWDB_COLUMN_KIND::Number},
                              {L"BitLen", E_HWDB_COLUMN_KIND::Number},
                              {L"Default", E_HWDB_COLUMN_KIND::Number},
                              {L"Min", E_HWDB_COLUMN_KIND::Number},
                              {L"Max", E_HWDB_COLUMN_KIND::Number},
                              {L"AllowedListRef", E_HWDB_COLUMN_KIND::Number},
                              {L"Kommentar", E_HWDB_COLUMN_KIND::Text},
                              {L"Anzeige", E_HWDB_COLUMN_KIND::Number}})
    {
    }

    LONG GetDatatyp() const { return NumberAt(1); }
    LONG GetByteOffset() const { return NumberAt(2); }
    LONG GetBitOffset() const { return NumberAt(3); }
    LONG GetBitLen() const { return NumberAt(4); }
    LONG GetDefault() const { return NumberAt(5); }
    LONG GetMin() const { return NumberAt(6); }
    LONG GetMax() const { return NumberAt(7); }
    LONG GetAllowedListRef() const { return NumberAt(8); }
    // How the value is shown (E_ZV7_VALUE_DISPLAY); 0 when the row has none.
    LONG GetDisplay() const { return NumberAt(10); }
};
