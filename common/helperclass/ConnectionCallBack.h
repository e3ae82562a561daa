// What a channel keeps of one child DTM's connection: the connection's
// communication reference, the key it was stored under and the child's
// event interface in the global interface table. Copies hold their own
// registration (see CGlobalInterfaceRef).
#pragma once

#include "common/helperclass/CGUID.h"
#include "common/helperclass/CGlobalInterfaceRef.h"

struct ConnectionCallBack {
    CGUID communicationReference;
    CGUID key;
    CGlobalInterfaceRef callback;
};
