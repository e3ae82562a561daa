// Records of the parameter pages' interface: a module parameter with its
// choice and limits, a value written back, choice-list entries, operation
// modes, the bus address and the device name. The callee allocates texts
// and initialises VARIANTs; the caller frees them.
#pragma once

#include "platform/com/Variant.h"
#include "platform/win/WinTypes.h"

// The choice part of a parameter or diagnosis value: the list it is chosen
// from and the current entry; the handles count only with bValid 1.
struct T_IF_PARAMETER_CHOICE {
    BYTE bValid;
    ULONG uChoicelistHandle;
    // Null when bValid is 0; never read by the DTM.
    BSTR currentChoiceString;
    ULONG uCurrentChoiceHandle;
};

// Both limits stay empty VARIANTs when bValid is 0.
struct T_IF_RANGE {
    BYTE bValid;
    VARIANT lower;
    VARIANT upper;
};

struct T_IF_PARAMETER {
    BYTE bInsecure;
    BYTE bWriteable;
    BYTE bReadOnly;
    BSTR name;
    BSTR tooltip;
    ULONG handle;
    VARIANT value;
    T_IF_PARAMETER_CHOICE choice;
    T_IF_RANGE limit;
};

struct T_IF_PARAMETER_VALUE {
    ULONG handle;
    VARIANT value;
    T_IF_PARAMETER_CHOICE choice;
};

struct T_IF_CHOICE {
    BSTR name;
    ULONG uChoiceHandle;
};

struct T_IF_OPERATION_MODE {
    LONG mode;
    BSTR subFamily;
    BSTR typeNumber;
    LONG moduleId;
    LONG currentModuleId;
};

struct T_IF_BUS_ADDRESS {
    BYTE bReadOnly;
    // An Ethernet central module's IP address has its first field in the high byte.
    ULONG address;
};

struct T_IF_NAME {
    BYTE bReadOnly;
    BSTR name;
};
