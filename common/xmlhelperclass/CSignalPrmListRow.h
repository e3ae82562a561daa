// A row of the table "SignalPrmList": one parameter of a signal.
#pragma once

#include "common/xmlhelperclass/CHWDBRow.h"

class CSignalPrmListRow : public CHWDBRow {
public:
    CSignalPrmListRow()
        : CHWDBRow(L"SignalPrmList", {{L"SignalID", E_HWDB_COLUMN_KIND::Number},
                                      {L"ParameterRef", E_HWDB_COLUMN_KIND::Number},
                                      {L"ParameterNumber", E_HWDB_COLUMN_KIND::Number},
                                      {L"Kommentar", E_HWDB_COLUMN_KIND::Text},
                                      {L"PrmVersion", E_HWDB_COLUMN_KIND::Number}})
    {
    }

    LONG GetParameterRef() const { return NumberAt(1); }
    LONG GetParameterNumber() const { return NumberAt(2); }
};
