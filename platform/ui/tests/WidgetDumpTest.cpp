// The widget dump of a control: named widgets only, page and rectangle
// relative to the page they were built for, and what lists (cells and where
// they are drawn), trees, combo boxes and the status bar hold.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QTemporaryDir>

#include "platform/ui/CComboBox.h"
#include "platform/ui/CListView.h"
#include "platform/ui/CPicture.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/CTreeView.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/WidgetDump.h"

using namespace zv7::ui;

namespace {

// Id 408 is used here for the tree and again in PageItems for a label. This is deliberate: an id
// is unique only within its page, and both the dump and the lookup must cope with that.
constexpr DialogItem ControlItems[] = {
    {408, ControlKind::TreeView, 0, 62, 47, 246, 0, nullptr},
    {253, ControlKind::PushButton, 320, 333, 55, 15, 0, "Close"},
    {413, ControlKind::Static, 10, 10, 40, 8, Style::Hidden, "Tooltip"},
};
constexpr DialogTemplate ControlDialog{347, 473, 353, ControlItems};

constexpr DialogItem PageItems[] = {
    {408, ControlKind::Static, 10, 20, 20, 8, 0, "1"},
    {230, ControlKind::ComboBox, 20, 40, 60, 100, 0, nullptr},
    {371, ControlKind::ListView, 7, 60, 90, 100, 0, nullptr},
};
constexpr DialogTemplate PageDialog{112, 356, 241, PageItems};

// Needs id and page together, since the id alone can match two widgets. Gives an empty object when
// nothing matches, and reading a key of that yields empty text, 0 or false.
QJsonObject Find(const QJsonArray& widgets, const QString& id, const QString& page)
{
    for (const QJsonValue& value : widgets) {
        const QJsonObject w = value.toObject();
        if (w["id"].toString() == id && w["page"].toString() == page) {
            return w;
        }
    }
    return {};
}

// The order x, y, width, height is the order of the dump's own arrays, so the two can be compared
// directly.
QJsonArray Rect(int x, int y, int w, int h)
{
    return QJsonArray{x, y, w, h};
}

class WidgetDump : public testing::Test {
protected:
    void SetUp() override
    {
        // BuildDialog fills a widget that exists already, while CreateDialog makes a new one for
        // the page. This gives two nested dialogs, each with its own template number.
        BuildDialog(ControlDialog, &m_control);
        m_page = CreateDialog(PageDialog, &m_control);
        // Converts dialog units to pixels, 1.5 across and 1.625 down with the fraction dropped: 56
        // becomes 84, and 62 becomes 100 (from 100.75).
        m_page->move(DialogRectToPixels(56, 62, 0, 0).topLeft());
        auto* bar = new CStatusBar(&m_control);
        bar->setGeometry(0, 551, 709, CStatusBar::Height);
        bar->SetParts({25, -1});
        // The number 355 is what the dump must give back as the part's state. The icon itself is
        // empty, so the state cannot come from the picture.
        bar->SetPartIcon(0, 355, QIcon());
        bar->SetPartTip(0, "Online");
        bar->SetPartText(1, "KPX1");

        auto* tree = DialogControlAs<CTreeView>(&m_control, 408);
        QTreeWidgetItem* root = tree->InsertItem(nullptr, "KPX", 0);
        QTreeWidgetItem* slot = tree->InsertItem(root, "Slot 1", 1);
        // Only the child is marked as cut, so the dump has to keep this state for each item and
        // not for the whole tree.
        tree->SetCut(slot, true);
        tree->setCurrentItem(slot);

        auto* combo = DialogControlAs<CComboBox>(m_page, 230);
        combo->AddString("8");
        combo->AddString("9");
        // Selects the second entry, so that an index left at 0 would be noticed.
        combo->SetCurSel(1);

        auto* list = DialogControlAs<CListView>(m_page, 371);
        list->InsertColumn(0, "Nr", 50);
        list->InsertColumn(1, "Rotation", 60);
        list->InsertItem(0, "0");
        // Sets an image in column 1 only. The cell in column 0 stays without one, which covers
        // both cases in a single row.
        list->SetItemImage(0, 1, 4);
    }

    QWidget m_control;
    QWidget* m_page = nullptr;
};

}  // namespace

