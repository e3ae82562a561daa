/*
 * Shows eight texts from one record of the DTM in a dialog page and makes three of them clickable.
 * Activate attaches the link, locks the data set and looks up the value labels; Deactivate undoes
 * the first two. The reading itself is left to CyclicRead, which m_state steers: 0 asks for a full
 * read on the next tick, 1 means that only the status bar is kept up to date. Refresh does the
 * same reading and showing at once, without touching m_state.
 */
#include "dlgs/CAboutDlg.h"

#include <QLabel>

#include "common/fdthelperclass/CGUILangResources.h"
#include "platform/ui/BstrText.h"
#include "platform/ui/CPicture.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Shell.h"

using namespace zv7::ui;

namespace {

// Captions and their texts, in the order of the value controls (the second
// web address has no caption of its own).
constexpr std::array<std::pair<int, LONG>, 7> Captions{{
    {202, 30113},
    {204, 30114},
    {322, 30115},
    {206, 30116},
    {208, 30117},
    {210, 30118},
    {212, 30119},
}};

// Captions stand in a left column at 10 and values at 125, with rows 15 apart. The items without
// text are filled at run time by SetTexts and ShowValues. Controls 211, 213 and 214 carry
// Style::Notify and are the ones OnCreated connects as links.
constexpr DialogItem Items[] = {
    {CAboutDlg::TitleId, ControlKind::Static, 10, 8, 300, 12, Style::Title, "Info"},
    {202, ControlKind::Static, 10, 30, 110, 10, 0, nullptr},
    {203, ControlKind::Static, 125, 30, 250, 10, 0, nullptr},
    {204, ControlKind::Static, 10, 45, 110, 10, 0, nullptr},
    {205, ControlKind::Static, 125, 45, 250, 10, 0, nullptr},
    {322, ControlKind::Static, 10, 60, 110, 10, 0, nullptr},
    {323, ControlKind::Static, 125, 60, 250, 10, 0, nullptr},
    {206, ControlKind::Static, 10, 75, 110, 10, 0, nullptr},
    {207, ControlKind::Static, 125, 75, 250, 10, 0, nullptr},
    {208, ControlKind::Static, 10, 90, 110, 10, 0, nullptr},
    {209, ControlKind::Static, 125, 90, 250, 10, 0, nullptr},
    {210, ControlKind::Static, 10, 105, 110, 10, 0, nullptr},
    {211, ControlKind::Static, 125, 105, 250, 10, Style::Notify, nullptr},
    {212, ControlKind::Static, 10, 120, 110, 10, 0, nullptr},
    {213, ControlKind::Static, 125, 120, 250, 10, Style::Notify, nullptr},
    {214, ControlKind::Static, 125, 135, 250, 10, Style::Notify, nullptr},
};
constexpr DialogTemplate Dialog{CAboutDlg::DialogId, 420, 250, Items};

// Characters of a link's text the shell gets at most.
constexpr int LinkTextMax = 259;

}  // namespace

// The link starts with a null owner; OnCreated hands it the window once that exists.
CAboutDlg::CAboutDlg(CGUILangResources* lang, CStatusBar* statusBar, LONG titleText)
    : CPQDialogBase(lang), m_title(titleText), m_link(nullptr, lang, statusBar)
{
}

const DialogTemplate& CAboutDlg::Template() const
{
    return Dialog;
}

void CAboutDlg::OnCreated()
{
    m_link.SetOwner(Window());
    for (int id : {211, 213, 214}) {
        auto* link = DialogControlAs<CPicture>(Window(), id);
        if (link == nullptr)
            continue;
        link->setFont(CPQDialogBasicFunctions::LinkFont());
        link->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255)"));
        link->setCursor(Qt::PointingHandCursor);
        // The id is captured by value because the lambda outlives the loop. Passing this as
        // context lets Qt drop the connection when the dialog is destroyed.
        connect(link, &CPicture::clicked, this, [this, id] { OpenLink(id); });
    }
}

