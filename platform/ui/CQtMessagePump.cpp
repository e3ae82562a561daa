#include "platform/ui/CQtMessagePump.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>

#include <algorithm>

#include "platform/win/Messages.h"

namespace zv7::ui {

namespace {

// Posted by Wake from any thread.
const QEvent::Type WakeEvent = static_cast<QEvent::Type>(QEvent::User + 0x2F1);
// Posted on the thread itself when the platform gave the thread back to Qt.
const QEvent::Type DrainEvent = static_cast<QEvent::Type>(QEvent::User + 0x2F2);

}  // namespace

CQtMessagePump::CQtMessagePump()
{
    m_platformTimer.setSingleShot(true);
    connect(&m_platformTimer, &QTimer::timeout, this, [this] { Drain(); });
}

CQtMessagePump::~CQtMessagePump()
{
    Uninstall();
}

void CQtMessagePump::Install()
{
    if (m_installed) {
        return;
    }
    zv7::win::SetThreadMessagePump(this);
    m_installed = true;
    ScheduleDrain();
}

void CQtMessagePump::Uninstall()
{
    if (!m_installed) {
        return;
    }
    // Only after this no thread calls Wake any more (it runs under the
    // platform's lock, which the uninstall takes).
    if (zv7::win::GetThreadMessagePump() == this) {
        zv7::win::SetThreadMessagePump(nullptr);
    }
    m_installed = false;
    m_platformTimer.stop();
}

void CQtMessagePump::ProcessPending()
{
    if (m_draining) {
        // The pump's own look into the queue: Qt's loop is already running.
        return;
    }
    ++m_platformDepth;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    LeavePlatformCall();
}

void CQtMessagePump::WaitForWork(DWORD milliseconds)
{
    if (m_woken.exchange(false)) {
        return;
    }
    ++m_platformDepth;
    QEventLoop loop;
    QTimer limit;
    if (milliseconds != INFINITE) {
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(static_cast<int>(std::min<DWORD>(milliseconds, 0x7FFFFFFF)));
    }
    m_loops.push_back(&loop);
    // A Wake between the look above and here has posted its event, which
    // this loop receives.
    if (!m_woken.load()) {
        loop.exec();
    }
    m_loops.pop_back();
    m_woken.store(false);
    LeavePlatformCall();
}

void CQtMessagePump::Wake()
{
    // Under the platform's lock, from any thread: only flags and one post.
    m_woken.store(true);
    if (!m_wakePosted.exchange(true)) {
        QCoreApplication::postEvent(this, new QEvent(WakeEvent));
    }
}

bool CQtMessagePump::event(QEvent* e)
{
    if (e->type() == WakeEvent) {
        m_wakePosted.store(false);
        for (QEventLoop* loop : m_loops) {
            loop->quit();
        }
        if (m_platformDepth == 0) {
            m_woken.store(false);
            Drain();
        }
        return true;
    }
    if (e->type() == DrainEvent) {
        m_drainPosted = false;
        Drain();
        return true;
    }
    return QObject::event(e);
}

void CQtMessagePump::LeavePlatformCall()
{
    if (--m_platformDepth == 0) {
        // What the platform left in the queue is Qt's loop's to dispatch now.
        ScheduleDrain();
    }
}

void CQtMessagePump::ScheduleDrain()
{
    if (!m_installed || m_drainPosted) {
        return;
    }
    m_drainPosted = true;
    QCoreApplication::postEvent(this, new QEvent(DrainEvent));
}

void CQtMessagePump::Drain()
{
    if (!m_installed || m_platformDepth > 0 || m_draining) {
        return;
    }
    m_draining = true;
    int dispatched = 0;
    MSG message;
    for (;;) {
        // A quit message stays in the queue for a platform loop of the thread;
        // Qt's loop has its own way to end.
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE) || message.message == WM_QUIT) {
            break;
        }
        if (dispatched == MessagesPerTurn) {
            m_draining = false;
            ScheduleDrain();
            return;
        }
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            break;
        }
        ++dispatched;
        // The handler may wait on the platform itself; that wait serves Qt.
        m_draining = false;
        DispatchMessageW(&message);
        m_draining = true;
        if (!m_installed) {
            break;
        }
    }
    m_draining = false;
    if (!m_installed) {
        return;
    }
    const DWORD next = zv7::win::GetMessageQueueTimeout();
    if (next == INFINITE) {
        m_platformTimer.stop();
    } else {
        m_platformTimer.start(static_cast<int>(std::min<DWORD>(next, 0x7FFFFFFF)));
    }
}

}  // namespace zv7::ui
