// The frame controls' own string table: the only text the controls say
// without the DTM's catalogue.
#pragma once

#include "common/fdthelperclass/T_GUI_STRING.h"

// "Unbekannter Fehler" / "Unknown Error": the I&M page's text for a reply
// the station gives no reason for.
constexpr LONG IDS_UNKNOWN_ERROR = 156;
// Why a label sheet was not printed: no module marked, no printer chosen, a
// printer that does not open ("%1" its name), a file that cannot be written
// ("%1" its path).
constexpr LONG IDS_NO_MODULE_MARKED = 157;
constexpr LONG IDS_NO_PRINTER = 158;
constexpr LONG IDS_PRINTER_NOT_OPENED = 159;
constexpr LONG IDS_FILE_NOT_WRITTEN = 160;

T_GUI_STRING_TABLE DialogLibraryStrings();
