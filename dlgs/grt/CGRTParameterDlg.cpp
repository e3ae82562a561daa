/*
 * Runs the parameter page as a state machine: each timer tick calls CyclicRead, which does the one
 * step named by m_state and picks the next. Reading goes through header, parameters and signals to
 * idle, where a status change starts it again. StartWrite turns the machine to writing, and
 * Refresh to fetching the texts anew. A newly chosen operating mode empties both tables and leaves
 * the machine in StepModeSwitched, on which CyclicRead does nothing; Activate brings it back to
 * the header step.
 */
#include "dlgs/grt/CGRTParameterDlg.h"

#include "common/fdthelperclass/CGUILangResources.h"
#include "dlgs/grt/CellHints.h"
#include "platform/ui/BstrText.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CListView.h"
#include "platform/ui/DialogTemplate.h"

using namespace zv7::ui;

namespace {

// The edit and combo fields at x 300 start hidden because they are the tables' cell editors. The
// constant Tables below tells the base class which list each of them serves.
constexpr DialogItem Items[] = {
    {214, ControlKind::Static, 3, 5, 200, 12, Style::Title, nullptr},
    {215, ControlKind::Static, 3, 24, 80, 8, Style::Right, nullptr},
    {CGRTParameterDlg::ModuleTypeId, ControlKind::Static, 90, 24, 150, 8, 0, nullptr},
    {217, ControlKind::Static, 3, 40, 80, 8, Style::Right, nullptr},
    {CGRTParameterDlg::ModeComboId, ControlKind::ComboBox, 90, 38, 150, 100, 0, nullptr},
    {CListPara::TitleId, ControlKind::Static, 3, 58, 100, 8, Style::Caption, nullptr},
    {CGRTParameterDlg::ParameterListId, ControlKind::ListView, 3, 70, 394, 110, Style::Border, nullptr},
    {CListSignal::TitleId, ControlKind::Static, 3, 186, 100, 8, Style::Caption, nullptr},
    {CGRTParameterDlg::SignalListId, ControlKind::ListView, 3, 198, 394, 130, Style::Border, nullptr},
    {CGRTParameterDlg::ParameterComboId, ControlKind::ComboBox, 300, 25, 68, 60, Style::Hidden, nullptr},
    {CGRTParameterDlg::ParameterEditId, ControlKind::Edit, 300, 79, 90, 12, Style::Hidden, nullptr},
    {CGRTParameterDlg::SignalEditId, ControlKind::Edit, 300, 95, 90, 12, Style::Hidden, nullptr},
    {CGRTParameterDlg::SignalComboId, ControlKind::ComboBox, 300, 111, 68, 60, Style::Hidden, nullptr},
    {CGRTParameterDlg::TipAnchorId, ControlKind::Static, 250, 24, 80, 19, Style::Center | Style::Hidden, nullptr},
};
constexpr DialogTemplate Dialog{CGRTParameterDlg::DialogId, 400, 342, Items};

constexpr std::pair<int, LONG> Captions[] = {{214, 30221}, {215, 30222}, {217, 30223}};

constexpr int SignalIconColumn = 2;
constexpr CGRTTablePage::TableIds Tables{CGRTParameterDlg::ParameterListId, CGRTParameterDlg::ParameterEditId,
                                         CGRTParameterDlg::ParameterComboId, CGRTParameterDlg::SignalListId,
                                         CGRTParameterDlg::SignalEditId,    CGRTParameterDlg::SignalComboId};
// AskUser: a question with yes and no, yes preset.
constexpr LONG KindQuestion = 2;
constexpr LONG ButtonsYesNo = 4;
constexpr LONG AnswerYes = 6;
constexpr LONG TextSwitchRefused = 30312;

}  // namespace

CGRTParameterDlg::CGRTParameterDlg(CGUILangResources* lang, CStatusBar* statusBar)
    : CGRTTablePage(lang, statusBar, Captions, Tables)
{
}

const DialogTemplate& CGRTParameterDlg::Template() const
{
    return Dialog;
}

void CGRTParameterDlg::OnCreated()
{
    m_parameters.SetWindow(Window());
    m_signals.SetWindow(Window());
    CreateTables();
    m_modes = DialogControlAs<CComboBox>(Window(), ModeComboId);
    // In Qt, activated is raised only by a choice of the user. Filling the combo in ReadHeader or
    // resetting it in RestoreMode therefore does not bring up the mode question.
    if (m_modes)
        connect(m_modes, &QComboBox::activated, this, [this](int) { OnOperatingModeChange(); });
}

void CGRTParameterDlg::FillChoices(const T_ZV7_PARAMETER& parameter)
{
    m_parameters.FillChoiceCombo(parameter.value.choice.uChoicelistHandle, ParameterComboId);
}

