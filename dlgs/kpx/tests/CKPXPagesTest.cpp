// The parameter, comment and signal pages of the central module's control,
// each driven through the control's ticks and buttons as the user and the
// frame would.
#include <QAbstractItemView>
#include <QLabel>
#include <QTest>

#include "dlgs/kpx/tests/support/KPXControlFixture.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CIpAddress.h"
#include "platform/ui/CListView.h"
#include "platform/ui/CMultiLineEdit.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/CTreeView.h"
#include "platform/ui/DialogTemplate.h"

using namespace kpxtest;
using zv7::ui::DialogControl;
using zv7::ui::DialogControlAs;

namespace {

// The builders make the DTM's parameters, signals and diagnoses, and KPXPages puts six parameters
// into the DTM before a test opens a page. A test then edits through the page's own handlers or
// real key strokes, presses OK or Apply and lets ticks carry out the reads and writes. The results
// are read from the DTM's log, the list's texts and marks, and the close requests. Data for the
// first read must be in m_dtm before the page is opened, and the parameter page needs two ticks
// before its rows can be edited.
T_ZV7_PARAMETER Parameter(const char* name, LONG value)
{
    T_ZV7_PARAMETER p;
    p.name = name;
    p.bWriteable = 1;
    // The handle is derived from the value so that a log entry names its row: the fixture's values
    // 0, 10 to 50 give the handles 100, 110 to 150, and "setParameter 150" is row 5.
    p.value.handle = static_cast<ULONG>(100 + value);
    p.value.value = value;
    p.limit.bValid = 1;
    p.limit.lower = 0L;
    // Both ends are given, so an edit to 55 is taken and one to 150 is refused.
    p.limit.upper = 100L;
    return p;
}

T_SIGNAL Signal(ULONG number, const char* tag, LONG value)
{
    T_SIGNAL s;
    s.nr = number;
    s.value.tag = tag;
    s.value.messInt = value;
    return s;
}

T_DIAGNOSTIC Diagnosis(const char* name)
{
    T_DIAGNOSTIC d;
    d.name = name;
    d.value.value = 1L;
    return d;
}

// Fixture with six writable parameters ready in the DTM, plus helpers that open the parameter page
// and edit a row as the user would.
class KPXPages : public KPXControl {
protected:
    void SetUp() override
    {
        // The base comes first, as the loop fills the m_dtm it prepares. Tests that call TearDown
        // and SetUp themselves get the six parameters again this way.
        KPXControl::SetUp();
        for (LONG i = 0; i < 6; ++i)
            m_dtm->parameters.push_back(Parameter("Parameter", i * 10));
    }
    CKPXParameterDlg& Parameters() { return m_control->ParameterPage(); }
    QWidget* ParameterWindow() { return Parameters().Window(); }
    // Opens the parameter page and reads its header and list.
    void OpenParameters()
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so the calling
        // test runs on after the failure is recorded.
        ASSERT_EQ(Open(1002), VARIANT_TRUE);
        Tick(2);
        ASSERT_EQ(Parameters().List()->List()->ItemCount(), 6);
    }
    // Follows the user's path in its fixed order: the click opens the edit on the value column,
    // the text is put in, and the loss of focus hands it to the page. The range check happens in
    // that last step, before a tick.
    void EditValue(int row, const QString& text)
    {
        Parameters().OnListClick(row, 2);
        Parameters().List()->Edit()->setText(text);
        Parameters().OnEditKillFocus();
    }
};

}  // namespace

