#include "platform/win/Locale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>

namespace zv7::win {

std::string UserNumericLocaleName(const EnvironmentReader& environment)
{
    for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        std::string value = environment(name);
        if (!value.empty())
            return value;
    }
    return "C";
}

wchar_t DecimalSignOfLocale(const std::string& localeName)
{
    // A locale object of its own: setlocale would change the number format
    // of every thread in the process.
    locale_t locale = newlocale(LC_NUMERIC_MASK, localeName.c_str(), static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0))
        return L'.';
    const char* radix = nl_langinfo_l(RADIXCHAR, locale);
    wchar_t sign = L'.';
    // A radix of one ASCII byte is the sign; anything wider has no single
    // character form in the station's files.
    if (radix != nullptr && std::strlen(radix) == 1 && static_cast<unsigned char>(radix[0]) < 0x80)
        sign = static_cast<wchar_t>(radix[0]);
    freelocale(locale);
    return sign;
}

wchar_t UserDecimalSign()
{
    return DecimalSignOfLocale(UserNumericLocaleName([](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr ? value : "");
    }));
}

}  // namespace zv7::win
