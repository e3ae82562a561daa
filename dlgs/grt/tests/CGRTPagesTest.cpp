// The parameter, signals, signal, identification and comment pages of the
// I/O module's control, each driven through the control's ticks and buttons
// as the user and the frame would.
#include <QAbstractItemView>
#include <QLabel>
#include <QTest>

#include "dlgs/grt/tests/support/GRTControlFixture.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CListView.h"
#include "platform/ui/CMultiLineEdit.h"
#include "platform/ui/CTreeView.h"
#include "platform/ui/DialogTemplate.h"

using namespace grttest;
using zv7::ui::DialogControl;
using zv7::ui::DialogControlAs;

namespace {

// The value column of a parameter table.
constexpr int ValueColumn = 2;

// The handle is 100 plus the value, so Parameter("Damping", 3) appears in the log as 103.
// Parameters with equal values share a handle, so give them different values where a test must
// tell them apart by it.
T_ZV7_PARAMETER Parameter(const char* name, LONG value)
{
    T_ZV7_PARAMETER p;
    p.name = name;
    p.bWriteable = 1;
    p.value.handle = static_cast<ULONG>(100 + value);
    p.value.value = value;
    return p;
}

// The signal's number is its handle less 16: handle 17 is number 1 and handle 18 number 2. Tests
// find a signal in the log by handle and tag, for example "setSignal 17 last 1 TT-101".
T_SIGNAL Signal(ULONG handle, const char* tag, E_IF_ZV7_CHECKBOX kind)
{
    T_SIGNAL s;
    s.nr = handle - 16;
    s.checkbox = kind;
    s.value.handle = handle;
    s.value.tag = tag;
    s.value.messInt = 4L;
    s.value.messPhys = 4.0f;
    return s;
}

T_DIAGNOSTIC Diagnosis(ULONG number, LONG value)
{
    T_DIAGNOSTIC d;
    d.name = "Diagnosis " + QString::number(number);
    d.value.handle = number;
    d.value.value = value;
    return d;
}

// Adds a module with two operating modes, two parameters and two signals to the control's fixture.
// Tests that call SetUp again return to this script, so their own changes to it must come after
// that call.
class GRTPages : public GRTControl {
protected:
    void SetUp() override
    {
        GRTControl::SetUp();
        // The DTM's text holds a backslash and an "n" as two characters; the question put to the
        // user must show a real line break instead.
        m_dtm->texts[30310] = L"Change the mode?\\nContinue?";
        m_dtm->texts[30313] = L"Mode";
        // Choosing the first mode sends its third figure, 501. Both modes carry 502 as the fourth,
        // and the page shows the second mode, whose third figure is 502 as well, as the current
        // one.
        m_dtm->operationModes = {{1, L"4-20 mA", 501, 502}, {2, L"0-20 mA", 502, 502}};
        m_dtm->parameters = {Parameter("Filter", 1), Parameter("Alarm", 2)};
        m_dtm->signalList = {Signal(17, "TT-101", E_IF_ZV7_CHECKBOX_ANALOG),
                             Signal(18, "XV-102", E_IF_ZV7_CHECKBOX_DIGITAL)};
        GiveSignalItems(2);
    }
    CGRTParameterDlg& Parameters() { return m_control->ParameterPage(); }
    zv7::ui::CComboBox* Modes()
    {
        return DialogControlAs<zv7::ui::CComboBox>(Parameters().Window(), CGRTParameterDlg::ModeComboId);
    }
    // Opens the parameter page and reads header, parameters and signals.
    void OpenParameters()
    {
        ASSERT_EQ(Open(2003, 0), VARIANT_TRUE);
        Tick(3);
        ASSERT_EQ(Parameters().m_state, CGRTParameterDlg::StepIdle);
        // Index 1 is the starting point the mode tests rely on: choosing 0 is a change, choosing 1
        // is none.
        ASSERT_EQ(Modes()->currentIndex(), 1);
    }
    void ChooseMode(int index)
    {
        // The change handler is called directly, so the question and the switch are over when this
        // method returns and the test can check the page's state at once.
        Modes()->setCurrentIndex(index);
        Parameters().OnOperatingModeChange();
    }
};

}  // namespace

