// The I/O module's control as the frame drives it: the tree of pages and
// signal items, the page a function opens, what the control does with a
// page's answer, printing and help.
#include <QLoggingCategory>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "dlgs/grt/tests/support/GRTControlFixture.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/CTreeView.h"
#include "platform/ui/DialogTemplate.h"

using namespace grttest;

namespace {

// A Qt message handler is a plain function pointer and cannot capture anything, so the count lives
// at file scope.
int g_warnings = 0;
// Counts warnings of the control's own logging category and ignores those of others. While
// installed it passes no message on, so the test's output stays silent during that time.
void CountWarnings(QtMsgType type, const QMessageLogContext& context, const QString&)
{
    if (type == QtWarningMsg && QByteArray(context.category) == "zv7.grt.control")
        ++g_warnings;
}

}  // namespace

TEST_F(GRTControl, TheParametersItemHoldsTheSignalItemsCutToThirtyCharacters)
{
    struct Case {
        int count;
        std::wstring firstName;
        int children;
        QString shown;
        int warnings;
    };
    // The limit is tested on both sides: 31 characters become the first 30 and a "~", exactly 30
    // stay whole. Of 49 signal items 48 get a tree item and one warning is logged; no items at all
    // is not worth a warning.
    const Case cases[] = {
        {3, L"Signal 1", 3, "Signal 1", 0},
        {3, std::wstring(31, L'x'), 3, QString(30, 'x') + "~", 0},
        {3, std::wstring(30, L'y'), 3, QString(30, 'y'), 0},
        {49, L"Signal 1", 48, "Signal 1", 1},
        {0, L"", 0, "", 0},
    };
    for (const Case& c : cases) {
        // The test framework has already run SetUp once, so each case tears that control down
        // before it builds its own.
        TearDown();
        SetUp();
        GiveSignalItems(c.count);
        if (c.count > 0)
            m_dtm->signalItems[0].second = c.firstName;
        g_warnings = 0;
        // The handler is in place just while the control opens, which is when the tree is filled.
        const QtMessageHandler previous = qInstallMessageHandler(CountWarnings);
        ASSERT_EQ(Open(2000), VARIANT_TRUE);
        qInstallMessageHandler(previous);
        QTreeWidgetItem* parameters = m_control->ParametersItem();
        ASSERT_NE(parameters, nullptr);
        EXPECT_EQ(parameters->text(0), "Parameters");
        ASSERT_EQ(parameters->childCount(), c.children) << c.count;
        if (c.children > 0) {
            EXPECT_EQ(parameters->child(0)->text(0), c.shown);
            // Even the name ending in "~" is not marked as cut, because the item's text itself has
            // been shortened.
            EXPECT_FALSE(zv7::ui::CTreeView::IsCut(parameters->child(0)));
        }
        EXPECT_EQ(g_warnings, c.warnings) << c.count;
        // The text "Terminals %s" has its placeholder filled with "GRT". Signal items are children
        // of the parameters item, so their number does not move this index.
        EXPECT_EQ(m_control->Tree()->topLevelItem(4)->text(0), "Terminals GRT");
    }
}

// Signal functions count from 2100: 2101 is index 1, the second item, with handle 12 and the name
// "Signal 2". With three items 2105 has no item behind it, so no page shows, yet opening succeeds
// and each tick still asks the status for 2105.
TEST_F(GRTControl, ASignalFunctionOpensItsSignalOrNothing)
{
    GiveSignalItems(3);
    ASSERT_EQ(Open(2101), VARIANT_TRUE);
    EXPECT_EQ(m_control->VisiblePage(), &m_control->SignalPage());
    EXPECT_EQ(m_control->SignalPage().Handle(), 12u);
    EXPECT_EQ(zv7::ui::DialogControl(m_control->SignalPage().Window(), CSignalDlg::TitleId)->property("text").toString(),
              "Signal 2");
    EXPECT_EQ(m_control->Tree()->currentItem(), m_control->ParametersItem()->child(1));

    // Help of every signal page has one topic.
    m_control->OnCommand(CGRTFrameCtrl::CommandHelp);
    ASSERT_EQ(m_shell.help.size(), 1u);
    EXPECT_EQ(m_shell.help[0], std::make_pair(QString("/opt/zv7/help/ZV7GRT.chm"), 2100u));

    TearDown();
    SetUp();
    GiveSignalItems(3);
    ASSERT_EQ(Open(2105), VARIANT_TRUE);
    EXPECT_EQ(m_control->VisiblePage(), nullptr);
    // Clears what opening logged, so that the two entries below come from the two ticks.
    m_dtm->ClearLog();
    Tick(2);
    EXPECT_EQ(m_dtm->LogEntries(), (std::vector<std::string>{"getStatus 2105", "getStatus 2105"}));
}

TEST_F(GRTControl, F1AnywhereInTheControlIsItsHelp)
{
    GiveSignalItems(3);
    ASSERT_EQ(Open(2102), VARIANT_TRUE);
    m_control->Top()->activateWindow();
    // The key press needs an active window to reach the help shortcut, and activation is
    // asynchronous on most platforms.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_control->Top()));
    QTest::keyClick(m_control->Tree(), Qt::Key_F1);
    ASSERT_EQ(m_shell.help.size(), 1u);
    EXPECT_EQ(m_shell.help[0], std::make_pair(QString("/opt/zv7/help/ZV7GRT.chm"), 2100u));
}