TEST_F(KPXPages, OkAndApplyWriteTheChangedParametersOnePerTick)
{
    for (const bool ok : {true, false}) {
        // Each round needs an unchanged page and an empty log, otherwise the writes and the close
        // of the OK round would count for Apply.
        TearDown();
        SetUp();
        OpenParameters();
        EditValue(0, "7");
        EditValue(5, "55");
        EXPECT_TRUE(Parameters().IsChanged());
        m_control->OnCommand(ok ? CKPXFrameCtrl::OkButton : CKPXFrameCtrl::ApplyButton);
        // More ticks than the two writes need, so a surplus write or a late close would show up
        // too.
        Tick(8);
        // Only the two changed rows are written, in row order, and the flag "last" is 1 on the
        // final one alone. The four untouched parameters do not appear.
        EXPECT_EQ(m_dtm->LogOf("setParameter"),
                  (std::vector<std::string>{"setParameter 100 last 0", "setParameter 150 last 1"}))
            << (ok ? "OK" : "Apply");
        EXPECT_FALSE(Parameters().IsChanged());
        // The change mark in column 1 has to go once the value is written.
        EXPECT_EQ(Parameters().List()->List()->ItemImage(5, 1), CListViewBase::ImageNone);
        EXPECT_EQ(Closes(), ok ? 1u : 0u) << (ok ? "OK" : "Apply");
    }
}

TEST_F(KPXPages, ACellsListOpensOnItsValueAndEnterOnItTakesNothing)
{
    // Rows 0 and 1: a choice whose value is the second choice, a boolean
    // that is FALSE (the second of TRUE and FALSE).
    T_ZV7_PARAMETER redundancy = Parameter("Redundancy", 0);
    redundancy.value.choice.bValid = 1;
    redundancy.value.choice.uChoicelistHandle = 4;
    redundancy.value.choice.currentChoiceString = "On";
    // Handle 2 is "On" in choice list 4, the second entry, so the list has to open on index 1.
    redundancy.value.choice.uCurrentChoiceHandle = 2;
    T_ZV7_PARAMETER hold = Parameter("Hold", 0);
    // Assigning a bool instead of a number is what makes the page offer TRUE and FALSE for this
    // row.
    hold.value.value = false;
    m_dtm->parameters[0] = redundancy;
    m_dtm->parameters[1] = hold;
    m_dtm->choices[4] = {{L"Off", 1}, {L"On", 2}};
    OpenParameters();
    auto* combo = DialogControlAs<zv7::ui::CComboBox>(ParameterWindow(), CKPXParameterDlg::ComboId);
    for (const auto& [row, value] : {std::pair{0, "On"}, std::pair{1, "FALSE"}}) {
        Parameters().OnListClick(row, 2);
        EXPECT_EQ(combo->currentText(), value);
        // Enter takes the highlighted entry. If the list opened on index 0, Enter alone would turn
        // "On" into "Off" and FALSE into TRUE.
        EXPECT_EQ(combo->view()->currentIndex().row(), 1);
        QTest::keyClick(combo->view(), Qt::Key_Return);
        EXPECT_FALSE(Parameters().IsChanged()) << value;
    }
    // Apply after the two Enters must find nothing to write, which also rules out a change that
    // IsChanged did not report.
    m_control->OnCommand(CKPXFrameCtrl::ApplyButton);
    Tick(4);
    EXPECT_TRUE(m_dtm->LogOf("setParameter").empty());

    // The entry above it, chosen with Enter, is taken with its handle.
    Parameters().OnListClick(0, 2);
    // Up moves from index 1 to index 0, so Enter now takes "Off".
    QTest::keyClick(combo->view(), Qt::Key_Up);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    EXPECT_TRUE(Parameters().IsChanged());
    EXPECT_EQ(Parameters().List()->List()->ItemText(0, 2), "Off");
}

TEST_F(KPXPages, AValueOutsideItsRangeIsNeitherTakenNorWritten)
{
    OpenParameters();
    EditValue(2, "150");
    EXPECT_EQ(Messages("Out of range 0 ... 100"), 1u);
    EXPECT_FALSE(Parameters().IsChanged());
    // Apply is pressed all the same, to show that the refused 150 is not kept somewhere and
    // written later.
    m_control->OnCommand(CKPXFrameCtrl::ApplyButton);
    Tick(8);
    EXPECT_TRUE(m_dtm->LogOf("setParameter").empty());
}

