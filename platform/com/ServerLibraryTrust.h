// Which in-process server libraries may be loaded, and which files of their
// folders they may read or start.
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

// Whether a file or folder that a library reads or starts from its own
// folder tree may be used, as the library itself: the path lies inside the
// library's folder, and it and every folder from it up to the library's
// folder belong to the user or to root and no one else may write them (a
// sticky folder open to all is refused too); a link on the way is followed
// and the folder it leads into is held to the same rule. false with the
// reason, which names the path that failed. Nothing that can change keeps
// an answer: callers ask again right before each read or start.
bool IsTrustedLibraryPath(const std::string& libraryFolder, const std::string& path, std::string* why);

}  // namespace zv7::com
