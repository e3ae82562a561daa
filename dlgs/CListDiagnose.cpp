/*
 * Fills a three-column table with diagnoses: the name, a narrow column without a header, and the
 * value. New and updated rows both pass through ShowRow, so they look alike.
 */
#include "dlgs/CListDiagnose.h"

#include "platform/ui/CListView.h"

namespace {

constexpr CListViewBase::Column Columns[] = {{150, 30015}, {16, CListViewBase::EmptyHeader}, {150, 30016}};
constexpr int ValueColumn = 2;
constexpr int NameMax = 300;

}  // namespace

CListDiagnose::CListDiagnose(QWidget* owner, CGUILangResources* lang, CPQDialogBasicFunctions* basic)
    : CListViewBase(owner, lang, 1, basic)
{
}

void CListDiagnose::InsertColumns()
{
    InsertColumnTable(Columns);
    UseButtonFaceColours();
}

void CListDiagnose::SetTexts()
{
    SetTextTable(TitleId, 30014, Columns);
}

void CListDiagnose::SizeColumns()
{
    // The value column takes what the name column leaves, so its width depends on the name's
    // current width.
    if (m_list)
        m_list->setColumnWidth(ValueColumn, UsableWidth() - m_list->columnWidth(0) - 4 * Border - 18);
}

void CListDiagnose::ShowRow(int row, const T_DIAGNOSTIC& diagnosis)
{
    SetItemText(diagnosis.name, row, 0);
    QString value = diagnosis.value.choice.currentChoiceString;
    // Only a bValid of 1 makes the choice text count; otherwise the variant is formatted over it.
    if (diagnosis.value.choice.bValid != 1)
        VariantToText(diagnosis.value.value, value);
    SetItemText(value, row, ValueColumn);
    SetItemImage(row, diagnosis.bInsecure ? ImageError : ImageNone);
}

void CListDiagnose::AddDiagnosis(const T_DIAGNOSTIC& diagnosis)
{
    if (!m_list)
        return;
    ShowRow(m_list->InsertItem(m_list->rowCount(), diagnosis.name), diagnosis);
    FitColumn(0, 26, NameMax);
}

void CListDiagnose::UpdateDiagnosis(int row, const T_DIAGNOSTIC& diagnosis)
{
    if (m_list)
        ShowRow(row, diagnosis);
}

void CListDiagnose::Resize(int width, int height, int divisor)
{
    // A page of 400 by 600 with divisor 2 gives a list of 390 by 285.
    if (m_list && divisor > 0)
        m_list->resize(width - 10, height / divisor - 15);
}
