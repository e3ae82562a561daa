// The base of the I/O module's two pages that show a parameter table above
// a signal table and edit both in place: the parameter page and the signal
// page. It opens the editors over a cell (a choice list or a boolean in the
// combo box, anything else in an edit), takes the entry back into the
// page's pools, marks what waits to be written, and runs undo and redo of
// the open editor.
#pragma once

#include <QPointer>
#include <QString>

#include <memory>

#include "common/helperclass/T_Pool.h"
#include "dlgs/CEditUndoRedo.h"
#include "dlgs/CListPara.h"
#include "dlgs/CListSignal.h"
#include "dlgs/CPQPageBase.h"
#include "dlgs/ChoiceList.h"

namespace zv7::ui {
class CEdit;
}

class CGRTTablePage : public CPQPageBase {
    Q_OBJECT

public:
    // The controls of the two tables.
    struct TableIds {
        int parameterList;
        int parameterEdit;
        int parameterCombo;
        int signalList;
        int signalEdit;
        int signalCombo;
    };

    void Undo() override;
    void Redo() override;

    // The user's actions on the tables.
    void OnParameterClick(int row, int column);
    void OnParameterComboChange();
    void OnParameterEditKillFocus();
    void OnSignalClick(int row, int column);
    void OnSignalEditKillFocus();
    void OnEditChange(bool parameterEdit);

    bool IsChanged() const { return m_changed; }

protected:
    CGRTTablePage(CGUILangResources* lang, zv7::ui::CStatusBar* statusBar, CaptionTable captions, const TableIds& ids);

    // The pools the tables show.
    virtual T_Pool<ULONG, T_ZV7_PARAMETER>& ParameterPool() = 0;
    virtual ChoicePool& ParameterChoices() = 0;
    virtual T_Pool<ULONG, T_SIGNAL>& SignalPool() = 0;
    // Fills the parameter table's combo box with the parameter's choices.
    virtual void FillChoices(const T_ZV7_PARAMETER& parameter) = 0;
    // The signal pool's key of a row of the signal table; false for a row
    // that is not edited.
    virtual bool SignalKey(int row, ULONG& key) const = 0;

    // Builds the tables and connects the editors (from OnCreated).
    void CreateTables();
    // Binds the tables and the undo objects of their editors (the first
    // Activate).
    void AttachTables();
    void ShowParameters();
    void MarkChanged();
    void ClearChanged();
    // Clears what waits for writing, unlocks and lets go of the DTM.
    void ReleaseDataSet();
    // tellsInsecure: the signal page's hint names an insecure value first.
    QString ParameterHint(int row, int column, bool tellsInsecure);

    std::unique_ptr<CListPara> m_parameterList;
    std::unique_ptr<CListSignal> m_signalList;
    bool m_changed = false;

private:
    bool TakeParameter(bool fromCombo);

    TableIds m_ids;
    QPointer<zv7::ui::CEdit> m_parameterEdit;
    QPointer<zv7::ui::CEdit> m_signalEdit;
    std::unique_ptr<CEditUndoRedo> m_parameterUndo;
    std::unique_ptr<CEditUndoRedo> m_signalUndo;
};
