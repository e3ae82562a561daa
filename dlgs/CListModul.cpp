/*
 * Lists slot numbers and carries the user's choice across a rebuild: RememberSelection stores the
 * selected row, and GetSelectedModule later turns it into a number.
 */
#include "dlgs/CListModul.h"

#include "platform/ui/CListView.h"

namespace {

constexpr CListViewBase::Column Columns[] = {{250, 30098}};

}  // namespace

CListModul::CListModul(QWidget* owner, CGUILangResources* lang, CPQDialogBasicFunctions* basic)
    : CListViewBase(owner, lang, 0, basic)
{
}

void CListModul::InsertColumns()
{
    InsertColumnTable(Columns);
}

void CListModul::SetTexts()
{
    SetTextTable(-1, 0, Columns);
}

void CListModul::SizeColumns()
{
    if (m_list)
        m_list->setColumnWidth(0, UsableWidth() - 2 * Border - 2);
}

void CListModul::AddModule(ULONG number)
{
    if (m_list)
        m_list->InsertItem(m_list->rowCount(), QString::number(number));
}

void CListModul::RememberSelection()
{
    m_selected = m_list ? m_list->SelectedRow() : -1;
}

LONG CListModul::GetSelectedModule()
{
    const LONG row = m_selected;
    // Cleared before any return, so a second call answers -1.
    m_selected = -1;
    if (row < 0 || !m_list)
        return -1;
    bool ok = false;
    // The number comes from the row's text as it stands now, not when the row was remembered.
    const LONG number = m_list->ItemText(row, 0).toLong(&ok, 10);
    return ok ? number : -1;
}
