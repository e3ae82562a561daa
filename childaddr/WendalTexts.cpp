/*
 * Keeps the texts in one static table and finds them by a number that joins text id and language.
 * The overload with a separate language index builds this number and passes it to the other, which
 * splits it again and searches the table. A failed lookup leaves the output empty, not with an
 * earlier text.
 */
#include "childaddr/WendalTexts.h"

#include <iterator>

namespace wendal {

namespace {

constexpr UINT LanguageStep = 10000;

const WendalTextEntry kTexts[] = {
    {TEXT_MODULE_NAME, L"Wendal", nullptr},
    {TEXT_COLUMN_ICON, L" ", L" "},
    {TEXT_COLUMN_TAG, L"Tag", L"Tag"},
    {TEXT_COLUMN_DEVICE, L"Ger\u00e4t", L"Device"},
    {TEXT_COLUMN_VENDOR, L"Hersteller", L"Vendor"},
    {TEXT_COLUMN_REVISION, L"Revision", L"Revision"},
    {TEXT_COLUMN_BUS_ADDRESS, L"Busadresse", L"Bus address"},
    {TEXT_LABEL_CURRENT_ADDRESS, L"Aktuelle Busadresse", L"Current bus address"},
    {TEXT_BUTTON_ACCEPT, L"\u00dcbernehmen", L"Accept"},
    {TEXT_BUTTON_REFRESH, L"Aktualisieren", L"Refresh"},
    {TEXT_BUTTON_CLOSE, L"Schlie\u00dfen", L"Close"},
    {TEXT_ADDRESS_INVALID, L"Eingegebene Busadresse ung\u00fcltig!", L"Entered bus address is invalid!"},
    {TEXT_ADDRESS_SET, L"Busadresse erfolgreich gesetzt", L"Bus address set successfully"},
    {TEXT_ADDRESS_NOT_SET, L"Busadresse konnte nicht gesetzt werden", L"Could not set bus address"},
    {TEXT_ADDRESS_NOT_SETTABLE, L"DTM l\u00e4sst kein Setzen der Busadresse zu",
     L"DTM does not allow the setting of the bus address"},
    {TEXT_ADDRESS_SETTABLE, L"Setzen der Busadresse m\u00f6glich", L"Setting of the bus address possible"},
    {TEXT_SCANNING, L"Scannen nach DTMs", L"Scanning for DTMs"},
    {TEXT_SCAN_FINISHED, L"Scannen wurde beendet.", L"Scanning finished."},
};

}  // namespace

const WendalTextEntry* WendalTextTable(std::size_t* count)
{
    if (count != nullptr)
        *count = std::size(kTexts);
    // The table is static, so the pointer stays valid and the caller must not free it.
    return kTexts;
}

bool LoadWendalString(UINT tableId, CComBSTR& text)
{
    text.Empty();
    // For example, 10109 splits into id 109 and language 1, which is "Refresh".
    const UINT id = tableId % LanguageStep;
    const UINT language = tableId / LanguageStep;
    for (const WendalTextEntry& entry : kTexts) {
        if (entry.id != id)
            continue;
        // There is no fallback to German: 10100 finds its entry but has no English text, so the
        // lookup fails, as it does for languages from 2 up.
        const wchar_t* chosen = language == 0 ? entry.german : language == 1 ? entry.english : nullptr;
        if (chosen == nullptr)
            return false;
        text = chosen;
        return true;
    }
    return false;
}

bool LoadWendalString(UINT id, LONG languageIndex, CComBSTR& text)
{
    // A larger id would spill into the language part: 10109 with index 0 would find an English
    // text.
    if (languageIndex < 0 || id >= LanguageStep) {
        text.Empty();
        return false;
    }
    return LoadWendalString(id + LanguageStep * static_cast<UINT>(languageIndex), text);
}

}  // namespace wendal
