// The station's configuration and parameters against the project
// (CKPXOnlineParameter): for the online compare on the identification list,
// for the upload on the configuration answer.
#include "kpxdtm/CKPXOnlineParameter.h"

#include "dtmcore/CBrenkHWDBProxy.h"
#include "kpxdtm/CKPXParameter.h"
#include "kpxdtm/IKPXSlotChildren.h"
#include "kpxdtm/KPXStringTable.h"
#include "servicebus/CZV7ValueCollection.h"

#include <cstring>

namespace {

// Lets the checks name a text without testing the pointer each time; a caller that wants no text
// passes null.
void Say(LONG* textId, LONG id)
{
    if (textId)
        *textId = id;
}

}  // namespace

// The length must be the head plus whole records. With the identification form, 55 bytes give (55
// - 22) / 11 = 3 modules, while 60 bytes leave a remainder of 5 and are refused. The comparison
// with the head comes first because the unsigned subtraction would wrap for a shorter list. On
// false, *count is not written.
bool CKPXOnlineParameter::ModuleCount(const T_LIST_FORM& form, ULONG length, ULONG* count)
{
    if (length < form.head || (length - form.head) % form.record != 0 || (length - form.head) / form.record > SlotCount)
        return false;
    *count = (length - form.head) / form.record;
    return true;
}

bool CKPXOnlineParameter::CheckExtended(const T_LIST_FORM& form, const BYTE* data, ULONG length, LONG* textId)
{
    ULONG modules = 0;
    if (!data || !ModuleCount(form, length, &modules)) {
        Say(textId, KPX_TEXT_UNEXPECTED_RESPONSE);
        return false;
    }
    // The same byte index serves the head and the records. ModuleCount has already made sure that
    // the whole head is there.
    if (data[form.extendedByte] == 0) {
        Say(textId, KPX_TEXT_NO_EXTENDED_KPX);
        return false;
    }
    for (ULONG i = 0; i < modules; ++i) {
        const BYTE* record = data + form.head + i * form.record;
        // Empty slots are skipped, since only a real module has to offer the extended parameters.
        // The first module that lacks them decides the text, counted from the text of slot 1.
        if (record[0] > NoModuleType && record[form.extendedByte] == 0) {
            Say(textId, KPX_TEXT_NO_EXTENDED_SLOT1 + static_cast<LONG>(i));
            return false;
        }
    }
    return true;
}

bool CKPXOnlineParameter::CheckExtendedParameterSupport(const BYTE* configuration, ULONG length, LONG* textId)
{
    return CheckExtended(IdentForm, configuration, length, textId);
}

bool CKPXOnlineParameter::CheckExtendedParameterSupport6(const BYTE* configuration, ULONG length, LONG* textId)
{
    return CheckExtended(ConfigForm, configuration, length, textId);
}

bool CKPXOnlineParameter::CheckSlotExtendedSupport(LONG slot, const BYTE* configuration, ULONG length, LONG* textId)
{
    // This text stays when the slot is out of range, lies beyond the list or holds no module; the
    // other failures overwrite it.
    Say(textId, KPX_TEXT_INDEX_ERROR);
    ULONG modules = 0;
    if (!configuration || !ModuleCount(IdentForm, length, &modules)) {
        Say(textId, KPX_TEXT_UNEXPECTED_RESPONSE);
        return false;
    }
    if (slot < 1 || slot > static_cast<LONG>(SlotCount) || static_cast<ULONG>(slot) > modules)
        return false;
    const BYTE* record = configuration + IdentHeadLength + (slot - 1) * IdentRecordLength;
    if (record[0] <= NoModuleType)
        return false;
    if (record[IdentForm.extendedByte] == 0) {
        Say(textId, KPX_TEXT_NO_EXTENDED_KPX + slot);
        return false;
    }
    return true;
}

