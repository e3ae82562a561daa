// The I/O module's comment page: one text of up to 500 characters, of which
// 499 are written when OK or Apply asks. A comment the DTM marks read-only
// is shown disabled and never written.
#pragma once

#include "dlgs/CPQCommentDlgBase.h"

class CGRTCommentDlg : public CPQCommentDlgBase {
    Q_OBJECT

public:
    static constexpr int DialogId = 133;
    static constexpr int MarkerId = 356;
    static constexpr int CommentId = 357;
    static constexpr int CommentLimit = 500;
    // The text written holds one character less than the edit.
    static constexpr int CommentMax = CommentLimit - 1;

    CGRTCommentDlg(CGUILangResources* lang, zv7::ui::CStatusBar* statusBar);

    LONG CyclicRead(LONG functionId, BYTE* selectSignals, BYTE* changed);
    void Resize(int width, int height);

protected:
    const zv7::ui::DialogTemplate& Template() const override;
    LONG ReadStep(LONG functionId) override;
    LONG ShownStep(LONG functionId) override;
};
