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

#include "dlgs/CParameterBase.h"
#include "dlgs/CSignalBase.h"
#include "dlgs/grt/CGRTTablePage.h"

namespace zv7::ui {
class CComboBox;
}

class CGRTParameterDlg : public CGRTTablePage {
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

    LONG CyclicRead(LONG functionId, BYTE* selectSignals, BYTE* changed);
    void Resize(int width, int height);
    bool StartWrite();
    QString GetParameterHint(int row, int column);
    QString GetSignalHint(int row, int column);

    // The user chose a mode in the combo box.
    void OnOperatingModeChange();

    // Answers true while the control is closing: a question that returns
    // then changes nothing.
    std::function<bool()> isClosing;
    // Set while the page waits for the user's answer.
    bool Asking() const { return m_asking; }

    CParameterBase& Parameters() { return m_parameters; }
    CSignalBase& Signals() { return m_signals; }

protected:
    const zv7::ui::DialogTemplate& Template() const override;
    void OnCreated() override;
    T_Pool<ULONG, T_ZV7_PARAMETER>& ParameterPool() override { return m_parameters.Parameters(); }
    ChoicePool& ParameterChoices() override { return m_parameters.Choices(); }
    T_Pool<ULONG, T_SIGNAL>& SignalPool() override { return m_signals.Signals(); }
    void FillChoices(const T_ZV7_PARAMETER& parameter) override;
    bool SignalKey(int row, ULONG& key) const override;

private:
    bool ReadHeader();
    void ShowSignals();
    LONG ReadResult(LONG status, LONG nextStep, const std::function<void()>& show);
    void RestoreMode();

    CParameterBase m_parameters;
    CSignalBase m_signals;
    QPointer<zv7::ui::CComboBox> m_modes;
    // The combo's index of the mode the module runs in.
    int m_modeIndex = -1;
    bool m_attached = false;
    bool m_asking = false;
};
