/*
 * Manages four button slots (first, second, third and icon) over buttons that belong to the
 * owner's dialog. A Set method drops the slots it does not use, looks up the others by id and then
 * calls Apply, which shows the buttons, sets captions and places them. Captions and positions
 * follow from which slots are filled, with m_mode choosing between two caption sets, so slots and
 * mode must be settled before Apply. Layout and UpdateTexts can also be called alone, after a
 * resize or a change of texts.
 */
#include "dlgs/CActionArea.h"

#include <QFile>
#include <QIcon>
#include <QPushButton>

#include "dlgs/IDialogTextSource.h"
#include "platform/ui/BstrText.h"
#include "platform/ui/DialogTemplate.h"

CActionArea::CActionArea(QWidget* owner, IDialogTextSource* texts) : m_owner(owner), m_texts(texts) { }

CActionArea::~CActionArea() = default;

QPushButton* CActionArea::Button(int id) const
{
    return zv7::ui::DialogControlAs<QPushButton>(m_owner, id);
}

// The pointer comes by reference so that the slot itself is emptied. The button is only hidden,
// not deleted, and a later set can find it again by its id.
void CActionArea::Drop(QPushButton*& button)
{
    if (button != nullptr)
        button->hide();
    button = nullptr;
}

void CActionArea::Show(QPushButton* button)
{
    if (button != nullptr)
        button->show();
}

// Exceptions end here, so a failing text source leaves the strip partly set up but does not reach
// the caller.
void CActionArea::Apply()
{
    try {
        Show(m_first);
        Show(m_second);
        Show(m_third);
        Show(m_icon);
        UpdateTexts();
        if (m_owner != nullptr)
            Layout(m_owner->width(), m_owner->height());
    } catch (...) {
    }
}

void CActionArea::SetOneButton(int first)
{
    Drop(m_second);
    Drop(m_third);
    Drop(m_icon);
    m_first = Button(first);
    Apply();
}

void CActionArea::SetTwo(int first, int third, int mode)
{
    Drop(m_second);
    Drop(m_icon);
    m_first = Button(first);
    m_third = Button(third);
    m_mode = mode;
    Apply();
}

void CActionArea::SetTwoButtons(int first, int third)
{
    SetTwo(first, third, 0);
}

void CActionArea::SetTwoButtonsAlt(int first, int third)
{
    SetTwo(first, third, 1);
}

void CActionArea::SetThreeButtons(int first, int second, int third)
{
    Drop(m_icon);
    m_first = Button(first);
    m_second = Button(second);
    m_third = Button(third);
    m_mode = 0;
    Apply();
}

void CActionArea::SetButtonsWithIcon(int first, int third, int icon)
{
    Drop(m_second);
    m_first = Button(first);
    m_third = Button(third);
    m_icon = Button(icon);
    m_mode = 0;
    // The icon slot must be filled first, because SetIcon returns false without a button. A
    // missing image does not stop the set from being shown.
    SetIcon(IconButtonImage);
    Apply();
}

void CActionArea::Layout(int width, int height)
{
    try {
        if (m_first == nullptr)
            return;
        // Buttons are aligned by their bottom edges: with a height of 300, a button 23 high is
        // placed at 300 - 29 - 23 = 248.
        auto place = [height](QPushButton* button, int left) {
            button->move(left, height - BottomMargin - button->height());
        };
        const int bw = m_first->width();
        // From left to right the order is third, first, second. With a width of 400 and buttons 80
        // wide, second goes to 310, first to 220 and third to 130. The formulas multiply one
        // button's own width, so even gaps need buttons of equal width.
        if (m_second != nullptr && m_third != nullptr) {
            place(m_second, width - Gap - m_second->width());
            place(m_first, width - 2 * bw - 2 * Gap);
            place(m_third, width - 3 * (m_third->width() + Gap));
        } else if (m_third != nullptr) {
            // Without a second button the first takes the right edge: with the same numbers, first
            // goes to 310 and third to 220.
            place(m_first, width - Gap - bw);
            place(m_third, width - 2 * m_third->width() - 2 * Gap);
        } else {
            place(m_first, width - Gap - bw);
        }
        // The icon button stands beside the navigation tree, with or
        // without a third button.
        if (m_icon != nullptr) {
            QWidget* tree = zv7::ui::DialogControl(m_owner, NavigationTree);
            // QRect::right() is the last column inside the rectangle, hence the + 1. A tree at 0
            // with a width of 150 has right() 149, which puts the button at 160.
            const int left = tree != nullptr ? tree->geometry().right() + 1 + Gap : Gap;
            place(m_icon, left);
        }
    } catch (...) {
    }
}

void CActionArea::SetCaption(QPushButton* button, LONG textId)
{
    if (button == nullptr || m_texts == nullptr)
        return;
    // The present caption is passed in, so a GetText that writes nothing leaves the button's text
    // as it was.
    CComBSTR text = zv7::ui::ToBstr(button->text());
    m_texts->GetText(textId, text);
    button->setText(zv7::ui::ToQString(text));
}

void CActionArea::UpdateTexts()
{
    try {
        // The steps build on each other and a later caption replaces an earlier one. Three buttons
        // end as TextOk, TextCancel and TextApply. With two, the missing second button turns the
        // first into TextClose, and the mode decides whether the third shows TextOk or TextRead.
        // An icon button finally makes the third TextRefresh.
        if (m_third != nullptr) {
            SetCaption(m_third, m_mode == 1 ? TextRead : TextOk);
            SetCaption(m_first, m_mode == 1 ? TextClose : TextCancel);
        } else {
            SetCaption(m_first, TextClose);
        }
        if (m_second != nullptr)
            SetCaption(m_second, TextApply);
        else
            SetCaption(m_first, TextClose);
        if (m_icon != nullptr) {
            SetCaption(m_third, TextRefresh);
            SetCaption(m_first, TextClose);
        }
    } catch (...) {
    }
}

void CActionArea::EnableButtons()
{
    // The icon button is left out; neither this method nor DisableButtons changes its state.
    for (QPushButton* button : {m_first, m_second, m_third}) {
        if (button != nullptr)
            button->setEnabled(true);
    }
}

void CActionArea::DisableButtons()
{
    if (m_second != nullptr)
        m_second->setEnabled(false);
    if (m_third != nullptr)
        m_third->setEnabled(false);
}

void CActionArea::FocusThird()
{
    if (m_third != nullptr)
        m_third->setFocus();
}

bool CActionArea::SetIcon(int iconId)
{
    if (m_icon == nullptr)
        return false;
    const QString path = QStringLiteral(":/%1.svg").arg(iconId);
    // Id 216 gives ":/216.svg" in the Qt resources. A QIcon built from a missing file reports no
    // error, so without this test it would replace the present image with an empty one.
    if (!QFile::exists(path))
        return false;
    m_icon->setIcon(QIcon(path));
    if (m_owner != nullptr)
        m_owner->update();
    return true;
}
