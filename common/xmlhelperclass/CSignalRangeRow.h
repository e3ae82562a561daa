// A row of the table "SignalRange": the raw and physical range of a signal.
#pragma once

#include "common/xmlhelperclass/CHWDBRow.h"

class CSignalRangeRow : public CHWDBRow {
public:
    CSignalRangeRow()
        : CHWDBRow(L"SignalRange", {{L"SignalRangeID", E_HWDB_COLUMN_KIND::Number},
                                    {L"DigiMin", E_HWDB_COLUMN_KIND::Number},
                                    {L"DigiMax", E_HWDB_COLUMN_KIND::Number},
                                    {L"Digi0_x0025_", E_HWDB_COLUMN_KIND::Number},
                                    {L"Digi100_x0025_", E_HWDB_COLUMN_KIND::Number},
                                    {L"Phys0_x0025_", E_HWDB_COLUMN_KIND::Float},
                                    {L"Phys100_x0025_", E_HWDB_COLUMN_KIND::Float},
                                    {L"EUUnit", E_HWDB_COLUMN_KIND::Text}})
    {
    }

    LONG GetDigiMin() const { return NumberAt(1); }
    LONG GetDigiMax() const { return NumberAt(2); }
    LONG GetDigi0_x0025_() const { return NumberAt(3); }
    LONG GetDigi100_x0025_() const { return NumberAt(4); }
    float GetPhys0_x0025_() const { return FloatAt(5); }
    float GetPhys100_x0025_() const { return FloatAt(6); }
    CComBSTR GetEUUnit() const { return TextAt(7); }
};
