// The progress of a scan as the frame application shows it: each report
// goes to IFrameEvents::OnProgress with the I/O module's system tag and the
// scan's title; the report of 100 percent also hides the display again.
#pragma once

#include "childaddr/CGlobalInterface.h"
#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

#include <cstddef>

struct IFrameEvents;

namespace wendal {

// The percentages of a scan: 5 at its start, 25 once the children are
// found, one more for each row up to 99, and 100 at its end.
constexpr USHORT ScanProgressStart = 5;
constexpr USHORT ScanProgressDetected = 25;
constexpr USHORT ScanProgressEnd = 100;
constexpr USHORT ScanProgressAfterRow(std::size_t row)
{
    return static_cast<USHORT>(row >= 99 - 26 ? 99 : 26 + row);
}

class CProgressEvent {
public:
    CProgressEvent();
    CProgressEvent(const CProgressEvent&) = delete;
    CProgressEvent& operator=(const CProgressEvent&) = delete;

    void Init(const CComBSTR& title, const CComBSTR& systemTag, USHORT lowest, USHORT highest, IFrameEvents* events);
    // The value as a percentage of the range; false when the frame does not
    // take the report (or no range or events interface was given).
    bool Report(USHORT value);
    void Revoke() { m_events.Revoke(); }

private:
    CComBSTR m_title;
    CComBSTR m_systemTag;
    USHORT m_lowest = 0;
    USHORT m_highest = 0;
    CGlobalInterface m_events;
};

}  // namespace wendal
