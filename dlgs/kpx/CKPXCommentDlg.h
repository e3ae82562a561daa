// The central module's comment page: the module's long comment and its two
// short texts as the DTM keeps them in its data set. A text the user changes
// gets its marker; OK and Apply write all three at once, and the page reads
// them back on the next tick.
#pragma once

#include <QPointer>
#include <QString>

#include <array>
#include <memory>

#include "dlgs/CEditUndoRedo.h"
#include "dlgs/CPQDialogBase.h"
#include "dlgs/CPQDialogBasicFunctions.h"

namespace zv7::ui {
class CPicture;
class CStatusBar;
}  // namespace zv7::ui

class CKPXCommentDlg : public CPQDialogBase {
    Q_OBJECT

public:
    static constexpr int DialogId = 130;
    static constexpr int TitleId = 358;
    static constexpr int FirstTextId = 365;
    static constexpr int SecondTextId = 366;
    static constexpr int CommentId = 367;
    // Characters written of a short text and of the comment: the data set
    // holds short texts of this length, so a round trip never cuts them.
    static constexpr int ShortTextMax = 259;
    static constexpr int CommentMax = 499;

    enum State : LONG {
        StateRead = 0,
        StateIdle = 1,
        StateWrite = 3,
    };

    CKPXCommentDlg(CGUILangResources* lang, zv7::ui::CStatusBar* statusBar);

    bool Activate() override;
    bool Deactivate() override;
    void Refresh() override { SetTexts(); }
    void Undo() override;
    void Redo() override;

    LONG CyclicRead(LONG functionId, BYTE* changed);
    void Resize(int width, int height);
    // OK and Apply of the frame control.
    void RequestWrite() { m_state = StateWrite; }

    bool IsChanged() const { return m_changed; }
    CPQDialogBasicFunctions& Link() { return m_link; }

protected:
    const zv7::ui::DialogTemplate& Template() const override;
    void OnCreated() override;

private:
    // One of the three texts: its edit, marker, undo and focus.
    struct Field {
        int editId = 0;
        int markerId = 0;
        QPointer<QWidget> edit;
        QPointer<zv7::ui::CPicture> marker;
        std::unique_ptr<CEditUndoRedo> undo;
        bool focused = false;
    };

    bool InitControls();
    void SetTexts();
    bool ReadComment();
    void ShowComment();
    bool WriteComment();
    void OnTextChanged(Field& field);
    void ShowMarkers(bool show);
    Field* FocusedField();
    void SetUndoRedoState(bool undo, bool redo) { emit undoRedoStateChanged(undo, redo); }

    CPQDialogBasicFunctions m_link;
    std::array<Field, 3> m_fields;
    // The texts as last read or seen, the reference for change detection.
    std::array<QString, 3> m_stored;
    bool m_changed = false;
    BYTE m_readOnly = 0;
};
