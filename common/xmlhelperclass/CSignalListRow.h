// A row of the table "SignalList": one signal of a module.
#pragma once

#include "common/xmlhelperclass/CHWDBRow.h"

class CSignalListRow : public CHWDBRow {
public:
    CSignalListRow()
        : CHWDBRow(L"SignalList", {{L"ModulID", E_HWDB_COLUMN_KIND::Number},
                                   {L"SiganalRef", E_HWDB_COLUMN_KIND::Number},
                                   {L"SignalNumber", E_HWDB_COLUMN_KIND::Number},
                                   {L"Kommentar", E_HWDB_COLUMN_KIND::Text}})
    {
    }

    LONG GetSiganalRef() const { return NumberAt(1); }
    LONG GetSignalNumber() const { return NumberAt(2); }
};
