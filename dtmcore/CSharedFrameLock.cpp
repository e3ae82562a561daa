/*
 * Counts the holders of one data set lock: LockDataSet is called only when nobody holds it and
 * UnlockDataSet only when the last holder leaves, both under the mutex, so other takers wait until
 * the frame has answered.
 */
#include "dtmcore/CSharedFrameLock.h"

#include "dtmcore/CDataSetFunctions.h"

bool CSharedFrameLock::Acquire(CDataSetFunctions* functions, LONG level)
{
    if (!functions)
        return false;
    std::lock_guard<std::mutex> hold(m_guard);
    if (m_holders > 0) {
        if (!functions->HasUserLevel(level))
            return false;
        ++m_holders;
        return true;
    }
    BYTE request = 1;
    const CGUID lockId = functions->LockDataSet(level, &request);
    if (request != 1)
        return false;
    m_lockId = lockId;
    m_holders = 1;
    return true;
}

bool CSharedFrameLock::Release(CDataSetFunctions* functions)
{
    std::lock_guard<std::mutex> hold(m_guard);
    if (m_holders == 0)
        return false;
    if (--m_holders > 0)
        return true;
    const bool released = functions && functions->UnlockDataSet(m_lockId);
    // Runs even when the frame refused, because the count is already 0 and the id must match it.
    m_lockId = CGUID(NoLockId);
    return released;
}

bool CSharedFrameLock::IsHeld() const
{
    std::lock_guard<std::mutex> hold(m_guard);
    return m_holders > 0;
}

CGUID CSharedFrameLock::LockId() const
{
    std::lock_guard<std::mutex> hold(m_guard);
    return m_lockId;
}
