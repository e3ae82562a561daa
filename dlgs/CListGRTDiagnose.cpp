/*
 * Shows diagnoses as rows of icon, name and value, and fits the list's height to them. Rows are
 * appended with AddDiagnosis; Reposition then measures the rows held against those that fit the
 * current height and resizes the list, so it belongs after the rows have been added.
 */
#include "dlgs/CListGRTDiagnose.h"

#include <QHeaderView>

#include <algorithm>
#include <cmath>

#include "platform/ui/CListView.h"

namespace {

constexpr CListViewBase::Column Columns[] = {{40, 30203}, {150, 30204}, {150, 30205}};
constexpr int HeaderMin = 24;

int CategoryImage(E_IF_ZV7_ICON icon)
{
    // An icon outside these five categories gets no image.
    switch (icon) {
    case E_IF_ZV7_ICON_FAILURE: return CListViewBase::ImageFailure;
    case E_IF_ZV7_ICON_FUNCTIONAL_CHECK: return CListViewBase::ImageFunctionalCheck;
    case E_IF_ZV7_ICON_OFF_SPECIFICATION: return CListViewBase::ImageOutOfRange;
    case E_IF_ZV7_ICON_MAINTENANCE_REQUIRED: return CListViewBase::ImageMaintenanceRequired;
    case E_IF_ZV7_ICON_OUTPUT_VALID_SIGNAL: return CListViewBase::ImageOutputValidSignal;
    default: return CListViewBase::ImageNone;
    }
}

}  // namespace

CListGRTDiagnose::CListGRTDiagnose(QWidget* owner, CGUILangResources* lang, CPQDialogBasicFunctions* basic)
    : CListViewBase(owner, lang, 0, basic)
{
}

void CListGRTDiagnose::InsertColumns()
{
    InsertColumnTable(Columns);
    UseButtonFaceColours();
}

void CListGRTDiagnose::SetTexts()
{
    SetTextTable(TitleId, 30202, Columns);
}

void CListGRTDiagnose::SizeColumns()
{
    if (m_list)
        m_list->setColumnWidth(2, UsableWidth() - 4 * Border - 192);
}

void CListGRTDiagnose::AddDiagnosis(const T_DIAGNOSTIC& diagnosis)
{
    if (!m_list)
        return;
    // Once it holds a row the list shows neither grid lines nor row selection.
    m_list->SetGridLines(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectItems);
    const int row = m_list->InsertItem(m_list->rowCount(), QString());
    // The error image takes precedence over the category, since an insecure diagnosis cannot be
    // relied on.
    SetItemImage(row, diagnosis.bInsecure ? ImageError : CategoryImage(diagnosis.icon));
    SetItemText(diagnosis.name, row, 1);
    QString value = diagnosis.value.choice.currentChoiceString;
    if (diagnosis.value.choice.bValid != 1)
        VariantToText(diagnosis.value.value, value);
    SetItemText(value, row, 2);
    SizeColumns();
}

int CListGRTDiagnose::HeaderHeight() const
{
    // A hidden header still counts as 24 pixels here, as does a lower one. Callers check m_list
    // first, because this does not.
    return std::max(m_list->horizontalHeader()->isHidden() ? 0 : m_list->horizontalHeader()->height(), HeaderMin);
}

void CListGRTDiagnose::Reposition(int width)
{
    if (!m_list)
        return;
    const int rows = std::min(m_list->rowCount(), static_cast<int>(m_maxRows));
    const int perPage = GetCountPerPage();
    // The last condition keeps the division below from dividing by zero.
    if (rows > 0 && rows != perPage && perPage > 0) {
        const double rowHeight = static_cast<double>(m_list->height() - HeaderHeight()) / perPage;
        // With a 24 pixel header, a 224 pixel list and ten rows per page, a row is 20 high; three
        // rows then give 24 + 10 + 60 - 3 - 1 = 90.
        const double height = HeaderHeight() + perPage + rows * rowHeight - rows - 1;
        m_list->resize(width - 15, static_cast<int>(std::lround(height)));
    } else {
        // With no rows, or as many as already fit, only the width changes.
        m_list->resize(width - 15, m_list->height());
    }
}

int CListGRTDiagnose::GetHeight() const
{
    return m_list ? m_list->height() : 0;
}

int CListGRTDiagnose::GetTopIndex() const
{
    // Qt answers -1 when no row lies at the top, as in an empty list; 0 is the answer without a
    // list.
    return m_list ? m_list->rowAt(0) : 0;
}

void CListGRTDiagnose::EnsureVisible(int row)
{
    if (m_list && row >= 0 && row < m_list->rowCount())
        m_list->scrollToItem(m_list->item(row, 0));
}

int CListGRTDiagnose::GetItemCount() const
{
    return m_list ? m_list->rowCount() : 0;
}

int CListGRTDiagnose::GetCountPerPage() const
{
    // Whole rows only: the division drops a partly visible one.
    return m_list ? (m_list->height() - HeaderHeight()) / zv7::ui::CListView::RowHeight : 0;
}
