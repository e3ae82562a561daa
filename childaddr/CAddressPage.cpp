/*
 * Keeps the state of a page that lists child DTMs and gives a selected one a new address. Open
 * builds the child list and the combo entries for an address range, and Scan, which needs a
 * successful Open first, refills the rows from that list. SelectRow carries a row's address into
 * the combo; Accept checks the combo text and writes it through the child list. Status, button
 * states and the wish for focus are only recorded in members here.
 */
#include "childaddr/CAddressPage.h"

#include "platform/com/CComPtr.h"
#include "platform/fdt/IFrameEvents.h"

namespace wendal {

namespace {

std::wstring TextOf(const CComBSTR& text)
{
    return text.ToWString();
}

}  // namespace

bool CAddressPage::Open(IUnknown* container, const CComBSTR& systemTag, BYTE first, BYTE last)
{
    // Equal bounds are allowed and give a single combo entry.
    if (first > last)
        return false;
    try {
        m_children = std::make_unique<CChildDtmList>(container, systemTag);
    } catch (...) {
        // A failed Open also drops the list of an earlier one, so Scan returns false and Accept
        // writes nothing afterwards.
        m_children.reset();
        return false;
    }
    m_first = first;
    m_last = last;
    m_comboEntries.clear();
    // The counter is wider than BYTE: with last = 255 a BYTE would wrap to 0 and the loop would
    // not end.
    for (unsigned int address = first; address <= last; ++address)
        m_comboEntries.push_back(std::to_wstring(address));
    m_comboSelection = -1;
    m_comboText.clear();
    return true;
}

bool CAddressPage::Scan(IUnknown* container, const CComBSTR& systemTag, const CComBSTR& moduleParameters)
{
    if (!m_children)
        return false;
    EnableButtons(false, false, false);
    SetStatus(TEXT_SCANNING, StatusIcon::None);
    CComPtr<IFrameEvents> events;
    if (container == nullptr || systemTag.IsEmpty() || FAILED(container->QueryInterface(&events)) || !events) {
        // Nothing to scan with; the user can still try again or leave.
        EnableButtons(false, true, true);
        return true;
    }
    CComBSTR title;
    LoadWendalString(TEXT_SCANNING, m_languageIndex, title);
    m_progress.Init(title, systemTag, 0, 100, events);
    m_progress.Report(ScanProgressStart);

    m_rows.clear();
    // The selection is an index into the rows just cleared, so it must not outlive them.
    m_selectedRow = -1;
    if (m_children->detectChildDtms(moduleParameters)) {
        m_progress.Report(ScanProgressDetected);
        CChildDtmEntry entry;
        // The first call passes false to start the walk, the later ones true to go on, until
        // getEntry finds no further entry.
        for (bool next = false; m_children->getEntry(next, entry); next = true) {
            AddressRow row;
            row.writable = entry.writable;
            if (entry.writable)
                row.address = std::to_wstring(entry.address);
            row.tag = TextOf(entry.tag);
            row.device = TextOf(entry.device);
            row.vendor = TextOf(entry.vendor);
            row.version = TextOf(entry.version);
            // Every entry gets a row, writable or not; leaving one out would shift the row numbers
            // that Accept uses as keys.
            m_rows.push_back(row);
            m_progress.Report(ScanProgressAfterRow(m_rows.size() - 1));
        }
    }
    EnableButtons(true, true, true);
    SetStatus(TEXT_SCAN_FINISHED, StatusIcon::None);
    m_progress.Report(ScanProgressEnd);
    return true;
}

void CAddressPage::SelectRow(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size())
        return;
    m_selectedRow = row;
    const AddressRow& shown = m_rows[static_cast<std::size_t>(row)];
    // A row without an address reads as 0, as its empty cell would.
    const BYTE address = shown.address.empty() ? 0 : static_cast<BYTE>(std::stoul(shown.address));
    SelectAddress(address);
    // Accept puts this address back into the combo when writing a new one fails.
    m_rememberedAddress = address;
    if (shown.writable) {
        EnableButtons(true, m_closeEnabled, m_refreshEnabled);
        SetStatus(TEXT_ADDRESS_SETTABLE, StatusIcon::Success);
    } else {
        EnableButtons(false, m_closeEnabled, m_refreshEnabled);
        SetStatus(TEXT_ADDRESS_NOT_SETTABLE, StatusIcon::Failure);
    }
}

void CAddressPage::SetComboText(const std::wstring& text)
{
    m_comboText = text;
    // Text that equals no entry leaves the selection at -1. "007" does so, although ReadAddress
    // takes it as 7 if that is in range.
    m_comboSelection = -1;
    for (std::size_t i = 0; i < m_comboEntries.size(); ++i)
        if (m_comboEntries[i] == text)
            m_comboSelection = static_cast<int>(i);
}

void CAddressPage::ChooseComboEntry(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_comboEntries.size())
        return;
    SetComboText(m_comboEntries[static_cast<std::size_t>(index)]);
}

void CAddressPage::Accept()
{
    m_comboWantsFocus = false;
    BYTE address = 0;
    if (m_selectedRow < 0 || m_children == nullptr) {
        SetComboText(L"");
        return;
    }
    if (!m_rows[static_cast<std::size_t>(m_selectedRow)].writable) {
        SetStatus(TEXT_ADDRESS_NOT_SETTABLE, StatusIcon::Failure);
        return;
    }
    if (!ReadAddress(address)) {
        SetStatus(TEXT_ADDRESS_INVALID, StatusIcon::Failure);
        m_comboWantsFocus = true;
        SetComboText(L"");
        return;
    }
    // Row numbers are the keys of the child list's entries.
    if (m_children->setChildAddress(static_cast<ULONG>(m_selectedRow), address)) {
        SetStatus(TEXT_ADDRESS_SET, StatusIcon::Success);
        // Selecting the row again then shows the new address without another scan.
        m_rows[static_cast<std::size_t>(m_selectedRow)].address = std::to_wstring(address);
        m_rememberedAddress = address;
    } else {
        SetStatus(TEXT_ADDRESS_NOT_SET, StatusIcon::Failure);
        SelectAddress(m_rememberedAddress);
    }
}

void CAddressPage::SetStatus(UINT textId, StatusIcon icon)
{
    m_status.textId = textId;
    m_status.icon = icon;
}

void CAddressPage::EnableButtons(bool addressGroup, bool close, bool refresh)
{
    m_addressGroupEnabled = addressGroup;
    m_closeEnabled = close;
    m_refreshEnabled = refresh;
}

void CAddressPage::SelectAddress(BYTE address)
{
    if (address < m_first || address > m_last) {
        m_comboSelection = -1;
        m_comboText.clear();
        return;
    }
    // Entries start at m_first, so with a range from 3 address 5 is entry 2.
    ChooseComboEntry(address - m_first);
}

bool CAddressPage::ReadAddress(BYTE& address) const
{
    // Three digits keep the value at 999 or less, so the sum below cannot overflow.
    if (m_comboText.empty() || m_comboText.size() > 3)
        return false;
    unsigned int value = 0;
    for (wchar_t c : m_comboText) {
        if (c < L'0' || c > L'9')
            return false;
        value = value * 10 + static_cast<unsigned int>(c - L'0');
    }
    // Compared before narrowing: "256" stays 256 and is refused, where a BYTE would hold 0.
    if (value < m_first || value > m_last)
        return false;
    address = static_cast<BYTE>(value);
    return true;
}

}  // namespace wendal