// After the yes the switch goes to the DTM at once, while the rebuilding waits for the ticks. They
// renew the tree and then read in order: module type, modes, parameter values, signals.
TEST_F(GRTPages, AConfirmedModeSwitchRebuildsTreeAndPage)
{
    std::wstring question;
    // An asker is used instead of a fixed answer because the test also has to see the question's
    // text.
    m_core->DialogRules().SetAsker([&](const zv7::frame::UserMessage& message) {
        question = message.text;
        return std::optional<std::wstring>(L"buttonYes");
    });
    OpenParameters();
    ChooseMode(0);
    EXPECT_EQ(question, L"Change the mode?\nContinue?");
    EXPECT_EQ(m_dtm->LogOf("setOperationMode"), std::vector<std::string>{"setOperationMode 501"});
    EXPECT_EQ(Parameters().m_state, CGRTParameterDlg::StepModeSwitched);

    // The DTM gets a single new signal item after the switch, so one child in the tree proves that
    // the items were read again. The log is cleared so that the order below covers just the reads
    // after the switch.
    m_dtm->signalItems = {{21, L"Signal with a name of more than thirty"}};
    m_dtm->ClearLog();
    Tick(3);
    QTreeWidgetItem* parameters = m_control->ParametersItem();
    ASSERT_EQ(parameters->childCount(), 1);
    // The name has 38 characters. When the control opens, names over 30 are shortened with a "~";
    // after a switch the item keeps its full text and is marked as cut.
    EXPECT_EQ(parameters->child(0)->text(0), "Signal with a name of more than thirty");
    EXPECT_TRUE(zv7::ui::CTreeView::IsCut(parameters->child(0)));
    EXPECT_EQ(m_control->VisiblePage(), &Parameters());
    const std::ptrdiff_t type = FirstIndex("getModulType");
    const std::ptrdiff_t modes = FirstIndex("getOperationMode");
    const std::ptrdiff_t values = FirstIndex("getParameter");
    const std::ptrdiff_t signalRead = FirstIndex("getSignal first");
    // Checking the first index against 0 is enough: each later one must be greater, so a read
    // missing from the log fails as well.
    EXPECT_GE(type, 0);
    EXPECT_LT(type, modes);
    EXPECT_LT(modes, values);
    EXPECT_LT(values, signalRead);
}

TEST_F(GRTPages, AModeSwitchNotConfirmedOrRefusedKeepsTheMode)
{
    // The frame's own answer, the user's no, and a switch the DTM refuses.
    for (const char* answer : {"", "no", "yes"}) {
        TearDown();
        SetUp();
        if (*answer != '\0')
            m_core->DialogRules().SetAnswer(answer);
        const bool refused = std::string(answer) == "yes";
        if (refused)
            m_dtm->setOperationModeResult = E_FAIL;
        OpenParameters();
        ChooseMode(0);
        // In all three rounds the list must fall back to the mode that is still in force, not stay
        // on the one the user picked.
        EXPECT_EQ(Modes()->currentIndex(), 1) << answer;
        EXPECT_EQ(m_dtm->LogOf("setOperationMode").size(), refused ? 1u : 0u) << answer;
        EXPECT_EQ(Messages("Read failed"), refused ? 1u : 0u) << answer;
        // A refused switch leaves the page in the same step as a successful one, so the following
        // ticks read the parameters again. Without a confirmation the page stays idle and reads
        // none.
        EXPECT_EQ(Parameters().m_state, refused ? CGRTParameterDlg::StepModeSwitched : CGRTParameterDlg::StepIdle);
        m_dtm->ClearLog();
        Tick(3);
        EXPECT_EQ(m_dtm->LogOf("getParameter").empty(), !refused) << answer;
        // Choosing the current mode asks nothing.
        ChooseMode(1);
        // The one question counted is that of the first choice; the second choice must not have
        // added another.
        EXPECT_EQ(m_core->Recorder().Count({"IFrameDialog.UserDialog", "GRT1", {}}), 1u) << answer;
    }
}

TEST_F(GRTPages, ApplyWithOnlySignalsChangedWritesTheSignals)
{
    OpenParameters();
    T_SIGNAL signal;
    // The record is fetched into a local, marked and put back; marking the local alone would leave
    // the table as it was.
    ASSERT_TRUE(Parameters().Signals().Signals().Get(1, &signal));
    signal.changed = 1;
    Parameters().Signals().Signals().Set(1, signal);
    m_control->OnCommand(CGRTFrameCtrl::ApplyButton);
    // No parameter has changed, so the page starts with the signals and skips the step that writes
    // parameters.
    EXPECT_EQ(Parameters().m_state, CGRTParameterDlg::StepWriteSignals);
    BYTE select = 0;
    BYTE changed = 0;
    LONG status = CYCLIC_SHOWN;
    // The page is read directly instead of through ticks so that its status can be seen. The limit
    // of four calls turns a page that never reports new data into a failed check rather than an
    // endless loop.
    for (int step = 0; step < 4 && status != CYCLIC_NEW_DATA; ++step)
        status = Parameters().CyclicRead(2003, &select, &changed);
    EXPECT_EQ(status, CYCLIC_NEW_DATA);
    EXPECT_EQ(Parameters().m_state, CGRTParameterDlg::StepIdle);
    // Row 1 holds handle 18. The unchanged signal 17 is not written, and the signal written is
    // also the last of its batch.
    EXPECT_EQ(m_dtm->LogOf("setSignal"), std::vector<std::string>{"setSignal 18 last 1 XV-102"});
    EXPECT_TRUE(m_dtm->LogOf("setParameter").empty());
}

