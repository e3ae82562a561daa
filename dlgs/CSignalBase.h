// The page's side of a module's signals: reads the signal list into a pool,
// refreshes its values while a page is shown (the user's unsaved edits
// stay), reads each signal's current diagnosis text and the parameters of
// one signal, fills combo boxes with choice texts, and writes changed
// signals and signal parameters back, one per timer tick. The central
// module offers only the signal list, its writing and the choice lists.
//
// Results as for the parameter reader: reads 4 complete, 3 busy, 2 failed,
// 0 not ready; writes 0 written, 1 refused, 2 nothing left, 3 call again.
#pragma once

#include <QPointer>
#include <QWidget>
#include <QString>

#include "common/helperclass/T_GITInterface.h"
#include "common/helperclass/T_Pool.h"
#include "dlgs/ChoiceList.h"
#include "dlgs/ReaderRecords.h"
#include "platform/fdt/IBRENK_Signal.h"

class CSignalBase {
public:
    static constexpr LONG Written = 0;
    static constexpr LONG Refused = 1;
    static constexpr LONG NothingToWrite = 2;
    static constexpr LONG CallAgain = 3;

    explicit CSignalBase(QWidget* window = nullptr);
    virtual ~CSignalBase();
    CSignalBase(const CSignalBase&) = delete;
    CSignalBase& operator=(const CSignalBase&) = delete;

    void SetWindow(QWidget* window) { m_window = window; }
    bool Attach(IUnknown* dtm);

    LONG ReadSignals();
    // The DTM's current values into the pool; every entry the user changed
    // and has not written yet keeps its edit.
    LONG RefreshSignals();
    // Walks on from the diagnosis cursor, one diagnosis text per signal.
    LONG ReadSignalDiagnoses();
    LONG WriteNextChanged();

    LONG ReadSignalParameters(ULONG signal);
    LONG RefreshParameterTexts(ULONG signal);
    LONG WriteNextChangedParameter(ULONG signal);

    zv7::ui::CComboBox* FillChoiceCombo(const T_ZV7_PARAMETER& parameter, int controlId);
    bool GetChoiceText(ULONG choiceHandle, ULONG choiceList, QString& text);

    T_Pool<ULONG, T_SIGNAL>& Signals() { return m_signals; }
    T_Pool<ULONG, T_ZV7_PARAMETER>& SignalParameters() { return m_parameters; }
    ChoicePool& Choices() { return m_choices; }
    ULONG m_writePosition = 0;
    ULONG m_parameterWritePosition = 0;
    ULONG m_diagnosisCursor = 0;

private:
    static constexpr ULONG NoDiagnosisUnderWay = ~ULONG{0};
    CComPtr<IBRENK_Signal> Interface() const { return m_signal.Get(); }
    ChoiceCall GetChoiceCall() const;
    HRESULT GetSignal(BYTE first, T_IF_SIGNAL& record, LONG& status) const;
    LONG LastChangedSignal();
    LONG LastChangedParameter();
    LONG WriteNextParameter(ULONG signal);
    LONG ReadParameterList(ULONG signal, bool textsOnly);

    T_Pool<ULONG, T_SIGNAL> m_signals;
    T_Pool<ULONG, T_ZV7_PARAMETER> m_parameters;
    ChoicePool m_choices;
    LONG m_lastChangedParameter = -1;
    ULONG m_lastAttemptHandle = 0;
    LONG m_lastAttemptStatus = ReadStatus::Record;
    bool m_busy = false;
    T_GITInterface<IBRENK_Signal> m_signal;
    QPointer<QWidget> m_window;
    // The signal whose diagnosis read has begun and not yet ended.
    ULONG m_diagnosisUnderWay = NoDiagnosisUnderWay;
};
