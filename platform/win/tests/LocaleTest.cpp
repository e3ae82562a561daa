// The user's decimal sign: which setting governs it, and what a locale gives.
#include <gtest/gtest.h>

#include <langinfo.h>
#include <locale.h>

#include <map>
#include <string>

#include "platform/win/Locale.h"

// Checks the two steps that lead to the decimal sign: choosing a locale name from environment
// settings, then turning a locale name into a sign. The first step reads its settings through a
// callback, so the table of cases needs no change to the real environment. The second asks the
// system's locales, so the German test depends on what the machine has installed.
TEST(Locale, TheFirstSetOfLcAllLcNumericAndLangGovernsTheNumbers)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        std::string expected;
    } cases[] = {
        {"nothing set", {}, "C"},
        {"LANG only", {{"LANG", "de_DE.UTF-8"}}, "de_DE.UTF-8"},
        {"LC_NUMERIC over LANG", {{"LANG", "en_US.UTF-8"}, {"LC_NUMERIC", "de_DE.UTF-8"}}, "de_DE.UTF-8"},
        {"LC_ALL over both", {{"LANG", "de_DE"}, {"LC_NUMERIC", "de_DE"}, {"LC_ALL", "C"}}, "C"},
        {"an empty value counts as unset", {{"LC_ALL", ""}, {"LANG", "fr_FR"}}, "fr_FR"},
    };
    for (const Case& c : cases) {
        // Gives an empty string for a missing variable, so unset and empty look alike to the
        // function under test.
        auto reader = [&](const char* name) {
            auto found = c.environment.find(name);
            return found == c.environment.end() ? std::string() : found->second;
        };
        EXPECT_EQ(zv7::win::UserNumericLocaleName(reader), c.expected) << c.name;
    }
}

TEST(Locale, CLocaleAndUnknownLocalesGiveAFullStop)
{
    EXPECT_EQ(zv7::win::DecimalSignOfLocale("C"), L'.');
    EXPECT_EQ(zv7::win::DecimalSignOfLocale("POSIX"), L'.');
    EXPECT_EQ(zv7::win::DecimalSignOfLocale("xx_NOWHERE.UTF-8"), L'.');
    EXPECT_EQ(zv7::win::DecimalSignOfLocale("../../etc"), L'.');
}

TEST(Locale, AGermanLocaleGivesACommaAndLeavesTheProcessLocaleAlone)
{
    const char* german = "de_DE.UTF-8";
    // Probes for the locale first: without it the lookup could not give a comma.
    locale_t probe = newlocale(LC_NUMERIC_MASK, german, static_cast<locale_t>(0));
    if (probe == static_cast<locale_t>(0))
        GTEST_SKIP() << "no German locale installed on this machine";
    freelocale(probe);
    EXPECT_EQ(zv7::win::DecimalSignOfLocale(german), L',');
    // RADIXCHAR comes from the locale now in force, so a full stop shows that the lookup switched
    // nothing.
    EXPECT_STREQ(nl_langinfo(RADIXCHAR), ".");
}