// This page needs neither Apply nor OK. A click takes its write state from idle to requested, and
// the ticks carry out the write and bring it back to idle.
TEST_F(GRTPages, AnOptionClickedIsWrittenAtOnce)
{
    ASSERT_EQ(Open(2001), VARIANT_TRUE);
    Tick();
    CGRTSignalDiagnoseDlg& page = m_control->SignalsPage();
    // A digital signal has no middle option.
    page.OnSignalClick(1, CListGRTSignal::Range50Column);
    EXPECT_EQ(page.WriteStateNow(), CGRTSignalDiagnoseDlg::WriteIdle);
    // The same kind of click on the analog signal in row 0 is accepted and requests a write.
    page.OnSignalClick(0, CListGRTSignal::Range0Column);
    EXPECT_EQ(page.WriteStateNow(), CGRTSignalDiagnoseDlg::WriteRequested);
    // A second click while the write is pending changes nothing.
    page.OnSignalClick(0, CListGRTSignal::Range100Column);
    Tick(3);
    EXPECT_EQ(m_dtm->LogOf("setSignal"), std::vector<std::string>{"setSignal 17 last 1 TT-101"});
    // The one option written is that of the first click, although the second click came before the
    // write.
    EXPECT_EQ(m_dtm->writtenOptions, std::vector<ULONG>{E_IF_ZV7_CHECKBOX_0_SELECTED});
    EXPECT_EQ(page.WriteStateNow(), CGRTSignalDiagnoseDlg::WriteIdle);
    EXPECT_EQ(Closes(), 0u);
}

TEST_F(GRTPages, AModuleFaultEndsTheDiagnosesAndMoreRowsMoveTheSignalsDown)
{
    // Three diagnoses are scripted but two rows come out, the first with the failure picture.
    // Without number 51 in the list, the later rounds show as many rows as they have diagnoses,
    // two and then five.
    m_dtm->diagnoses = {Diagnosis(51, 3), Diagnosis(51, 0), Diagnosis(112, 1)};
    ASSERT_EQ(Open(2001), VARIANT_TRUE);
    Tick(2);
    auto* list = DialogControlAs<zv7::ui::CListView>(m_control->SignalsPage().Window(),
                                                      CGRTSignalDiagnoseDlg::DiagnosisListId);
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->ItemImage(0, 0), CListViewBase::ImageFailure);
    EXPECT_EQ(list->ItemImage(1, 0), CListViewBase::ImageOutputValidSignal);

    m_dtm->diagnoses = {Diagnosis(112, 0), Diagnosis(113, 1)};
    // Several ticks are needed because the page has to come round to its diagnoses again before it
    // sees the new script.
    Tick(4);
    ASSERT_EQ(list->rowCount(), 2);
    QWidget* caption = DialogControl(m_control->SignalsPage().Window(), CGRTSignalDiagnoseDlg::SignalCaptionId);
    QWidget* signalTable = DialogControl(m_control->SignalsPage().Window(), CGRTSignalDiagnoseDlg::SignalListId);
    // Both positions are taken with two rows on show. Five rows need more height, so caption and
    // signal table must move down, and by the same distance, to keep the gap between them.
    const int captionTop = caption->y();
    const int listTop = signalTable->y();
    m_dtm->diagnoses = {Diagnosis(112, 0), Diagnosis(113, 1), Diagnosis(114, 0), Diagnosis(60, 1), Diagnosis(61, 1)};
    Tick(4);
    ASSERT_EQ(list->rowCount(), 5);
    EXPECT_GT(caption->y(), captionTop);
    EXPECT_EQ(signalTable->y() - listTop, caption->y() - captionTop);
}

