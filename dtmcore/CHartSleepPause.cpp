/*
 * Sleeps on the calling thread, through one stateless object created on first use.
 */
#include "dtmcore/CHartSleepPause.h"

#include "platform/win/Synch.h"

void CHartSleepPause::Pause(DWORD milliseconds)
{
    ::Sleep(milliseconds);
}

CHartSleepPause& CHartSleepPause::Instance()
{
    static CHartSleepPause pause;
    return pause;
}
