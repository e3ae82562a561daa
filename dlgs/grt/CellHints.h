// The in-place editing of a parameter table and the hover texts of the
// parameter and signal tables, as the parameter page and the signal page of
// an I/O module share them.
#pragma once

#include <QString>

#include <functional>

#include "common/helperclass/T_Pool.h"
#include "dlgs/ChoiceList.h"
#include "dlgs/ReaderRecords.h"

class CListPara;
class CPQDialogBasicFunctions;

namespace grt {

// Texts of the icon columns.
constexpr LONG TipInsecure = 30350;
constexpr LONG TipChanged = 30315;
constexpr LONG TipReadOnly = 30316;

// A parameter's icon column tells changed, then read-only; any other column
// its tool tip.
QString ParameterHint(CPQDialogBasicFunctions& link, const T_ZV7_PARAMETER& parameter, int column, int iconColumn);
// A signal's icon column tells an insecure value first.
QString SignalHint(CPQDialogBasicFunctions& link, const T_SIGNAL& signal, int column, int iconColumn);

// Opens and takes back the in-place editors over a parameter table's value
// column: a choice list or a boolean in the combo box, anything else in the
// edit.
class CParameterCells {
public:
    enum class Opened { None, Combo, Edit };
    // fillChoices fills the table's combo box with the parameter's choices.
    CParameterCells(T_Pool<ULONG, T_ZV7_PARAMETER>& pool, ChoicePool& choices,
                    std::function<void(const T_ZV7_PARAMETER&)> fillChoices);

    void SetList(CListPara* list) { m_list = list; }
    // Only the value column of an editable, unlocked parameter opens one.
    Opened OnClick(int row, int column);
    // The edited row's entry into the pool, marked changed; false when the
    // table refused it (the user was told) or nothing changed.
    bool TakeBack(bool fromCombo);

private:
    T_Pool<ULONG, T_ZV7_PARAMETER>& m_pool;
    ChoicePool& m_choices;
    std::function<void(const T_ZV7_PARAMETER&)> m_fillChoices;
    CListPara* m_list = nullptr;
};

}  // namespace grt