bool CGRTParameterDlg::SignalKey(int row, ULONG& key) const
{
    // The row number is the signal's key, so row 3 gives key 3. A negative row is refused first,
    // since the cast would turn it into a very large key.
    if (row < 0)
        return false;
    key = static_cast<ULONG>(row);
    return true;
}

bool CGRTParameterDlg::Activate()
{
    try {
        CComPtr<IDtm> dtm = GetDtm();
        if (!AttachAndLock(dtm))
            return false;
        // The tables and data readers are attached on the first activation only. Later ones just
        // send the machine back to the header step, which reads the whole page again.
        if (m_attached) {
            m_state = StepReadHeader;
            return true;
        }
        m_attached = true;
        if (!m_parameters.Attach(dtm) || !m_signals.Attach(dtm))
            return false;
        AttachTables();
        SetCaptionTexts();
        m_state = StepReadHeader;
        return true;
    } catch (...) {
        return false;
    }
}

bool CGRTParameterDlg::Deactivate()
{
    try {
        ReleaseDataSet();
        return true;
    } catch (...) {
        return false;
    }
}

void CGRTParameterDlg::Refresh()
{
    try {
        SetCaptionTexts();
        if (m_parameterList)
            m_parameterList->RefreshTexts();
        if (m_signalList)
            m_signalList->RefreshTexts();
        // With an empty pool the step stays as it is. That matters after a mode switch, which
        // empties the pool: StepModeSwitched must remain for the control to see.
        if (m_parameters.Parameters().GetCount() > 0)
            m_state = StepRenewParameters;
    } catch (...) {
    }
}

bool CGRTParameterDlg::ReadHeader()
{
    QString type;
    if (!m_parameters.ReadModuleType(type))
        return false;
    m_link.SetItemText(ModuleTypeId, type);
    if (!m_modes)
        return false;
    // The combo and the pool of modes are emptied together because OnOperatingModeChange uses the
    // combo's index as the key into that pool. Old entries left in one of them would make the two
    // disagree.
    m_modes->clear();
    m_parameters.OperationModes().RemoveAll();
    if (!m_parameters.FillOperationModeCombo(m_modes))
        return false;
    m_modeIndex = m_modes->currentIndex();
    return true;
}

void CGRTParameterDlg::ShowSignals()
{
    if (m_signalList)
        ShowAllRows(*m_signalList, m_signals.Signals(), &CListSignal::AddSignal);
}

LONG CGRTParameterDlg::ReadResult(LONG status, LONG nextStep, const std::function<void()>& show)
{
    // Only End shows the data and moves to nextStep. For other statuses ReadFailure supplies the
    // answer and this method leaves m_state alone.
    switch (status) {
    case ReadStatus::End:
        show();
        m_state = nextStep;
        return CYCLIC_SHOWN;
    default: return ReadFailure(status);
    }
}

LONG CGRTParameterDlg::CyclicRead(LONG functionId, BYTE* selectSignals, BYTE* changed)
{
    LONG result = CYCLIC_NOTHING_NEW;
    try {
        switch (m_state) {
        case StepReadHeader:
            if (!ReadHeader())
                return CYCLIC_READ_FAILED;
            // The mark is cleared before the parameters and signals are read, not after. A change
            // reported during those steps is thus still there for StepIdle, which then starts a
            // new pass.
            m_link.ResetStatusChanged();
            m_state = StepReadParameters;
            result = CYCLIC_SHOWN;
            break;
        case StepReadParameters:
            result = ReadResult(m_parameters.ReadParameters(), StepReadSignals, [this] {
                ClearChanged();
                ShowParameters();
            });
            break;
        case StepReadSignals: {
            const LONG status = m_signals.ReadSignals();
            if (status == ReadStatus::Failed)
                ClearChanged();
            result = ReadResult(status, StepIdle, [this] { ShowSignals(); });
            break;
        }
        case StepIdle:
            result = m_link.UpdateStatusBar(functionId);
            if (m_link.StatusChanged())
                m_state = StepReadHeader;
            break;
        case StepWriteParameters:
            switch (m_parameters.WriteNextChanged()) {
            case CParameterBase::Written:
                // The write position already stands one past the entry just written, so position 5
                // clears the marker of row 4.
                if (m_parameterList && m_parameters.m_writePosition > 0)
                    m_parameterList->ClearItemImage(static_cast<int>(m_parameters.m_writePosition) - 1);
                result = CYCLIC_SHOWN;
                break;
            case CParameterBase::Refused:
                ClearChanged();
                result = CYCLIC_CANNOT_GO_ON;
                break;
            case CParameterBase::NothingToWrite:
                m_state = StepWriteSignals;
                result = CYCLIC_SHOWN;
                break;
            default: break;
            }
            break;
        case StepWriteSignals:
            switch (m_signals.WriteNextChanged()) {
            case CSignalBase::Written:
                if (m_signalList && m_signals.m_writePosition > 0)
                    m_signalList->ClearItemImage(static_cast<int>(m_signals.m_writePosition) - 1);
                result = CYCLIC_SHOWN;
                break;
            case CSignalBase::Refused:
                ClearChanged();
                result = CYCLIC_CANNOT_GO_ON;
                break;
            case CSignalBase::NothingToWrite:
                ClearChanged();
                m_state = StepIdle;
                result = CYCLIC_NEW_DATA;
                break;
            default: break;
            }
            break;
        case StepRenewParameters:
            result = ReadResult(m_parameters.RefreshTexts(), StepRenewSignals, [this] { ShowParameters(); });
            break;
        case StepRenewSignals: {
            const LONG status = m_signals.RefreshSignals();
            // NotReady is answered here and does not reach ReadFailure; the step stays and the
            // next tick tries again.
            result = status == ReadStatus::NotReady ? CYCLIC_NOTHING_NEW
                                                    : ReadResult(status, StepIdle, [this] { ShowSignals(); });
            break;
        }
        default: break;
        }
    } catch (...) {
        result = CYCLIC_NOTHING_NEW;
    }
    HandOnFlags(selectSignals, changed, m_changed);
    return result;
}

