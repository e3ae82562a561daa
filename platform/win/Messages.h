// A message queue per thread, with the platform's rules: messages are
// posted to a thread or to a window (a message target owned by one thread),
// taken with GetMessage or PeekMessage and handed to the window's procedure
// by DispatchMessage; PostQuitMessage ends a GetMessage loop; timers produce
// WM_TIMER when the queue is read and holds no posted message.
// MsgWaitForMultipleObjects lets an owner wait for handles and still serve
// its messages. A thread's queue exists from its first use of these calls
// or of GetCurrentThreadId until the thread ends.
#pragma once

#include <functional>

#include "platform/win/MessagePump.h"
#include "platform/win/WinTypes.h"

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR id, DWORD tickCount);

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_KEYLAST = 0x0109;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_MOUSELAST = 0x020E;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

constexpr DWORD QS_KEY = 0x0001;
constexpr DWORD QS_MOUSEMOVE = 0x0002;
constexpr DWORD QS_MOUSEBUTTON = 0x0004;
constexpr DWORD QS_POSTMESSAGE = 0x0008;
constexpr DWORD QS_TIMER = 0x0010;
constexpr DWORD QS_PAINT = 0x0020;
constexpr DWORD QS_SENDMESSAGE = 0x0040;
constexpr DWORD QS_HOTKEY = 0x0080;
constexpr DWORD QS_ALLPOSTMESSAGE = 0x0100;
constexpr DWORD QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
constexpr DWORD QS_INPUT = QS_MOUSE | QS_KEY;
constexpr DWORD QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY;
constexpr DWORD QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE;

constexpr DWORD MWMO_WAITALL = 0x0001;
constexpr DWORD MWMO_ALERTABLE = 0x0002;
constexpr DWORD MWMO_INPUTAVAILABLE = 0x0004;

constexpr UINT USER_TIMER_MINIMUM = 10;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

constexpr int GWLP_USERDATA = -21;

// Filter of the window argument of GetMessage and PeekMessage: null takes
// every message of the thread, HWND_THREAD_ONLY only thread messages
// (window null), a window only that window's messages. First and last
// bound the message numbers (both 0: no bound).
#define HWND_THREAD_ONLY (reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1)))

// Blocks until a message passes the filter. Gives FALSE for WM_QUIT, -1 for
// an invalid window, TRUE otherwise.
BOOL GetMessageW(LPMSG message, HWND window, UINT first, UINT last);
// Runs the thread's pump (if any), then takes or copies the first message
// that passes the filter; FALSE when there is none.
BOOL PeekMessageW(LPMSG message, HWND window, UINT first, UINT last, UINT removeFlags);
// Nothing to translate here; gives FALSE.
BOOL TranslateMessage(const MSG* message);
// A window's message goes to its procedure; WM_TIMER with a timer procedure
// in lParam goes to that procedure; a thread message goes to the thread's
// message handler when one is set. Gives the procedure's result or 0.
LRESULT DispatchMessageW(const MSG* message);
// Window null: posts a thread message to the calling thread.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// FALSE (ERROR_INVALID_THREAD_ID) when the thread has no id or has ended.
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
// Sets the calling thread's quit flag: GetMessage gives FALSE with WM_QUIT
// and the exit code in wParam once the posted messages are taken.
void PostQuitMessage(int exitCode);
// Blocks until the calling thread's queue holds input (running the pump).
BOOL WaitMessage();

// Window given: the timer of (window, id) is set or replaced and id is
// returned. Window null: a timer of the calling thread; id replaces that
// thread timer when it exists, otherwise a new id is chosen and returned.
// Elapse is clamped to USER_TIMER_MINIMUM..USER_TIMER_MAXIMUM. WM_TIMER
// carries the id in wParam and the procedure in lParam; at most one is due
// per timer, and the next one is due elapse ms after it was taken.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);

// Waits for the handles (one or all) or for input in the calling thread's
// queue, running the pump meanwhile. WAIT_OBJECT_0 + count means input is
// waiting (any input: the wake mask is not examined, and input already
// waiting ends the wait at once). With waitAll the wait ends with
// WAIT_OBJECT_0 when all handles are signalled, or earlier for input.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask);
DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask, DWORD flags);

// Windows: message targets owned by the thread that creates them.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId);

inline BOOL GetMessage(LPMSG m, HWND w, UINT f, UINT l)
{
    return GetMessageW(m, w, f, l);
}
inline BOOL PeekMessage(LPMSG m, HWND w, UINT f, UINT l, UINT r)
{
    return PeekMessageW(m, w, f, l, r);
}
inline LRESULT DispatchMessage(const MSG* m)
{
    return DispatchMessageW(m);
}
inline BOOL PostMessage(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    return PostMessageW(w, m, wp, lp);
}
inline BOOL PostThreadMessage(DWORD t, UINT m, WPARAM wp, LPARAM lp)
{
    return PostThreadMessageW(t, m, wp, lp);
}

namespace zv7::win {

// A message-only window of the calling thread whose messages go to proc.
// Null on failure.
HWND CreateMessageWindow(WNDPROC proc, LONG_PTR userData = 0);

// Receives the thread messages (window null) that DispatchMessage gets on
// the calling thread; an empty handler removes it. Gives the previous one.
using ThreadMessageHandler = std::function<LRESULT(const MSG&)>;
ThreadMessageHandler SetThreadMessageHandler(ThreadMessageHandler handler);

// Milliseconds until the calling thread's next timer is due (0 when one is
// due, INFINITE when none is set): for a pump that must wake its own loop
// for WM_TIMER.
DWORD GetMessageQueueTimeout();

}  // namespace zv7::win
