// The control wrappers' rules: what notifies and what does not, limits,
// sorted entries and selection by text, cells with image indices, the
// selection mark, hit tests, tree cut state, status parts and addresses.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "platform/ui/CComboBox.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CIpAddress.h"
#include "platform/ui/CListView.h"
#include "platform/ui/CMultiLineEdit.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/CTreeView.h"

using namespace zv7::ui;

namespace {

// The edit under test shown in a window of its own, so that it can take
// the focus.
template <class Edit>
struct EditFixture {
    // The window is the parent of both edits and destroys them. The second edit exists to take the
    // focus away, and the window is made active because focus events need an active window.
    EditFixture()
    {
        edit = new Edit(&window);
        other = new QLineEdit(&window);
        other->move(0, 60);
        window.show();
        QApplication::setActiveWindow(&window);
        edit->setFocus();
    }
    QWidget window;
    Edit* edit;
    QLineEdit* other;
};

// One body for both edit classes, which must offer the same signals and methods. The spies are
// created after the fixture has set the focus, so they count only what follows.
template <class Edit>
void CheckEditRules()
{
    EditFixture<Edit> f;
    QSignalSpy changed(f.edit, &Edit::userChanged);
    QSignalSpy out(f.edit, &Edit::focusOut);
    QSignalSpy in(f.edit, &Edit::focusIn);

    f.edit->SetText("set by the page");
    EXPECT_EQ(changed.count(), 0);

    f.edit->SetText("");
    f.edit->SetLimit(3);
    QTest::keyClicks(f.edit, "abcd");
    EXPECT_EQ(f.edit->Text(), "abc");
    // One notification per accepted key: "a", "b" and "c" count, "d" changes nothing and is
    // silent.
    EXPECT_EQ(changed.count(), 3);  // the fourth key was refused

    // A text the page sets may be longer than the limit; input may shorten it.
    f.edit->SetText("123456");
    EXPECT_EQ(f.edit->Text(), "123456");
    // Counted from here, because the three typed keys are already in the spy. End only moves the
    // cursor, so the single Backspace accounts for the one new notification.
    const int before = changed.count();
    QTest::keyClick(f.edit, Qt::Key_End);
    QTest::keyClick(f.edit, Qt::Key_Backspace);
    EXPECT_EQ(changed.count(), before + 1);
    // Five characters are still over the limit of 3: deleting is allowed there and does not cut
    // the text down to the limit.
    EXPECT_EQ(f.edit->Text(), "12345");

    f.other->setFocus();
    EXPECT_EQ(out.count(), 1);
    f.edit->setFocus();
    // A lower bound only, as the number of focus events delivered can depend on when the window
    // becomes active.
    EXPECT_GE(in.count(), 1);
}

}  // namespace

TEST(Edit, SetTextNeverNotifiesInputDoesAndTheLimitHoldsForInput)
{
    CheckEditRules<CEdit>();
}

TEST(Edit, MultiLineEditKeepsTheSameRules)
{
    CheckEditRules<CMultiLineEdit>();
}

TEST(Edit, DigitsOnlyEditRefusesOtherCharacters)
{
    EditFixture<CEdit> f;
    f.edit->SetNumber(true);
    // The letter and the minus sign are dropped one by one, and the digits around them still go
    // in.
    QTest::keyClicks(f.edit, "1a2-3");
    EXPECT_EQ(f.edit->Text(), "123");
}

