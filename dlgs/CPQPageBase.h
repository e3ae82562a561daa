// What the pages of both frame controls share around their link to the
// DTM: the link itself (texts, status bar, data-set lock), the page's
// captions and the flags a page's step hands to the control.
#pragma once

#include <span>
#include <utility>

#include "dlgs/CPQDialogBase.h"
#include "dlgs/CPQDialogBasicFunctions.h"

namespace zv7::ui {
class CStatusBar;
}

class CPQPageBase : public CPQDialogBase {
    Q_OBJECT

public:
    // The captions again.
    void Refresh() override;
    CPQDialogBasicFunctions& Link() { return m_link; }

protected:
    // A caption's control id and its text id.
    using CaptionTable = std::span<const std::pair<int, LONG>>;

    // captions: a table that lives as long as the page.
    CPQPageBase(CGUILangResources* lang, zv7::ui::CStatusBar* statusBar, CaptionTable captions);

    // The link addresses the page's controls.
    void OnCreated() override;
    // The captions' texts from the DTM.
    void SetCaptionTexts();
    // The page's window exists, addressed by the link, and the DTM has
    // locked its data set for the page; false when the lock is refused.
    bool AttachAndLock(IDtm* dtm);
    void SetUndoRedoState(bool undo, bool redo) { emit undoRedoStateChanged(undo, redo); }
    // What a step hands to the control beside its answer: the status
    // record's request for the signals page and whether the page holds
    // changes; either may be missing.
    void HandOnFlags(BYTE* selectSignals, BYTE* changed, bool pageChanged) const;
    // The answer of a step whose reader did not end its list: a module not
    // ready or a failed read; anything else is nothing new yet.
    static LONG ReadFailure(LONG status);

    CPQDialogBasicFunctions m_link;

private:
    CaptionTable m_captions;
};
