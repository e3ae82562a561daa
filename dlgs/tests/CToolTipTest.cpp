// The hover tip on a clock the test turns: shown after the pointer rested
// for more than 100 ms, hidden 5000 ms after the rest began and at once on
// a move.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>

#include "dlgs/CToolTip.h"
#include "platform/ui/DialogTemplate.h"

using namespace zv7::ui;

namespace {

class FakeClock : public ITickClock {
public:
    DWORD GetTickCount() override { return now; }
    DWORD now = 1000;
};

constexpr DialogItem Items[] = {{413, ControlKind::Static, 0, 0, 40, 8, Style::Hidden, "Tooltip"}};
constexpr DialogTemplate Dialog{347, 473, 353, Items};

class ToolTip : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildDialog(Dialog, &m_owner);
        m_owner.show();
        m_tip.Attach(413);
        m_window = m_tip.TipWindow();
    }
    void At(int x, int y, const QString& text = "Slot 1") { m_tip.ShowAt(x, y, 50, 60, text, m_window); }

    QWidget m_owner;
    FakeClock m_clock;
    CToolTip m_tip{&m_owner, m_clock};
    QLabel* m_window = nullptr;
};

}  // namespace

TEST_F(ToolTip, ShownAfterARestOfMoreThan100MsHiddenAfter5000)
{
    ASSERT_NE(m_window, nullptr);
    At(10, 10);  // a move: the rest begins
    m_clock.now += 100;
    At(10, 10);
    EXPECT_TRUE(m_window->isHidden());
    m_clock.now += 1;
    At(10, 10);
    EXPECT_FALSE(m_window->isHidden());
    EXPECT_EQ(m_window->text(), "Slot 1");
    EXPECT_EQ(m_window->pos(), QPoint(50, 80));
    EXPECT_FALSE(m_tip.GetRect().isEmpty());
    m_clock.now += 4899;  // 5000 since the rest began
    At(10, 10);
    EXPECT_FALSE(m_window->isHidden());
    m_clock.now += 1;
    At(10, 10);
    EXPECT_TRUE(m_window->isHidden());
    EXPECT_TRUE(m_tip.GetRect().isEmpty());
    m_clock.now += 1000;  // still resting: it stays hidden
    At(10, 10);
    EXPECT_TRUE(m_window->isHidden());
}

TEST_F(ToolTip, AMoveHidesAtOnceAndStartsANewRest)
{
    At(10, 10);
    m_clock.now += 200;
    At(10, 10);
    ASSERT_FALSE(m_window->isHidden());
    At(11, 10);
    EXPECT_TRUE(m_window->isHidden());
    m_clock.now += 101;
    At(11, 10);
    EXPECT_FALSE(m_window->isHidden());
}

TEST_F(ToolTip, ABackslashNBreaksTheTipInTwoLines)
{
    At(5, 5);
    m_clock.now += 101;
    At(5, 5, "a\\nb");
    EXPECT_EQ(m_window->text(), "a\nb");
    const QFontMetrics metrics(m_window->font());
    EXPECT_EQ(m_window->height(), 2 * metrics.height() + 5);
}

TEST_F(ToolTip, ATipAtAPointAppearsBesideItAfterTheRest)
{
    // The rest restarts only for calls within 100 ms of the last start.
    m_clock.now = 50;
    m_tip.ShowAtPoint(100, 100, "Export");
    EXPECT_TRUE(m_window->isHidden());
    m_clock.now = 151;
    m_tip.ShowAtPoint(100, 100, "Export");
    EXPECT_FALSE(m_window->isHidden());
    EXPECT_EQ(m_window->pos(), QPoint(120, 90));
    m_clock.now = 5050;
    m_tip.ShowAtPoint(100, 100, "Export");
    EXPECT_FALSE(m_window->isHidden());
    m_clock.now = 5051;
    m_tip.ShowAtPoint(100, 100, "Export");
    EXPECT_TRUE(m_window->isHidden());
}

TEST_F(ToolTip, LeavingHidesAndTheNextRestStartsAfresh)
{
    At(10, 10);
    m_clock.now += 200;
    At(10, 10);
    ASSERT_FALSE(m_window->isHidden());
    m_tip.Leave();
    EXPECT_TRUE(m_window->isHidden());
    // Back on the same spot: shown again only after a new rest.
    m_clock.now += 100;
    At(10, 10);
    EXPECT_TRUE(m_window->isHidden());
    m_clock.now += 1;
    At(10, 10);
    EXPECT_FALSE(m_window->isHidden());
}