TEST_F(KPXPages, TheEthernetAddressIsWrittenAsOneWord)
{
    m_dtm->ethernet = VARIANT_TRUE;
    // The address is one word with the first part in its highest byte: 0x0A000001 reads as
    // 10.0.0.1.
    m_dtm->busAddress = T_IF_BUS_ADDRESS{0, 0x0A000001};
    OpenParameters();
    auto* address = DialogControlAs<zv7::ui::CIpAddress>(ParameterWindow(), CKPXParameterDlg::AddressId);
    ASSERT_NE(address, nullptr);
    EXPECT_TRUE(address->isVisible());
    EXPECT_EQ(address->Text(), "10.0.0.1");
    address->SetAddress(0x0A000005);
    // The page is told of the change by hand after the field was set from code; it then counts as
    // changed and OK writes it.
    Parameters().OnAddressChange();
    m_control->OnCommand(CKPXFrameCtrl::OkButton);
    Tick();
    // 0x0A000005 is 10 * 16777216 + 5 = 167772165, logged in decimal.
    EXPECT_EQ(m_dtm->LogOf("setBusAddress"), std::vector<std::string>{"setBusAddress 167772165"});
    EXPECT_EQ(Closes(), 1u);
}

TEST_F(KPXPages, ARefusedNameIsReportedOnTheNextTick)
{
    m_dtm->setNameResult = E_FAIL;
    OpenParameters();
    auto* name = DialogControlAs<zv7::ui::CEdit>(ParameterWindow(), CKPXParameterDlg::NameId);
    ASSERT_NE(name, nullptr);
    name->setFocus();
    QTest::keyClicks(name, "-North");
    ASSERT_TRUE(Parameters().IsChanged());
    m_control->OnCommand(CKPXFrameCtrl::ApplyButton);
    // The name is written as soon as Apply is pressed, with no tick in between; only the report of
    // the failure waits for the next one.
    EXPECT_EQ(m_dtm->LogOf("setName"), std::vector<std::string>{"setName KPX1-North"});
    Tick();
    EXPECT_EQ(Messages("Write refused"), 1u);
    // A failed write closes the control even after Apply, which otherwise leaves it open.
    EXPECT_EQ(Closes(), 1u);
}

TEST_F(KPXPages, TheNameIsHeldToItsFieldAndWrittenWhole)
{
    OpenParameters();
    auto* name = DialogControlAs<zv7::ui::CEdit>(ParameterWindow(), CKPXParameterDlg::NameId);
    name->setFocus();
    // Selecting the old name makes the typed text replace it, so the length checked below is that
    // of the new text alone.
    name->selectAll();
    QTest::keyClicks(name, QString(120, QLatin1Char('n')));
    // The field itself stops at NameMax, so of the 120 characters typed the user sees just those
    // that are written.
    EXPECT_EQ(name->Text().size(), CKPXParameterDlg::NameMax);
    m_control->OnCommand(CKPXFrameCtrl::OkButton);
    ASSERT_EQ(m_dtm->LogOf("setName").size(), 1u);
    EXPECT_EQ(m_dtm->LogOf("setName")[0], "setName " + std::string(CKPXParameterDlg::NameMax, 'n'));
    // Nothing else to write: OK closes at once.
    EXPECT_EQ(Closes(), 1u);
}

TEST_F(KPXPages, TheCommentIsWrittenWithinItsFieldsAndReadBack)
{
    m_dtm->firstText = L"Hall";
    ASSERT_EQ(Open(1006), VARIANT_TRUE);
    Tick();
    auto* first = DialogControlAs<zv7::ui::CEdit>(m_control->CommentPage().Window(), CKPXCommentDlg::FirstTextId);
    auto* comment =
        DialogControlAs<zv7::ui::CMultiLineEdit>(m_control->CommentPage().Window(), CKPXCommentDlg::CommentId);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(first->Text(), "Hall");
    first->SetText(QString(200, QLatin1Char('s')));
    // One character more than gets written: the log entry below starts with 499, while the 200
    // characters of the first text go through uncut.
    comment->SetText(QString(500, QLatin1Char('c')));
    m_control->OnCommand(CKPXFrameCtrl::OkButton);
    Tick();
    ASSERT_EQ(m_dtm->LogOf("setComment").size(), 1u);
    EXPECT_EQ(m_dtm->LogOf("setComment")[0], "setComment 499 " + std::string(200, 's') + " |  | 1");
    EXPECT_EQ(Closes(), 1u);
    // The DTM holds the text as well, so the write arrived and was not just logged.
    EXPECT_EQ(m_dtm->firstText, std::wstring(200, L's'));
}

