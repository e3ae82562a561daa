// A row of the table "Telegramm": the data lengths of a module on the service bus and on PROFIBUS DP.
#pragma once

#include "common/xmlhelperclass/CHWDBRow.h"

class CTelegrammRow : public CHWDBRow {
public:
    CTelegrammRow()
        : CHWDBRow(L"Telegramm", {{L"TelID", E_HWDB_COLUMN_KIND::Number},
                                  {L"InputLen", E_HWDB_COLUMN_KIND::Number},
                                  {L"OutputLen", E_HWDB_COLUMN_KIND::Number},
                                  {L"AlarmLen", E_HWDB_COLUMN_KIND::Number},
                                  {L"InputLenDP", E_HWDB_COLUMN_KIND::Number},
                                  {L"OutputLenDP", E_HWDB_COLUMN_KIND::Number},
                                  {L"Kommentar", E_HWDB_COLUMN_KIND::Text}})
    {
    }

    LONG GetInputLen() const { return NumberAt(1); }
    LONG GetOutputLen() const { return NumberAt(2); }
    LONG GetAlarmLen() const { return NumberAt(3); }
    LONG GetInputLenDP() const { return NumberAt(4); }
    LONG GetOutputLenDP() const { return NumberAt(5); }
};
