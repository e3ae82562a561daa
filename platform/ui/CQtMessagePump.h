// The user-interface thread serves two loops at once: Qt's event loop and
// the platform's message queue with its timers. Installed on that thread,
// the pump lets each loop keep the other alive:
// - while the platform waits on the thread (a DTM waiting for its workers,
//   a GetMessage loop), Qt's events run, so windows repaint and QTimers fire;
// - while Qt's loop is the outer one, the thread's posted platform messages
//   are dispatched and its platform timers fire.
#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <vector>

#include "platform/win/MessagePump.h"

class QEventLoop;

namespace zv7::ui {

class CQtMessagePump : public QObject, public zv7::win::IMessagePump {
    Q_OBJECT

public:
    // Construct, Install and destroy on the user-interface thread, after the
    // QApplication exists.
    CQtMessagePump();
    ~CQtMessagePump() override;
    CQtMessagePump(const CQtMessagePump&) = delete;
    CQtMessagePump& operator=(const CQtMessagePump&) = delete;

    // Becomes (or stops being) the calling thread's pump; the destructor
    // uninstalls. Installing dispatches what already waits in the queue.
    void Install();
    void Uninstall();

    // zv7::win::IMessagePump
    void ProcessPending() override;
    void WaitForWork(DWORD milliseconds) override;
    void Wake() override;

    // At most this many platform messages are dispatched per turn of Qt's
    // loop, so a flood of posts never starves the windows.
    static constexpr int MessagesPerTurn = 64;

protected:
    bool event(QEvent* e) override;

private:
    void ScheduleDrain();
    void Drain();
    void LeavePlatformCall();

    bool m_installed = false;
    // Platform calls (ProcessPending, WaitForWork) in progress on the thread:
    // while one runs, the platform takes its own messages and the pump only
    // keeps Qt's events going.
    int m_platformDepth = 0;
    bool m_draining = false;
    std::vector<QEventLoop*> m_loops;
    std::atomic<bool> m_woken{false};
    std::atomic<bool> m_wakePosted{false};
    bool m_drainPosted = false;
    QTimer m_platformTimer;
};

}  // namespace zv7::ui
