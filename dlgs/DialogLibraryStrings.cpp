/*
 * Holds the dialog library's message texts in German and English and hands them out as one table.
 */
#include "dlgs/DialogLibraryStrings.h"

namespace {

// Each row is id, German, English. The %1 marks where the printer or file name goes, so both
// languages must keep it.
const T_GUI_STRING Strings[] = {
    {IDS_UNKNOWN_ERROR, L"Unbekannter Fehler", L"Unknown Error"},
    {IDS_NO_MODULE_MARKED, L"Kein Modul ist zum Drucken markiert: es wurde nichts gedruckt.",
     L"No module is marked for printing: nothing was printed."},
    {IDS_NO_PRINTER, L"Kein Drucker ausgewählt: es wurde nichts gedruckt.",
     L"No printer is chosen: nothing was printed."},
    {IDS_PRINTER_NOT_OPENED, L"Der Drucker \"%1\" kann nicht geöffnet werden: es wurde nichts gedruckt.",
     L"The printer \"%1\" cannot be opened: nothing was printed."},
    {IDS_FILE_NOT_WRITTEN, L"Die Datei \"%1\" kann nicht geschrieben werden.", L"The file \"%1\" cannot be written."},
};

}  // namespace

// The array has static storage and lasts for the whole run.
T_GUI_STRING_TABLE DialogLibraryStrings()
{
    return Strings;
}
