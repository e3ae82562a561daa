// The I/O module's signals and diagnoses page: the module's current
// diagnoses above, its signals with their live values below, both read
// again tick after tick. A value or range option the user changes in the
// signal table is written to the module at once, before the next read.
#pragma once

#include <QPointer>
#include <QString>

#include <memory>

#include "dlgs/CDiagnoseBase.h"
#include "dlgs/CListGRTDiagnose.h"
#include "dlgs/CListGRTSignal.h"
#include "dlgs/CPQPageBase.h"
#include "dlgs/CSignalBase.h"

namespace zv7::ui {
class CEdit;
}

class CGRTSignalDiagnoseDlg : public CPQPageBase {
    Q_OBJECT

public:
    static constexpr int DialogId = 264;
    static constexpr int DiagnosisListId = 230;
    static constexpr int SignalCaptionId = 270;
    static constexpr int SignalListId = 271;
    static constexpr int EditId = 274;
    static constexpr int ComboId = 228;
    static constexpr int TipAnchorId = 415;
    static constexpr int OfflineNoticeId = 434;

    enum Step : LONG {
        StepSignals = 0,
        StepRefreshSignals = 5,
        StepWrite = 6,
        StepDiagnoses = 8,
        StepSignalDetails = 9,
    };
    enum WriteState : LONG { WriteIdle = 0, WriteEditing = 1, WriteRequested = 2, Writing = 3 };

    CGRTSignalDiagnoseDlg(CGUILangResources* lang, zv7::ui::CStatusBar* statusBar);

    bool Activate() override;
    bool Deactivate() override;
    void Refresh() override;

    LONG CyclicRead(LONG functionId, BYTE* changed);
    void Resize(int width, int height);
    QString GetSignalHint(int row, int column);
    QString GetDiagnosisHint(int row);

    // The user's actions on the signal table.
    void OnSignalClick(int row, int column);
    void OnEditKillFocus();
    void OnEditChange();

    LONG WriteStateNow() const { return m_writeState; }
    CSignalBase& Signals() { return m_signals; }
    CDiagnoseBase& Diagnoses() { return m_diagnoses; }

protected:
    const zv7::ui::DialogTemplate& Template() const override;
    void OnCreated() override;

private:
    void ShowSignals();
    void UpdateSignals();
    void ShowDiagnoses();
    // A write the user asked for goes before the next read.
    bool StartRequestedWrite(LONG& result);

    std::unique_ptr<CListGRTDiagnose> m_diagnosisList;
    std::unique_ptr<CListGRTSignal> m_signalList;
    CSignalBase m_signals;
    CDiagnoseBase m_diagnoses;
    QPointer<zv7::ui::CEdit> m_edit;
    bool m_attached = false;
    bool m_changed = false;
    bool m_editOpen = false;
    LONG m_writeState = WriteIdle;
};
