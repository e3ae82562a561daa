/*
 * Ties a list control to in-place editors and converts between cell texts and variants. Bind finds
 * the controls, then has the derived class insert columns, set texts and size them. BeginEdit and
 * BeginComboEdit record the cell in m_editRow, m_editColumn and m_cellText before placing an
 * editor over it, and the derived class reads that state when the edit ends. Edited text is
 * checked for its characters by IsNumericText and then for type and range by CheckValue, both of
 * which tell the user on failure.
 */
#include "dlgs/CListViewBase.h"

#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>

#include <cmath>

#include "common/fdthelperclass/CGUILangResources.h"
#include "dlgs/CEditUndoRedo.h"
#include "dlgs/CPQDialogBasicFunctions.h"
#include "platform/ui/BstrText.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CListView.h"
#include "platform/ui/DialogTemplate.h"

using zv7::ui::CListView;

namespace {

// The library's icons of the list images, in image-index order.
constexpr int ImageIcons[] = {202, 254, 266, 265, 300, 299, 305, 304, 302, 301, 303, 363};
// Characters of a cell's text that in-place editing takes.
constexpr int CellTextMax = 99;
constexpr int EditLimit = 102;
constexpr int EditSelection = 100;
// Characters of a float's text before its decimals are cut.
constexpr int FloatTextKeep = 6;

QString FloatText(double value, QChar separator)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    // Six decimals in the C locale ("%f"), whatever the process's locale is.
    QString text = QString::number(value, 'f', 6);
    // At most six characters once the decimal point is among them, else the
    // integer part: copying stops at the first character from position 6 on
    // that follows the point; a point left at the end goes.
    const auto point = text.indexOf(QLatin1Char('.'));
    if (point >= 0) {
        // The larger bound keeps the whole integer part: with the point at index 8, nine
        // characters stay and the trailing point goes next.
        text.truncate(std::max<qsizetype>(FloatTextKeep, point + 1));
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        else
            text[point] = separator;
    }
    return text;
}

}  // namespace

CListViewBase::CListViewBase(QWidget* owner, CGUILangResources* lang, int iconColumn, CPQDialogBasicFunctions* basic)
    : m_owner(owner), m_lang(lang), m_iconColumn(iconColumn), m_basic(basic)
{
    const QString point = QLocale().decimalPoint();
    // Only the first character of the locale's decimal point is kept, since IsNumericText and
    // FloatText work with a single character.
    m_separator = point.isEmpty() ? QLatin1Char('.') : point[0];
}

// Defined here because the header only declares CEditUndoRedo, and destroying the unique_ptr needs
// the complete type.
CListViewBase::~CListViewBase() = default;

void CListViewBase::RefreshTexts()
{
    try {
        SetTexts();
    } catch (...) {
    }
}

bool CListViewBase::Attach(int listId, int editId, int comboId)
{
    QLineEdit* edit = editId >= 0 && m_owner ? zv7::ui::DialogControlAs<QLineEdit>(m_owner, editId) : nullptr;
    return Bind(listId, edit, comboId);
}

bool CListViewBase::AttachWithEdit(int listId, QLineEdit* edit, int comboId)
{
    return Bind(listId, edit, comboId);
}

// Must run after construction, since it calls the derived class's virtual methods. Columns have to
// exist before SetTexts and SizeColumns address them by number. An exception on the way is
// reported as false, like a missing list.
bool CListViewBase::Bind(int listId, QLineEdit* edit, int comboId)
{
    try {
        m_list = m_owner ? zv7::ui::DialogControlAs<CListView>(m_owner, listId) : nullptr;
        if (!m_list)
            return false;
        m_edit = edit;
        // Without an edit there is no undo helper, which is why BeginEdit tests for it.
        m_undo = edit ? std::make_unique<CEditUndoRedo>(edit) : nullptr;
        m_combo = comboId >= 0 ? zv7::ui::DialogControlAs<zv7::ui::CComboBox>(m_owner, comboId) : nullptr;
        m_list->SetGridLines(true);
        m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_list->setMouseTracking(true);
        InsertColumns();
        std::vector<QIcon> images;
        for (int id : ImageIcons) {
            const QString path = QStringLiteral(":/%1.svg").arg(id);
            // Checked explicitly because a QIcon built from a missing path reports no error; the
            // list would just show blank images.
            if (!QFile::exists(path))
                return false;
            images.emplace_back(path);
        }
        m_list->SetImageList(std::move(images));
        SetTexts();
        SizeColumns();
        return true;
    } catch (...) {
        return false;
    }
}

