#include "dlgs/grt/CellHints.h"

#include "dlgs/CListPara.h"
#include "dlgs/CPQDialogBasicFunctions.h"

namespace grt {

namespace {

constexpr int ValueColumn = 2;

}  // namespace

QString ParameterHint(CPQDialogBasicFunctions& link, const T_ZV7_PARAMETER& parameter, int column, int iconColumn)
{
    if (column != iconColumn)
        return parameter.tooltip;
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

CParameterCells::CParameterCells(T_Pool<ULONG, T_ZV7_PARAMETER>& pool, ChoicePool& choices,
                                 std::function<void(const T_ZV7_PARAMETER&)> fillChoices)
    : m_pool(pool), m_choices(choices), m_fillChoices(std::move(fillChoices))
{
}

CParameterCells::Opened CParameterCells::OnClick(int row, int column)
{
    T_ZV7_PARAMETER parameter;
    if (column != ValueColumn || m_list == nullptr || !m_pool.Get(static_cast<ULONG>(row), &parameter))
        return Opened::None;
    if (parameter.bReadOnly || !parameter.bWriteable)
        return Opened::None;
    if (parameter.value.choice.bValid == 1) {
        if (zv7::ui::CComboBox* combo = m_list->Combo())
            combo->clear();
        m_choices.RemoveAll();
        m_fillChoices(parameter);
        m_list->BeginComboEdit(row, ValueColumn, false);
        return Opened::Combo;
    }
    // Only a true boolean: a by-reference value is edited as text.
    if (parameter.value.value.vt == VT_BOOL) {
        m_list->BeginComboEdit(row, ValueColumn, true);
        return Opened::Combo;
    }
    m_list->BeginEdit(row, ValueColumn);
    return Opened::Edit;
}

bool CParameterCells::TakeBack(bool fromCombo)
{
    if (m_list == nullptr)
        return false;
    const ULONG row = static_cast<ULONG>(m_list->GetEditItem());
    T_ZV7_PARAMETER parameter;
    if (!m_pool.Get(row, &parameter) || !m_list->EndEdit(parameter))
        return false;
    if (fromCombo && parameter.value.choice.bValid == 1) {
        ULONG handle = 0;
        if (zv7::ui::CComboBox* combo = m_list->Combo();
            combo != nullptr && m_choices.Get(static_cast<ULONG>(combo->currentIndex()), &handle))
            parameter.value.choice.uCurrentChoiceHandle = handle;
    }
    parameter.changed = 1;
    m_pool.Set(row, parameter);
    return true;
}

}  // namespace grt