TEST_F(WidgetDump, ListsNamedWidgetsWithPageRectAndState)
{
    const QJsonArray widgets = DumpWidgets(&m_control)["widgets"].toArray();

    // The page is empty for a widget that was not itself built as an item of a template, as with
    // the control here and the page dialog further down.
    const QJsonObject top = Find(widgets, "347", "");
    ASSERT_FALSE(top.isEmpty());
    // 473 by 353 dialog units give 709.5 by 573.6 pixels, cut to 709 by 573.
    EXPECT_EQ(top["rect"].toArray(), Rect(0, 0, 709, 573));

    const QJsonObject close = Find(widgets, "253", "347");
    EXPECT_EQ(close["class"].toString(), "QPushButton");
    EXPECT_EQ(close["text"].toString(), "Close");
    // The fixture has not called show() on the control, so this entry must not depend on the
    // window being on screen.
    EXPECT_TRUE(close["visible"].toBool());
    EXPECT_TRUE(close["enabled"].toBool());
    // From 320, 333, 55, 15 in dialog units: 480, 541.125, 82.5 and 24.375, each with the fraction
    // dropped.
    EXPECT_EQ(close["rect"].toArray(), Rect(480, 541, 82, 24));

    EXPECT_FALSE(Find(widgets, "413", "347")["visible"].toBool());

    // The page's own slot label repeats the tree's id; its rectangle is
    // relative to its page, not to the control.
    const QJsonObject label = Find(widgets, "408", "112");
    EXPECT_EQ(label["class"].toString(), "QLabel");
    // From 10, 20, 20, 8 in dialog units: 15, 32.5, 30 and 13. Had the page's place been added, x
    // would be 99 instead of 15.
    EXPECT_EQ(label["rect"].toArray(), Rect(15, 32, 30, 13));
    EXPECT_EQ(Find(widgets, "112", "")["rect"].toArray(), Rect(84, 100, 534, 391));

    // Qt gives inner parts of its widgets, such as the viewport of a scroll area, names that start
    // with "qt_". They have a name but are no controls, so the dump has to leave them out.
    for (const QJsonValue& value : widgets) {
        EXPECT_FALSE(value.toObject()["id"].toString().startsWith("qt_"));
    }
}

TEST_F(WidgetDump, ListsTreesCombosAndStatusBarShowTheirContents)
{
    const QJsonArray widgets = DumpWidgets(&m_control)["widgets"].toArray();

    const QJsonObject tree = Find(widgets, "408", "347");
    // The tree and the combo box appear under Qt's class names, the list and the status bar under
    // their own.
    EXPECT_EQ(tree["class"].toString(), "QTreeWidget");
    const QJsonObject root = tree["items"].toArray()[0].toObject();
    EXPECT_EQ(root["text"].toString(), "KPX");
    EXPECT_EQ(root["image"].toInt(), 0);
    EXPECT_FALSE(root["cut"].toBool());
    const QJsonObject slot = root["children"].toArray()[0].toObject();
    EXPECT_EQ(slot["image"].toInt(), 1);
    EXPECT_TRUE(slot["cut"].toBool());
    // The current item is given by its text, not by a position in the tree.
    EXPECT_EQ(tree["current"].toString(), "Slot 1");

    const QJsonObject combo = Find(widgets, "230", "112");
    EXPECT_EQ(combo["class"].toString(), "QComboBox");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(combo["entries"].toArray(), (QJsonArray{"8", "9"}));
    EXPECT_EQ(combo["index"].toInt(), 1);
    EXPECT_EQ(combo["text"].toString(), "9");

    const QJsonObject list = Find(widgets, "371", "112");
    // Compares only the end, since a class name may carry its namespace in front.
    EXPECT_TRUE(list["class"].toString().endsWith("ListView"));
    const QJsonArray row = list["rows"].toArray()[0].toArray();
    EXPECT_EQ(row[0].toObject()["text"].toString(), "0");
    // -1 stands for no image, because 0 is a real image number: the tree's root uses it.
    EXPECT_EQ(row[0].toObject()["image"].toInt(), -1);
    EXPECT_EQ(row[1].toObject()["image"].toInt(), 4);

    const QJsonObject bar = Find(widgets, "statusbar", "");
    EXPECT_TRUE(bar["class"].toString().endsWith("StatusBar"));
    const QJsonArray parts = bar["parts"].toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].toObject()["state"].toInt(), 355);
    EXPECT_EQ(parts[0].toObject()["tip"].toString(), "Online");
    EXPECT_EQ(parts[1].toObject()["text"].toString(), "KPX1");
}

TEST_F(WidgetDump, TextsAndHeadingsGiveTheWidthTheyNeedAndPicturesTheirImage)
{
    // The slot label "1" fits its place; a long caption on one line does not.
    auto* label = DialogControlAs<QLabel>(m_page, 408);
    // Made by hand and not from a template, so Find looks for it under the empty page although its
    // parent is m_page. The same holds for the picture below.
    auto* caption = new QLabel(QStringLiteral("Current bus address of the station"), m_page);
    caption->setObjectName("426");
    // Far too narrow for the caption on purpose, so that the width needed must exceed the 40
    // pixels given.
    caption->setGeometry(0, 0, 40, 13);
    auto* picture = new CPicture(m_page);
    picture->setObjectName("301");
    picture->SetResource(279);
    // Only the heading changes; the column keeps the 60 pixels from SetUp and becomes too narrow
    // for it. Column 0 with "Nr" stays as the case that fits.
    DialogControlAs<CListView>(m_page, 371)->SetColumnHeader(1, QStringLiteral("Rotated by ninety degrees"));

    const QJsonArray widgets = DumpWidgets(&m_control)["widgets"].toArray();

    // A static of a table breaks its text onto more lines: it needs height.
    const int labelNeeds = Find(widgets, "408", "112")["needHeight"].toInt();
    // Above zero first: a missing entry reads as 0 and would pass the upper limit by itself.
    EXPECT_GT(labelNeeds, 0);
    EXPECT_LE(labelNeeds, label->height());
    EXPECT_GT(Find(widgets, "426", "")["needWidth"].toInt(), 40);
    EXPECT_LE(Find(widgets, "253", "347")["needWidth"].toInt(), 82);
    // A combo box is given no needed width at all, so a reader of the dump must test for the key
    // before using it.
    EXPECT_FALSE(Find(widgets, "230", "112").contains("needWidth"));

    const QJsonArray columns = Find(widgets, "371", "112")["columns"].toArray();
    ASSERT_EQ(columns.size(), 2);
    EXPECT_EQ(columns[0].toObject()["text"].toString(), "Nr");
    EXPECT_EQ(columns[0].toObject()["width"].toInt(), 50);
    EXPECT_LE(columns[0].toObject()["needWidth"].toInt(), 50);
    EXPECT_GT(columns[1].toObject()["needWidth"].toInt(), 60);

    EXPECT_EQ(Find(widgets, "301", "")["image"].toInt(), 279);
}

