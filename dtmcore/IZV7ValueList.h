// A module's values (parameters, signals or diagnoses) as the process
// channels and the documentation read them: by handle, or one after the
// other by position. Implemented by the station data objects' value
// collections, which this folder never links.
#pragma once

#include "common/helperclass/T_ZV7_VALUE.h"
#include "platform/win/WinTypes.h"

class IZV7ValueList {
public:
    // The record of the value with that handle; false when there is none.
    virtual bool GetValue(LONG handle, T_ZV7_VALUE& out) = 0;
    virtual int GetValueCount() = 0;
    // The record at that position, with its texts in the current language;
    // false past the end.
    virtual bool GetValueAt(ULONG position, T_ZV7_VALUE& out) = 0;
    virtual ~IZV7ValueList() = default;
};
