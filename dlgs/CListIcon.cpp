/*
 * Keeps a one-row list with the error image and switches its visibility, together with a flag that
 * IsShown reads.
 */
#include "dlgs/CListIcon.h"

#include "platform/ui/CListView.h"

namespace {

constexpr CListViewBase::Column Columns[] = {{16, 30035}};

}  // namespace

CListIcon::CListIcon(QWidget* owner, CGUILangResources* lang, CPQDialogBasicFunctions* basic)
    : CListViewBase(owner, lang, 0, basic)
{
}

void CListIcon::InsertColumns()
{
    InsertColumnTable(Columns);
    UseButtonFaceColours();
    // Emptying the list first leaves exactly one row even when the columns are inserted again.
    m_list->DeleteAllItems();
    m_list->InsertItem(0, QString(), ImageError);
    Show(false);
}

void CListIcon::SetTexts()
{
    SetTextTable(-1, 0, Columns);
}

void CListIcon::Show(bool show)
{
    // The flag is kept even while there is no list.
    m_shown = show ? 1 : 0;
    if (m_list)
        m_list->setVisible(show);
}
