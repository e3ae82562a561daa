// Facts about the DTM library's own file: its folder (help files, terminal
// diagrams, the GSD file, the settings and type-library files lie there),
// and its version and date as the DTM's information documents report them.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/HResult.h"

// Reported while the deliverable set no version, or the file's date cannot be read.
constexpr const wchar_t* DefaultModuleVersion = L"0.0.0.0";
constexpr const wchar_t* DefaultModuleDate = L"2004-01-01";

// The deliverable's version ("major.minor.build.revision"), set once when
// the library loads from the version its build gave it.
void SetModuleFileVersion(const wchar_t* version);

// The library file's folder without a trailing backslash; false (out text
// as it was) when the file name cannot be read.
bool GetModuleDirectory(CComBSTR* folder);
// The deliverable's version and the library file's last-write date in UTC,
// "YYYY-MM-DD"; each falls back to its default. Always S_OK; both texts are
// new for the caller.
HRESULT GetModuleVersionAndDate(BSTR* version, BSTR* date);