TEST_F(KPXPages, AReadOnlyCommentIsNotWritten)
{
    m_dtm->commentReadOnly = 1;
    ASSERT_EQ(Open(1006), VARIANT_TRUE);
    Tick();
    EXPECT_FALSE(DialogControlAs<zv7::ui::CEdit>(m_control->CommentPage().Window(), CKPXCommentDlg::FirstTextId)
                     ->isEnabled());
    m_control->OnCommand(CKPXFrameCtrl::OkButton);
    // The page is asked directly once more after OK. It answers with newly read data, so the
    // pressed OK left no write waiting.
    EXPECT_EQ(m_control->CommentPage().CyclicRead(1006, nullptr), CYCLIC_NEW_DATA);
    EXPECT_TRUE(m_dtm->LogOf("setComment").empty());
}

TEST_F(KPXPages, AChangedShortTextIsMarkedUntilItIsWritten)
{
    ASSERT_EQ(Open(1006), VARIANT_TRUE);
    Tick();
    auto* second = DialogControlAs<zv7::ui::CEdit>(m_control->CommentPage().Window(), CKPXCommentDlg::SecondTextId);
    second->setFocus();
    // Typed keys, unlike a text set from code, go through the field as the user's own edit and so
    // raise the change.
    QTest::keyClicks(second, "Pump");
    EXPECT_TRUE(m_control->CommentPage().IsChanged());
    // This control shows only while a change is unwritten; it is hidden again after Apply below.
    EXPECT_TRUE(DialogControl(m_control->CommentPage().Window(), 363)->isVisible());
    Tick();
    // The tick carries the page's change over to its tree item, whose image becomes 0.
    EXPECT_EQ(zv7::ui::CTreeView::ItemImage(m_control->Tree()->currentItem()), 0);
    m_control->OnCommand(CKPXFrameCtrl::ApplyButton);
    Tick(2);
    EXPECT_FALSE(m_control->CommentPage().IsChanged());
    EXPECT_FALSE(DialogControl(m_control->CommentPage().Window(), 363)->isVisible());
    EXPECT_EQ(Closes(), 0u);
}

TEST_F(KPXPages, TheSignalPageReadsSignalsThenCyclesDiagnosesStateAndValues)
{
    m_dtm->signalList = {Signal(0, "Supply", 24), Signal(1, "Watchdog", 0)};
    m_dtm->diagnoses = {Diagnosis("Bus fault"), Diagnosis("Supply low"), Diagnosis("Slot 3")};
    m_dtm->stationState.leftStateText = "Run";
    m_dtm->stationState.rightStateText = "Standby";
    m_dtm->stationState.diagnosisFlag = 1;
    ASSERT_EQ(Open(1001), VARIANT_TRUE);
    // Dropping what Open logged leaves just the calls of the ticks to compare.
    m_dtm->ClearLog();
    Tick(4);
    std::vector<std::string> calls;
    // Keeps the read calls without the status poll and cuts each at its first space, so the order
    // is compared and not the arguments.
    for (const std::string& entry : m_dtm->LogEntries())
        if (entry.rfind("get", 0) == 0 && entry.rfind("getStatus", 0) != 0)
            calls.push_back(entry.substr(0, entry.find(' ')));
    // One group per tick: signals, diagnoses, station state, then the signals again for their
    // values. A list is read until the DTM has no more, so two signals take three calls and three
    // diagnoses take four: 3 + 4 + 1 + 3 = 11.
    const std::vector<std::string> expected{"getSignal",     "getSignal",       "getSignal", "getDiagnosis",
                                            "getDiagnosis",  "getDiagnosis",    "getDiagnosis",
                                            "getStationState", "getSignal",     "getSignal", "getSignal"};
    EXPECT_EQ(calls, expected);
    CKPXSignalDiagnoseDlg& page = m_control->SignalPage();
    EXPECT_EQ(page.SignalList()->List()->ItemCount(), 2);
    EXPECT_EQ(page.DiagnosisList()->List()->ItemCount(), 3);
    EXPECT_EQ(DialogControlAs<QLabel>(page.Window(), CKPXSignalDiagnoseDlg::PrimaryStateId)->text(), "Run");
    EXPECT_TRUE(page.StateIconsShown());

    // Diagnoses that went leave no rows behind.
    m_dtm->diagnoses = {Diagnosis("Slot 3")};
    // A single tick is enough because the cycle is back at the diagnoses after the values; the
    // list of signals is not read again first.
    Tick();
    EXPECT_EQ(page.DiagnosisList()->List()->ItemCount(), 1);
    EXPECT_EQ(page.DiagnosisList()->List()->ItemText(0, 0), "Slot 3");
}