// Compares only the slots in which the project has a child; a station module without a child is
// not reported here. The central module's hardware number is compared on request, which the
// identification list uses and the six-byte form does not.
bool CKPXOnlineParameter::CheckModules(const T_LIST_FORM& form, bool central, const BYTE* data, ULONG length,
                                       LONG* textId)
{
    ULONG modules = 0;
    if (!m_owner || !data || !ModuleCount(form, length, &modules)) {
        Say(textId, KPX_TEXT_UNEXPECTED_RESPONSE);
        return false;
    }
    if (central) {
        PQ_IF_ZV7ConfigInfo configured{};
        CBrenkHWDBProxy* catalogue = m_owner->GetCatalogue();
        if (!catalogue || !catalogue->getModulConfigInformation(m_owner->GetModuleId(), &configured) ||
            data[1] != static_cast<BYTE>(configured.hardwareNumber)) {
            Say(textId, KPX_TEXT_KPX_MISMATCH);
            return false;
        }
    }
    IKPXSlotChildren* children = m_owner->GetSlotChildren();
    for (ULONG slot = 1; children && slot <= SlotCount; ++slot) {
        if (!children->HasChild(slot))
            continue;
        BYTE project[ModuleRecordLength] = {};
        const BYTE* station = data + form.head + (slot - 1) * form.record;
        // The slot is tested against the list first, so that no record beyond its end is read.
        // Byte 1 must agree fully, byte 0 only in its upper four bits: 0x21 and 0x23 match because
        // both carry 2, while 0x31 does not. The lower four bits hold the operation mode, which
        // may differ.
        const bool matches = slot <= modules && station[0] > NoModuleType &&
                             children->GetChildConfigBlock(slot, project) && station[1] == project[1] &&
                             (station[0] >> 4) == (project[0] >> 4);
        if (!matches) {
            Say(textId, KPX_TEXT_MODULE_MISMATCH_SLOT1 + static_cast<LONG>(slot) - 1);
            return false;
        }
    }
    return true;
}

bool CKPXOnlineParameter::CheckModulesMatchProject(const BYTE* configuration, ULONG length, LONG* textId)
{
    return CheckModules(IdentForm, true, configuration, length, textId);
}

bool CKPXOnlineParameter::CheckModulesMatchProject6(const BYTE* configuration, ULONG length, LONG* textId)
{
    return CheckModules(ConfigForm, false, configuration, length, textId);
}

// onlySlot 0 compares the central module and all slots, another value just that slot. When the
// central blocks differ, no text is set here, so the one the caller has put in beforehand stands.
bool CKPXOnlineParameter::CompareParameters(LONG onlySlot, const BYTE* configuration, ULONG configurationLength,
                                            const BYTE* parameters, ULONG parameterLength, LONG* textId)
{
    ULONG modules = 0;
    if (!m_owner || !configuration || !parameters || !ModuleCount(IdentForm, configurationLength, &modules) ||
        parameterLength < CentralBlockLength) {
        Say(textId, KPX_TEXT_UNEXPECTED_RESPONSE);
        return false;
    }
    // Division drops an incomplete last block: 10 + 3 * 14 = 52 bytes give 3 blocks, and 60 bytes
    // give 3 as well. A slot beyond the count is treated as different if it has a child.
    const ULONG blocks = std::min<ULONG>((parameterLength - CentralBlockLength) / SlotBlockLength, SlotCount);
    if (onlySlot == 0) {
        // Only the bits the catalogue's parameters cover are the project's:
        // the project's values written over the station's block leave it
        // as it is when they agree. Bits no parameter covers (the upload
        // keeps nothing of them) do not count.
        BYTE central[CentralBlockLength];
        std::memcpy(central, parameters, CentralBlockLength);
        CZV7ValueCollection* values = m_owner->GetParameterCollection();
        if (!values || !values->EncodeValues(static_cast<int>(CentralBlockLength), central) ||
            std::memcmp(central, parameters, CentralBlockLength) != 0)
            return false;
    }
    IKPXSlotChildren* children = m_owner->GetSlotChildren();
    for (ULONG slot = 1; slot <= SlotCount; ++slot) {
        if (onlySlot != 0 && static_cast<ULONG>(onlySlot) != slot)
            continue;
        bool equal = true;
        if (children && children->HasChild(slot)) {
            // As for the central module, only what the catalogue covers.
            BYTE project[SlotBlockLength] = {};
            const BYTE* station = parameters + CentralBlockLength + (slot - 1) * SlotBlockLength;
            // A slot the station did not report, a missing block and a child that cannot deliver
            // its own all count as a difference.
            equal = slot <= modules && slot <= blocks && children->GetChildParameterBlock(slot, project);
            // Blocks that agree byte for byte need no catalogue; only a difference is worth the
            // overlay, which tells whether it lies in bits that a parameter covers.
            if (equal && std::memcmp(project, station, SlotBlockLength) != 0) {
                BYTE overlaid[SlotBlockLength];
                std::memcpy(overlaid, station, SlotBlockLength);
                equal =
                    OverlayChildBlock(slot, project, overlaid) && std::memcmp(overlaid, station, SlotBlockLength) == 0;
            }
        } else if (slot <= modules) {
            // Without a child, the slot agrees only when the station has no module there either.
            equal = configuration[IdentHeadLength + (slot - 1) * IdentRecordLength] <= NoModuleType;
        }
        if (!equal) {
            Say(textId, KPX_TEXT_PARAMETERS_DIFFER_SLOT1 + static_cast<LONG>(slot) - 1);
            return false;
        }
    }
    return true;
}