TEST_F(GRTPages, TheSignalPageReadsAndWritesItsSignalByHandle)
{
    // The items are listed against the order of the handles: function 2101 takes the second item,
    // which is handle 17. The page must therefore find TT-101 by handle and not by position.
    m_dtm->signalItems = {{18, L"Signal XV-102"}, {17, L"Signal TT-101"}};
    m_dtm->signalParameters = {Parameter("Damping", 3)};
    ASSERT_EQ(Open(2101), VARIANT_TRUE);
    Tick(3);
    // On reading, the signal's parameters come before the signal; on writing, further down, the
    // signal goes first.
    EXPECT_LT(FirstIndex("getSignalParameter 17 first 1"), FirstIndex("getSignal first"));
    CSignalDlg& page = m_control->SignalPage();
    auto* row = DialogControlAs<zv7::ui::CListView>(page.Window(), CSignalDlg::SignalListId);
    ASSERT_EQ(row->rowCount(), 1);
    EXPECT_EQ(row->item(0, 1)->text(), "TT-101");

    T_SIGNAL signal;
    ASSERT_TRUE(page.Signals().Signals().Get(0, &signal));
    signal.changed = 1;
    page.Signals().Signals().Set(0, signal);
    T_ZV7_PARAMETER parameter;
    ASSERT_TRUE(page.Signals().SignalParameters().Get(0, &parameter));
    parameter.changed = 1;
    page.Signals().SignalParameters().Set(0, parameter);
    m_control->OnCommand(CGRTFrameCtrl::OkButton);
    Tick(6);
    // The trailing blank keeps "setSignalParameter" entries from matching.
    const std::ptrdiff_t signalWrite = FirstIndex("setSignal ");
    // A write that never happened must fail here, because a negative index would pass the
    // comparison below.
    ASSERT_GE(signalWrite, 0);
    EXPECT_LT(signalWrite, FirstIndex("setSignalParameter 17 103"));
    EXPECT_EQ(Closes(), 1u);
}

TEST_F(GRTPages, ACellsListOpensOnItsValueAndEnterOnItTakesNothing)
{
    // Both pages with a parameter table: a choice whose value is the second
    // choice and a boolean that is FALSE, the second of TRUE and FALSE.
    const struct {
        LONG function;
        const char* setter;
    } pages[] = {{2003, "setParameter"}, {2101, "setSignalParameter"}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.function);
        TearDown();
        SetUp();
        // The choice's current handle is 2, the second entry of choice list 7, so the cell shows
        // "On" and the opened list must stand on row 1.
        T_ZV7_PARAMETER active = Parameter("Channel active", 0);
        active.value.choice.bValid = 1;
        active.value.choice.uChoicelistHandle = 7;
        active.value.choice.currentChoiceString = "On";
        active.value.choice.uCurrentChoiceHandle = 2;
        T_ZV7_PARAMETER hold = Parameter("Hold", 0);
        // Replaces the number set by Parameter with a boolean, so the cell offers TRUE and FALSE
        // and FALSE is row 1 too.
        hold.value.value = false;
        m_dtm->choices[7] = {{L"Off", 1}, {L"On", 2}};
        m_dtm->parameters = {active, hold};
        m_dtm->signalParameters = {active, hold};
        m_dtm->signalItems = {{18, L"Signal XV-102"}, {17, L"Signal TT-101"}};
        ASSERT_EQ(Open(p.function, 0), VARIANT_TRUE);
        Tick(3);
        // The two pages have different types, and the conditional operator needs one common type,
        // hence the casts to their shared base.
        CGRTTablePage& page = p.function == 2003 ? static_cast<CGRTTablePage&>(m_control->ParameterPage())
                                                 : static_cast<CGRTTablePage&>(m_control->SignalPage());
        // Both pages give their combo box the same id, so the parameter page's constant finds it
        // on the signal page too.
        auto* combo = DialogControlAs<zv7::ui::CComboBox>(page.Window(), CGRTParameterDlg::ParameterComboId);
        ASSERT_NE(combo, nullptr);
        for (const auto& [row, value] : {std::pair{0, "On"}, std::pair{1, "FALSE"}}) {
            page.OnParameterClick(row, ValueColumn);
            EXPECT_EQ(combo->currentText(), value);
            // Enter takes the entry the list stands on. A list opening on row 0 would turn "On"
            // into "Off" at a mere Enter.
            EXPECT_EQ(combo->view()->currentIndex().row(), 1);
            QTest::keyClick(combo->view(), Qt::Key_Return);
            EXPECT_FALSE(page.IsChanged()) << value;
        }
        // With nothing changed, even Apply must not send a value to the DTM.
        m_control->OnCommand(CGRTFrameCtrl::ApplyButton);
        Tick(4);
        EXPECT_TRUE(m_dtm->LogOf(p.setter).empty());

        // The entry above it, chosen with Enter, is taken.
        page.OnParameterClick(0, ValueColumn);
        // Moves from row 1 to row 0, which is "Off", so this time Enter does change the value.
        QTest::keyClick(combo->view(), Qt::Key_Up);
        QTest::keyClick(combo->view(), Qt::Key_Return);
        EXPECT_TRUE(page.IsChanged());
        const int list = p.function == 2003 ? CGRTParameterDlg::ParameterListId : CSignalDlg::ParameterListId;
        EXPECT_EQ(DialogControlAs<zv7::ui::CListView>(page.Window(), list)->ItemText(0, ValueColumn), "Off");
    }
}

