// A row of the table "Parameter": one parameter with its texts, access and value.
#pragma once

#include "common/xmlhelperclass/CHWDBRow.h"

class CParameterRow : public CHWDBRow {
public:
    CParameterRow()
        : CHWDBRow(L"Parameter", {{L"ParameterID", E_HWDB_COLUMN_KIND::Number},
                                  {L"TextRef", E_HWDB_COLUMN_KIND::Number},
                                  {L"StorageClass", E_HWDB_COLUMN_KIND::Number},
                                  {L"RuntimeClass", E_HWDB_COLUMN_KIND::Number},
                                  {L"AcessLevel", E_HWDB_COLUMN_KIND::Number},
                                  {L"Visible", E_HWDB_COLUMN_KIND::Number},
                                  {L"ValueRef", E_HWDB_COLUMN_KIND::Number},
                                  {L"ToolTipRef", E_HWDB_COLUMN_KIND::Number},
                                  {L"Kommentar", E_HWDB_COLUMN_KIND::Text}})
    {
    }

    LONG GetParameterID() const { return NumberAt(0); }
    LONG GetTextRef() const { return NumberAt(1); }
    LONG GetAcessLevel() const { return NumberAt(4); }
    LONG GetVisible() const { return NumberAt(5); }
    LONG GetValueRef() const { return NumberAt(6); }
    LONG GetToolTipRef() const { return NumberAt(7); }
};