bool CListViewBase::InsertColumn(int index, int width, LONG textId, bool centred)
{
    if (!m_list)
        return false;
    // EmptyHeader serves as a marker here and is not looked up as a text.
    const QString header = textId == EmptyHeader ? QString() : Text(textId);
    m_list->InsertColumn(index, header, width, centred ? Qt::AlignHCenter : Qt::AlignLeft);
    return true;
}

void CListViewBase::InsertColumnTable(std::span<const Column> columns)
{
    int index = 0;
    for (const Column& column : columns)
        InsertColumn(index++, column.width, column.textId);
}

void CListViewBase::SetTextTable(int titleId, LONG titleText, std::span<const Column> columns)
{
    if (titleId >= 0 && m_basic)
        m_basic->SetItemText(titleId, Text(titleText));
    int index = 0;
    for (const Column& column : columns) {
        if (column.textId != EmptyHeader)
            SetColumnText(index, Text(column.textId));
        // Columns without a text are counted too, so the headers after them stay aligned: in a
        // table whose column 2 is empty, the fourth entry still goes to column 3.
        ++index;
    }
}

void CListViewBase::SetColumnText(int column, const QString& text)
{
    if (m_list)
        m_list->SetColumnHeader(column, text);
}

// A cell is set only when it changes: each change repaints the row, and
// the timer step shows every record again once a second.
void CListViewBase::SetItemText(const QString& text, int row, int column)
{
    // A cell that has no item yet is set whatever ItemText reports for it, so an empty text also
    // gets through the first time.
    if (m_list && (m_list->item(row, column) == nullptr || m_list->ItemText(row, column) != text))
        m_list->SetItemText(row, column, text);
}

void CListViewBase::SetItemImage(int row, int image)
{
    SetCellImage(row, m_iconColumn, image);
}

void CListViewBase::SetCellImage(int row, int column, int image)
{
    if (m_list && (m_list->item(row, column) == nullptr || m_list->ItemImage(row, column) != image))
        m_list->SetItemImage(row, column, image);
}

void CListViewBase::DeleteAllItems()
{
    if (m_list)
        m_list->DeleteAllItems();
}

QString CListViewBase::Text(LONG id) const
{
    return m_basic ? m_basic->GetText(id, QString()) : QString();
}

void CListViewBase::ShowMessage(const QString& text) const
{
    if (m_lang)
        m_lang->ShowMessage(zv7::ui::ToBstr(text));
}

// The editors are placed in the owner's coordinates, so the list's own position is added to the
// cell's. The width is clipped to end inside the list: with a list from 10 to 209 and an 80 pixel
// column at 150, x is 162 and the width shrinks from 80 to 45. Without a list all four results are
// 0.
void CListViewBase::GetSubItemRect(int row, int column, int& x, int& y, int& width, int& height) const
{
    x = y = width = height = 0;
    if (!m_list)
        return;
    const QRect cell = m_list->CellRect(row, column);
    const QRect list = m_list->geometry();
    x = list.left() + cell.left() + 2;
    y = list.top() + cell.top();
    height = cell.height();
    width = m_list->columnWidth(column);
    if (x + width > list.right() - 2)
        width = list.right() - 2 - x;
}

// Uses m_list unchecked, so callers test it first. The remembered row and column stay set after
// the edit ends.
QRect CListViewBase::StartCellEdit(int row, int column)
{
    m_editRow = row;
    m_editColumn = column;
    int x = 0, y = 0, width = 0, height = 0;
    GetSubItemRect(row, column, x, y, width, height);
    m_cellText = m_list->ItemText(row, column).left(CellTextMax);
    return QRect(x, y, width, height);
}

