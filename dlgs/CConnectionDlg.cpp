/*
 * Shows the connection diagram whose path the DTM supplies, under a caption that depends on a flag
 * delivered with it. Activate loads the picture, locks the data set and sets the caption, and the
 * page is refused if either of the first two fails. The diagram's path is kept in m_diagram so
 * that Resize can set the picture again without asking the DTM. CyclicRead only looks after the
 * status bar, and Deactivate releases the link and empties the picture.
 */
#include "dlgs/CConnectionDlg.h"

#include "common/fdthelperclass/CGUILangResources.h"
#include "platform/ui/BstrText.h"
#include "platform/ui/CPicture.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/MetafilePicture.h"

using namespace zv7::ui;

namespace {

constexpr DialogItem Items[] = {
    {CConnectionDlg::CaptionId, ControlKind::Static, 10, 8, 300, 12, Style::Title, nullptr},
    {CConnectionDlg::PictureId, ControlKind::Picture, 10, 25, 400, 215, Style::Border, nullptr},
};
constexpr DialogTemplate Dialog{CConnectionDlg::DialogId, 420, 250, Items};

constexpr int CaptionMax = 259;

}  // namespace

CConnectionDlg::CConnectionDlg(CGUILangResources* lang, CStatusBar* statusBar)
    : CPQDialogBase(lang), m_link(nullptr, lang, statusBar)
{
}

const DialogTemplate& CConnectionDlg::Template() const
{
    return Dialog;
}

bool CConnectionDlg::Activate()
{
    // LoadPicture has to come first, since it attaches the link that is then locked. It also sets
    // m_central, which SetCaption reads.
    if (!LoadPicture() || !m_link.LockDataSet())
        return false;
    SetCaption();
    m_state = 1;
    return true;
}

bool CConnectionDlg::LoadPicture()
{
    HRESULT hr = E_FAIL;
    CComBSTR path;
    VARIANT_BOOL central = VARIANT_FALSE;
    try {
        CComPtr<IDtm> dtm = GetDtm();
        // Properties are asked for only after a successful Attach. Otherwise the pointer is null,
        // hr stays E_FAIL and the common error branch below reports it.
        CComPtr<IBRENK_Properties> properties = m_link.Attach(dtm) ? m_link.Properties() : nullptr;
        if (properties)
            hr = properties->getConnectionPicture(&path, &central);
    } catch (...) {
        hr = E_FAIL;
    }
    if (hr != S_OK) {
        if (LangResources() != nullptr)
            LangResources()->ShowMessage(ToBstr(m_link.GetText(CPQDialogBasicFunctions::TextReadFailed, QString())));
        return false;
    }
    // VARIANT_TRUE is -1, so the flag is compared with it and stored as 1 or 0; any other value
    // counts as 0.
    m_central = central == VARIANT_TRUE ? 1 : 0;
    m_diagram = SvgPathOfMetafile(ToQString(path));
    m_picture = DialogControlAs<CPicture>(Window(), PictureId);
    // A missing diagram leaves the picture empty; the page still shows.
    if (m_picture && !m_picture->SetFile(m_diagram))
        m_picture->SetFile(QString());
    return true;
}

void CConnectionDlg::SetCaption()
{
    QString caption = m_link.GetText(CaptionText, QString());
    // The placeholder is replaced by hand instead of through a format function, so other percent
    // signs in the text stay as they are. Only the first %s is filled: "Plan %s" becomes "Plan
    // KPX" when m_central is set. The cut to 259 characters comes after the replacement.
    const auto at = caption.indexOf(QLatin1String("%s"));
    if (at >= 0)
        caption.replace(at, 2, m_central ? QStringLiteral("KPX") : QStringLiteral("GRT"));
    m_link.SetItemText(CaptionId, caption.left(CaptionMax));
}

bool CConnectionDlg::Deactivate()
{
    m_link.UnlockDataSet();
    m_link.Detach();
    if (m_picture)
        m_picture->SetFile(QString());
    // With the path cleared, a Resize after this sets an empty file and does not bring the old
    // diagram back.
    m_diagram.clear();
    return true;
}

// For a picture at 10, 25, a page of 420 by 250 gives a picture of 400 by 210.
void CConnectionDlg::Resize(int width, int height)
{
    if (!m_picture)
        return;
    // 10 pixels short of the right edge counted from the picture's own left
    // edge, as its height is from its top: its sunken border shows whole.
    m_picture->resize(width - m_picture->x() - 10, height - m_picture->y() - 15);
    // The file is set again only after the control has its new size.
    m_picture->SetFile(m_diagram);
    if (Window() != nullptr)
        Window()->update();
}

LONG CConnectionDlg::CyclicRead(LONG functionId, BYTE* modified)
{
    try {
        // The status bar is updated only in state 1, which Activate sets as its last step; in any
        // other state the tick reports nothing new.
        const LONG result = m_state == 1 ? m_link.UpdateStatusBar(functionId) : CYCLIC_NOTHING_NEW;
        if (modified != nullptr && m_link.SelectSignals())
            *modified = 1;
        return result;
    } catch (...) {
        return CYCLIC_NOTHING_NEW;
    }
}
