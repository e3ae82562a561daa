// The frame controls' own string table: the only text the controls say
// without the DTM's catalogue.
#pragma once

#include "common/fdthelperclass/T_GUI_STRING.h"

// "Unbekannter Fehler" / "Unknown Error": the I&M page's text for a reply
// the station gives no reason for.
constexpr LONG IDS_UNKNOWN_ERROR = 156;

T_GUI_STRING_TABLE DialogLibraryStrings();
