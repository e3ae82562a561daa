// The frame's lock of one data set, shared by all who take it (the pages, an
// upload, a parameter document): the first taker asks the frame for it, the
// others only count on it, the last one gives it back. A second grant from
// the frame would replace the held lock id, whose release would then fail
// and leave the frame locked.
#pragma once

#include <mutex>

#include "common/helperclass/CGUID.h"
#include "platform/win/WinTypes.h"

class CDataSetFunctions;

class CSharedFrameLock {
public:
    // The lock id while nobody holds the frame's lock.
    static constexpr const wchar_t* NoLockId = L"{60A17BBA-421A-47f9-80D0-0D143D8DE73D}";

    // A further taker must have the user level the frame asks of the first.
    bool Acquire(CDataSetFunctions* functions, LONG level);
    // False when nobody held it, or when the frame refused the last release.
    bool Release(CDataSetFunctions* functions);
    bool IsHeld() const;
    CGUID LockId() const;

private:
    mutable std::mutex m_guard;
    CGUID m_lockId{NoLockId};
    int m_holders = 0;
};
