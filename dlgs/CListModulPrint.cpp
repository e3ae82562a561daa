/*
 * Extends the slot table with a second column and an image per row that tells whether the slot is
 * selected. Selection memory comes unchanged from CListModul.
 */
#include "dlgs/CListModulPrint.h"

#include "platform/ui/CListView.h"

namespace {

constexpr CListViewBase::Column Columns[] = {{50, 30099}, {200, 30100}};

}  // namespace

CListModulPrint::CListModulPrint(QWidget* owner, CGUILangResources* lang, CPQDialogBasicFunctions* basic)
    : CListModul(owner, lang, basic)
{
    // The rotation check box stands beside the slot number.
    m_iconColumn = 1;
}

void CListModulPrint::InsertColumns()
{
    InsertColumnTable(Columns);
}

void CListModulPrint::SetTexts()
{
    SetTextTable(-1, 0, Columns);
}

void CListModulPrint::SizeColumns()
{
    // The second column takes the width that the number column leaves.
    if (m_list)
        m_list->setColumnWidth(1, UsableWidth() - 2 * Border - m_list->columnWidth(0) - 2);
}

// Hides the one-argument AddModule of the base for callers that use this type, so a selection
// state has to be given.
void CListModulPrint::AddModule(ULONG number, bool selected)
{
    if (!m_list)
        return;
    const int row = m_list->InsertItem(m_list->rowCount(), QString::number(number));
    SetItemImage(row, selected ? ImageSelectedModule : ImageUnselectedModule);
    SizeColumns();
}
