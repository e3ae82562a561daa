// The page of one signal of an I/O module: the signal in a one-row table
// and the signal's own parameters below it, both edited in place and
// written when OK or Apply asks, the signal first. One page serves every
// signal of the module: the control tells it which one before showing it.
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
#include "dlgs/CSignalBase.h"
#include "dlgs/grt/CellHints.h"

namespace zv7::ui {
class CEdit;
class CStatusBar;
}  // namespace zv7::ui

class CSignalDlg : public CPQDialogBase {
    Q_OBJECT

public:
    static constexpr int DialogId = 115;
    static constexpr int TitleId = 280;
    static constexpr int SignalListId = 230;
    static constexpr int ParameterListId = 279;
    static constexpr int ParameterComboId = 228;
    static constexpr int ParameterEditId = 284;
    static constexpr int SignalComboId = 285;
    static constexpr int SignalEditId = 286;
    static constexpr int TipAnchorId = 417;
    static constexpr int TitleMax = 259;

    enum Step : LONG {
        StepReadParameters = 0,
        StepIdle = 1,
        StepWriteParameters = 3,
        StepRenewParameters = 4,
        StepReadSignal = 5,
        StepWriteSignal = 6,
        StepRenewSignal = 7,
    };

    CSignalDlg(CGUILangResources* lang, zv7::ui::CStatusBar* statusBar);

    // handle: the signal's value handle, which finds its row and addresses
    // its parameters; title: the page's title.
    void ShowSignal(ULONG handle, const QString& title);

    bool Activate() override;
    bool Deactivate() override;
    void Refresh() override;
    void Undo() override;
    void Redo() override;

    LONG CyclicRead(LONG functionId, BYTE* selectSignals, BYTE* changed);
    void Resize(int width, int height);
    void StartWrite();
    QString GetSignalHint(int row, int column);
    QString GetParameterHint(int row, int column);

    void OnSignalClick(int row, int column);
    void OnParameterClick(int row, int column);
    void OnParameterComboChange();
    void OnParameterEditKillFocus();
    void OnSignalEditKillFocus();
    void OnEditChange(bool parameterEdit);

    ULONG Handle() const { return m_handle; }
    CPQDialogBasicFunctions& Link() { return m_link; }
    CSignalBase& Signals() { return m_signals; }

protected:
    const zv7::ui::DialogTemplate& Template() const override;
    void OnCreated() override;

private:
    void SetTexts();
    void ShowParameters();
    bool ShowSignalRow();
    void MarkChanged();
    void SetUndoRedoState(bool undo, bool redo) { emit undoRedoStateChanged(undo, redo); }

    CPQDialogBasicFunctions m_link;
    CSignalBase m_signals;
    grt::CParameterCells m_cells;
    // The shown signal's key in the signal pool; -1 before its row is shown.
    LONG m_signalKey = -1;
    ULONG m_handle = 0;
    QString m_title;
    std::unique_ptr<CEditUndoRedo> m_signalUndo;
    std::unique_ptr<CEditUndoRedo> m_parameterUndo;
    std::unique_ptr<CListPara> m_parameterList;
    std::unique_ptr<CListSignal> m_signalList;
    QPointer<zv7::ui::CEdit> m_parameterEdit;
    QPointer<zv7::ui::CEdit> m_signalEdit;
    bool m_attached = false;
    bool m_changed = false;
};
