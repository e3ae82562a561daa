/*
 * Shows the I/O module's identification record in a column of fixed text fields. The control's
 * timer calls CyclicRead, which fetches the record through m_link while m_state is StateRead and
 * afterwards only refreshes the status bar and watches for a status change. The values stay in
 * m_number and m_texts, so Activate can fill the fields at once when the page is opened again.
 */
#include "dlgs/grt/CGRTIMDlg.h"

#include "dlgs/ReaderRecords.h"

#include "platform/ui/BstrText.h"
#include "platform/ui/DialogTemplate.h"

using namespace zv7::ui;

namespace {

constexpr DialogItem Items[] = {
    {333, ControlKind::Static, 3, 15, 203, 14, Style::Title, nullptr},
    {334, ControlKind::Static, 3, 50, 90, 8, Style::Right, nullptr},
    {342, ControlKind::Static, 3, 70, 90, 8, Style::Right, nullptr},
    {344, ControlKind::Static, 3, 90, 90, 8, Style::Right, nullptr},
    {345, ControlKind::Static, 3, 110, 90, 8, Style::Right, nullptr},
    {346, ControlKind::Static, 3, 130, 90, 8, Style::Right, nullptr},
    {CGRTIMDlg::NumberId, ControlKind::Static, 118, 50, 120, 8, 0, nullptr},
    {348, ControlKind::Static, 118, 70, 120, 8, 0, nullptr},
    {349, ControlKind::Static, 118, 90, 120, 8, 0, nullptr},
    {350, ControlKind::Static, 118, 110, 120, 8, 0, nullptr},
    {351, ControlKind::Static, 118, 130, 120, 8, 0, nullptr},
};
constexpr DialogTemplate Dialog{CGRTIMDlg::DialogId, 276, 195, Items};

constexpr std::pair<int, LONG> Captions[] = {{333, 30261}, {334, 30262}, {342, 30263},
                                              {344, 30264}, {345, 30265}, {346, 30266}};
// The order is that of the array texts in ReadRecord: index 0 is orderID and goes to field 348,
// index 3 is swrevision and goes to field 351. A change to one list needs the same change in the
// other.
constexpr int TextIds[] = {348, 349, 350, 351};

}  // namespace

CGRTIMDlg::CGRTIMDlg(CGUILangResources* lang, CStatusBar* statusBar) : CPQPageBase(lang, statusBar, Captions) { }

const DialogTemplate& CGRTIMDlg::Template() const
{
    return Dialog;
}

bool CGRTIMDlg::Activate()
{
    try {
        if (!AttachAndLock(GetDtm()))
            return false;
        SetCaptionTexts();
        // A record read before is shown again without a new read.
        if (m_read)
            ShowRecord();
        return true;
    } catch (...) {
        return false;
    }
}

bool CGRTIMDlg::Deactivate()
{
    return m_link.Release();
}

void CGRTIMDlg::ShowRecord()
{
    m_link.SetItemText(NumberId, QString::number(m_number));
    for (std::size_t i = 0; i < m_texts.size(); ++i)
        m_link.SetItemText(TextIds[i], m_texts[i]);
}

LONG CGRTIMDlg::ReadRecord()
{
    CComPtr<IBRENK_Properties> properties = m_link.Properties();
    T_IF_IM_INFORMATION record{0, nullptr, nullptr, nullptr, nullptr};
    LONG status = 0;
    // Without a properties interface hr becomes E_FAIL and the method returns CYCLIC_NOTHING_NEW,
    // as it does for a status other than Record and Failed. m_state then stays StateRead, so the
    // next tick asks again.
    const HRESULT hr = properties ? properties->getIMRecord(&record, &status) : E_FAIL;
    BSTR texts[] = {record.orderID, record.serial, record.hwrevision, record.swrevision};
    LONG result = CYCLIC_NOTHING_NEW;
    if (hr == S_OK && status == ReadStatus::Record) {
        m_number = static_cast<ULONG>(record.dataValid);
        for (std::size_t i = 0; i < m_texts.size(); ++i)
            m_texts[i] = ToQString(texts[i]);
        m_read = true;
        ShowRecord();
        m_link.UpdateStatusBar(Function);
        m_state = StateShown;
        result = CYCLIC_SHOWN;
    } else if (hr == S_OK && status == ReadStatus::Failed) {
        result = CYCLIC_READ_FAILED;
    }
    // The strings of the record belong to this method, so they are freed whatever the status was.
    // Fields that are still null need no test, because SysFreeString accepts null.
    for (BSTR text : texts)
        SysFreeString(text);
    return result;
}

LONG CGRTIMDlg::CyclicRead(LONG functionId, BYTE* selectSignals)
{
    LONG result = CYCLIC_NOTHING_NEW;
    try {
        if (m_state == StateRead) {
            result = ReadRecord();
            m_link.ResetStatusChanged();
        } else if (m_state == StateShown) {
            result = m_link.UpdateStatusBar(functionId);
            if (m_link.StatusChanged())
                m_state = StateRead;
        }
    } catch (...) {
        result = CYCLIC_NOTHING_NEW;
    }
    HandOnFlags(selectSignals, nullptr, false);
    return result;
}
