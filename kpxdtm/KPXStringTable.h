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
// The signal list's import: lines taken and refused with the report, a
// file that cannot be read, a report that cannot be written.
constexpr LONG KPX_TEXT_IMPORT_RESULT = 371;
constexpr LONG KPX_TEXT_IMPORT_UNREADABLE = 372;
constexpr LONG KPX_TEXT_IMPORT_NO_REPORT = 373;
// Transfers with the station: answer errors by status, the checks of an
// upload (slot texts: first id + slot - 1), progress and end.
constexpr LONG KPX_TEXT_TIMEOUT = 221;
constexpr LONG KPX_TEXT_INVALID_CONTROL_BYTE = 230;
constexpr LONG KPX_TEXT_UNKNOWN_ERROR = 232;
constexpr LONG KPX_TEXT_UNEXPECTED_RESPONSE = 233;
constexpr LONG KPX_TEXT_NO_EXTENDED_KPX = 234;
constexpr LONG KPX_TEXT_NO_EXTENDED_SLOT1 = 235;
constexpr LONG KPX_TEXT_MODULE_MISMATCH_SLOT1 = 251;
constexpr LONG KPX_TEXT_CONFIG_ERROR_SLOT1 = 267;
constexpr LONG KPX_TEXT_PARAMETER_ERROR_SLOT1 = 283;
constexpr LONG KPX_TEXT_KPX_MISMATCH = 299;
constexpr LONG KPX_TEXT_PARAMETERS_DIFFER_SLOT1 = 307;
constexpr LONG KPX_TEXT_KPX_PARAMETERS_DIFFER = 323;
constexpr LONG KPX_TEXT_INDEX_ERROR = 325;
constexpr LONG KPX_TEXT_DEVICE_ONLINE = 330;
// The offline compare: a variable the partner lacks, one that differs, a
// partner document that cannot be read.
constexpr LONG KPX_TEXT_COMPARE_MISSING = 331;
constexpr LONG KPX_TEXT_COMPARE_DIFFERS = 332;
constexpr LONG KPX_TEXT_COMPARE_UNREADABLE = 333;
constexpr LONG KPX_TEXT_UPLOAD_FINISHED = 334;
constexpr LONG KPX_TEXT_DOWNLOAD_FINISHED = 335;
constexpr LONG KPX_TEXT_CONFIG_COMPARE = 336;
constexpr LONG KPX_TEXT_PARAMETERS_FROM_STATION = 338;
constexpr LONG KPX_TEXT_SYNCHRONIZING_CHANGE_ID = 339;
constexpr LONG KPX_TEXT_CONFIG_TO_STATION = 340;
constexpr LONG KPX_TEXT_PARAMETERS_TO_STATION = 341;
constexpr LONG KPX_TEXT_LOCK_FAILED = 354;