TEST(ComboBox, SortedEntriesAndSelectionByTextWithoutNotifying)
{
    CComboBox combo;
    combo.SetSorted(true);
    for (const char* text : {"Courier", "arial", "Times", "Arial Black"}) {
        combo.AddString(text);
    }
    ASSERT_EQ(combo.count(), 4);
    // The order ignores case: by character code "arial" would come last, after the capitals.
    EXPECT_EQ(combo.itemText(0), "arial");
    EXPECT_EQ(combo.itemText(1), "Arial Black");
    EXPECT_EQ(combo.itemText(2), "Courier");
    EXPECT_EQ(combo.itemText(3), "Times");
    // Filled, a drop-down list has no selection until one is made.
    EXPECT_EQ(combo.currentIndex(), -1);

    QSignalSpy changed(&combo, &QComboBox::currentIndexChanged);
    struct Case {
        const char* text;
        int index;
    };
    const Case cases[] = {
        {"Arial Black", 1},  // exact
        {"ARIAL", 0},  // no exact entry: first case-insensitive prefix
        {"arial b", 1},     {"cour", 2}, {"Helvetica", -1},  // none: selection stays
    };
    // Holds the selection expected after each case. The cases run on the same combo box, so a miss
    // must leave the result of the case before it: "Helvetica" gives -1 and the selection stays at
    // 2, "Courier".
    int selected = combo.currentIndex();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(combo.SelectString(c.text), c.index);
        if (c.index >= 0) {
            selected = c.index;
        }
        EXPECT_EQ(combo.currentIndex(), selected);
    }
    // Read before the next insertion, which moves the selected entry to another index and is not
    // what this count is about.
    EXPECT_EQ(changed.count(), 0);
    // An entry sorted in before the selected one keeps that one selected.
    combo.AddString("Amber");
    // "Amber" goes in at 0 and pushes "Courier" from index 2 to 3; the selection follows the
    // entry, not the number.
    EXPECT_EQ(combo.currentText(), "Courier");

    CComboBox plain;
    plain.AddString("b");
    plain.AddString("a");
    // Without SetSorted the entries stay in the order they were added.
    EXPECT_EQ(plain.itemText(0), "b");
}

TEST(ListView, CellsCarryImageIndicesAndRowsTheirData)
{
    CListView list;
    list.resize(300, 200);
    list.SetImageList({QIcon(), QIcon()});
    EXPECT_EQ(list.InsertColumn(0, "Slot", 36, Qt::AlignHCenter), 0);
    EXPECT_EQ(list.InsertColumn(1, "Ch 0", 25), 1);
    EXPECT_EQ(list.InsertItem(0, "1", 1), 0);
    EXPECT_EQ(list.InsertItem(99, "2"), 1);  // out of range: at the end
    // Inserting at 0 pushes the others down, so the rows now read "0", "1", "2" with images 0, 1
    // and none.
    EXPECT_EQ(list.InsertItem(0, "0", 0), 0);
    ASSERT_EQ(list.ItemCount(), 3);
    EXPECT_EQ(list.ItemText(1, 0), "1");
    EXPECT_EQ(list.ItemImage(1, 0), 1);
    // Row 2 was inserted without an image, which reads back as -1.
    EXPECT_EQ(list.ItemImage(2, 0), -1);
    EXPECT_TRUE(list.SetItemImage(2, 1, 7));  // beyond the image list: kept as data
    EXPECT_EQ(list.ItemImage(2, 1), 7);
    EXPECT_TRUE(list.SetItemText(2, 1, "x"));
    EXPECT_FALSE(list.SetItemText(3, 0, "no row"));
    // Columns 0 and 1 exist, so column 2 is refused just as row 3 is above.
    EXPECT_FALSE(list.SetItemImage(0, 2, 1));
    EXPECT_TRUE(list.SetItemData(1, 42));
    EXPECT_EQ(list.ItemData(1), 42);
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_FALSE(list.DeleteItem(5));
    // The data belongs to the row and moves with it: 42 was set on row 1, which became row 0 when
    // the first was deleted.
    EXPECT_EQ(list.ItemData(0), 42);
    list.DeleteAllItems();
    EXPECT_EQ(list.ItemCount(), 0);
}

TEST(ListView, SelectionMarkWithoutSelectionAndHitTest)
{
    CListView list;
    list.resize(300, 200);
    list.InsertColumn(0, "A", 50);
    list.InsertColumn(1, "B", 60);
    for (int r = 0; r < 4; ++r) {
        list.InsertItem(r, QString::number(r));
    }
    list.show();
    list.SetSelectionMark(2);
    EXPECT_EQ(list.SelectionMark(), 2);
    // The mark and the selection are separate: setting the mark on row 2 selects nothing.
    EXPECT_EQ(list.SelectedRow(), -1);
    list.SelectRow(1);
    EXPECT_EQ(list.SelectedRow(), 1);

    const QRect cell = list.CellRect(3, 1);
    ASSERT_FALSE(cell.isEmpty());
    EXPECT_EQ(cell.width(), 60);
    // CellRect and HitTest must use the same coordinates, so the centre of a cell leads back to
    // that cell.
    const ListCell hit = list.HitTest(cell.center());
    EXPECT_EQ(hit.row, 3);
    EXPECT_EQ(hit.column, 1);
    // The columns end at 50 + 60 = 110 pixels, so x = 290 lies beside them.
    const ListCell miss = list.HitTest(QPoint(290, 190));
    EXPECT_EQ(miss.row, -1);
    // The rows are 0 to 3; a row that does not exist has an empty rectangle.
    EXPECT_TRUE(list.CellRect(4, 0).isEmpty());
}

