// The I/O module's parameter page: the module type, the operating mode the
// user may switch (after a question: the DTM then gives parameters and
// signals their default values), the module's parameters and its signals.
// Changed values carry a marker until OK or Apply writes them, one entry
// per tick, parameters first. The page reads everything anew whenever the
// DTM's data set changes.
#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "dlgs/CEditUndoRedo.h"
#include "dlgs/CListPara.h"
#include "dlgs/CListSignal.h"
#include "dlgs/CPQDialogBase.h"
#include "dlgs/CPQDialogBasicFunctions.h"
#include "dlgs/CParameterBase.h"
#include "dlgs/CSignalBase.h"
#include "dlgs/grt/CellHints.h"

namespace zv7::ui {
class CComboBox;
class CEdit;
class CStatusBar;
}  // namespace zv7::ui

class CGRTParameterDlg : public CPQDialogBase {
    Q_OBJECT

public:
    static constexpr int DialogId = 106;
    static constexpr int ModuleTypeId = 216;
    static constexpr int ModeComboId = 251;
    static constexpr int ParameterListId = 414;
    static constexpr int SignalListId = 222;
    static constexpr int ParameterComboId = 228;
    static constexpr int ParameterEditId = 231;
    static constexpr int SignalEditId = 232;
    static constexpr int SignalComboId = 234;
    static constexpr int TipAnchorId = 387;
    // The question before a mode switch: its text and title.
    static constexpr LONG TextModeQuestion = 30310;
    static constexpr LONG TextModeTitle = 30313;

    enum Step : LONG {
        StepReadHeader = 0,
        StepIdle = 1,
        StepReadParameters = 2,
        StepWriteParameters = 3,
        StepRenewParameters = 4,
        StepReadSignals = 5,
        StepWriteSignals = 6,
        StepRenewSignals = 7,
        // The mode was switched: the control rebuilds its tree and shows the
        // page again.
        StepModeSwitched = 10,
    };

    CGRTParameterDlg(CGUILangResources* lang, zv7::ui::CStatusBar* statusBar);

    bool Activate() override;
    bool Deactivate() override;
    void Refresh() override;
    void Undo() override;
    void Redo() override;

    LONG CyclicRead(LONG functionId, BYTE* selectSignals, BYTE* changed);
    void Resize(int width, int height);
    bool StartWrite();
    QString GetParameterHint(int row, int column);
    QString GetSignalHint(int row, int column);

    // The user's actions on the page's controls.
    void OnOperatingModeChange();
    void OnParameterClick(int row, int column);
    void OnSignalClick(int row, int column);
    void OnParameterComboChange();
    void OnParameterEditKillFocus();
    void OnSignalEditKillFocus();
    void OnEditChange(bool parameterEdit);

    // Answers true while the control is closing: a question that returns
    // then changes nothing.
    std::function<bool()> isClosing;
    // Set while the page waits for the user's answer.
    bool Asking() const { return m_asking; }

    CPQDialogBasicFunctions& Link() { return m_link; }
    CParameterBase& Parameters() { return m_parameters; }
    CSignalBase& Signals() { return m_signals; }

protected:
    const zv7::ui::DialogTemplate& Template() const override;
    void OnCreated() override;

private:
    void SetTexts();
    bool ReadHeader();
    void ShowParameters();
    void ShowSignals();
    void MarkChanged();
    void ClearChanged();
    void SetUndoRedoState(bool undo, bool redo) { emit undoRedoStateChanged(undo, redo); }
    LONG ReadResult(LONG status, LONG nextStep, const std::function<void()>& show);
    void RestoreMode();

    std::unique_ptr<CListPara> m_parameterList;
    std::unique_ptr<CListSignal> m_signalList;
    CParameterBase m_parameters;
    CSignalBase m_signals;
    grt::CParameterCells m_cells;
    QPointer<zv7::ui::CComboBox> m_modes;
    QPointer<zv7::ui::CEdit> m_parameterEdit;
    QPointer<zv7::ui::CEdit> m_signalEdit;
    std::unique_ptr<CEditUndoRedo> m_parameterUndo;
    std::unique_ptr<CEditUndoRedo> m_signalUndo;
    CPQDialogBasicFunctions m_link;
    // The combo's index of the mode the module runs in.
    int m_modeIndex = -1;
    bool m_attached = false;
    bool m_changed = false;
    bool m_asking = false;
};
