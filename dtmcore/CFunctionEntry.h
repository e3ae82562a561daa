// One function of a DTM's function list as the frame shows it in its menus:
// a page of the DTM's frame control, a function the DTM runs itself, an FDT
// standard function, a separator, or a row kept for the DTM's own use.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

// When a function is offered to the user.
enum E_FUNCTION_AVAILABILITY : LONG {
    FUNCTION_WITH_COMMUNICATION = 0,  // only while the DTM can reach the station
    FUNCTION_WITHOUT_COMMUNICATION = 1,  // only while it cannot
    FUNCTION_ALWAYS = 2,
    FUNCTION_NEVER = 3,  // listed, but disabled
};

// What a row of the list is. 1 to 7 are the FDT standard functions, which
// the frame places in its own menus by their application id.
enum E_FUNCTION_KIND : LONG {
    FUNCTION_KIND_OWN = 0,
    FUNCTION_KIND_DIAGNOSIS = 1,
    FUNCTION_KIND_CONFIGURATION = 2,
    FUNCTION_KIND_OBSERVE = 3,
    FUNCTION_KIND_ONLINE_COMPARE = 4,
    FUNCTION_KIND_OFFLINE_COMPARE = 5,
    FUNCTION_KIND_OFFLINE_PARAMETERIZE = 6,
    FUNCTION_KIND_ONLINE_PARAMETERIZE = 7,
    FUNCTION_KIND_SEPARATOR = 8,
    FUNCTION_KIND_UNLISTED = 9,
};

class CFunctionEntry {
public:
    LONG functionId = 0;
    // Version-independent ProgID of the frame control that shows the
    // function; empty for a function without user interface.
    CComBSTR progId;
    // The label's language text.
    LONG textId = 0;
    BYTE hasGUI = 0;
    LONG availability = FUNCTION_ALWAYS;
    BYTE resizable = 0;
    BYTE printable = 0;
    LONG kind = FUNCTION_KIND_OWN;
    // 1: the label is the language text of textId; 0: the label is text.
    BYTE textFromResources = 1;
    CComBSTR text;
};
