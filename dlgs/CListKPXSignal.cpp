/*
 * Shows the central module's signals, with the signal number serving as the row index, and edits
 * their values in place. AddSignal sets up a row that UpdateSignal later finds by the same number,
 * so the two must agree on that rule.
 */
#include "dlgs/CListKPXSignal.h"

#include <QLineEdit>

#include "platform/ui/CListView.h"
#include "platform/ui/DialogTemplate.h"

namespace {

constexpr CListViewBase::Column Columns[] = {{40, 30018}, {200, 30019}, {16, CListViewBase::EmptyHeader}, {70, 30020}};
constexpr int ValueColumn = 3;
constexpr int NameColumn = 1;
constexpr int NameMax = 200;

}  // namespace

CListKPXSignal::CListKPXSignal(QWidget* owner, CGUILangResources* lang, CPQDialogBasicFunctions* basic)
    : CListViewBase(owner, lang, 2, basic)
{
}

void CListKPXSignal::InsertColumns()
{
    InsertColumnTable(Columns);
    UseButtonFaceColours();
}

void CListKPXSignal::SetTexts()
{
    SetTextTable(TitleId, 30017, Columns);
}

void CListKPXSignal::SizeColumns()
{
    if (m_list)
        m_list->setColumnWidth(ValueColumn, UsableWidth() - m_list->columnWidth(NameColumn) - 2 * Border - 58);
}

void CListKPXSignal::AddSignal(const T_SIGNAL& signal)
{
    if (!m_list)
        return;
    // Inserted at its number, not appended: signal 5 asks for row 5, where UpdateSignal looks for
    // it.
    const int row = m_list->InsertItem(static_cast<int>(signal.nr), QString::number(signal.nr));
    SetItemText(signal.value.tag, row, NameColumn);
    QString value;
    VariantToText(signal.value.messInt, value);
    SetItemText(value, row, ValueColumn);
    if (signal.bInsecure)
        SetItemImage(row, ImageError);
    FitColumn(NameColumn, 10, NameMax);
    SizeColumns();
}

bool CListKPXSignal::UpdateSignal(const T_SIGNAL& signal)
{
    if (!m_list)
        return false;
    const int row = static_cast<int>(signal.nr);
    // The mark is refreshed before the texts are compared, so a signal that only became insecure
    // is marked although the answer is false.
    SetItemImage(row, signal.bInsecure ? ImageError : ImageNone);
    QString value;
    VariantToText(signal.value.messInt, value);
    if (value == m_list->ItemText(row, ValueColumn))
        return false;
    SetItemText(value, row, ValueColumn);
    return true;
}

void CListKPXSignal::Reposition(int width, int top)
{
    if (!m_list || !m_owner)
        return;
    if (QWidget* title = zv7::ui::DialogControl(m_owner, TitleId))
        title->move(title->x(), top + 10);
    // Reaches to the owner's bottom edge: with top 200 and an owner 500 high, the list starts at
    // 230 and is 270 high.
    m_list->setGeometry(m_list->x(), top + 30, width - 10, m_owner->height() - (top + 30));
}

bool CListKPXSignal::EndEdit(const T_SIGNAL& signal)
{
    // The text is read before the edit is hidden.
    const QString text = EditText();
    if (m_edit)
        m_edit->hide();
    // Without valid limits the text is taken as typed, with no check.
    if (signal.limitInt.bValid == 1) {
        CComVariant converted;
        if (!CheckValue(text, signal.value.messInt.vt, signal.limitInt, converted))
            return false;
    }
    if (!m_list || text == m_list->ItemText(m_editRow, m_editColumn))
        return false;
    // Only the cell changes; the signal is const, so the caller has to carry the value on.
    SetItemText(text, m_editRow, m_editColumn);
    return true;
}
