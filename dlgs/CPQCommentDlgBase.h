// The comment page both frame controls share: the texts of the module's
// comment record, each in its own edit with a marker that shows once the
// user changed it. OK and Apply write all texts at once and the page reads
// them back on the next tick; a comment the DTM marks read-only is shown
// disabled and never written. A module's page adds its dialog, its texts and
// how its step reads and shows the record.
#pragma once

#include <QPointer>
#include <QString>

#include <memory>
#include <span>
#include <vector>

#include "dlgs/CEditUndoRedo.h"
#include "dlgs/CPQPageBase.h"

class CPQCommentDlgBase : public CPQPageBase {
    Q_OBJECT

public:
    // One text of the page.
    struct FieldShape {
        int editId;
        int markerId;
        // Which text of the comment record it shows: 1 the comment, 2 and 3
        // the short texts.
        int recordText;
        // The characters the edit takes, and those of them written.
        int limit;
        int writeMax;
    };

    enum State : LONG { StateRead = 0, StateShown = 1, StateWrite = 3 };

    bool Activate() override;
    bool Deactivate() override;
    void Undo() override;
    void Redo() override;

    // OK and Apply of the frame control.
    void RequestWrite() { m_state = StateWrite; }
    bool IsChanged() const { return m_changed; }

protected:
    // fields: a table that lives as long as the page. checkAgainstSeen: a
    // change counts only when the text differs from the one last seen,
    // which is then remembered.
    CPQCommentDlgBase(CGUILangResources* lang, zv7::ui::CStatusBar* statusBar, CaptionTable captions,
                      std::span<const FieldShape> fields, bool checkAgainstSeen);

    void OnCreated() override;
    // The record from the DTM; false when it cannot be read.
    bool ReadComment();
    // The texts read into their edits, markers and the pending write cleared.
    void ShowComment();
    // One tick of the page: read and show the record, wait for a change of
    // the module's state, or write.
    LONG Step(LONG functionId);
    // The module's read of the record and its wait, with its own calls
    // around the status bar; the state they move on to.
    virtual LONG ReadStep(LONG functionId) = 0;
    virtual LONG ShownStep(LONG functionId) = 0;
    // The edits follow the page's width; the last one, the comment, also
    // its height; false when the edits are missing.
    bool ResizeFields(int width, int height);

private:
    struct Field {
        FieldShape shape;
        QPointer<QWidget> edit;
        QPointer<QWidget> marker;
        std::unique_ptr<CEditUndoRedo> undo;
        // The text as last read or seen.
        QString stored;
        bool focused = false;
    };

    // The edit's changes and focus reach the field.
    template <class Edit>
    void BindEdit(Field& field, Edit* edit);
    bool InitControls();
    bool WriteComment();
    // The write of OK and Apply: the page reads the record again, or cannot
    // go on when the DTM refuses it.
    LONG WriteStep();
    void OnTextChanged(Field& field);
    void ShowMarkers(bool show);
    Field* FocusedField();

    std::vector<Field> m_fields;
    bool m_checkAgainstSeen;
    bool m_changed = false;
    BYTE m_readOnly = 0;
};
