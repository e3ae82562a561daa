// Everything in which the two gateway DTMs differ besides their factory:
// one constant record per DTM library. The library's module-wide objects
// take the module name and the string table from it when the library loads;
// the DTM object copies it when it is made.
#pragma once

#include "dtmcore/T_STRING_TABLE.h"
#include "platform/com/Guid.h"
#include "platform/win/WinTypes.h"

class CDtm;
class CDtmSpeficConstructors;
class CFdtChannelCollection;

struct T_DTM_FLAVOUR {
    CLSID clsidDtm;
    GUID libid;
    // The logger's module name.
    const wchar_t* moduleName;
    const T_STRING_TABLE* strings;
    CDtmSpeficConstructors* (*createConstructors)(CDtm* dtm, CFdtChannelCollection** channels);
    // The frame control whose open functions make every function of it unavailable.
    const wchar_t* frameControlProgId;
    // The device type taken when the frame's choice does not read; -1: none.
    LONG defaultSubDeviceType;
    // The text shown when the parent channel aborts; 0: none.
    LONG abortMessageId;
    // A released DTM answers PrepareToRelease before its gate.
    bool releasedBeforeGate;
    // Disabled private dialogs refuse an invoked function.
    bool privateDialogGatesInvoke;
    // A user interface registering with an invoke id that is no GUID is refused.
    bool strictGuiInvokeId;
};