// Functions 2002 and 2003 share one page and one tree item. The connection state, not the function
// asked for, decides the current function: state 0 gives 2003 even when 2002 was asked, state 1
// gives 2002. The help topic is 2002 in both states.
TEST_F(GRTControl, BothParameterFunctionsOpenOneItemNamedByTheConnection)
{
    struct Case {
        LONG asked;
        LONG connectionState;
        LONG shown;
    };
    for (const Case& c : {Case{2002, 0, 2003}, Case{2003, 0, 2003}, Case{2003, 1, 2002}}) {
        TearDown();
        SetUp();
        // Emptied so that the single entry expected below belongs to this case.
        m_shell.help.clear();
        ASSERT_EQ(Open(c.asked, c.connectionState), VARIANT_TRUE);
        EXPECT_EQ(m_control->VisiblePage(), &m_control->ParameterPage());
        EXPECT_EQ(m_control->Tree()->currentItem(), m_control->ParametersItem());
        EXPECT_EQ(m_control->CurrentFunction(), c.shown) << c.asked << " in state " << c.connectionState;
        m_control->OnCommand(CGRTFrameCtrl::CommandHelp);
        ASSERT_EQ(m_shell.help.size(), 1u);
        EXPECT_EQ(m_shell.help[0].second, 2002u);
    }
}

// A failure shows its message, stops the timer and closes the control. A later tick or the close
// button must not close it a second time, so the count stays at 1.
TEST_F(GRTControl, AFailedPageOrPrintIsReportedAndClosesOnce)
{
    m_dtm->commentResult = E_FAIL;
    ASSERT_EQ(Open(2005), VARIANT_TRUE);
    Tick();
    EXPECT_EQ(Messages("Read failed"), 1u);
    EXPECT_FALSE(m_control->TimerRunning());
    EXPECT_EQ(Closes(), 1u);
    Tick();
    m_control->OnCommand(CGRTFrameCtrl::CloseButton);
    EXPECT_EQ(Closes(), 1u);

    TearDown();
    SetUp();
    ASSERT_EQ(Open(2001), VARIANT_TRUE);
    m_control->ToolButton(CGRTFrameCtrl::CommandPrintPage)->click();
    QMenu* menu = m_control->PrintMenu();
    ASSERT_EQ(menu->actions().size(), 3);
    // The button has printed the page on show as function 2001; this entry of the menu invokes
    // 5000. Neither closes the control while the DTM accepts the call.
    menu->actions()[2]->trigger();
    EXPECT_EQ(m_dtm->LogOf("invokeFunction"),
              (std::vector<std::string>{"invokeFunction 2001", "invokeFunction 5000"}));
    EXPECT_EQ(Closes(), 0u);
    m_dtm->invokeResult = E_FAIL;
    m_control->OnCommand(CGRTFrameCtrl::CommandPrintPage);
    EXPECT_EQ(Messages("Print failed"), 1u);
    EXPECT_FALSE(m_control->TimerRunning());
    EXPECT_EQ(Closes(), 1u);
}

TEST_F(GRTControl, APageAskingForTheSignalsShowsThem)
{
    ASSERT_EQ(Open(2005), VARIANT_TRUE);
    // The scripted status carries the request, so the next tick moves the control from 2005 to
    // 2001 without a click in the tree.
    m_dtm->statuses = {T_IF_STATUS{0, 1, 1, 1, 0}};
    Tick();
    EXPECT_EQ(m_control->VisiblePage(), &m_control->SignalsPage());
    EXPECT_EQ(m_control->CurrentFunction(), 2001);
}

// Closing needs an OK that led to a write. OK on the identification page just reads the record a
// second time, and Apply writes the comment but leaves the control open; the OK after it closes
// once the ticks have carried its work through.
TEST_F(GRTControl, OnlyTheOkThatStartedAWriteCloses)
{
    ASSERT_EQ(Open(2004), VARIANT_TRUE);
    Tick();
    // OK on the identification page reads again.
    m_control->OnCommand(CGRTFrameCtrl::OkButton);
    Tick();
    EXPECT_EQ(m_dtm->LogOf("getIMRecord").size(), 2u);
    EXPECT_EQ(Closes(), 0u);

    // Selecting the tree item changes the page as a user's click would; index 3 is the comment
    // page.
    m_control->Tree()->setCurrentItem(m_control->Tree()->topLevelItem(3));
    ASSERT_EQ(m_control->VisiblePage(), &m_control->CommentPage());
    Tick();
    m_control->OnCommand(CGRTFrameCtrl::ApplyButton);
    Tick();
    EXPECT_EQ(m_dtm->LogOf("setComment").size(), 1u);
    EXPECT_EQ(Closes(), 0u);
    m_control->OnCommand(CGRTFrameCtrl::OkButton);
    Tick(2);
    EXPECT_EQ(Closes(), 1u);
}

TEST_F(GRTControl, ReleaseUnlocksAndUnregisters)
{
    ASSERT_EQ(Open(2003), VARIANT_TRUE);
    Tick();
    VARIANT_BOOL released = VARIANT_FALSE;
    ASSERT_EQ(m_control->PrepareToRelease(&released), S_OK);
    EXPECT_EQ(released, VARIANT_TRUE);
    EXPECT_FALSE(m_control->TimerRunning());
    // The lock taken while the control was open has to be given back, which brings the fake's
    // count to 0.
    EXPECT_EQ(m_dtm->locks, 0);
    EXPECT_EQ(m_dtm->LogOf("unregisterGUI").size(), 1u);
}
