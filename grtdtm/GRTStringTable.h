// The I/O-module DTM library's user texts, German under id n and English
// under n + 10000: its name and maker, the rows of its function list, the
// about texts, the refusal and offline-compare messages, its file names and
// the labels of the per-signal parameter functions.
#pragma once

#include "dtmcore/T_STRING_TABLE.h"

extern const T_STRING_TABLE GRTStrings;

// Ids the I/O-module DTM names itself.
constexpr LONG GRT_TEXT_DTM_NAME = 186;
constexpr LONG GRT_TEXT_VENDOR = 187;
constexpr LONG GRT_TEXT_NO_GSD = 188;
constexpr LONG GRT_TEXT_GSD_FILE = 200;
constexpr LONG GRT_TEXT_SIGNALS = 205;
constexpr LONG GRT_TEXT_PARAMETER = 204;
constexpr LONG GRT_TEXT_ABOUT = 207;
constexpr LONG GRT_TEXT_ABOUT_FIRST = 208;
constexpr LONG GRT_TEXT_IM = 215;
constexpr LONG GRT_TEXT_TERMINALS = 216;
constexpr LONG GRT_TEXT_COMMENT = 217;
constexpr LONG GRT_TEXT_NO_RIGHTS = 220;
constexpr LONG GRT_TEXT_SIGNAL = 221;
constexpr LONG GRT_TEXT_COMPARE_MISSING = 222;
constexpr LONG GRT_TEXT_COMPARE_DIFFERS = 223;
constexpr LONG GRT_TEXT_COMPARE_UNREADABLE = 224;
constexpr LONG GRT_TEXT_HELP_FILE = 225;
constexpr LONG GRT_TEXT_DEVICE_ICON = 228;
// "Parameter Signal 1" to "Parameter Signal 52": the signal functions of
// positions 0 to 51.
constexpr LONG GRT_TEXT_FIRST_SIGNAL_FUNCTION = 229;
constexpr LONG GRT_SIGNAL_FUNCTION_TEXTS = 52;
constexpr LONG GRT_TEXT_ADDRESSES = 281;
