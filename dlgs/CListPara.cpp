/*
 * Shows parameters with their value or choice text and one mark each, and takes an edit back into
 * both cell and parameter. AddParameter appends a row; EndEdit then works on the cell held in
 * m_editRow and m_editColumn, with the text coming from the combo or the edit depending on the
 * parameter's kind.
 */
#include "dlgs/CListPara.h"

#include "platform/ui/CComboBox.h"
#include "platform/ui/CListView.h"

namespace {

constexpr CListViewBase::Column Columns[] = {{300, 30035}, {16, CListViewBase::EmptyHeader}, {150, 30036}};
constexpr int ValueColumn = 2;
constexpr int NameMax = 300;

}  // namespace

CListPara::CListPara(QWidget* owner, CGUILangResources* lang, CPQDialogBasicFunctions* basic)
    : CListViewBase(owner, lang, 1, basic)
{
}

void CListPara::InsertColumns()
{
    InsertColumnTable(Columns);
}

void CListPara::SetTexts()
{
    SetTextTable(TitleId, 30030, Columns);
}

void CListPara::SizeColumns()
{
    if (m_list)
        m_list->setColumnWidth(ValueColumn, UsableWidth() - m_list->columnWidth(0) - 2 * Border - 18);
}

void CListPara::AddParameter(const T_ZV7_PARAMETER& parameter)
{
    if (!m_list)
        return;
    const int row = m_list->InsertItem(m_list->rowCount(), parameter.name);
    QString value = parameter.value.choice.currentChoiceString;
    if (parameter.value.choice.bValid != 1)
        VariantToText(parameter.value.value, value);
    SetItemText(value, row, ValueColumn);
    // The last mark that applies shows.
    int image = ImageNone;
    // The tests run from weakest to strongest: a changed parameter that is also insecure shows the
    // error image.
    if (parameter.changed)
        image = ImageChanged;
    if (!parameter.bWriteable || parameter.bReadOnly)
        image = ImageReadOnly;
    if (parameter.bInsecure)
        image = ImageError;
    SetItemImage(row, image);
    FitColumn(0, 26, NameMax);
}

void CListPara::Resize(int width, int height, int divisor)
{
    // The list's own top is taken off as well: height 600, divisor 2 and a list at 40 give 300 -
    // 40 - 15 = 245.
    if (m_list && divisor > 0)
        m_list->resize(width - 10, height / divisor - m_list->y() - 15);
}

bool CListPara::EndEdit(T_ZV7_PARAMETER& parameter)
{
    if (!m_list)
        return false;
    const bool choice = parameter.value.choice.bValid == 1;
    const bool boolean = parameter.value.value.vt == VT_BOOL;
    // Without a combo the text of a choice or boolean is empty.
    const QString text = (choice || boolean) ? (m_combo ? m_combo->currentText() : QString()) : EditText();
    CComVariant converted;
    // Choice texts skip the check; a boolean goes through it, which also fills the converted value
    // stored below.
    if (!choice && !CheckValue(text, parameter.value.value.vt, parameter.limit, converted))
        return false;
    if (text == m_list->ItemText(m_editRow, m_editColumn))
        return false;
    SetItemText(text, m_editRow, m_editColumn);
    if (choice)
        parameter.value.choice.currentChoiceString = text;
    else
        parameter.value.value = converted;
    SetItemImage(m_editRow, ImageChanged);
    return true;
}