// Works in place on the caller's copy of the station block. On false the copy may already be
// partly overwritten and must not be compared.
bool CKPXOnlineParameter::OverlayChildBlock(ULONG slot, const BYTE* project, BYTE* station)
{
    IKPXSlotChildren* children = m_owner->GetSlotChildren();
    CBrenkHWDBProxy* catalogue = m_owner->GetCatalogue();
    LONG moduleId = 0;
    if (!children || !catalogue || !children->GetChildModuleId(slot, &moduleId))
        return false;
    constexpr int length = static_cast<int>(SlotBlockLength);
    // Each id gets a fresh collection, which takes its values from the project block and writes
    // them over the station block. Bits outside its descriptions thus keep the station's content.
    auto overlay = [&](LONG id, bool signalLevel) {
        CZV7ValueCollection values(catalogue, CZV7ValueCollection::KindParameters, signalLevel, nullptr);
        return values.LoadDescriptions(static_cast<int>(id)) && values.DecodeValues(length, project) &&
               values.EncodeValues(length, station);
    };
    if (!overlay(moduleId, false))
        return false;
    CZV7ValueCollection signals(catalogue, CZV7ValueCollection::KindSignals, false, nullptr);
    if (!signals.LoadDescriptions(static_cast<int>(moduleId)))
        return false;
    LONG signal = 0;
    T_ZV7_VALUE record;
    // Each signal id found for the module is then loaded as a parameter set of its own. A module
    // without signals passes with its own parameters alone.
    for (bool first = true; signals.GetNextValue(first, &signal, &record); first = false)
        if (!overlay(signal, true))
            return false;
    return true;
}

bool CKPXOnlineParameter::CompareModuleParameters(const BYTE* configuration, ULONG configurationLength,
                                                  const BYTE* parameters, ULONG parameterLength, LONG* textId)
{
    // Set in advance for a difference in the central block; a differing slot replaces it with its
    // own text.
    Say(textId, KPX_TEXT_KPX_PARAMETERS_DIFFER);
    return CompareParameters(0, configuration, configurationLength, parameters, parameterLength, textId);
}

bool CKPXOnlineParameter::CompareSlotParameters(LONG slot, const BYTE* configuration, ULONG configurationLength,
                                                const BYTE* parameters, ULONG parameterLength, LONG* textId)
{
    Say(textId, KPX_TEXT_INDEX_ERROR);
    // Slot 0 must be stopped here, because CompareParameters would take it as the request to
    // compare everything.
    if (slot < 1 || slot > static_cast<LONG>(SlotCount))
        return false;
    return CompareParameters(slot, configuration, configurationLength, parameters, parameterLength, textId);
}
