// Why a local server could not serve this process, in words: a runtime
// folder refused (with the folder and the reason), or the reason a server
// gave with the answer of a failed call. A frame names it with the failure
// it reports, which a call on another thread may have caused.
#pragma once

#include <string>

namespace zv7::com {

// The last such reason of the process; empty when none came since it was
// cleared.
std::string LastLocalServerFailure();
void ClearLastLocalServerFailure();

// For a server's objects: why the call being served on this thread fails
// (a damaged file, named). It goes back to the client with the call's
// answer and becomes that process's LastLocalServerFailure.
void SetLocalServerCallFailure(const std::string& reason);

}  // namespace zv7::com
