/*
 * Shows a module's signals and takes the user's edits back into them. A row is built by AddSignal
 * and refreshed by UpdateSignal, which share ShowMarks and ShowValues. EndEdit works on the cell
 * held in m_editRow and m_editColumn and follows one of two paths: a range column selects a fixed
 * range, a value column takes typed text. Each path changes the passed signal as well as the
 * table.
 */
#include "dlgs/CListGRTSignal.h"

#include <QLineEdit>

#include <algorithm>

#include "platform/ui/CListView.h"

namespace {

constexpr CListViewBase::Column Columns[] = {
    {40, 30206}, {80, 30207}, {16, CListViewBase::EmptyHeader},
    {40, 30208}, {40, 30209}, {60, 30213},
    {40, 30210}, {40, 30211}, {40, 30212},
    {80, 30214},
};

// The digital range kind's second value may always be 0 or 1.
bool IsDigitalState(const CComVariant& value)
{
    CComVariant number;
    // Converting to a double first lets one comparison serve every numeric type; a value that
    // cannot be converted is no digital state.
    if (VariantChangeType(&number, &value, 0, VT_R8) != S_OK)
        return false;
    return number.dblVal == 0.0 || number.dblVal == 1.0;
}

}  // namespace

CListGRTSignal::CListGRTSignal(QWidget* owner, CGUILangResources* lang, CPQDialogBasicFunctions* basic)
    : CListViewBase(owner, lang, 2, basic)
{
}

void CListGRTSignal::InsertColumns()
{
    InsertColumnTable(Columns);
}

void CListGRTSignal::SetTexts()
{
    SetTextTable(TitleId, 30216, Columns);
}

void CListGRTSignal::SizeColumns()
{
    if (!m_list)
        return;
    // Both value columns share the rest evenly: 604 pixels without the borders give (604 - 396) /
    // 2 - 2 = 102 each. A narrow list would give a negative width, hence the lower bound of 0.
    const int each = std::max(0, (UsableWidth() - 2 * Border - 396) / 2 - 2);
    m_list->setColumnWidth(FirstValueColumn, each);
    m_list->setColumnWidth(SecondValueColumn, each);
}

void CListGRTSignal::ShowMarks(int row, const T_SIGNAL& signal)
{
    int image = signal.bReadOnly ? ImageReadOnly : ImageNone;
    // Insecure is tested last so that it replaces the read-only mark.
    if (signal.bInsecure)
        image = ImageError;
    SetItemImage(row, image);
    const bool analog = signal.checkbox == E_IF_ZV7_CHECKBOX_ANALOG;
    // Signals without a range selection keep their range columns untouched.
    if (signal.checkbox == E_IF_ZV7_CHECKBOX_NONE)
        return;
    // Selections count from 1: selection 1 marks column 6 and selection 3 marks column 8.
    if (signal.value.checkboxSelected != E_IF_ZV7_CHECKBOX_NONE_SELECTED)
        ClearColumnImages(analog, row, Range0Column + static_cast<int>(signal.value.checkboxSelected) - 1);
    else
        ClearColumnImages2(analog, row);
}

void CListGRTSignal::ShowValues(int row, const T_SIGNAL& signal)
{
    QString text;
    VariantToText(signal.value.messInt, text);
    SetItemText(text, row, FirstValueColumn);
    VariantToText(signal.value.messPhys, text);
    SetItemText(text, row, SecondValueColumn);
}

void CListGRTSignal::AddSignal(const T_SIGNAL& signal)
{
    if (!m_list)
        return;
    const int row = m_list->InsertItem(m_list->rowCount(), QString::number(signal.nr));
    SetItemText(signal.value.tag, row, 1);
    ShowValues(row, signal);
    SetItemText(signal.value.unit, row, UnitColumn);
    SetItemText(signal.diagnosis, row, StatusColumn);
    ShowMarks(row, signal);
    SizeColumns();
}

bool CListGRTSignal::UpdateSignal(int row, const T_SIGNAL& signal)
{
    if (!m_list)
        return false;
    // Tag and unit are not written again; only marks, values and the status can differ after an
    // update.
    ShowMarks(row, signal);
    ShowValues(row, signal);
    SetCellImage(row, 0, signal.diagnosis.isEmpty() ? ImageNone : ImageFailure);
    SetItemText(signal.diagnosis, row, StatusColumn);
    return true;
}

void CListGRTSignal::ClearColumnImages2(bool withMiddle, int row)
{
    if (!m_list)
        return;
    SetCellImage(row, Range0Column, ImageUnselectedChoice);
    SetCellImage(row, Range100Column, ImageUnselectedChoice);
    if (withMiddle)
        SetCellImage(row, Range50Column, ImageUnselectedChoice);
}

void CListGRTSignal::ClearColumnImages(bool withMiddle, int row, int column)
{
    // All choices are reset first, so that just one column ends up selected.
    ClearColumnImages2(withMiddle, row);
    if (m_list)
        SetCellImage(row, column, ImageSelectedChoice);
}

void CListGRTSignal::Resize(int width, int height)
{
    if (m_list)
        m_list->resize(width - 15, height - m_list->y() - 10);
}

bool CListGRTSignal::EndEdit(T_SIGNAL& signal)
{
    if (!m_list)
        return false;
    const int row = m_editRow;
    const int column = m_editColumn;
    if (column >= Range0Column && column <= Range100Column) {
        // The reverse of the mapping in ShowMarks: column 7 gives selection 2.
        signal.value.checkboxSelected = static_cast<E_IF_ZV7_CHECKBOX_SELECTION>(column - Range0Column + 1);
        ClearColumnImages(signal.checkbox == E_IF_ZV7_CHECKBOX_ANALOG, row, column);
        SetItemImage(row, ImageChanged);
        return true;
    }
    const QString text = EditText();
    const bool first = column == FirstValueColumn;
    // Other columns hold nothing to edit, so the edit is closed and the signal stays as it was.
    if (column != FirstValueColumn && column != SecondValueColumn) {
        if (m_edit)
            m_edit->hide();
        return false;
    }
    CComVariant& value = first ? signal.value.messInt : signal.value.messPhys;
    // A copy, so that clearing bValid below leaves the signal's own limits in force for the next
    // edit.
    T_ZV7_RANGE range = first ? signal.limitInt : signal.limitPhys;
    CComVariant converted;
    // For a digital signal's second value, 0 and 1 are accepted whatever its limits say; the text
    // must convert to the value's type before that can be tested.
    if (!first && signal.checkbox == E_IF_ZV7_CHECKBOX_DIGITAL && TextToVariant(value.vt, text, converted) &&
        IsDigitalState(converted))
        range.bValid = 0;
    // After an out-of-range message the edit stays for the user to correct.
    if (!CheckValue(text, value.vt, range, converted))
        return false;
    if (m_edit)
        m_edit->hide();
    if (text == m_list->ItemText(row, column))
        return false;
    // A different spelling of the same number, such as 5.0 over 5, is no change, and the cell
    // keeps its old text.
    if (converted == value)
        return false;
    value = converted;
    // Records which of the two values the user entered: 1 for the first, 0 for the second.
    signal.value.intValid = first ? 1 : 0;
    // A typed value replaces a range chosen before.
    signal.value.checkboxSelected = E_IF_ZV7_CHECKBOX_NONE_SELECTED;
    SetItemText(text, row, column);
    SetItemImage(row, ImageChanged);
    return true;
}
