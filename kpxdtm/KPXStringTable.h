// The central-module DTM library's user texts, German under id n and
// English under n + 10000: the texts the DTM core shows or reports for the
// central module, its information and about texts, and its file names.
#pragma once

#include "dtmcore/T_STRING_TABLE.h"

extern const T_STRING_TABLE KPXStrings;

// Ids the central-module DTM names itself.
constexpr LONG KPX_TEXT_CONNECT_REFUSED = 117;
constexpr LONG KPX_TEXT_NO_CONNECTION = 179;
constexpr LONG KPX_TEXT_DTM_NAME = 186;
constexpr LONG KPX_TEXT_VENDOR = 187;
constexpr LONG KPX_TEXT_NO_GSD = 188;
constexpr LONG KPX_TEXT_GSD_FILE = 200;
constexpr LONG KPX_TEXT_ABOUT_FIRST = 212;
constexpr LONG KPX_TEXT_DOWNLOAD_FAILED = 301;
constexpr LONG KPX_TEXT_DEVICE_OFFLINE = 324;
constexpr LONG KPX_TEXT_HELP_FILE = 348;
constexpr LONG KPX_TEXT_SCAN_FAILED = 349;
constexpr LONG KPX_TEXT_SCAN_PROGRESS = 350;
constexpr LONG KPX_TEXT_DEVICE_ICON = 351;
constexpr LONG KPX_TEXT_CONNECTION_LOST = 356;
