// Holds a child DTM's FDT communication events in the process's global
// interface table, so that whichever thread delivers an answer fetches the
// interface on its own thread. Every copy registers the interface under a
// cookie of its own, and each holder revokes only its own cookie.
#pragma once

#include "common/helperclass/T_GITInterface.h"
#include "platform/fdt/IFdtCommunicationEvents.h"

class CGlobalInterfaceRef : public T_GITInterface<IFdtCommunicationEvents> { };
