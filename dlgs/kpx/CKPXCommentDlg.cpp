/*
 * Shows and writes three texts of the central module on top of the shared comment page, which is
 * given the captions and fields as tables. CyclicRead runs a tick through the base's Step, and
 * this class supplies two of the steps: ReadStep loads and shows the record and then goes idle,
 * while ShownStep keeps the status bar fresh and schedules another read when the status has
 * changed.
 */
#include "dlgs/kpx/CKPXCommentDlg.h"

#include "platform/ui/DialogTemplate.h"

using namespace zv7::ui;

namespace {

constexpr DialogItem Items[] = {
    {CKPXCommentDlg::TitleId, ControlKind::Static, 3, 15, 140, 21, Style::Title, "Kommentar"},
    {359, ControlKind::Static, 0, 40, 88, 10, Style::Right, nullptr},
    {362, ControlKind::Picture, 93, 40, 11, 10, Style::Hidden, "271"},
    {CKPXCommentDlg::FirstTextId, ControlKind::Edit, 110, 40, 284, 12, 0, nullptr},
    {360, ControlKind::Static, 0, 60, 88, 10, Style::Right, nullptr},
    {363, ControlKind::Picture, 93, 60, 11, 10, Style::Hidden, "271"},
    {CKPXCommentDlg::SecondTextId, ControlKind::Edit, 110, 60, 284, 12, 0, nullptr},
    {361, ControlKind::Static, 0, 80, 88, 10, Style::Right, nullptr},
    {364, ControlKind::Picture, 93, 80, 11, 10, Style::Hidden, "271"},
    {CKPXCommentDlg::CommentId, ControlKind::Edit, 110, 80, 284, 213, Style::MultiLine, nullptr},
};
constexpr DialogTemplate Dialog{CKPXCommentDlg::DialogId, 400, 301, Items};

// Captions and their texts.
constexpr std::pair<int, LONG> Captions[] = {{CKPXCommentDlg::TitleId, 30071}, {359, 30072}, {360, 30073}, {361, 30070}};

// The two short texts are the record's second and third, the comment its
// first; each edit takes what is written of it.
constexpr CPQCommentDlgBase::FieldShape Fields[] = {
    {CKPXCommentDlg::FirstTextId, 362, 2, CKPXCommentDlg::ShortTextMax, CKPXCommentDlg::ShortTextMax},
    {CKPXCommentDlg::SecondTextId, 363, 3, CKPXCommentDlg::ShortTextMax, CKPXCommentDlg::ShortTextMax},
    {CKPXCommentDlg::CommentId, 364, 1, CKPXCommentDlg::CommentMax, CKPXCommentDlg::CommentMax},
};

}  // namespace

CKPXCommentDlg::CKPXCommentDlg(CGUILangResources* lang, CStatusBar* statusBar)
    : CPQCommentDlgBase(lang, statusBar, Captions, Fields, true)
{
}

const DialogTemplate& CKPXCommentDlg::Template() const
{
    return Dialog;
}

LONG CKPXCommentDlg::CyclicRead(LONG functionId, BYTE* changed)
{
    const LONG result = Step(functionId);
    HandOnFlags(nullptr, changed, IsChanged());
    return result;
}

LONG CKPXCommentDlg::ReadStep(LONG functionId)
{
    // The status bar follows the module also when the read failed.
    const bool read = ReadComment();
    if (read)
        ShowComment();
    m_link.UpdateStatusBar(functionId);
    // The read just done covers a change flagged so far; a flag left standing would make ShownStep
    // schedule another read.
    m_link.ResetStatusChanged();
    // A failed read leaves m_state as it is and does not fill the edits; the frame stops its timer
    // on this status.
    if (!read)
        return CYCLIC_READ_FAILED;
    m_state = StateIdle;
    return CYCLIC_SHOWN;
}

LONG CKPXCommentDlg::ShownStep(LONG functionId)
{
    const LONG result = m_link.UpdateStatusBar(functionId);
    // The new read is only scheduled here and runs on a later tick; this tick still returns the
    // status bar's result.
    if (m_link.StatusChanged()) {
        m_link.ResetStatusChanged();
        m_state = StateRead;
    }
    return result;
}
