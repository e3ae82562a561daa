// The button strip of a frame control on the control's own dialog, with
// captions from a catalogue of the DTM's texts.
#include <gtest/gtest.h>

#include <QPushButton>

#include <map>
#include <vector>

#include "dlgs/CActionArea.h"
#include "dlgs/IDialogTextSource.h"
#include "platform/ui/BstrText.h"
#include "platform/ui/DialogTemplate.h"

using namespace zv7::ui;

namespace {

// The buttons of the frame dialog as its table gives them.
constexpr DialogItem Items[] = {
    {408, ControlKind::TreeView, 0, 62, 47, 246, Style::Hidden, nullptr},
    {252, ControlKind::PushButton, 260, 333, 55, 15, Style::Hidden | Style::Disabled, nullptr},
    {253, ControlKind::PushButton, 320, 333, 55, 15, 0, nullptr},
    {229, ControlKind::PushButton, 380, 333, 55, 15, Style::Hidden | Style::Disabled, nullptr},
    {272, ControlKind::PushButton, 135, 330, 17, 14, Style::Hidden, nullptr},
};
// The table is in dialog units, the tests expect pixels. Widths come out at 3/2 and heights at
// 13/8, cut to whole pixels: 473 by 353 units give 709 by 573, a button of 55 by 15 gives 82 by
// 24, and the tree's width of 47 gives 70.
constexpr DialogTemplate FrameDialog{347, 473, 353, Items};

// The English catalogue texts of the strip's roles; ids it lacks leave the
// caller's text.
class CatalogueTexts : public IDialogTextSource {
public:
    void GetText(LONG id, CComBSTR& text) override
    {
        asked.push_back(id);
        static const std::map<LONG, const wchar_t*> catalogue = {
            {30300, L"OK"},   {30301, L"Close"},   {30302, L"Apply"},
            {30303, L"Read"}, {30304, L"Refresh"}, {30351, L"Cancel"},
        };
        const auto it = catalogue.find(id);
        if (it != catalogue.end())
            text = it->second;
    }
    std::vector<LONG> asked;
};

class ActionArea : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildDialog(FrameDialog, &m_owner);
        // Shown so that the strip is laid out on a visible window. The buttons the table marks as
        // hidden stay hidden until the area shows them.
        m_owner.show();
    }
    QPushButton* Button(int id) { return DialogControlAs<QPushButton>(&m_owner, id); }
    // Left edges of the visible buttons, in order from left to right, with
    // their captions.
    std::vector<std::pair<int, QString>> VisibleStrip()
    {
        std::vector<std::pair<int, QString>> strip;
        // The icon button 272 is left out, so cases that show it still list only the text buttons.
        for (int id : {252, 253, 229})
            if (!Button(id)->isHidden())
                strip.emplace_back(Button(id)->x(), Button(id)->text());
        // Pairs compare by their first part, the x position, so the result runs from left to right
        // whatever the order of the ids above.
        std::sort(strip.begin(), strip.end());
        return strip;
    }

    QWidget m_owner;
    CatalogueTexts m_texts;
    // Built while m_owner is still empty, since SetUp fills the dialog only afterwards. The area
    // must therefore look its buttons up when a Set call names them, not in its constructor. It
    // points to the two members above, which have to be declared before it.
    CActionArea m_area{&m_owner, &m_texts};
};

}  // namespace

TEST_F(ActionArea, OneButtonIsCloseAtTheRightEdge)
{
    m_area.SetOneButton(253);
    const auto strip = VisibleStrip();
    ASSERT_EQ(strip.size(), 1u);
    EXPECT_EQ(strip[0].second, "Close");
    // Dialog width less the margin of 10 and the button's width: 617. The top edge below is the
    // height less a margin of 29 and the button's 24: 520.
    EXPECT_EQ(strip[0].first, 709 - 10 - 82);
    EXPECT_EQ(Button(253)->y(), 573 - 29 - 24);
}

