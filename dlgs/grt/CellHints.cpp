/*
 * Picks the hover text for one cell: outside the icon column the record's own tool tip, in the
 * icon column the text of the first state that applies, or an empty string when none does.
 */
#include "dlgs/grt/CellHints.h"

#include "dlgs/CPQDialogBasicFunctions.h"

namespace grt {

QString ParameterHint(CPQDialogBasicFunctions& link, const T_ZV7_PARAMETER& parameter, int column, int iconColumn,
                      bool tellsInsecure)
{
    if (column != iconColumn)
        return parameter.tooltip;
    // Where the page does not tell insecure values, such a parameter falls through to its changed
    // or read-only text.
    if (tellsInsecure && parameter.bInsecure == 1)
        return link.GetText(TipInsecure, QString());
    if (parameter.changed)
        return link.GetText(TipChanged, QString());
    if (parameter.bReadOnly)
        return link.GetText(TipReadOnly, QString());
    return QString();
}

QString SignalHint(CPQDialogBasicFunctions& link, const T_SIGNAL& signal, int column, int iconColumn)
{
    if (column != iconColumn)
        return signal.tooltip;
    if (signal.bInsecure == 1)
        return link.GetText(TipInsecure, QString());
    if (signal.changed)
        return link.GetText(TipChanged, QString());
    if (signal.bReadOnly)
        return link.GetText(TipReadOnly, QString());
    return QString();
}

}  // namespace grt
