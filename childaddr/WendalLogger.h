// The address control's one logger: maker "ZEZ", module "QUINTDTM", logging
// off unless "DebugSetting.ini" beside the module turns it on, no "Resize"
// switch, and narrow format lines without a line feed. It is installed as the
// module's logger, so that the shared document layer logs through it too.
#pragma once

#include "common/helperclass/CDebugLogger.h"

namespace wendal {

CDebugLogger& Logger();

}  // namespace wendal