void CListViewBase::BeginEdit(int row, int column)
{
    if (!m_list || !m_edit)
        return;
    const QRect cell = StartCellEdit(row, column);
    // Gives the undo helper the cell's text as its starting point before the user can type.
    if (m_undo)
        m_undo->SaveText(m_cellText);
    // A CEdit is filled and limited through its own methods; any other line edit through the plain
    // Qt ones.
    if (auto* edit = dynamic_cast<zv7::ui::CEdit*>(m_edit.data())) {
        edit->SetText(m_cellText);
        edit->SetLimit(EditLimit);
    } else {
        m_edit->setText(m_cellText);
        m_edit->setMaxLength(EditLimit);
    }
    m_edit->setGeometry(cell.x(), cell.y() + 2, cell.width(), cell.height());
    m_edit->show();
    // Raised after showing, because the editor has to lie on top of the list it covers.
    m_edit->raise();
    m_edit->setFocus();
    // The cell text was cut to 99 characters, so a selection of 100 covers it whole and the first
    // key typed replaces it.
    m_edit->setSelection(0, EditSelection);
}

void CListViewBase::BeginComboEdit(int row, int column, bool boolean)
{
    if (!m_list || !m_combo)
        return;
    const QRect cell = StartCellEdit(row, column);
    if (boolean) {
        // Cleared first, or the two entries would pile up with each edit. Without the boolean flag
        // the entries the caller put in stay.
        m_combo->clear();
        m_combo->AddString(QStringLiteral("TRUE"));
        m_combo->AddString(QStringLiteral("FALSE"));
    }
    // The list opens on the cell's value, so that Enter on it changes
    // nothing; a value the list does not hold leaves it without selection.
    m_combo->SetCurSel(m_combo->findText(m_cellText, Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_combo->move(cell.x(), cell.y() - 2);
    // Only the width follows the cell; the combo box keeps its own height.
    m_combo->resize(cell.width(), m_combo->height());
    m_combo->show();
    m_combo->raise();
    m_combo->setFocus();
    m_combo->showPopup();
}

bool CListViewBase::IsEditTextUnchanged()
{
    return m_basic && m_edit && m_basic->CheckEditText(m_edit, m_cellText);
}

void CListViewBase::SaveEditText()
{
    if (!m_edit)
        return;
    m_savedText = m_edit->text().left(EditTextMax);
    // selectionStart is -1 when nothing is selected, and the cursor position then stands in. A
    // cursor at 4 without a selection is saved as start 4 and end 4.
    m_savedStart = m_edit->selectionStart() < 0 ? m_edit->cursorPosition() : m_edit->selectionStart();
    m_savedEnd = m_savedStart + static_cast<int>(m_edit->selectedText().size());
}

// Needs an earlier SaveEditText; before one, the saved text is empty and the edit would be
// blanked.
void CListViewBase::RestoreEditText()
{
    if (!m_edit)
        return;
    m_edit->setText(m_savedText);
    m_edit->setSelection(m_savedStart, m_savedEnd - m_savedStart);
    m_edit->show();
    m_edit->setFocus();
}

QString CListViewBase::EditText() const
{
    return m_edit ? m_edit->text().left(EditTextMax) : QString();
}

// With a comma as separator "-12,5" passes, while "1,2,3", "1-2", "1e3" and an empty text fail.
// Characters are checked, not the form of the number: a lone minus passes here and is left to the
// conversion in TextToVariant.
bool CListViewBase::IsNumericText(const QString& text)
{
    bool numeric = !text.isEmpty();
    bool separatorSeen = false;
    for (int i = 0; numeric && i < text.size(); ++i) {
        const QChar c = text[i];
        // isDigit also accepts digits of other scripts, so the range is limited to ASCII.
        if (c.isDigit() && c.unicode() < 128)
            continue;
        if (c == m_separator && !separatorSeen)
            separatorSeen = true;
        else if (!(c == QLatin1Char('-') && i == 0))
            numeric = false;
    }
    if (!numeric)
        ShowMessage(Text(TextNotANumber));
    return numeric;
}

void CListViewBase::VariantToText(const VARIANT& value, QString& text) const
{
    switch (value.vt) {
    // Plain char is unsigned on some platforms; without the cast through signed char, -1 would
    // print as 255 there.
    case VT_I1: text = QString::number(static_cast<int>(static_cast<signed char>(value.cVal))); break;
    case VT_I2: text = QString::number(value.iVal); break;
    case VT_I4:
    case VT_INT: text = QString::number(value.lVal); break;
    case VT_I8: text = QString::number(value.llVal); break;
    case VT_UI1: text = QString::number(value.bVal); break;
    case VT_UI2: text = QString::number(value.uiVal); break;
    case VT_UI4:
    case VT_UINT: text = QString::number(value.ulVal); break;
    case VT_UI8: text = QString::number(value.ullVal); break;
    case VT_R4: text = FloatText(value.fltVal, m_separator); break;
    case VT_R8: text = FloatText(value.dblVal, m_separator); break;
    case VT_BSTR: text = zv7::ui::ToQString(value.bstrVal); break;
    case VT_BOOL: text = value.boolVal != VARIANT_FALSE ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); break;
    // Clearing matters because callers reuse one string for several values, and the previous
    // value's text would otherwise remain.
    default: text.clear(); break;
    }
}

bool CListViewBase::TextToVariant(VARTYPE type, const QString& text, VARIANT& value) const
{
    if (type == VT_BOOL) {
        // The comparison is exact: any text other than "TRUE", including "true", becomes false and
        // does not fail.
        CComVariant result(text == QLatin1String("TRUE"));
        return result.Detach(&value) == S_OK;
    }
    // The conversion reads numbers in the C locale.
    QString number = text;
    // Turns "3,5" into "3.5" for numbers. For VT_BSTR the text is left alone, so its commas
    // survive.
    if (type != VT_BSTR && m_separator != QLatin1Char('.'))
        number.replace(m_separator, QLatin1Char('.'));
    CComVariant source(zv7::ui::ToBstr(number));
    CComVariant result;
    if (VariantChangeType(&result, &source, 0, type) != S_OK)
        return false;
    // The result is built in a local variant and handed over only at the end, so ownership passes
    // to the caller's value and a failed conversion does not touch it.
    return result.Detach(&value) == S_OK;
}

// The limits themselves are allowed: with 0 to 100, both 0 and 100 pass. The converted value is
// already filled when the range check fails, so callers must go by the return value.
bool CListViewBase::CheckValue(const QString& text, VARTYPE type, const T_ZV7_RANGE& range, CComVariant& converted)
{
    if (!TextToVariant(type, text, converted)) {
        ShowMessage(Text(TextNotANumber));
        return false;
    }
    if (range.bValid != 1)
        return true;
    const HRESULT below = VarCmp(&converted, &range.lower, LOCALE_USER_DEFAULT, 0);
    const HRESULT above = VarCmp(&converted, &range.upper, LOCALE_USER_DEFAULT, 0);
    if (below != VARCMP_LT && above != VARCMP_GT)
        return true;
    QString lower, upper;
    VariantToText(range.lower, lower);
    VariantToText(range.upper, upper);
    QString message = Text(TextOutOfRange).left(EditTextMax);
    // Each pass replaces the first "%s" still present, so the lower limit has to come before the
    // upper. A message with fewer placeholders simply takes fewer limits.
    for (const QString& limit : {lower, upper}) {
        const auto at = message.indexOf(QLatin1String("%s"));
        if (at >= 0)
            message.replace(at, 2, limit);
    }
    ShowMessage(message.left(EditTextMax));
    return false;
}

int CListViewBase::UsableWidth() const
{
    if (!m_list)
        return 0;
    int width = m_list->width();
    // Whole rows only: a row that is partly visible does not count as fitting the page.
    const int perPage = (m_list->viewport()->height()) / CListView::RowHeight;
    if (m_list->rowCount() > perPage)
        width -= m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return width;
}

// Measures the cells, not the header. With a widest text of 80, a margin of 12 and a limit of 85
// the column becomes 85; an empty list gives the margin, or the limit if that is smaller.
void CListViewBase::FitColumn(int column, int margin, int limit)
{
    if (!m_list)
        return;
    const QFontMetrics metrics(m_list->font());
    int widest = 0;
    for (int row = 0; row < m_list->rowCount(); ++row)
        widest = std::max(widest, metrics.horizontalAdvance(m_list->ItemText(row, column)));
    m_list->setColumnWidth(column, std::min(widest + margin, limit));
}

void CListViewBase::UseButtonFaceColours()
{
    if (!m_list)
        return;
    QPalette palette = m_list->palette();
    // Both colours change together, so the text keeps the contrast the palette intends for button
    // faces.
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    palette.setColor(QPalette::Text, palette.color(QPalette::ButtonText));
    m_list->setPalette(palette);
}
