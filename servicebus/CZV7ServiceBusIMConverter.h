// Formats the serial number and the two revisions of one record of the
// station's identification list, as the I&M pages and the station scan
// show them: serial "123456 - 0042", software revision "V12-05", hardware
// revision "A".
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"
#include "dtmcore/T_IM_LIST_ENTRY.h"

class CZV7ServiceBusIMConverter {
public:
    // One record per entry: the two central-module positions, then slots 1 to 16.
    static constexpr unsigned int RecordLength = 11;
    static constexpr unsigned int ListLength = ZV7_IM_ENTRY_COUNT * RecordLength;

    virtual ~CZV7ServiceBusIMConverter() = default;

    // list: the identification list's first ListLength bytes. An index of
    // 18 or more reads no bytes and formats zeros (a blank hardware revision).
    void FormatSerialNumber(CComBSTR& text, unsigned int index, const BYTE* list) const;
    void FormatSoftwareRevision(CComBSTR& text, unsigned int index, const BYTE* list) const;
    // A revision byte 0 gives an empty text.
    void FormatHardwareRevision(CComBSTR& text, unsigned int index, const BYTE* list) const;
};
