/*
 * Hands out a station's label records one at a time, driven by a position that is kept between
 * calls. Position 0 is filled from the catalogue, positions 1 to 16 by the children interface, and
 * the header line is then built from the same position and the text passed with the call. A caller
 * starts with first equal to 1 and repeats until the status reads StatusEnd; a return value of
 * false means only that an output pointer was null.
 */
#include "kpxdtm/CKPXModullabelPrint.h"

#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/ModuleFileInformation.h"
#include "kpxdtm/IKPXChildRecords.h"

#include <algorithm>
#include <memory>

namespace {

// The blanks that fill each template to 120 characters.
constexpr std::size_t SlotLineBlanks = 102;
constexpr std::size_t ModuleLineBlanks = 111;

}  // namespace

CKPXModullabelPrint::CKPXModullabelPrint(CBrenkHWDBProxy* database, const LONG* moduleId, const DWORD* address,
                                         IKPXChildRecords* children, std::function<LONG()> language)
    : m_database(database), m_moduleId(moduleId), m_address(address), m_children(children),
      m_language(std::move(language))
{
}

CKPXModullabelPrint::~CKPXModullabelPrint() = default;

bool CKPXModullabelPrint::GetNextLabel(BYTE first, const std::wstring& labelText, T_MODUL_LABEL* label, LONG* status)
{
    if (!label || !status)
        return false;
    m_labelText = labelText;
    if (first == 1)
        m_position = 0;
    // Past the last slot the label is left untouched and the position stays, so further calls
    // report the end again.
    if (m_position > LastPosition) {
        *status = StatusEnd;
        return true;
    }
    try {
        if (m_position == 0) {
            *status = CentralModuleLabel(label) ? StatusDelivered : StatusFailed;
        } else if (!m_children || !m_children->GetChildLabelTexts(static_cast<BYTE>(m_position), label, status)) {
            *status = StatusFailed;
        }
        // The line depends on m_position, so it must be built before the step to the next slot.
        std::wstring line;
        GetLabelLine(&line);
        label->headerLine = line.c_str();
    } catch (...) {
        *status = StatusFailed;
    }
    ++m_position;
    return true;
}

bool CKPXModullabelPrint::CentralModuleLabel(T_MODUL_LABEL* label)
{
    T_ZV7_MODULINFO module;
    const LONG language = m_language ? m_language() : 1;
    if (!m_database || !m_moduleId ||
        !m_database->getModulInformationByModulID(*m_moduleId, static_cast<E_IF_BRENK_LANGUAGE_INDEX>(language),
                                                  &module))
        return false;
    CComBSTR folder;
    GetModuleDirectory(std::addressof(folder));
    std::wstring picture(module.sTypNumber.m_str ? module.sTypNumber.m_str : L"");
    // A slash cannot stand in a Windows file name, so a type number A/B leads to the picture
    // A-B.emf.
    std::replace(picture.begin(), picture.end(), L'/', L'-');
    label->valid = 1;
    label->slot = 0;
    label->lineCount = 0;
    label->metafilePath = (std::wstring(folder.m_str ? folder.m_str : L"") + L"\\" + picture + L".emf").c_str();
    return true;
}

void CKPXModullabelPrint::GetLabelLine(std::wstring* text)
{
    if (!text)
        return;
    text->clear();
    bool profibus = false;
    if (!m_database || !m_moduleId || !m_address || !m_database->isProfibusKPX(*m_moduleId, &profibus))
        return;
    const DWORD address = *m_address;
    std::wstring line = profibus ? L"FB " + std::to_wstring(static_cast<LONG>(address)) : L"IP ";
    if (!profibus) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            line += std::to_wstring((address >> shift) & 0xFF);
            if (shift > 0)
                line += L'.';
        }
    }
    line += L"  " + m_labelText;
    if (m_position > 0)
        line += L"  Slot " + std::to_wstring(m_position) + std::wstring(SlotLineBlanks, L' ');
    else
        line += std::wstring(ModuleLineBlanks, L' ');
    *text = line.substr(0, MaxLineLength);
}
