// The registry of the user interfaces open on one DTM: the frame controls
// and the address control that the frame opened for the DTM and that
// announced themselves with their invoke id and the function they show.
// It tells whether any interface, or one of a function, is open; passes a
// language change on to every control; and asks the frame, each time on a
// thread of its own, to close one control or all of them. It never closes
// a control itself: the frame does, and the control then unregisters.
//
// Entries are shared: a control that unregisters while another thread
// notifies or searches through its entry only drops the registry's share,
// and the entry goes with the last user. The registry has no lock of its
// own; each pool operation runs under the pool's lock.
#pragma once

#include "common/helperclass/CGUID.h"
#include "common/helperclass/CThreadCounter.h"
#include "common/helperclass/T_GITInterface.h"
#include "common/helperclass/T_Pool.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/CComPtr.h"
#include "platform/fdt/IFrameGUI.h"
#include "platform/fdt/IPQ_GUIEvent.h"
#include "platform/win/WinTypes.h"

#include <memory>

class CGUIObserver {
public:
    // A container without the frame's user-interface side is no error:
    // close requests then reach nobody.
    explicit CGUIObserver(CComPtr<IUnknown> container);
    // Frees the entries left, then waits for the close threads still running.
    virtual ~CGUIObserver();
    CGUIObserver(const CGUIObserver&) = delete;
    CGUIObserver& operator=(const CGUIObserver&) = delete;

    // A second registration of an invoke id replaces its entry. A sink
    // without the event interface is kept as no sink.
    bool Register(const CGUID& invokeId, LONG functionId, IPQ_GUIEvent* sink);
    // False when the invoke id is not registered.
    bool Unregister(const CGUID& invokeId);
    // Asks the frame to close the control of that invoke id, registered or
    // not. A text that is no GUID throws E_INVALIDARG (as a LONG); true
    // otherwise.
    bool Close(const CComBSTR& invokeId);
    // Asks the frame to close every registered control; the entries stay
    // until the controls unregister.
    bool CloseAll();
    // Every control's OnLanguageChanged, in registration order, on the
    // calling thread.
    void NotifyAll();
    bool IsAnyGUIOpen();
    bool IsFunctionOpen(LONG functionId);
    void Clear();

private:
    struct T_LIST_ENTRY {
        CGUID invokeId;
        LONG functionId = 0;
        // Parked on the thread that registered the control; revoked with the entry.
        std::unique_ptr<T_GITInterface<IPQ_GUIEvent>> sink;
    };
    struct T_CLOSE_REQUEST {
        CGUID invokeId;
        CGUIObserver* observer = nullptr;
    };

    // Starts and counts one close thread; a thread that does not start
    // frees its request at once.
    void StartClose(const CGUID& invokeId);
    void CloseThread(void* request);

    T_Pool<CGUID, std::shared_ptr<T_LIST_ENTRY>> m_pool;
    T_GITInterface<IFrameGUI> m_frame;
    CThreadCounter m_threads;
};
