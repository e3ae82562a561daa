// The component category under which DTM classes register themselves, so
// that a frame application finds every DTM installed.
#pragma once

#include "platform/com/Guid.h"

constexpr CATID CATID_FdtDtm = MakeGuid("036D1490-387B-11D4-86E1-00E0987270B9");
