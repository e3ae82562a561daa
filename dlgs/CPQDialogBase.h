// The base of every page of a frame control: the DTM the control hands it
// before the page's window exists, the control's language services, the
// page's window (built from its dialog table at the control's start, freed
// at its close) and the operations through which the control shows, hides,
// refreshes and undoes the page.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "platform/com/CComPtr.h"
#include "platform/fdt/IDtm.h"
#include "platform/win/WinTypes.h"

class CGUILangResources;
namespace zv7::ui {
struct DialogTemplate;
}

// What a page's timer step answers the frame control.
enum CyclicReadStatus : LONG {
    CYCLIC_SHOWN = 0,  // the page refreshed the status bar itself
    CYCLIC_NEW_DATA = 1,
    CYCLIC_NEW_DATA_2 = 2,
    CYCLIC_READ_FAILED = 3,  // the control closes with its read-failed message
    CYCLIC_CANNOT_GO_ON = 4,  // the control closes with a message of its own
    CYCLIC_CANNOT_GO_ON_2 = 5,
    CYCLIC_NOTHING_NEW = 6,  // the control refreshes the status bar
};

class CPQDialogBase : public QObject {
    Q_OBJECT

public:
    // The control's language services; not owned.
    explicit CPQDialogBase(CGUILangResources* lang);
    ~CPQDialogBase() override;
    CPQDialogBase(const CPQDialogBase&) = delete;
    CPQDialogBase& operator=(const CPQDialogBase&) = delete;

    // The page is about to be shown: attach, lock the DTM's data set, bind
    // the controls; false when the lock is refused.
    virtual bool Activate() = 0;
    // The page was hidden: unlock, revoke, free what Activate made.
    virtual bool Deactivate() = 0;
    // Texts again by id, values shown again.
    virtual void Refresh() = 0;
    virtual void Undo() { }
    virtual void Redo() { }

    // The control's DTM, given before the window is built.
    void SetDtm(IDtm* dtm) { m_dtm = dtm; }
    // A new reference to the DTM; null before the control gave one.
    CComPtr<IDtm> GetDtm() const { return m_dtm; }
    CGUILangResources* LangResources() const { return m_lang; }

    // Builds the page's window, hidden, as a child of parent from the
    // page's dialog table; false when it exists already.
    bool Create(QWidget* parent);
    // The window goes once the handlers on the stack have returned.
    void DestroyWindow();
    QWidget* Window() const { return m_window; }

    // The page's own timer-step state; 0 starts over.
    LONG m_state = 0;

signals:
    // The undo and redo commands the page offers now.
    void undoRedoStateChanged(bool canUndo, bool canRedo);

protected:
    // The page's dialog table.
    virtual const zv7::ui::DialogTemplate& Template() const = 0;
    // Runs once the widgets of the table exist.
    virtual void OnCreated() { }

private:
    CComPtr<IDtm> m_dtm;
    CGUILangResources* m_lang;
    QPointer<QWidget> m_window;
};
