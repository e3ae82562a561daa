// A row of the table "ModulPrmList": one parameter of a module.
#pragma once

#include "common/xmlhelperclass/CHWDBRow.h"

class CModulPrmListRow : public CHWDBRow {
public:
    CModulPrmListRow()
        : CHWDBRow(L"ModulPrmList", {{L"ModulID", E_HWDB_COLUMN_KIND::Number},
                                     {L"ParameterRef", E_HWDB_COLUMN_KIND::Number},
                                     {L"ParameterNumber", E_HWDB_COLUMN_KIND::Number},
                                     {L"Kommentar", E_HWDB_COLUMN_KIND::Text},
                                     {L"PrmVersion", E_HWDB_COLUMN_KIND::Number}})
    {
    }

    LONG GetParameterRef() const { return NumberAt(1); }
    LONG GetParameterNumber() const { return NumberAt(2); }
};