TEST_F(ActionArea, ThreeButtonsAreOkCancelApplyRightAlignedTenPixelsApart)
{
    // The ids are given from left to right. Apply ends at 699 and so starts at 617; each button to
    // its left starts 82 + 10 pixels earlier, Cancel at 525 and OK at 433.
    m_area.SetThreeButtons(253, 229, 252);
    const auto strip = VisibleStrip();
    ASSERT_EQ(strip.size(), 3u);
    EXPECT_EQ(strip[0].second, "OK");
    EXPECT_EQ(strip[1].second, "Cancel");
    EXPECT_EQ(strip[2].second, "Apply");
    EXPECT_EQ(strip[2].first + 82, 709 - 10);
    EXPECT_EQ(strip[1].first + 82 + 10, strip[2].first);
    EXPECT_EQ(strip[0].first + 82 + 10, strip[1].first);
    for (int id : {252, 253, 229})
        EXPECT_EQ(Button(id)->y(), 573 - 29 - 24);

    // Both buttons start as disabled in the table. Unless they are enabled first, the checks after
    // DisableButtons would hold even if it did nothing.
    Button(229)->setEnabled(true);
    Button(252)->setEnabled(true);
    m_area.DisableButtons();
    // The first button is spared by DisableButtons, so the user can still leave the dialog.
    EXPECT_TRUE(Button(253)->isEnabled());
    EXPECT_FALSE(Button(229)->isEnabled());
    EXPECT_FALSE(Button(252)->isEnabled());
    m_area.EnableButtons();
    EXPECT_TRUE(Button(229)->isEnabled());
    EXPECT_TRUE(Button(252)->isEnabled());
}

TEST_F(ActionArea, CaptionSetsFollowTheButtonsAndTheMode)
{
    struct Case {
        const char* name;
        void (*set)(CActionArea&);
        std::vector<QString> captions;  // left to right
    };
    const Case cases[] = {
        {"two", [](CActionArea& a) { a.SetTwoButtons(253, 252); }, {"OK", "Close"}},
        {"two, second mode", [](CActionArea& a) { a.SetTwoButtonsAlt(253, 252); }, {"Read", "Close"}},
        {"with icon", [](CActionArea& a) { a.SetButtonsWithIcon(253, 252, 272); }, {"Refresh", "Close"}},
        {"back to one", [](CActionArea& a) { a.SetOneButton(253); }, {"Close"}},
    };
    // All cases run on the same area, so each call must also undo what the one before it left: the
    // last has to hide the second button and the icon button again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(m_area);
        std::vector<QString> captions;
        for (const auto& [x, text] : VisibleStrip())
            captions.push_back(text);
        EXPECT_EQ(captions, c.captions);
    }
    EXPECT_TRUE(Button(272)->isHidden());
}

TEST_F(ActionArea, TheIconButtonStandsBesideTheTreeAlsoWithoutAThirdButton)
{
    m_area.SetButtonsWithIcon(253, 252, 272);
    EXPECT_FALSE(Button(272)->isHidden());
    // The icon button stands 10 pixels right of the tree, whose width is 70. Its lower edge is at
    // 573 - 29 = 544, the same as that of the text buttons.
    EXPECT_EQ(Button(272)->x(), 70 + 10);
    EXPECT_EQ(Button(272)->y(), 573 - 29 - Button(272)->height());
    EXPECT_EQ(m_area.Mode(), 0);

    // The export icon is a resource of the library; an id without one is refused.
    EXPECT_TRUE(m_area.SetIcon(CActionArea::IconButtonImage));
    EXPECT_FALSE(Button(272)->icon().isNull());
    EXPECT_FALSE(m_area.SetIcon(1));

    // No control has the id 999. The first button then takes the right edge as if it were alone,
    // 500 - 10 - 82 = 408, while the icon button follows the tree and stays at 80 whatever the
    // width.
    m_area.SetButtonsWithIcon(253, 999, 272);
    m_area.Layout(500, 400);
    EXPECT_EQ(Button(272)->x(), 80);
    EXPECT_EQ(Button(253)->x(), 500 - 10 - 82);
}

TEST_F(ActionArea, AButtonTheCatalogueLacksKeepsItsCaption)
{
    class NoTexts : public IDialogTextSource {
    public:
        void GetText(LONG, CComBSTR&) override { }
    } none;
    Button(253)->setText("Schließen");
    CActionArea area(&m_owner, &none);
    area.SetOneButton(253);
    // The source left the text untouched, so the caption must stay and not be replaced by an empty
    // one.
    EXPECT_EQ(Button(253)->text(), "Schließen");
    CActionArea empty(&m_owner, &m_texts);
    empty.Layout(100, 100);  // no first button: nothing happens
    empty.DisableButtons();
    empty.FocusThird();
}