bool CAboutDlg::Activate()
{
    CComPtr<IDtm> dtm = GetDtm();
    // The order counts: the lock is tried only on a link that is attached to the DTM.
    if (!m_link.Attach(dtm) || !m_link.LockDataSet())
        return false;
    for (std::size_t i = 0; i < ValueIds.size(); ++i)
        m_labels[i] = DialogControlAs<QLabel>(Window(), ValueIds[i]);
    // The record is not read here; state 0 makes the next CyclicRead do it.
    m_state = 0;
    return true;
}

bool CAboutDlg::Deactivate()
{
    // Reverse of Activate: the lock is given up while the link is still attached.
    m_link.UnlockDataSet();
    m_link.Detach();
    return true;
}

void CAboutDlg::Refresh()
{
    SetTexts();
    ReadAbout();
    ShowValues();
}

bool CAboutDlg::ReadAbout()
{
    // Zeroing the record makes all its strings null, so the cleanup below also works when the call
    // failed or never took place; SysFreeString ignores null.
    T_IF_ABOUT_INFO info{};
    HRESULT hr = E_FAIL;
    try {
        CComPtr<IBRENK_Properties> properties = m_link.Properties();
        if (properties)
            hr = properties->getAboutInfo(&info);
    } catch (...) {
        hr = E_FAIL;
    }
    // This order must match ValueIds, because text i goes to control i. The support address at
    // index 5, for instance, lands in control 211, the mail link.
    BSTR* received[] = {&info.productName, &info.version,        &info.databaseVersion, &info.fdtVersion,
                        &info.maker,       &info.supportAddress, &info.webAddress1,     &info.webAddress2};
    // Only S_OK counts, so another success code such as S_FALSE is treated as a failure. After a
    // failure the texts of the last good read stay in place.
    if (hr == S_OK) {
        for (std::size_t i = 0; i < m_texts.size(); ++i)
            m_texts[i] = ToQString(*received[i]);
        m_flag1 = info.flag1;
        m_flag2 = info.privateDialogsEnabled;
    }
    // The strings belong to this method once delivered. They are freed on success and failure
    // alike, after the QString copies are made.
    for (BSTR* text : received)
        SysFreeString(*text);
    if (hr != S_OK && LangResources() != nullptr)
        LangResources()->ShowMessage(ToBstr(m_link.GetText(CPQDialogBasicFunctions::TextReadFailed, QString())));
    return hr == S_OK;
}

void CAboutDlg::ShowValues()
{
    // A label may be absent from the window or already destroyed; its QPointer is then null and
    // the text is skipped.
    for (std::size_t i = 0; i < m_labels.size(); ++i)
        if (m_labels[i])
            m_labels[i]->setText(m_texts[i]);
}

void CAboutDlg::SetTexts()
{
    m_link.SetItemText(TitleId, m_link.GetText(m_title, QString()));
    for (const auto& [id, text] : Captions)
        m_link.SetItemText(id, m_link.GetText(text, QString()));
}

LONG CAboutDlg::CyclicRead(LONG functionId, BYTE* modified)
{
    try {
        LONG result = CYCLIC_NOTHING_NEW;
        // State 0 does the full read. The change mark is reset after the status bar update, so a
        // change noticed by that very update does not cause another read. State 1 follows even
        // when ReadAbout returns false, which keeps its error message from coming up on every
        // tick.
        if (m_state == 0) {
            ReadAbout();
            ShowValues();
            SetTexts();
            m_link.UpdateStatusBar(functionId);
            m_link.ResetStatusChanged();
            m_state = 1;
        } else {
            result = m_link.UpdateStatusBar(functionId);
            // A change seen on this tick only resets the state; the new read happens on the next
            // one.
            if (m_link.StatusChanged())
                m_state = 0;
        }
        // The flag is only ever raised here, so the caller has to clear it beforehand.
        if (modified != nullptr && m_link.SelectSignals())
            *modified = 1;
        return result;
    } catch (...) {
        return CYCLIC_NOTHING_NEW;
    }
}

void CAboutDlg::OpenLink(int id)
{
    auto* label = DialogControlAs<QLabel>(Window(), id);
    if (label == nullptr)
        return;
    // The text is taken from the label, so the link opened is the one on display.
    const QString text = label->text().left(LinkTextMax);
    // The shell seam opens only web and mail links; anything else a DTM
    // text might hold is not run.
    OpenUrl(id == MailLinkId ? QStringLiteral("mailto:") + text : text);
}
