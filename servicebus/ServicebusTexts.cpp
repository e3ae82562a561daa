/*
 * Finds a text by one linear search through a table of both languages, the language being folded
 * into the id that is compared.
 */
#include "servicebus/ServicebusTexts.h"

#include <iterator>

namespace ServicebusTexts {

namespace {

struct T_TEXT {
    LONG id;
    const wchar_t* text;
};

// As the string table holds them: German under the id, English under id + 10000.
constexpr T_TEXT Texts[] = {
    {ValueOverflow, L"Wert\u00fcberschreitung"},
    {ValueUnderflow, L"Wertunterschreitung"},
    {ValueOverflow + 10000, L"Value overflow"},
    {ValueUnderflow + 10000, L"Value underflow"},
};

}  // namespace

bool Load(ILanguageResources* language, LONG id, CComBSTR& text)
{
    try {
        const LONG index = language ? language->GetLanguage() : ILanguageResources::English;
        // With id 302, index 0 looks for 302 and index 1 for 10302; an index without entries finds
        // nothing.
        const LONG wanted = id + 10000 * index;
        for (const T_TEXT& entry : Texts) {
            if (entry.id == wanted) {
                text = entry.text;
                return true;
            }
        }
    } catch (...) {
    }
    return false;
}

}  // namespace ServicebusTexts
