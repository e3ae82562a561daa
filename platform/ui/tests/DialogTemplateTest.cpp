// A dialog table becomes widgets of the right class, name and pixel
// geometry; ids address the page's own controls only.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

#include "platform/ui/CComboBox.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CIpAddress.h"
#include "platform/ui/CListView.h"
#include "platform/ui/CMultiLineEdit.h"
#include "platform/ui/CPicture.h"
#include "platform/ui/CTreeView.h"
#include "platform/ui/DialogTemplate.h"

using namespace zv7::ui;

namespace {

// Each row gives id, kind, x, y, width, height, style and text, with positions and sizes in dialog
// units. An id of -1 means the control has none. The text of a picture is its resource number.
constexpr DialogItem Items[] = {
    {373, ControlKind::Static, 3, 10, 125, 12, Style::Title, "Title"},
    {374, ControlKind::Static, 3, 25, 65, 8, Style::Right, "Printer"},
    {-1, ControlKind::GroupBox, 1, 1, 200, 100, 0, "Group"},
    {403, ControlKind::Picture, 5, 7, 40, 20, Style::Notify, "343"},
    {252, ControlKind::PushButton, 260, 333, 55, 15, Style::Hidden | Style::Disabled, "OK"},
    {20, ControlKind::CheckBox, 10, 300, 50, 10, 0, "Check"},
    {21, ControlKind::RadioButton, 10, 312, 50, 10, 0, "Radio"},
    {369, ControlKind::Edit, 104, 82, 100, 12, Style::Right | Style::Number, ""},
    {131, ControlKind::Edit, 10, 200, 100, 40, Style::MultiLine, "a"},
    {229, ControlKind::ComboBox, 104, 44, 120, 200, Style::Sorted, nullptr},
    {371, ControlKind::ListView, 7, 135, 90, 100, Style::SingleSelection, nullptr},
    {408, ControlKind::TreeView, 0, 62, 47, 246, 0, nullptr},
    {40, ControlKind::IpAddress, 150, 10, 80, 12, 0, nullptr},
    {353, ControlKind::Picture, 250, 100, 60, 40, Style::Border, nullptr},
};
constexpr DialogTemplate Dialog{347, 473, 353, Items};

// Uses id 408 again, here for a label, where the outer dialog has a tree under that id. The lookup
// test depends on this clash.
constexpr DialogItem InnerItems[] = {{408, ControlKind::Static, 1, 1, 10, 8, 0, "slot"}};
constexpr DialogTemplate Inner{112, 356, 241, InnerItems};

}  // namespace

// One horizontal unit is 1.5 pixels and one vertical unit 1.625. For the first case 7 gives 10.5,
// 135 gives 219.375, 90 gives 135 and 100 gives 162.5, each cut to a whole pixel.
TEST(DialogTemplate, DialogUnitsBecomePixelsWithFixedBaseUnitsRoundingDown)
{
    EXPECT_EQ(DialogRectToPixels(7, 135, 90, 100), QRect(10, 219, 135, 162));
    EXPECT_EQ(DialogRectToPixels(1, 1, 1, 1), QRect(1, 1, 1, 1));  // 1.5 and 1.625 round down
    // A size of zero stays zero; it is not raised to one pixel.
    EXPECT_EQ(DialogRectToPixels(3, 5, 0, 0), QRect(4, 8, 0, 0));
}

