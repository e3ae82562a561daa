// The hover texts of the parameter and signal tables, as the pages of an
// I/O module share them.
#pragma once

#include <QString>

#include "dlgs/ReaderRecords.h"

class CPQDialogBasicFunctions;

namespace grt {

// Texts of the icon columns.
constexpr LONG TipInsecure = 30350;
constexpr LONG TipChanged = 30315;
constexpr LONG TipReadOnly = 30316;

// A parameter's icon column tells changed, then read-only (an insecure value
// before both where the page tells it); any other column its tool tip.
QString ParameterHint(CPQDialogBasicFunctions& link, const T_ZV7_PARAMETER& parameter, int column, int iconColumn,
                      bool tellsInsecure);
// A signal's icon column tells an insecure value first.
QString SignalHint(CPQDialogBasicFunctions& link, const T_SIGNAL& signal, int column, int iconColumn);

}  // namespace grt
