// Which deliverable this code is part of, and where its module file lies.
//
// The central-module DTM and the I/O-module DTM share most of their code;
// several shared classes record at construction whether they run in the
// central module. That is fixed per deliverable when it is built: the
// deliverable's own sources set it once at load, e.g. in one source file
//     static const bool centralModule = (SetCentralModuleDtm(true), true);
// It is never guessed from the install path: an I/O-module library
// installed under a folder whose name holds "KPX" is still the I/O module.
// Until set, the answer is false.
#pragma once

#include "platform/com/CComBSTR.h"

#include <string>

void SetCentralModuleDtm(bool centralModule);
bool IsCentralModuleDtm();

// The module file (program or shared library) that holds this code, as the
// platform reports it, with backslashes: the settings file, the log files
// and self-registration are found beside it. Empty when it cannot be read.
CComBSTR GetModuleFilePath();
// The folder of the module file, absolute, with a trailing backslash.
CComBSTR GetModuleFolderPath();
// "folder\name"; an empty folder becomes ".\", and a folder that ends with
// a backslash is not given a second one.
CComBSTR CombinePath(const CComBSTR& folder, const CComBSTR& name);

// Whether a file or folder of the module's folder tree (its settings, the
// catalogue, the tools it starts, templates, schemas, pictures) may be read
// or started: the rule of zv7::com::IsTrustedLibraryPath with the module's
// folder. false with the reason, which names the path that failed. Asked
// right before each read or start.
bool IsTrustedModulePath(const std::wstring& path, std::string* why);

// Tests place the module in a folder of their own; empty restores the real file.
void SetModuleFilePathForTesting(const std::wstring& path);