TEST_F(WidgetDump, AListSaysWhereItsCellsAreDrawn)
{
    // Rows enough to scroll, the list scrolled to its last row: a cell of
    // row r, column c lies at the viewport's corner plus the widths of the
    // columns before c and r rows, less the scroll.
    auto* list = DialogControlAs<CListView>(m_page, 371);
    // Starts at 1 because SetUp has inserted row 0. The list then has 20 rows, and the last one is
    // row 19.
    for (int r = 1; r < 20; ++r) {
        list->InsertItem(r, QString::number(r));
    }
    // The list needs its layout before it has a range to scroll in, so the control is shown before
    // scrolling.
    m_control.show();
    list->scrollToBottom();

    const QJsonObject entry = Find(DumpWidgets(&m_control)["widgets"].toArray(), "371", "112");
    const QJsonArray viewport = entry["viewport"].toArray();
    const QJsonArray scroll = entry["scroll"].toArray();
    const int rowHeight = entry["rowHeight"].toInt();
    EXPECT_EQ(rowHeight, CListView::RowHeight);
    // The columns take 50 + 60 = 110 pixels and the list is 135 wide (90 dialog units), so it
    // scrolls only downwards.
    EXPECT_EQ(scroll[0].toInt(), 0);
    EXPECT_GT(scroll[1].toInt(), 0);
    const QRect cell = list->CellRect(19, 1);
    // Column 1 begins after the 50 pixels of column 0, and row 19 has 19 rows above it. The dump's
    // numbers must lead to the same corner as CellRect, so that a reader of the file can find a
    // cell without the list.
    EXPECT_EQ(cell.topLeft(), QPoint(viewport[0].toInt() + 50 - scroll[0].toInt(),
                                     viewport[1].toInt() + 19 * rowHeight - scroll[1].toInt()));
    // The last row must end inside the viewport, which shows that the scroll really brought it
    // into view.
    EXPECT_LE(cell.bottom(), viewport[1].toInt() + viewport[3].toInt());
}

TEST_F(WidgetDump, WritesTheDumpAsJsonFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("dump.json");
    ASSERT_TRUE(WriteWidgetDump(&m_control, path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    // The control is dumped a second time for the comparison, so this also requires that two dumps
    // of an unchanged control are equal.
    EXPECT_EQ(doc.object(), DumpWidgets(&m_control));
    // A missing folder is not created; the write fails and says so.
    EXPECT_FALSE(WriteWidgetDump(&m_control, dir.filePath("missing/dump.json")));
}

TEST_F(WidgetDump, AnIdNamesTheVisiblePagesControlFirstThenTheControlsOwn)
{
    // Both widgets have the id 408, so each is fetched from its own dialog to have something to
    // compare with.
    QWidget* slotLabel = DialogControl(m_page, 408);
    QWidget* tree = DialogControl(&m_control, 408);
    EXPECT_EQ(FindControlWidget(&m_control, "408"), slotLabel);
    EXPECT_EQ(FindControlWidget(&m_control, "253"), DialogControl(&m_control, 253));
    // The status bar has a name instead of a number, so the lookup goes by text and not by a
    // numeric id.
    EXPECT_EQ(FindControlWidget(&m_control, "statusbar")->objectName(), "statusbar");
    EXPECT_EQ(FindControlWidget(&m_control, "371"), DialogControl(m_page, 371));

    // Hiding the page changes the answer for the same id: 408 falls back to the control's tree,
    // while an id found only on the page gives null.
    m_page->hide();
    EXPECT_EQ(FindControlWidget(&m_control, "408"), tree);
    EXPECT_EQ(FindControlWidget(&m_control, "371"), nullptr);  // only on the hidden page
    EXPECT_EQ(FindControlWidget(&m_control, "999"), nullptr);
    EXPECT_EQ(FindControlWidget(nullptr, "408"), nullptr);
}
