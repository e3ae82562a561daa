// The side that handed a HART telegram to the request queue: it hears that
// the telegram's outcome is ready to be taken (CHartRequestQueue::
// OnRequestFinished, called from within this notice, hands the request out).
#pragma once

class IHartRequestResponse {
public:
    // Called on the thread that finished the request, never under the
    // queue's lock; the result is not acted on.
    virtual bool OnHartResponse() = 0;

protected:
    ~IHartRequestResponse() = default;
};