TEST_F(GRTPages, TheSignalPageHintsAnInsecureParameterAsItsIconShowsIt)
{
    m_dtm->texts[30350] = L"Insecure";
    m_dtm->texts[30316] = L"Read-only";
    T_ZV7_PARAMETER insecure = Parameter("Damping", 3);
    // The first parameter is both insecure and read-only, and the insecure text must win in the
    // icon column, as it does in the picture. The second is just read-only. Column 0 gives the
    // parameter's tool tip, which is empty here.
    insecure.bInsecure = 1;
    insecure.bReadOnly = 1;
    T_ZV7_PARAMETER locked = Parameter("Filter", 1);
    locked.bReadOnly = 1;
    m_dtm->signalParameters = {insecure, locked};
    m_dtm->signalItems = {{18, L"Signal XV-102"}, {17, L"Signal TT-101"}};
    ASSERT_EQ(Open(2101), VARIANT_TRUE);
    Tick(3);
    CSignalDlg& page = m_control->SignalPage();
    const auto* list = DialogControlAs<zv7::ui::CListView>(page.Window(), CSignalDlg::ParameterListId);
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->ItemImage(0, 1), CListViewBase::ImageError);
    EXPECT_EQ(page.GetParameterHint(0, 1), "Insecure");
    EXPECT_EQ(page.GetParameterHint(1, 1), "Read-only");
    EXPECT_EQ(page.GetParameterHint(0, 0), "");
}

TEST_F(GRTPages, TheIdentificationRecordWaitsForItsAnswer)
{
    // The largest 32-bit number has to appear as 4294967295; handled as a signed value it would
    // read -1.
    m_dtm->imNumber = 0xFFFFFFFFu;
    // Status 3 means the answer is still to come. Three of them keep the field empty for three
    // ticks without any message, and the fourth tick brings the number.
    m_dtm->imStatuses = {3, 3, 3};
    ASSERT_EQ(Open(2004), VARIANT_TRUE);
    QLabel* number = DialogControlAs<QLabel>(m_control->IMPage().Window(), CGRTIMDlg::NumberId);
    Tick(3);
    EXPECT_TRUE(number->text().isEmpty());
    EXPECT_EQ(AllMessages(), 0u);
    Tick();
    EXPECT_EQ(number->text(), "4294967295");

    TearDown();
    SetUp();
    // Status 2 is a failure: it is reported on the first tick and closes the control.
    m_dtm->imStatuses = {2};
    ASSERT_EQ(Open(2004), VARIANT_TRUE);
    Tick();
    EXPECT_EQ(Messages("Read failed"), 1u);
    EXPECT_EQ(Closes(), 1u);
}

// Of 510 characters typed the edit keeps 500, and the comment written has 499, one less than the
// edit holds. With a read-only comment OK still closes the control but sends nothing.
TEST_F(GRTPages, TheCommentKeepsOneCharacterLessThanTheEditAndNeverWritesAReadOnlyOne)
{
    ASSERT_EQ(Open(2005), VARIANT_TRUE);
    Tick();
    auto* edit = DialogControlAs<zv7::ui::CMultiLineEdit>(m_control->CommentPage().Window(), CGRTCommentDlg::CommentId);
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClicks(edit, QString(510, 'c'));
    EXPECT_EQ(edit->Text().size(), 500);
    m_control->OnCommand(CGRTFrameCtrl::OkButton);
    Tick();
    ASSERT_EQ(m_dtm->LogOf("setComment").size(), 1u);
    // Searching backwards from position 0 can match at the start alone, so this checks the entry's
    // prefix and ignores the text after it.
    EXPECT_EQ(m_dtm->LogOf("setComment")[0].rfind("setComment 499 ", 0), 0u);
    EXPECT_EQ(Closes(), 1u);

    TearDown();
    SetUp();
    m_dtm->commentReadOnly = 1;
    ASSERT_EQ(Open(2005), VARIANT_TRUE);
    Tick();
    m_control->OnCommand(CGRTFrameCtrl::OkButton);
    Tick();
    EXPECT_TRUE(m_dtm->LogOf("setComment").empty());
    EXPECT_EQ(Closes(), 1u);
}