bool CGRTParameterDlg::StartWrite()
{
    try {
        // FindLastChanged has to run before LastChangedKey is asked. A key of 0 or more means that
        // at least one parameter is changed; otherwise writing starts with the signals. Both
        // positions go back to 0 so that the search covers each table from its first row.
        m_parameters.FindLastChanged();
        m_parameters.m_writePosition = 0;
        m_signals.m_writePosition = 0;
        m_state = m_parameters.LastChangedKey() >= 0 ? StepWriteParameters : StepWriteSignals;
        return true;
    } catch (...) {
        return false;
    }
}

void CGRTParameterDlg::RestoreMode()
{
    if (m_modes)
        m_modes->setCurrentIndex(m_modeIndex);
}

void CGRTParameterDlg::OnOperatingModeChange()
{
    try {
        if (!m_modes || m_asking)
            return;
        const int selected = m_modes->currentIndex();
        if (selected == m_modeIndex)
            return;
        QString message = m_link.GetText(TextModeQuestion, QString());
        // The catalogue keeps the line break as the two characters "\n".
        const qsizetype lineBreak = message.indexOf(QStringLiteral("\\n"));
        // Only the first such pair is replaced: two characters give way to one line feed.
        if (lineBreak >= 0)
            message.replace(lineBreak, 2, QStringLiteral("\n"));
        const QString title = m_link.GetText(TextModeTitle, QString());
        LONG answer = AnswerYes;
        // The flag is up just while the question is open. A further choice in the combo returns at
        // the top of this method instead of asking twice, and PageAsking of the control reports
        // it.
        m_asking = true;
        const bool answered =
            LangResources()->AskUser(KindQuestion, ButtonsYesNo, &answer, ToBstr(message), ToBstr(title));
        m_asking = false;
        // The control may have begun to close while the question was open, so this test comes
        // before anything touches the combo, the DTM or the tables.
        if (isClosing && isClosing())
            return;
        // Without the user's own yes the module keeps its mode, and the
        // combo shows it again.
        if (!answered || answer != AnswerYes) {
            RestoreMode();
            return;
        }
        ULONG moduleId = 0;
        if (!m_parameters.OperationModes().Get(static_cast<ULONG>(selected), &moduleId) ||
            !m_parameters.SetOperatingMode(moduleId)) {
            RestoreMode();
            LangResources()->ShowMessage(ToBstr(m_link.GetText(TextSwitchRefused, QString())));
        }
        // The rows and pool entries belong to the mode before the switch. List and pool are
        // emptied together, as a row number serves as the key into its pool.
        if (m_parameterList)
            m_parameterList->DeleteAllItems();
        m_parameters.Parameters().RemoveAll();
        if (m_signalList)
            m_signalList->DeleteAllItems();
        m_signals.Signals().RemoveAll();
        m_modeIndex = m_modes->currentIndex();
        m_state = StepModeSwitched;
    } catch (...) {
        m_asking = false;
    }
}

QString CGRTParameterDlg::GetParameterHint(int row, int column)
{
    return ParameterHint(row, column, false);
}

QString CGRTParameterDlg::GetSignalHint(int row, int column)
{
    try {
        // Get fills a local copy, so the change to bInsecure below affects this hint and not the
        // signal in the pool.
        T_SIGNAL signal;
        if (!m_signals.Signals().Get(static_cast<ULONG>(row), &signal))
            return QString();
        // This table marks changed and read-only signals only.
        signal.bInsecure = 0;
        return grt::SignalHint(m_link, signal, column, SignalIconColumn);
    } catch (...) {
        return QString();
    }
}

void CGRTParameterDlg::Resize(int width, int height)
{
    if (m_parameterList)
        m_parameterList->Resize(width, height, 2);
    if (m_signalList)
        m_signalList->Reposition(width, height);
    if (Window())
        Window()->update();
}
