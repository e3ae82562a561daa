// The page of one signal of an I/O module: the signal in a one-row table
// and the signal's own parameters below it, both edited in place and
// written when OK or Apply asks, the signal first. One page serves every
// signal of the module: the control tells it which one before showing it.
#pragma once

#include <QString>

#include "dlgs/CSignalBase.h"
#include "dlgs/grt/CGRTTablePage.h"

class CSignalDlg : public CGRTTablePage {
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

    LONG CyclicRead(LONG functionId, BYTE* selectSignals, BYTE* changed);
    void Resize(int width, int height);
    void StartWrite();
    QString GetSignalHint(int row, int column);
    QString GetParameterHint(int row, int column);

    ULONG Handle() const { return m_handle; }
    CSignalBase& Signals() { return m_signals; }

protected:
    const zv7::ui::DialogTemplate& Template() const override;
    void OnCreated() override;
    T_Pool<ULONG, T_ZV7_PARAMETER>& ParameterPool() override { return m_signals.SignalParameters(); }
    ChoicePool& ParameterChoices() override { return m_signals.Choices(); }
    T_Pool<ULONG, T_SIGNAL>& SignalPool() override { return m_signals.Signals(); }
    void FillChoices(const T_ZV7_PARAMETER& parameter) override;
    // Only the one row of the shown signal.
    bool SignalKey(int row, ULONG& key) const override;

private:
    void SetTexts();
    bool ShowSignalRow();

    CSignalBase m_signals;
    // The shown signal's key in the signal pool; -1 before its row is shown.
    LONG m_signalKey = -1;
    ULONG m_handle = 0;
    QString m_title;
    bool m_attached = false;
};
