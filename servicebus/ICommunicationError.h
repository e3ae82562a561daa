// The central module's data set as the road to the station reports a broken
// communication to it: pending uploads and downloads end as failed and the
// online data are reset. Called from the service-bus and communication
// threads, possibly while the caller holds a lock of its own.
#pragma once

#include "platform/com/CComBSTR.h"

class ICommunicationError {
public:
    // text names the step that failed; it is for tracing only.
    virtual void OnCommunicationError(BSTR text) = 0;

protected:
    ~ICommunicationError() = default;
};