TEST_F(KPXPages, AnOfflineDiagnosisReadClosesTheControl)
{
    m_dtm->diagnosisScript.always = ReadStatus::NotReady;
    ASSERT_EQ(Open(1001), VARIANT_TRUE);
    // The first tick reads the signals and succeeds; the second reaches the diagnoses and gets the
    // offline answer.
    Tick(2);
    EXPECT_EQ(Messages("Offline"), 1u);
    EXPECT_EQ(Closes(), 1u);
    EXPECT_FALSE(m_control->TimerRunning());
}

TEST_F(KPXPages, AChangeOfTheConnectionStateReadsThePageAnewAndDropsItsChanges)
{
    OpenParameters();
    EditValue(1, "12");
    ASSERT_TRUE(Parameters().IsChanged());
    // The status now reports connection state 0, so the next tick turns 1002 into 1003, just as
    // opening in that state does.
    m_dtm->statuses = {T_IF_STATUS{0, 0, 0, 0, 0}};
    Tick();
    EXPECT_EQ(m_control->CurrentFunction(), 1003);
    EXPECT_FALSE(Parameters().IsChanged());
    // The status bar's sign for a pending write has to go along with the dropped change.
    EXPECT_EQ(m_control->StatusBar()->Part(CPQDialogBasicFunctions::PartPendingWrite).state, 0);
    // The page starts over as after opening, so it takes two ticks again until the rows are back.
    Tick(2);
    // Row 1 shows the DTM's 10 again; the 12 was dropped without being written.
    EXPECT_EQ(Parameters().List()->List()->ItemText(1, 2), "10");
    EXPECT_EQ(Parameters().List()->List()->ItemImage(1, 1), CListViewBase::ImageNone);
}

TEST_F(KPXPages, ALanguageChangeDuringTheWriteWalkRenewsTheTextsAfterIt)
{
    OpenParameters();
    EditValue(0, "7");
    EditValue(3, "33");
    m_control->OnCommand(CKPXFrameCtrl::ApplyButton);
    // One tick writes only the first of the two changes, so the language changes while row 3 is
    // still waiting.
    Tick();
    ASSERT_EQ(m_control->OnLanguageChanged(), S_OK);
    // The opening has read the parameters from the first one too; clearing the log makes sure that
    // the entry found below is the renewed read.
    m_dtm->ClearLog();
    Tick(6);
    const std::vector<std::string> log = m_dtm->LogEntries();
    const auto written = std::find(log.begin(), log.end(), "setParameter 130 last 1");
    const auto renewed = std::find(log.begin(), log.end(), "getParameter first 1");
    ASSERT_NE(written, log.end());
    ASSERT_NE(renewed, log.end());
    // Both iterators point into the same log, so the comparison is one of order. A renewal before
    // the second write would replace the waiting 33 with the DTM's old 30.
    EXPECT_LT(written, renewed);
    EXPECT_EQ(Parameters().List()->List()->ItemText(3, 2), "33");
}
