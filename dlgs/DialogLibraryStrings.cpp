#include "dlgs/DialogLibraryStrings.h"

namespace {

const T_GUI_STRING Strings[] = {
    {IDS_UNKNOWN_ERROR, L"Unbekannter Fehler", L"Unknown Error"},
};

}  // namespace

T_GUI_STRING_TABLE DialogLibraryStrings()
{
    return Strings;
}
