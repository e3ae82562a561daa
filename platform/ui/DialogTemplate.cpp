/*
 * Turns a constant table of controls into live widgets. BuildDialog prepares the page, lets
 * CreateControl pick the widget for each row's kind and then applies what the kinds share: name,
 * rectangle, font, enabled and visible state. CreateDialog puts a fresh page before that step. The
 * decimal id set as object name is the link back from code to table: DialogControl finds a control
 * by it.
 */
#include "platform/ui/DialogTemplate.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

#include "platform/ui/CComboBox.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CIpAddress.h"
#include "platform/ui/CListView.h"
#include "platform/ui/CMultiLineEdit.h"
#include "platform/ui/CPicture.h"
#include "platform/ui/CTreeView.h"

namespace zv7::ui {

namespace {

Qt::Alignment TextAlignment(unsigned style)
{
    // Right wins when a row carries both Right and Center.
    if ((style & Style::Right) != 0) {
        return Qt::AlignRight | Qt::AlignVCenter;
    }
    if ((style & Style::Center) != 0) {
        return Qt::AlignHCenter | Qt::AlignVCenter;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

void ApplyFont(QWidget* widget, unsigned style)
{
    // Controls without either flag inherit the font that BuildDialog sets on the page. Title wins
    // when both are set.
    if ((style & (Style::Title | Style::Caption)) == 0) {
        return;
    }
    widget->setFont(DialogFont((style & Style::Title) != 0 ? 10 : 8, true));
}

// A static or picture with a border sits sunken in the page.
void ApplyBorder(QLabel* label, unsigned style)
{
    if ((style & Style::Border) != 0) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
}

QWidget* CreateStatic(const DialogItem& item, QWidget* page, const QString& text)
{
    // A static that notifies is a picture control with a text.
    QLabel* label;
    if ((item.style & Style::Notify) != 0) {
        auto* picture = new CPicture(page);
        picture->SetNotify(true);
        label = picture;
    } else {
        label = new QLabel(page);
    }
    label->setText(text);
    // The mask drops the vertical centring that TextAlignment adds, so the text starts at the top
    // of its rectangle.
    label->setAlignment((TextAlignment(item.style) & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
    // A static's text breaks at word boundaries onto the lines below.
    label->setWordWrap((item.style & Style::Notify) == 0);
    ApplyBorder(label, item.style);
    return label;
}

QWidget* CreateEdit(const DialogItem& item, QWidget* page, const QString& text)
{
    // For an edit of several lines the Number and alignment flags of the row have no effect; they
    // are applied to the single-line edit below.
    if ((item.style & Style::MultiLine) != 0) {
        auto* edit = new CMultiLineEdit(page);
        edit->SetText(text);
        edit->setReadOnly((item.style & Style::ReadOnly) != 0);
        return edit;
    }
    auto* edit = new CEdit(page);
    edit->SetText(text);
    edit->setReadOnly((item.style & Style::ReadOnly) != 0);
    edit->SetNumber((item.style & Style::Number) != 0);
    edit->setAlignment(TextAlignment(item.style));
    return edit;
}

QWidget* CreateListView(const DialogItem& item, QWidget* page)
{
    auto* list = new CListView(page);
    list->SetHeaderVisible((item.style & Style::NoHeader) == 0);
    list->SetSingleSelection((item.style & Style::SingleSelection) != 0);
    if ((item.style & Style::NoScroll) != 0) {
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    return list;
}

QWidget* CreateControl(const DialogItem& item, QWidget* page)
{
    const QString text = item.text != nullptr ? QString::fromUtf8(item.text) : QString();
    switch (item.kind) {
    case ControlKind::Static: return CreateStatic(item, page, text);
    case ControlKind::GroupBox: return new QGroupBox(text, page);
    case ControlKind::Picture: {
        auto* picture = new CPicture(page);
        picture->SetNotify((item.style & Style::Notify) != 0);
        ApplyBorder(picture, item.style);
        // The text names a resource only if the whole of it parses as a number. For an empty text
        // or a word toInt reports failure, and no resource is set.
        bool numeric = false;
        const int resource = text.toInt(&numeric);
        if (numeric) {
            picture->SetResource(resource);
        }
        return picture;
    }
    case ControlKind::PushButton: {
        auto* button = new QPushButton(text, page);
        // In a QDialog, Qt makes push buttons auto-default, so that one holding the focus would
        // take Return. Turning this off leaves the choice to the Default flag.
        button->setAutoDefault(false);
        button->setDefault((item.style & Style::Default) != 0);
        return button;
    }
    case ControlKind::CheckBox: return new QCheckBox(text, page);
    case ControlKind::RadioButton: return new QRadioButton(text, page);
    case ControlKind::Edit: return CreateEdit(item, page, text);
    case ControlKind::ComboBox: {
        auto* combo = new CComboBox(page);
        combo->SetSorted((item.style & Style::Sorted) != 0);
        // A row with h = 80 asks for a list of 80 * 13 / 8 = 130 pixels; the closed box gets
        // ComboBoxHeight in BuildDialog.
        combo->SetDroppedHeight(DialogUnitsToPixelsY(item.h));
        return combo;
    }
    case ControlKind::ListView: return CreateListView(item, page);
    case ControlKind::TreeView: return new CTreeView(page);
    case ControlKind::IpAddress: return new CIpAddress(page);
    }
    // Reached only by a value outside the enumeration; BuildDialog skips such a row and does not
    // count it.
    return nullptr;
}

}  // namespace

QString DialogFontFamily()
{
    // Faces drawn to the widths of the classic dialog fonts; the dialog
    // units' base of 6 x 13 pixels assumes them.
    static const char* const Fitting[] = {"Liberation Sans", "Arimo"};
    // The order is one of preference: the first installed family wins. QFontDatabase needs a
    // QGuiApplication to exist by now.
    for (const char* name : Fitting) {
        const QString family = QString::fromLatin1(name);
        if (QFontDatabase::hasFamily(family)) {
            return family;
        }
    }
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

QFont DialogFont(int points, bool bold)
{
    QFont font(DialogFontFamily());
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

QRect DialogRectToPixels(int x, int y, int w, int h)
{
    // Each value is rounded down on its own, so a right edge may fall short of the converted sum:
    // x = 1 and w = 1 give 1 + 1 = 2 pixels, while 2 units give 3.
    return QRect(DialogUnitsToPixelsX(x), DialogUnitsToPixelsY(y), DialogUnitsToPixelsX(w), DialogUnitsToPixelsY(h));
}

int BuildDialog(const DialogTemplate& dialog, QWidget* page)
{
    if (page == nullptr) {
        return 0;
    }
    const QString pageId = QString::number(dialog.id);
    page->setObjectName(pageId);
    page->setProperty(DialogProperty, pageId);
    page->resize(DialogUnitsToPixelsX(dialog.width), DialogUnitsToPixelsY(dialog.height));
    page->setFont(DialogFont());
    int created = 0;
    for (const DialogItem& item : dialog.items) {
        QWidget* control = CreateControl(item, page);
        if (control == nullptr) {
            continue;
        }
        // A control left without a name cannot be reached through DialogControl.
        if (item.id >= 0) {
            control->setObjectName(QString::number(item.id));
        }
        control->setProperty(PageProperty, pageId);
        QRect rect = DialogRectToPixels(item.x, item.y, item.w, item.h);
        if (item.kind == ControlKind::ComboBox) {
            // The table's height is that of the dropped list.
            rect.setHeight(ComboBoxHeight);
        }
        // The font has to be set before the height is taken, because fontMetrics below measures
        // the control's current font. A row with h = 8 gives 13 pixels, which a bold 10-point line
        // may exceed.
        ApplyFont(control, item.style);
        // A title or caption keeps at least the height of its font's line.
        if ((item.style & (Style::Title | Style::Caption)) != 0) {
            rect.setHeight(std::max(rect.height(), control->fontMetrics().height()));
        }
        control->setGeometry(rect);
        control->setEnabled((item.style & Style::Disabled) == 0);
        // The explicit call matters when the page is already on screen, where a new child would
        // stay hidden. Under a page not yet shown, the control appears together with it.
        control->setVisible((item.style & Style::Hidden) == 0);
        ++created;
    }
    return created;
}

QWidget* CreateDialog(const DialogTemplate& dialog, QWidget* parent)
{
    // With a parent, the page is deleted along with it; with null it is a top-level widget that
    // the caller has to delete.
    auto* page = new QWidget(parent);
    BuildDialog(dialog, page);
    return page;
}

QWidget* DialogControl(const QWidget* page, int id)
{
    if (page == nullptr) {
        return nullptr;
    }
    // Gives null when no direct child has the name; DialogControlAs also gives null when the
    // widget is of another type.
    return page->findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

}  // namespace zv7::ui
