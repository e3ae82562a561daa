// One-level undo and redo of an edit's text: the text an edit had when the
// user began to change it, and the text an undo replaced. Each object keeps
// its own two texts, so an undo in one edit never brings back what another
// edit saved.
#pragma once

#include <QString>

class QWidget;

class CEditUndoRedo {
public:
    // Characters each text keeps at most.
    static constexpr int MaxText = 499;

    // A one-line or multi-line edit of the platform layer (or any line or
    // plain-text edit); not owned.
    explicit CEditUndoRedo(QWidget* edit);
    virtual ~CEditUndoRedo();
    CEditUndoRedo(const CEditUndoRedo&) = delete;
    CEditUndoRedo& operator=(const CEditUndoRedo&) = delete;

    bool SaveText(const QString& text);
    // The edit's text becomes the saved one; the replaced text is kept for
    // Redo. The edit tells its page as for the user's input, since the user
    // asked for the change.
    bool Undo();
    bool Redo();

private:
    QString EditText() const;
    bool SetEditText(const QString& text);

    QWidget* m_edit;
    QString m_undo;
    QString m_redo;
};
