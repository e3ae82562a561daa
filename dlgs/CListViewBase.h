// The base of every table on the pages of both frame controls: binds the
// page's list and its two hidden in-place editors (an edit and a combo box
// moved over the cell being edited), gives the list its columns, headers
// and images, and turns cell texts into values and back with the user's
// decimal separator. Each kind of table derives from it with its columns,
// header texts, column sizing and the operations that put its records into
// rows.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QString>

#include <memory>
#include <span>

#include "common/helperclass/T_Pool.h"
#include "dlgs/ReaderRecords.h"
#include "platform/com/CComVariant.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CListView.h"

class CEditUndoRedo;
class CGUILangResources;
class CPQDialogBasicFunctions;
class QWidget;

class CListViewBase {
public:
    // Indices of the list's images.
    enum Image : int {
        ImageNone = -1,
        ImageChanged = 0,  // changed by the user, not yet written
        ImageReadOnly = 1,
        ImageSelectedChoice = 2,
        ImageUnselectedChoice = 3,
        ImageSelectedModule = 4,
        ImageUnselectedModule = 5,
        ImageFailure = 6,  // diagnosis icons 6 to 10
        ImageFunctionalCheck = 7,
        ImageOutOfRange = 8,
        ImageMaintenanceRequired = 9,
        ImageOutputValidSignal = 10,
        ImageError = 11,  // the DTM marks the record insecure
    };
    // The header of a column without a text.
    static constexpr LONG EmptyHeader = 30346;
    static constexpr LONG TextNotANumber = 30345;
    static constexpr LONG TextOutOfRange = 30347;
    static constexpr LONG TextEqualValues = 30344;
    // Characters an in-place edit reads and keeps.
    static constexpr int EditTextMax = 259;

    struct Column {
        int width;  // pixels
        LONG textId;
    };

    // None of the pointers is owned; the decimal separator is the user's
    // at this moment.
    CListViewBase(QWidget* owner, CGUILangResources* lang, int iconColumn, CPQDialogBasicFunctions* basic);
    virtual ~CListViewBase();
    CListViewBase(const CListViewBase&) = delete;
    CListViewBase& operator=(const CListViewBase&) = delete;

    virtual void SizeColumns() = 0;
    // SetTexts; nothing escapes it.
    virtual void RefreshTexts();
    virtual void SetTexts() = 0;
    virtual void InsertColumns() = 0;

    // Binds the owner's list and editors (-1: none), styles the list,
    // inserts its columns and images; false (headers set, texts and sizes
    // not) when an image is missing or the list does not exist.
    bool Attach(int listId, int editId = -1, int comboId = -1);
    bool AttachWithEdit(int listId, QLineEdit* edit, int comboId = -1);

    bool InsertColumn(int index, int width, LONG textId, bool centred = false);
    void SetColumnText(int column, const QString& text);
    void SetItemText(const QString& text, int row, int column);
    // The row's image in the icon column; -1 clears it.
    void SetItemImage(int row, int image);
    void ClearItemImage(int row) { SetItemImage(row, ImageNone); }
    // An image of any cell.
    void SetCellImage(int row, int column, int image);
    void DeleteAllItems();

    void BeginEdit(int row, int column);
    // TRUE and FALSE as the combo's only entries when boolean is set;
    // otherwise the caller fills it. It opens on the entry that reads as the
    // cell does (none when it holds no such entry).
    void BeginComboEdit(int row, int column, bool boolean);
    int GetEditItem() const { return m_editRow; }
    int GetEditColumn() const { return m_editColumn; }
    bool IsEditTextUnchanged();
    void SaveEditText();
    void RestoreEditText();

    // Digits, one decimal separator and a leading minus only; otherwise the
    // user is told and the answer is false.
    bool IsNumericText(const QString& text);
    // Integers in decimal, floats cut to a short text, texts and booleans
    // as they are; other types give an empty text.
    void VariantToText(const VARIANT& value, QString& text) const;
    // The text as a value of the type (the user's decimal separator read);
    // false, and the value unchanged, when it cannot be one.
    bool TextToVariant(VARTYPE type, const QString& text, VARIANT& value) const;
    // The cell in the owner's coordinates.
    void GetSubItemRect(int row, int column, int& x, int& y, int& width, int& height) const;

    zv7::ui::CListView* List() const { return m_list; }
    QLineEdit* Edit() const { return m_edit; }
    zv7::ui::CComboBox* Combo() const { return m_combo; }
    QChar DecimalSeparator() const { return m_separator; }

protected:
    // The columns of the table, inserted in order.
    void InsertColumnTable(std::span<const Column> columns);
    // The title control's text and the headers of the columns with a text.
    void SetTextTable(int titleId, LONG titleText, std::span<const Column> columns);
    QString Text(LONG id) const;
    void ShowMessage(const QString& text) const;
    // Converts the edited text to the type of the record's value and checks
    // it against the range when that is valid: false (the user told) when
    // the text is no such value or lies outside.
    bool CheckValue(const QString& text, VARTYPE type, const T_ZV7_RANGE& range, CComVariant& converted);
    // The list's width for its columns: less a scroll bar when the rows
    // exceed a page.
    int UsableWidth() const;
    // A column wide enough for its longest text plus margin, at most limit.
    void FitColumn(int column, int margin, int limit);
    // The edit's text as the user left it.
    QString EditText() const;
    // Lists on the button-face background.
    void UseButtonFaceColours();
    // The system's border width.
    static constexpr int Border = 1;

    QWidget* m_owner;
    CGUILangResources* m_lang;
    int m_iconColumn;
    CPQDialogBasicFunctions* m_basic;
    QPointer<zv7::ui::CListView> m_list;
    QPointer<QLineEdit> m_edit;
    QPointer<zv7::ui::CComboBox> m_combo;
    std::unique_ptr<CEditUndoRedo> m_undo;
    int m_editRow = -1;
    int m_editColumn = -1;
    QString m_cellText;

private:
    bool Bind(int listId, QLineEdit* edit, int comboId);
    // Remembers the cell and its text; its rectangle in the owner.
    QRect StartCellEdit(int row, int column);

    QChar m_separator;
    QString m_savedText;
    int m_savedStart = 0;
    int m_savedEnd = 0;
};

// The list built anew with a row for every entry of the pool, in key order,
// its columns sized once all rows stand.
template <class List, class Value>
void ShowAllRows(List& list, T_Pool<ULONG, Value>& pool, void (List::*add)(const Value&))
{
    list.DeleteAllItems();
    ULONG key = 0;
    Value value;
    for (bool more = pool.GetNextByKey(false, &key, &value); more; more = pool.GetNextByKey(true, &key, &value))
        (list.*add)(value);
    list.SizeColumns();
}
