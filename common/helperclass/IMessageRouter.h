// The DTM's FDT message router as a connection handler uses it: the way
// upstream for transactions, and the table of pending requests from which
// an aborting handler drops its own entries.
#pragma once

#include "common/helperclass/IFDTCommunication.h"

class IMessageRouter : public IFDTCommunication {
public:
    // Forgets every pending request whose answer would go to the sink; their
    // answers are dropped.
    virtual void RemoveSink(IFDTCommunicationEvent* sink) = 0;
};
