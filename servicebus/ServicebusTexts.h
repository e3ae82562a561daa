// The few user texts the station values show themselves (a signal beyond
// its range). They belong to the central-module library's string table,
// German under the id and English under id + 10000, and are looked up in
// the language the DTM's language resources report.
#pragma once

#include "common/helperclass/ILanguageResources.h"
#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

namespace ServicebusTexts {

constexpr LONG ValueOverflow = 302;
constexpr LONG ValueUnderflow = 303;

// The text of the id in the language of the resources (English without
// them); false and the text left as it was when the id has none.
bool Load(ILanguageResources* language, LONG id, CComBSTR& text);

}  // namespace ServicebusTexts
