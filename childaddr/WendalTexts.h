// The address control's texts, German and English, compiled into the
// library. A text's id in a language is its number plus 10000 times the
// language index (0 German, 1 English), as the I/O-module DTM reports it.
#pragma once

#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

namespace wendal {

enum WendalText : UINT {
    TEXT_MODULE_NAME = 100,
    TEXT_COLUMN_ICON = 101,
    TEXT_COLUMN_TAG = 102,
    TEXT_COLUMN_DEVICE = 103,
    TEXT_COLUMN_VENDOR = 104,
    TEXT_COLUMN_REVISION = 105,
    TEXT_COLUMN_BUS_ADDRESS = 106,
    TEXT_LABEL_CURRENT_ADDRESS = 107,
    TEXT_BUTTON_ACCEPT = 108,
    TEXT_BUTTON_REFRESH = 109,
    TEXT_BUTTON_CLOSE = 110,
    TEXT_ADDRESS_INVALID = 111,
    TEXT_ADDRESS_SET = 112,
    TEXT_ADDRESS_NOT_SET = 113,
    TEXT_ADDRESS_NOT_SETTABLE = 114,
    TEXT_ADDRESS_SETTABLE = 115,
    TEXT_SCANNING = 116,
    TEXT_SCAN_FINISHED = 117,
};

struct WendalTextEntry {
    UINT id;
    const wchar_t* german;
    // Null where the text has no English form.
    const wchar_t* english;
};

// Texts 100 to 117, in order.
const WendalTextEntry* WendalTextTable(std::size_t* count);

// The text of the table id (id + 10000 x language); false and an empty text
// when there is none.
bool LoadWendalString(UINT tableId, CComBSTR& text);
// The text of an id in a language (0 German, 1 English; any other index
// finds nothing).
bool LoadWendalString(UINT id, LONG languageIndex, CComBSTR& text);

}  // namespace wendal
