/*
 * Gives a page its link to the DTM: the link is built without a window, gets the page's window
 * once that exists, and then fills the captions and locks the data set. Caption errors are
 * swallowed in Refresh.
 */
#include "dlgs/CPQPageBase.h"

#include "dlgs/ReaderRecords.h"

CPQPageBase::CPQPageBase(CGUILangResources* lang, zv7::ui::CStatusBar* statusBar, CaptionTable captions)
    : CPQDialogBase(lang), m_link(nullptr, lang, statusBar), m_captions(captions)
{
}

void CPQPageBase::OnCreated()
{
    m_link.SetOwner(Window());
}

void CPQPageBase::Refresh()
{
    try {
        SetCaptionTexts();
    } catch (...) {
    }
}

void CPQPageBase::SetCaptionTexts()
{
    for (const auto& [id, text] : m_captions)
        m_link.SetItemTextById(id, text);
}

bool CPQPageBase::AttachAndLock(IDtm* dtm)
{
    if (!Window())
        return false;
    m_link.SetOwner(Window());
    return m_link.Attach(dtm) && m_link.LockDataSet();
}

void CPQPageBase::HandOnFlags(BYTE* selectSignals, BYTE* changed, bool pageChanged) const
{
    // This flag is only ever raised here, so the caller clears it before the step; changed is
    // overwritten either way.
    if (selectSignals != nullptr && m_link.SelectSignals())
        *selectSignals = 1;
    if (changed != nullptr)
        *changed = pageChanged ? 1 : 0;
}

LONG CPQPageBase::ReadFailure(LONG status)
{
    switch (status) {
    case ReadStatus::NotReady: return CYCLIC_CANNOT_GO_ON_2;
    case ReadStatus::Failed: return CYCLIC_READ_FAILED;
    default: return CYCLIC_NOTHING_NEW;
    }
}