TEST(TreeView, ItemsCarryImagesDataAndCutState)
{
    CTreeView tree;
    QTreeWidgetItem* root = tree.InsertItem(nullptr, "KPX", 0, 7);
    QTreeWidgetItem* child = tree.InsertItem(root, "Slot 1", 1);
    EXPECT_EQ(CTreeView::ItemImage(root), 0);
    EXPECT_EQ(CTreeView::ItemImage(child), 1);
    EXPECT_EQ(CTreeView::ItemData(root), 7);
    EXPECT_FALSE(CTreeView::IsCut(child));
    tree.SetCut(child, true);
    EXPECT_TRUE(CTreeView::IsCut(child));
    tree.SetCut(child, false);
    EXPECT_FALSE(CTreeView::IsCut(child));
    tree.SetItemImage(child, 0);
    EXPECT_EQ(CTreeView::ItemImage(child), 0);
    // A null item is allowed and reads as having no image.
    EXPECT_EQ(CTreeView::ItemImage(nullptr), -1);
}

TEST(StatusBar, PartsHaveFixedRightEdgesAndKeepStateTipAndText)
{
    QWidget window;
    window.resize(400, 300);
    CStatusBar bar(&window);
    EXPECT_EQ(bar.objectName(), "statusbar");
    bar.resize(400, CStatusBar::Height);
    // The numbers are right edges, not widths, and -1 runs the part to the end of the bar. Part 1
    // spans 25 to 50, and the last one starts at 75 and gets 400 - 75 = 325 pixels.
    bar.SetParts({25, 50, 75, -1});
    ASSERT_EQ(bar.PartCount(), 4);
    EXPECT_EQ(bar.PartRect(0), QRect(0, 0, 25, CStatusBar::Height));
    EXPECT_EQ(bar.PartRect(1), QRect(25, 0, 25, CStatusBar::Height));
    EXPECT_EQ(bar.PartRect(3), QRect(75, 0, 325, CStatusBar::Height));

    EXPECT_TRUE(bar.SetPartIcon(1, 354, QIcon()));
    EXPECT_TRUE(bar.SetPartTip(1, "Connected"));
    EXPECT_TRUE(bar.SetPartText(3, "Station"));
    // With four parts the valid indices are 0 to 3; 4 and -1 are refused.
    EXPECT_FALSE(bar.SetPartIcon(4, 1, QIcon()));
    EXPECT_FALSE(bar.SetPartTip(-1, "x"));
    EXPECT_EQ(bar.Part(1).state, 354);
    EXPECT_EQ(bar.Part(1).tip, "Connected");
    EXPECT_EQ(bar.Part(3).text, "Station");
    EXPECT_EQ(bar.Part(0).state, 0);

    bar.SetParts({100});
    EXPECT_EQ(bar.Part(0).state, 0);
    EXPECT_TRUE(bar.Part(0).tip.isEmpty());
}

TEST(IpAddress, TheFirstFieldIsTheHighByteAndOnlyInputNotifies)
{
    CIpAddress ip;
    ip.resize(120, 20);
    QSignalSpy changed(&ip, &CIpAddress::userChanged);
    EXPECT_TRUE(ip.IsBlank());
    EXPECT_EQ(ip.Text(), "");
    ip.SetAddress(0xC0A80A01u);
    // Byte by byte from the top: C0 is 192, A8 is 168, 0A is 10 and 01 is 1.
    EXPECT_EQ(ip.Text(), "192.168.10.1");
    quint32 value = 0;
    // The return value is the number of fields filled in; the address itself comes through the
    // pointer.
    EXPECT_EQ(ip.Address(&value), 4);
    EXPECT_EQ(value, 0xC0A80A01u);
    EXPECT_EQ(changed.count(), 0);

    ip.ClearAddress();
    auto fields = ip.findChildren<QLineEdit*>();
    ASSERT_EQ(fields.size(), 4);
    QTest::keyClicks(fields[0], "10");
    QTest::keyClicks(fields[3], "999");  // more than a byte: 255
    EXPECT_GE(changed.count(), 2);
    EXPECT_EQ(ip.Address(&value), 2);
    // The two blank fields count as 0 in the value, 0A 00 00 FF, while the text keeps them empty
    // between its dots.
    EXPECT_EQ(value, 0x0A0000FFu);
    EXPECT_EQ(ip.Text(), "10...255");
}
