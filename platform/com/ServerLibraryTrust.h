// Which in-process server libraries may be loaded.
#pragma once

#include <string>

namespace zv7::com {

// Whether a server library may be loaded: the file and the folder it is
// in (by the path given and by its real path) belong to the user or to
// root and no one else may write them, so that nobody else can put code
// or the files the library reads beside it there. false with the reason.
// Loading checks this each time and answers E_ACCESSDENIED for an
// untrusted library (CO_E_DLLNOTFOUND when there is no file).
bool IsTrustedServerLibrary(const std::string& path, std::string* why);

}  // namespace zv7::com
