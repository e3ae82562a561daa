/*
 * Starts a worker by packing a cloned delegate and its argument into a heap record that passes to
 * the new thread. Start picks one of the two delegate forms, Launch creates the thread and keeps
 * its handle, and ThreadProc runs the delegate and frees the record. After Wait the handle is
 * still held, so Close must come before another Start.
 */
#include "common/helperclass/CThread.h"

#include "platform/win/Synch.h"
#include "platform/win/Threads.h"

#include <memory>

namespace {

// Everything the new thread needs; it belongs to the new thread once started.
struct ThreadStartRecord {
    std::unique_ptr<CThread::Work1> work1;
    std::unique_ptr<CThread::Work0> work0;
    void* argument = nullptr;
};

}  // namespace

CThread::~CThread()
{
    Close();
}

bool CThread::Start(const Work0& work)
{
    if (m_handle)
        return false;
    return Launch(work.Clone(), nullptr, nullptr);
}

bool CThread::Start(const Work1& work, void* argument)
{
    if (m_handle)
        return false;
    return Launch(nullptr, work.Clone(), argument);
}

bool CThread::Launch(Work0* work0, Work1* work1, void* argument)
{
    auto record = std::make_unique<ThreadStartRecord>();
    record->work0.reset(work0);
    record->work1.reset(work1);
    record->argument = argument;
    unsigned threadId = 0;
    const std::uintptr_t handle = _beginthreadex(nullptr, 0, &CThread::ThreadProc, record.get(), 0, &threadId);
    // The record still belongs to this function here, so returning frees it together with the
    // clone.
    if (handle == 0)
        return false;
    // The new thread may already have deleted the record; release only gives up the pointer and
    // does not touch what it points to.
    record.release();
    m_handle = reinterpret_cast<HANDLE>(handle);
    m_threadId = threadId;
    return true;
}

void CThread::Close()
{
    if (!m_handle)
        return;
    CloseHandle(m_handle);
    m_handle = nullptr;
    m_threadId = 0;
}

void CThread::Wait()
{
    if (m_handle)
        WaitForSingleObject(m_handle, INFINITE);
}

unsigned CThread::ThreadProc(void* startRecord)
{
    std::unique_ptr<ThreadStartRecord> record(static_cast<ThreadStartRecord*>(startRecord));
    // A worker's failure ends the worker quietly; it never takes the process down.
    try {
        if (record->work0)
            record->work0->Invoke();
        if (record->work1)
            record->work1->Invoke(record->argument);
    } catch (...) {
    }
    return 0;
}
