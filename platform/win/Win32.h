// The platform layer's Win32 subset in one include.
#pragma once

#include "platform/win/CodePage.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/Files.h"
#include "platform/win/LastError.h"
#include "platform/win/Messages.h"
#include "platform/win/Module.h"
#include "platform/win/Path.h"
#include "platform/win/Process.h"
#include "platform/win/Profile.h"
#include "platform/win/Synch.h"
#include "platform/win/Threads.h"
#include "platform/win/Time.h"
#include "platform/win/WinTypes.h"
