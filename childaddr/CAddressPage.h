// What the address page shows and does, without its widgets: the rows of
// the children below the I/O module's channels, the address combo, the
// status text with its icon, the enabled buttons, and the progress reports
// of a scan. The page on the user interface shows this state after each
// call and hands on what the user does (selecting a row, choosing or typing
// an address, the Accept and Refresh buttons).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "childaddr/CChildDtmList.h"
#include "childaddr/CProgressEvent.h"
#include "childaddr/WendalTexts.h"
#include "platform/com/CComBSTR.h"
#include "platform/win/WinTypes.h"

namespace wendal {

// The icon before the status text.
enum class StatusIcon {
    None = 0,
    Success = 1,
    Failure = 2,
    Warning = 3
};

struct AddressPageStatus {
    // 0 while the page shows no status text.
    UINT textId = 0;
    StatusIcon icon = StatusIcon::None;
};

// One row of the list, in the order of the child list's keys.
struct AddressRow {
    // Pencil when writable, padlock otherwise.
    bool writable = false;
    // Decimal; empty for a child whose address cannot be set.
    std::wstring address;
    std::wstring tag;
    std::wstring device;
    std::wstring vendor;
    std::wstring version;
};

class CAddressPage {
public:
    CAddressPage() = default;
    CAddressPage(const CAddressPage&) = delete;
    CAddressPage& operator=(const CAddressPage&) = delete;

    // Makes the child list on the frame's container for the I/O module of
    // that system tag and fills the combo with the addresses first to last.
    // False when the list cannot be made (no topology, no schema folder) or
    // the range is empty; the page then does not open.
    bool Open(IUnknown* container, const CComBSTR& systemTag, BYTE first, BYTE last);

    // The language of the texts the page hands the frame (0 German, 1
    // English), as the I/O-module DTM reports it.
    void SetLanguage(LONG languageIndex) { m_languageIndex = languageIndex; }

    // A scan: the rows anew from the module's parameter document, with
    // progress reports to the frame. Without container, system tag or the
    // frame's events interface nothing is scanned: the status says so and
    // only Close and Refresh are enabled. False only before Open.
    bool Scan(IUnknown* container, const CComBSTR& systemTag, const CComBSTR& moduleParameters);

    // The user selected a row: the combo shows its address, and the address
    // can be set only for a writable row.
    void SelectRow(int row);
    // The combo's text as the user left it (an entry chosen or a number typed).
    void SetComboText(const std::wstring& text);
    void ChooseComboEntry(int index);
    // After a change of language the status shows no text until the next
    // message; its icon stays.
    void ClearStatusText() { m_status.textId = 0; }
    // Sets the combo's address on the selected row's child. Without a
    // selected row the combo is emptied and nothing else happens.
    void Accept();

    const std::vector<AddressRow>& Rows() const { return m_rows; }
    // The texts of the combo, "first" to "last".
    const std::vector<std::wstring>& ComboEntries() const { return m_comboEntries; }
    // -1 when no entry is selected.
    int ComboSelection() const { return m_comboSelection; }
    const std::wstring& ComboText() const { return m_comboText; }
    // The combo asks for the focus after an invalid address.
    bool ComboWantsFocus() const { return m_comboWantsFocus; }
    int SelectedRow() const { return m_selectedRow; }
    AddressPageStatus Status() const { return m_status; }
    // The combo and Accept are switched together.
    bool AddressGroupEnabled() const { return m_addressGroupEnabled; }
    bool CloseEnabled() const { return m_closeEnabled; }
    bool RefreshEnabled() const { return m_refreshEnabled; }

private:
    void SetStatus(UINT textId, StatusIcon icon);
    void EnableButtons(bool addressGroup, bool close, bool refresh);
    // Selects the combo entry of an address; none outside the range.
    void SelectAddress(BYTE address);
    // The combo's text as an address of the range.
    bool ReadAddress(BYTE& address) const;

    std::unique_ptr<CChildDtmList> m_children;
    LONG m_languageIndex = 1;
    CProgressEvent m_progress;
    BYTE m_first = 0;
    BYTE m_last = 0;
    // The address the combo showed last for a selected row.
    BYTE m_rememberedAddress = 0;
    std::vector<AddressRow> m_rows;
    std::vector<std::wstring> m_comboEntries;
    int m_comboSelection = -1;
    std::wstring m_comboText;
    bool m_comboWantsFocus = false;
    int m_selectedRow = -1;
    AddressPageStatus m_status;
    bool m_addressGroupEnabled = false;
    bool m_closeEnabled = false;
    bool m_refreshEnabled = false;
};

}  // namespace wendal
