// The central module's comment page: the module's long comment and its two
// short texts as the DTM keeps them in its data set. A text the user changes
// gets its marker; OK and Apply write all three at once, and the page reads
// them back on the next tick.
#pragma once

#include "dlgs/CPQCommentDlgBase.h"

class CKPXCommentDlg : public CPQCommentDlgBase {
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

    // The page's step between two reads.
    static constexpr LONG StateIdle = StateShown;

    CKPXCommentDlg(CGUILangResources* lang, zv7::ui::CStatusBar* statusBar);

    LONG CyclicRead(LONG functionId, BYTE* changed);
    void Resize(int width, int height) { ResizeFields(width, height); }

protected:
    const zv7::ui::DialogTemplate& Template() const override;
    LONG ReadStep(LONG functionId) override;
    LONG ShownStep(LONG functionId) override;
};
