/*
 * Shows the signals of the central module's I/O modules as one row each and takes edits back into
 * the record. The base class's attach calls InsertColumns, SetTexts and SizeColumns in that order.
 * AddSignal then fills rows by fixed column numbers, and EndEdit uses the cell that the base
 * remembered when editing began to pick the member of T_SIGNAL to change.
 */
#include "dlgs/CListSignal.h"

#include <algorithm>

#include "dlgs/CPQDialogBasicFunctions.h"
#include "platform/ui/CListView.h"
#include "platform/ui/DialogTemplate.h"

namespace {

// The position in this table is the column number that AddSignal and EndEdit use, so reordering
// entries means changing both. Column 2 has no header and holds the row's image, matching the icon
// column given to the base constructor.
constexpr CListViewBase::Column Columns[] = {
    {40, 30228}, {50, 30229}, {16, CListViewBase::EmptyHeader},
    {90, 30230}, {90, 30231}, {60, 30232},
    {70, 30233}, {70, 30234}, {50, 30235},
    {50, 30236},
};
// Without the register column.
constexpr std::size_t ColumnsWithoutRegister = 9;
constexpr int Phys0Column = 6;
constexpr int Phys100Column = 7;

}  // namespace

CListSignal::CListSignal(QWidget* owner, CGUILangResources* lang, CPQDialogBasicFunctions* basic)
    : CListViewBase(owner, lang, 2, basic)
{
}

void CListSignal::InsertColumns()
{
    // Decided before the columns go in, because AddSignal relies on the flag to know whether
    // column 9 exists.
    m_ethernet = m_basic && m_basic->IsEthernet();
    InsertColumnTable(std::span(Columns).first(m_ethernet ? std::size(Columns) : ColumnsWithoutRegister));
}

void CListSignal::SetTexts()
{
    SetTextTable(TitleId, 30227, std::span(Columns).first(ColumnsWithoutRegister));
}

void CListSignal::SizeColumns()
{
    if (!m_list)
        return;
    // 346 is the sum of the fixed widths of columns 0 to 5 (40+50+16+90+90+60). A usable width of
    // 748 gives (748 - 2 - 346) / 4 - 1 = 99 pixels for each later column; a narrow list gives 0,
    // not a negative width.
    const int each = std::max(0, (UsableWidth() - 2 * Border - 346) / 4 - 1);
    for (int column = Phys0Column; column < m_list->columnCount(); ++column)
        m_list->setColumnWidth(column, each);
}

void CListSignal::AddSignal(const T_SIGNAL& signal)
{
    if (!m_list)
        return;
    const int row = m_list->InsertItem(m_list->rowCount(), QString::number(signal.nr));
    SetItemText(signal.value.tag, row, 1);
    SetItemText(signal.value.note, row, 3);
    SetItemText(signal.terminal, row, 4);
    SetItemText(signal.typestring, row, 5);
    QString text;
    VariantToText(signal.value.phys0, text);
    SetItemText(text, row, Phys0Column);
    VariantToText(signal.value.phys100, text);
    SetItemText(text, row, Phys100Column);
    SetItemText(signal.value.unit, row, 8);
    if (m_ethernet && signal.registerCoilValid == 1)
        SetItemText(signal.registerCoil, row, 9);
    if (signal.bReadOnly)
        SetItemImage(row, ImageReadOnly);
    // Sized again after each row, since the new row may bring the scroll bar that UsableWidth
    // subtracts.
    SizeColumns();
}

void CListSignal::Reposition(int width, int height)
{
    if (!m_list || !m_owner)
        return;
    if (QWidget* title = zv7::ui::DialogControl(m_owner, TitleId))
        title->move(title->x(), height / 2);
    // At a height of 400 the title stands at 200 and the list runs from 220 to 390.
    m_list->setGeometry(m_list->x(), height / 2 + 20, width - 10, height / 2 - 30);
}

void CListSignal::Resize(int width)
{
    if (m_list)
        m_list->resize(width - 10, m_list->height());
}

// Returns true only when the signal was changed; each false leaves the record and the row as they
// were.
bool CListSignal::EndEdit(T_SIGNAL& signal)
{
    if (!m_list)
        return false;
    const int row = m_editRow;
    const int column = m_editColumn;
    const QString text = EditText();
    if (column == Phys0Column || column == Phys100Column) {
        if (!IsNumericText(text))
            return false;
        CComVariant& value = column == Phys0Column ? signal.value.phys0 : signal.value.phys100;
        const CComVariant& other = column == Phys0Column ? signal.value.phys100 : signal.value.phys0;
        CComVariant converted;
        // An empty value has no type to convert to, so the text is then read as VT_R4.
        if (!CheckValue(text, value.vt == VT_EMPTY ? VARTYPE(VT_R4) : value.vt, T_ZV7_RANGE{}, converted))
            return false;
        if (VarCmp(&converted, &other, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ) {
            ShowMessage(Text(TextEqualValues));
            return false;
        }
        if (text == m_list->ItemText(row, column))
            return false;
        // Floats are shown cut: 4.123456 reads "4.1234". Text equal to the shown form is no
        // change, and storing it would lose the remaining decimals.
        QString old;
        VariantToText(value, old);
        if (old == text)
            return false;
        value = converted;
    } else {
        if (text == m_list->ItemText(row, column))
            return false;
        switch (column) {
        case 1: signal.value.tag = text; break;
        case 3: signal.value.note = text; break;
        case 8: signal.value.unit = text; break;
        default: return false;
        }
    }
    SetItemText(text, row, column);
    SetItemImage(row, ImageChanged);
    return true;
}
