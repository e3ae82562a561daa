/*
 * Shows the module's single comment and keeps it up to date from the frame's cyclic read. ReadStep
 * loads and shows the text and moves to StateShown; ShownStep then refreshes the status bar and
 * goes back to StateRead once the link reports a changed status.
 */
#include "dlgs/grt/CGRTCommentDlg.h"

#include "platform/ui/DialogTemplate.h"

using namespace zv7::ui;

namespace {

constexpr DialogItem Items[] = {
    {354, ControlKind::Static, 8, 15, 140, 21, Style::Title, nullptr},
    {355, ControlKind::Static, 8, 50, 43, 15, Style::Caption, nullptr},
    {CGRTCommentDlg::MarkerId, ControlKind::Picture, 62, 49, 11, 10, Style::Hidden, "271"},
    {CGRTCommentDlg::CommentId, ControlKind::Edit, 76, 50, 321, 241, Style::MultiLine, nullptr},
};
constexpr DialogTemplate Dialog{CGRTCommentDlg::DialogId, 400, 301, Items};

constexpr std::pair<int, LONG> Captions[] = {{354, 30271}, {355, 30270}};

// The module keeps only the comment itself, the record's first text.
constexpr CPQCommentDlgBase::FieldShape Fields[] = {
    {CGRTCommentDlg::CommentId, CGRTCommentDlg::MarkerId, 1, CGRTCommentDlg::CommentLimit, CGRTCommentDlg::CommentMax},
};

}  // namespace

CGRTCommentDlg::CGRTCommentDlg(CGUILangResources* lang, CStatusBar* statusBar)
    : CPQCommentDlgBase(lang, statusBar, Captions, Fields, false)
{
}

const DialogTemplate& CGRTCommentDlg::Template() const
{
    return Dialog;
}

LONG CGRTCommentDlg::CyclicRead(LONG functionId, BYTE* selectSignals, BYTE* changed)
{
    const LONG result = Step(functionId);
    // IsChanged is asked after the step, so the flag handed on reflects what the step has just
    // done.
    HandOnFlags(selectSignals, changed, IsChanged());
    return result;
}

LONG CGRTCommentDlg::ReadStep(LONG functionId)
{
    // Returning here skips the change to StateShown.
    if (!ReadComment())
        return CYCLIC_READ_FAILED;
    ShowComment();
    const LONG result = m_link.UpdateStatusBar(functionId);
    // Clears the change this read has already covered; if it stayed set, the next ShownStep would
    // send the page back to StateRead.
    m_link.ResetStatusChanged();
    m_state = StateShown;
    return result;
}

LONG CGRTCommentDlg::ShownStep(LONG functionId)
{
    const LONG result = m_link.UpdateStatusBar(functionId);
    if (m_link.StatusChanged())
        m_state = StateRead;
    return result;
}

void CGRTCommentDlg::Resize(int width, int height)
{
    if (ResizeFields(width, height) && Window())
        Window()->update();
}
