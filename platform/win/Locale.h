// The user's number format: the decimal sign the user's locale settings
// (LC_ALL, then LC_NUMERIC, then LANG) ask for. The process's own locale is
// never touched, so numbers written into files and documents keep the C
// locale's full stop whatever the user chose.
#pragma once

#include <functional>
#include <string>

namespace zv7::win {

// Reads one environment variable; empty when unset. Tests hand in their own.
using EnvironmentReader = std::function<std::string(const char* name)>;

// The name of the locale that governs the user's numbers: the first of
// LC_ALL, LC_NUMERIC and LANG that is set and not empty, else "C".
std::string UserNumericLocaleName(const EnvironmentReader& environment);

// The decimal sign of a locale by name: its one-character radix; a full stop
// for the C locale, a locale not installed or a radix of several bytes.
wchar_t DecimalSignOfLocale(const std::string& localeName);

// The decimal sign of the user's locale, read from the process environment.
wchar_t UserDecimalSign();

}  // namespace zv7::win
