// The I/O module's comment page: one text of up to 500 characters, of which
// 499 are written when OK or Apply asks. A comment the DTM marks read-only
// is shown disabled and never written.
#pragma once

#include <QPointer>
#include <QString>

#include <memory>

#include "dlgs/CEditUndoRedo.h"
#include "dlgs/CPQDialogBase.h"
#include "dlgs/CPQDialogBasicFunctions.h"

namespace zv7::ui {
class CMultiLineEdit;
class CStatusBar;
}  // namespace zv7::ui

class CGRTCommentDlg : public CPQDialogBase {
    Q_OBJECT

public:
    static constexpr int DialogId = 133;
    static constexpr int MarkerId = 356;
    static constexpr int CommentId = 357;
    static constexpr int CommentLimit = 500;
    // The text written holds one character less than the edit.
    static constexpr int CommentMax = CommentLimit - 1;
    enum State : LONG { StateRead = 0, StateShown = 1, StateWrite = 3 };

    CGRTCommentDlg(CGUILangResources* lang, zv7::ui::CStatusBar* statusBar);

    bool Activate() override;
    bool Deactivate() override;
    void Refresh() override;
    void Undo() override;
    void Redo() override;

    LONG CyclicRead(LONG functionId, BYTE* selectSignals, BYTE* changed);
    void Resize(int width, int height);
    void RequestWrite() { m_state = StateWrite; }
    CPQDialogBasicFunctions& Link() { return m_link; }

protected:
    const zv7::ui::DialogTemplate& Template() const override;
    void OnCreated() override;

private:
    void SetTexts();
    bool ReadComment();
    void ShowComment();
    bool WriteComment();
    void OnTextChanged();
    void ShowMarker(bool show);
    void SetUndoRedoState(bool undo, bool redo) { emit undoRedoStateChanged(undo, redo); }

    CPQDialogBasicFunctions m_link;
    BYTE m_readOnly = 0;
    QString m_text;
    QPointer<zv7::ui::CMultiLineEdit> m_edit;
    std::unique_ptr<CEditUndoRedo> m_undo;
    bool m_focused = false;
    bool m_changed = false;
    // Putting the read text into the edit is not the user's change.
    bool m_showing = false;
};
