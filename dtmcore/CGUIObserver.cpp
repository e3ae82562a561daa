#include "dtmcore/CGUIObserver.h"

#include "common/helperclass/CThread.h"
#include "platform/com/ComRuntime.h"

CGUIObserver::CGUIObserver(CComPtr<IUnknown> container)
{
    Clear();
    if (container)
        m_frame.Register(container);
}

CGUIObserver::~CGUIObserver()
{
    Clear();
    m_threads.WaitForZero();
}

bool CGUIObserver::Register(const CGUID& invokeId, LONG functionId, IPQ_GUIEvent* sink)
{
    try {
        auto entry = std::make_shared<T_LIST_ENTRY>();
        entry->invokeId = invokeId;
        entry->functionId = functionId;
        entry->sink = std::make_unique<T_GITInterface<IPQ_GUIEvent>>();
        if (sink)
            entry->sink->Register(sink);
        return m_pool.Add(invokeId, entry);
    } catch (...) {
        return false;
    }
}

bool CGUIObserver::Unregister(const CGUID& invokeId)
{
    try {
        std::shared_ptr<T_LIST_ENTRY> entry;
        if (!m_pool.Get(invokeId, &entry))
            return false;
        m_pool.Remove(invokeId);
        // The registry's share goes here; a thread that notifies the
        // control just now keeps the entry until it is done.
        entry.reset();
        return true;
    } catch (...) {
        return false;
    }
}

bool CGUIObserver::Close(const CComBSTR& invokeId)
{
    // A text that is no GUID leaves here as E_INVALIDARG.
    const CGUID id(invokeId);
    try {
        StartClose(id);
        return true;
    } catch (...) {
        return false;
    }
}

bool CGUIObserver::CloseAll()
{
    try {
        CGUID invokeId;
        std::shared_ptr<T_LIST_ENTRY> entry;
        for (bool next = m_pool.GetNext(false, &invokeId, &entry); next; next = m_pool.GetNext(true, &invokeId, &entry))
            StartClose(invokeId);
        return true;
    } catch (...) {
        return false;
    }
}

void CGUIObserver::StartClose(const CGUID& invokeId)
{
    auto request = std::make_unique<T_CLOSE_REQUEST>();
    request->invokeId = invokeId;
    request->observer = this;
    CThread worker;
    Corvel::Delegate1<CGUIObserver, void, void*> work(this, &CGUIObserver::CloseThread);
    // Counted before the start, so that the thread's own count-down can
    // never come first; taken back when the thread does not start.
    m_threads.Increment();
    if (worker.Start(work, request.get()))
        request.release();
    else
        m_threads.Decrement();
    worker.Close();
}

void CGUIObserver::CloseThread(void* argument)
{
    std::unique_ptr<T_CLOSE_REQUEST> request(static_cast<T_CLOSE_REQUEST*>(argument));
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    try {
        CComPtr<IFrameGUI> frame = m_frame.Get();
        if (frame) {
            const CComBSTR invokeId = request->invokeId.GetString();
            frame->CloseGUIRequest(invokeId);
        }
    } catch (...) {
    }
    request.reset();
    if (SUCCEEDED(com))
        CoUninitialize();
    // The last touch of the registry: its destructor waits for the count.
    m_threads.Decrement();
}

void CGUIObserver::NotifyAll()
{
    try {
        for (ULONG position = 0; position < m_pool.GetCount(); ++position) {
            std::shared_ptr<T_LIST_ENTRY> entry;
            if (!m_pool.GetAt(position, nullptr, &entry) || !entry || !entry->sink)
                continue;
            CComPtr<IPQ_GUIEvent> sink = entry->sink->Get();
            if (sink)
                sink->OnLanguageChanged();
        }
    } catch (...) {
    }
}

bool CGUIObserver::IsAnyGUIOpen()
{
    return m_pool.GetCount() > 0;
}

bool CGUIObserver::IsFunctionOpen(LONG functionId)
{
    try {
        for (ULONG position = 0; position < m_pool.GetCount(); ++position) {
            std::shared_ptr<T_LIST_ENTRY> entry;
            if (m_pool.GetAt(position, nullptr, &entry) && entry && entry->functionId == functionId)
                return true;
        }
    } catch (...) {
    }
    return false;
}

void CGUIObserver::Clear()
{
    // Entries in use by another thread go when that thread lets them go.
    m_pool.RemoveAll();
}