TEST(DialogTemplate, TableBuildsNamedWidgetsOfEachKindAtTheirPixelGeometry)
{
    QWidget page;
    // Counts the rows built, including the group box without an id.
    EXPECT_EQ(BuildDialog(Dialog, &page), 14);
    EXPECT_EQ(page.objectName(), "347");
    // 473 x 1.5 = 709.5 and 353 x 1.625 = 573.625, rounded down like the controls.
    EXPECT_EQ(page.size(), QSize(709, 573));

    struct Expect {
        int id;
        const char* className;
        QRect rect;
    };
    // Worked by hand from the table. Button 252 stands at 260, 333 with size 55 by 15, which gives
    // 390, 541.125, 82.5 and 24.375, so 390, 541, 82 and 24. Position and size are rounded
    // separately.
    const Expect expected[] = {
        {373, "QLabel", QRect(4, 16, 187, 19)},
        {403, "QLabel", QRect(7, 11, 60, 32)},
        {252, "QPushButton", QRect(390, 541, 82, 24)},
        {20, "QCheckBox", QRect(15, 487, 75, 16)},
        {21, "QRadioButton", QRect(15, 507, 75, 16)},
        {369, "zv7::ui::CEdit", QRect(156, 133, 150, 19)},
        {131, "zv7::ui::CMultiLineEdit", QRect(15, 325, 150, 65)},
        // A drop-down combo keeps the one-line height; 200 units go to its list.
        {229, "QComboBox", QRect(156, 71, 180, ComboBoxHeight)},
        {371, "zv7::ui::CListView", QRect(10, 219, 135, 162)},
        {408, "QTreeWidget", QRect(0, 100, 70, 399)},
        {40, "zv7::ui::CIpAddress", QRect(225, 16, 120, 19)},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.id);
        QWidget* control = DialogControl(&page, e.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->objectName(), QString::number(e.id));
        EXPECT_EQ(control->geometry(), e.rect);
        // The page's id is left on each control, and the widget dump uses it to find the origin
        // for the control's rectangle.
        EXPECT_EQ(control->property(PageProperty).toString(), "347");
        // The same choice as in the widget dump: the class name set as a property comes first,
        // then the meta-object's.
        const QVariant shownAs = control->property("zv7Class");
        EXPECT_EQ(shownAs.isValid() ? shownAs.toString() : QString(control->metaObject()->className()),
                  QString(e.className));
    }
    // The group box has no id and so no name.
    auto* group = page.findChild<QGroupBox*>();
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->objectName().isEmpty());
    EXPECT_EQ(group->title(), "Group");
}

TEST(DialogTemplate, StylesGiveStateTextsAndFonts)
{
    QWidget page;
    BuildDialog(Dialog, &page);
    auto* ok = DialogControlAs<QPushButton>(&page, 252);
    ASSERT_NE(ok, nullptr);
    // The page is never shown here. isHidden tells the button's own state, so it is true for the
    // Hidden style and false for label 374 below, whereas isVisible would be false for both.
    EXPECT_TRUE(ok->isHidden());
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(ok->text(), "OK");
    auto* title = DialogControlAs<QLabel>(&page, 373);
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(title->font().pointSize(), 10);
    EXPECT_TRUE(DialogControlAs<QLabel>(&page, 374)->alignment() & Qt::AlignRight);
    EXPECT_FALSE(DialogControlAs<QLabel>(&page, 374)->isHidden());
    EXPECT_TRUE(DialogControlAs<CComboBox>(&page, 229)->Sorted());
    EXPECT_EQ(DialogControlAs<CMultiLineEdit>(&page, 131)->Text(), "a");
    // The table's text "343" has become a number and is not shown as a caption.
    EXPECT_EQ(DialogControlAs<CPicture>(&page, 403)->ResourceId(), 343);
    // A picture with a border sits sunken; one without has none.
    EXPECT_EQ(DialogControlAs<CPicture>(&page, 353)->frameStyle(), QFrame::Panel | QFrame::Sunken);
    EXPECT_EQ(DialogControlAs<CPicture>(&page, 403)->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(DialogControlAs<CListView>(&page, 371)->selectionMode(), QAbstractItemView::SingleSelection);
}

TEST(DialogTemplate, AnIdFindsOnlyTheControlOfThePageItself)
{
    QWidget page;
    BuildDialog(Dialog, &page);
    QWidget* inner = CreateDialog(Inner, &page);
    EXPECT_EQ(inner->objectName(), "112");
    // The type tells the two controls with id 408 apart: the page must give its tree and the inner
    // dialog its label. A lookup that went into nested dialogs could return the wrong one.
    EXPECT_NE(DialogControlAs<CTreeView>(&page, 408), nullptr);
    EXPECT_NE(DialogControlAs<QLabel>(inner, 408), nullptr);
    EXPECT_EQ(DialogControl(&page, 999), nullptr);
    // A null page is allowed and finds nothing, the same answer as for an unknown id.
    EXPECT_EQ(DialogControl(nullptr, 408), nullptr);
}
