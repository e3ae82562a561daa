// The central module's control as the frame drives it: the page a function
// opens, what the control does with each answer of a page's tick, printing,
// help, the transfers and the undo buttons.
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include "dlgs/kpx/tests/support/KPXControlFixture.h"
#include "platform/ui/CListView.h"
#include "platform/ui/CTreeView.h"
#include "platform/ui/DialogTemplate.h"

using namespace kpxtest;

// Each test scripts the DTM's answers in m_dtm, opens a function with Open and drives the control
// with Tick, OnCommand or real widget events. What the control did is then read from the DTM's
// call log, the messages shown, the close requests and the visible page. Texts, results and
// parameters that the opening or the first tick reads have to be set before Open. Tick works
// without the control's timer, so a test can go on after a failure has stopped it.
TEST_F(KPXControl, TheParameterFunctionFollowsTheConnectionState)
{
    struct Case {
        LONG asked;
        LONG connectionState;
        LONG shown;
    };
    for (const Case& c : {Case{1002, 0, 1003}, Case{1003, 1, 1002}, Case{1003, 2, 1002}}) {
        // The framework has already run SetUp once, so the fixture is taken down before it is
        // built anew. Without a fresh log the count of one registration per case would not hold.
        TearDown();
        SetUp();
        ASSERT_EQ(Open(c.asked, c.connectionState), VARIANT_TRUE) << c.asked;
        EXPECT_EQ(m_control->CurrentFunction(), c.shown) << c.asked << " in state " << c.connectionState;
        EXPECT_EQ(m_control->VisiblePage(), &m_control->ParameterPage());
        // The registration carries the number asked for, not the one shown: 1002 asked in state 0
        // logs 1002 while the control shows 1003.
        EXPECT_EQ(Logged("registerGUI 5A0B1C2D-3E4F-4A5B-8C6D-7E8F9A0B1C2D " + std::to_string(c.asked)), 1u);
    }
}

TEST_F(KPXControl, AFunctionOutsideTheControlIsRefusedBeforeRegistration)
{
    EXPECT_EQ(Open(1010), VARIANT_FALSE);
    // A registration logged here would have no open page to belong to, so the number has to be
    // checked before the DTM is told.
    EXPECT_TRUE(m_dtm->LogOf("registerGUI").empty());
    EXPECT_EQ(m_control->VisiblePage(), nullptr);
}

TEST_F(KPXControl, TheTreeShowsTheNinePagesAndTheirTexts)
{
    // The placeholder is filled with the module's type, so item 6 reads "Terminals KPX" below.
    m_dtm->texts[30080] = L"Terminals %s";
    m_dtm->texts[30000] = L"Station overview";
    ASSERT_EQ(Open(1000), VARIANT_TRUE);
    zv7::ui::CTreeView* tree = m_control->Tree();
    ASSERT_EQ(tree->topLevelItemCount(), CKPXFrameCtrl::PageCount);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Station overview");
    EXPECT_EQ(tree->topLevelItem(6)->text(0), "Terminals KPX");
    // Tree order is not function order: function 1000 selects the last item, index 8, while index
    // 5 leads to 1006.
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(8));

    // The shortcuts and the tree lead to their pages.
    m_control->OnCommand(CKPXFrameCtrl::CommandSignals);
    EXPECT_EQ(m_control->VisiblePage(), &m_control->SignalPage());
    // Making the item current is enough to change the page; no click is needed.
    tree->setCurrentItem(tree->topLevelItem(5));
    EXPECT_EQ(m_control->CurrentFunction(), 1006);
    EXPECT_EQ(m_control->VisiblePage(), &m_control->CommentPage());
}

TEST_F(KPXControl, AFailedReadStopsTheTimerAndAFailedWriteClosesOnce)
{
    m_dtm->commentResult = E_FAIL;
    ASSERT_EQ(Open(1006), VARIANT_TRUE);
    Tick();
    EXPECT_EQ(Messages("Read failed"), 1u);
    EXPECT_FALSE(m_control->TimerRunning());
    EXPECT_EQ(Closes(), 0u);

    // Reading works again from here, so the next failure can come from the write alone.
    m_dtm->commentResult = S_OK;
    m_dtm->setCommentResult = E_FAIL;
    // Setting the state directly sends the next tick to the write without an edit or a press of
    // OK.
    m_control->CommentPage().m_state = CKPXCommentDlg::StateWrite;
    Tick();
    EXPECT_EQ(Messages("Write refused"), 1u);
    EXPECT_EQ(Closes(), 1u);
    // A second failure while the close is pending shows its text only.
    Tick();
    EXPECT_EQ(Messages("Write refused"), 2u);
    EXPECT_EQ(Closes(), 1u);
}

TEST_F(KPXControl, PrintAsksTheDtmForTheFunctionOrTheWholeDataSet)
{
    ASSERT_EQ(Open(1001), VARIANT_TRUE);
    // The button's plain click prints the current page at once. It accounts for the first of the
    // two "invokeFunction 1001" entries; the second comes from the menu item.
    m_control->ToolButton(CKPXFrameCtrl::CommandPrint)->click();
    QMenu* menu = m_control->PrintMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 3);  // the separator, then the two items
    EXPECT_EQ(menu->actions()[1]->text(), "Print page");
    menu->actions()[1]->trigger();
    menu->actions()[2]->trigger();
    EXPECT_EQ(m_dtm->LogOf("invokeFunction"),
              (std::vector<std::string>{"invokeFunction 1001", "invokeFunction 1001", "invokeFunction 5000"}));
    EXPECT_EQ(Closes(), 0u);

    // A failed print shows the same text as a failed read and also stops the timer, but it closes
    // the control, which a failed page read does not.
    m_dtm->invokeResult = E_FAIL;
    m_control->OnCommand(CKPXFrameCtrl::CommandPrintAll);
    EXPECT_EQ(Messages("Read failed"), 1u);
    EXPECT_FALSE(m_control->TimerRunning());
    EXPECT_EQ(Closes(), 1u);
}

