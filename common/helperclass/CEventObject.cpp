/*
 * Wraps one Win32 event handle from creation to closing, testing it before each call because
 * creation may have failed.
 */
#include "common/helperclass/CEventObject.h"

CEventObject::CEventObject() : CEventObject(false, false) { }

CEventObject::CEventObject(bool manualReset, bool initiallySignalled)
    : m_event(CreateEventW(nullptr, manualReset ? TRUE : FALSE, initiallySignalled ? TRUE : FALSE, nullptr))
{
}

CEventObject::~CEventObject()
{
    if (m_event)
        CloseHandle(m_event);
}

bool CEventObject::Set()
{
    return m_event && SetEvent(m_event) != FALSE;
}

bool CEventObject::Reset()
{
    return m_event && ResetEvent(m_event) != FALSE;
}

bool CEventObject::Wait(DWORD milliseconds, DWORD expectedResult)
{
    if (!m_event)
        return false;
    // With the default WAIT_OBJECT_0, a time-out (WAIT_TIMEOUT) and a failed wait (WAIT_FAILED)
    // both come back as false.
    return WaitForSingleObject(m_event, milliseconds) == expectedResult;
}
