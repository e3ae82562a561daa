/*
 * Turns a raw value into a percentage of the range given to Init and sends it to the frame's
 * events interface, which is fetched from m_events anew for each report. Init has to run first:
 * with the default range of 0 to 0 every report fails.
 */
#include "childaddr/CProgressEvent.h"

#include "childaddr/WendalLogger.h"
#include "platform/fdt/IFrameEvents.h"

#include <string>

namespace wendal {

CProgressEvent::CProgressEvent() : m_events(IID_IFrameEvents) { }

void CProgressEvent::Init(const CComBSTR& title, const CComBSTR& systemTag, USHORT lowest, USHORT highest,
                          IFrameEvents* events)
{
    m_title = title;
    m_systemTag = systemTag;
    m_lowest = lowest;
    m_highest = highest;
    m_events.Register(events);
}

bool CProgressEvent::Report(USHORT value)
{
    // An empty range has no percentages.
    if (m_highest <= m_lowest)
        return false;
    // Integer division drops the fraction: in a range of 0 to 200, 199 gives 99 and 200 gives 100.
    const auto percent = static_cast<USHORT>((static_cast<unsigned int>(value) - m_lowest) * 100u /
                                             (static_cast<unsigned int>(m_highest) - m_lowest));
    Logger().LogWide((L"\nProgressEvent mit " + std::to_wstring(percent) + L" Prozent\n").c_str());
    CComPtr<IFrameEvents> events = m_events.Get<IFrameEvents>();
    if (!events)
        return false;
    if (events->OnProgress(m_systemTag.m_str, m_title.m_str, static_cast<SHORT>(percent), VARIANT_TRUE) != S_OK)
        return false;
    // The answer to this closing call is not looked at, so it cannot change the result.
    if (percent == 100)
        events->OnProgress(m_systemTag.m_str, m_title.m_str, 100, VARIANT_FALSE);
    return true;
}

}  // namespace wendal