TEST_F(KPXControl, HelpOfTheOfflineParameterPageIsTheParameterTopic)
{
    ASSERT_EQ(Open(1003, 0), VARIANT_TRUE);
    ASSERT_EQ(m_control->CurrentFunction(), 1003);
    m_control->ToolButton(CKPXFrameCtrl::CommandHelp)->click();
    ASSERT_EQ(m_shell.help.size(), 1u);
    EXPECT_EQ(m_shell.help[0].first, "/opt/zv7/help/ZV7KPX.chm");
    // The topic is 1002 although the current function is 1003, so the help number cannot be taken
    // straight from the current function.
    EXPECT_EQ(m_shell.help[0].second, 1002u);
}

TEST_F(KPXControl, F1AnywhereInTheControlIsItsHelp)
{
    ASSERT_EQ(Open(1003, 0), VARIANT_TRUE);
    // Qt matches shortcuts only in the active window, so the key would be lost if it were sent
    // before the activation is through.
    m_control->Top()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_control->Top()));
    // The key goes to the tree and not to the control itself, which shows that F1 works while a
    // child has the focus.
    QTest::keyClick(m_control->Tree(), Qt::Key_F1);
    ASSERT_EQ(m_shell.help.size(), 1u);
    EXPECT_EQ(m_shell.help[0].first, "/opt/zv7/help/ZV7KPX.chm");
    EXPECT_EQ(m_shell.help[0].second, 1002u);
}

TEST_F(KPXControl, TheHoverHintGoesWhenThePointerLeavesItsList)
{
    T_ZV7_PARAMETER mode;
    mode.name = "Mode";
    mode.tooltip = "Operating mode of the station";
    m_dtm->parameters = {mode};
    ASSERT_EQ(Open(1002), VARIANT_TRUE);
    // The list has its row only after the second tick, as the first one reads the page's header.
    Tick(2);
    QWidget* page = m_control->ParameterPage().Window();
    auto* list = zv7::ui::DialogControlAs<zv7::ui::CListView>(page, CKPXParameterDlg::ListId);
    auto* tip = zv7::ui::DialogControlAs<QLabel>(page, CKPXParameterDlg::TipAnchorId);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(tip, nullptr);
    ASSERT_EQ(list->rowCount(), 1);
    // The pointer rests on the cell and its hint shows.
    const QPoint cell = list->viewport()->mapFrom(list, list->CellRect(0, 0).center());
    QMouseEvent move(QEvent::MouseMove, cell, list->viewport()->mapToGlobal(cell), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &move);
    // Showing the hint by hand keeps the test independent of when hovering would bring it up; only
    // the leaving is checked.
    tip->show();

    QEvent leave(QEvent::Leave);
    // The viewport, not the list around it, gets the mouse events of an item view, so the leave
    // has to be caught there.
    QCoreApplication::sendEvent(list->viewport(), &leave);
    EXPECT_TRUE(tip->isHidden());
}

TEST_F(KPXControl, UploadOnlyWhenTheUserSaysYes)
{
    ASSERT_EQ(Open(1000), VARIANT_TRUE);
    // The frame's own answer confirms nothing.
    m_control->OnCommand(CKPXFrameCtrl::CommandUpload);
    EXPECT_TRUE(m_dtm->LogOf("requestUpload").empty());
    m_core->DialogRules().SetAnswer("no");
    m_control->OnCommand(CKPXFrameCtrl::CommandUpload);
    EXPECT_TRUE(m_dtm->LogOf("requestUpload").empty());

    m_core->DialogRules().SetAnswer("yes");
    m_control->OnCommand(CKPXFrameCtrl::CommandUpload);
    // Three commands have been given by now and only the confirmed one reached the DTM.
    EXPECT_EQ(m_dtm->LogOf("requestUpload").size(), 1u);
    EXPECT_EQ(Messages("Upload refused"), 0u);
    // The DTM now turns the transfer down. That shows a text but leaves the control open, unlike a
    // failed print.
    m_dtm->transferAccepted = VARIANT_FALSE;
    m_control->OnCommand(CKPXFrameCtrl::CommandUpload);
    EXPECT_EQ(Messages("Upload refused"), 1u);
    EXPECT_EQ(Closes(), 0u);
}

TEST_F(KPXControl, UndoAndRedoWaitForAPage)
{
    ASSERT_EQ(Open(1006), VARIANT_TRUE);
    QToolButton* undo = m_control->ToolButton(CKPXFrameCtrl::CommandUndo);
    QToolButton* redo = m_control->ToolButton(CKPXFrameCtrl::CommandRedo);
    // A tick alone must not enable the buttons; they stay off until a page reports its state.
    Tick();
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    // The first argument is for undo and the second for redo, so only undo becomes available.
    emit m_control->CommentPage().undoRedoStateChanged(true, false);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
}

TEST_F(KPXControl, ReleaseUnregistersAndFreesThePages)
{
    ASSERT_EQ(Open(1001), VARIANT_TRUE);
    // Starting from FALSE proves that the TRUE checked below was set by the call.
    VARIANT_BOOL released = VARIANT_FALSE;
    ASSERT_EQ(m_control->PrepareToRelease(&released), S_OK);
    EXPECT_EQ(released, VARIANT_TRUE);
    EXPECT_FALSE(m_control->TimerRunning());
    // Zero means that each lock taken on the DTM since the opening has been given back.
    EXPECT_EQ(m_dtm->locks, 0);
    EXPECT_EQ(m_dtm->LogOf("unregisterGUI").size(), 1u);
}
