/*
 * Collects the project's parameter and configuration bytes for the PROFIBUS master from the
 * owner's values, the catalogue and the slot children. Parameter blocks lie at fixed offsets by
 * slot, whereas configuration bytes are packed one module behind the other. Building the
 * parameters ends with building the configuration, so one call delivers both. The owner must be
 * set first, and exceptions are turned into false.
 */
#include "kpxdtm/CKPXOnlineParameter.h"

#include "common/helperclass/CDebugLogger.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "kpxdtm/CKPXParameter.h"
#include "kpxdtm/IKPXSlotChildren.h"
#include "servicebus/CZV7ValueCollection.h"

#include <cstring>
#include <string>

namespace {

void LogSlot(const char* what, ULONG slot)
{
    GetModuleLogger().LogFormatA(what, std::to_wstring(slot).c_str());
}

// One module's configuration bytes behind the ones taken so far.
bool Append(const T_ZV7_BMCP_MODULE& module, T_BMCP_CONFIG_AREA* area)
{
    // The module's own limit is tested before the copy as well as the room left in the area. On
    // false the area is unchanged.
    if (module.dataLength > CKPXOnlineParameter::ModuleConfigLimit ||
        area->count + module.dataLength > T_BMCP_CONFIG_AREA::Capacity)
        return false;
    std::memcpy(area->bytes + area->count, module.bmcpConfig, module.dataLength);
    area->count += module.dataLength;
    return true;
}

}  // namespace

bool CKPXOnlineParameter::BuildBMCPParameterData(ULONG highestSlot, BYTE* parameters, ULONG* length,
                                                 T_BMCP_CONFIG_AREA* configuration)
{
    if (!m_owner || !parameters || !length || !configuration)
        return false;
    try {
        // Cleared in full, so that a slot without a child, lying between two others, goes out as
        // zeros.
        std::memset(parameters, 0, ParameterBufferLength);
        BYTE* user = parameters + ParameterLead;
        CZV7ValueCollection* values = m_owner->GetParameterCollection();
        if (!values || !values->EncodeValues(static_cast<int>(CentralBlockLength), user))
            return false;
        IKPXSlotChildren* children = m_owner->GetSlotChildren();
        ULONG lastChild = 0;
        for (ULONG slot = 1; children && slot <= SlotCount; ++slot) {
            if (!children->HasChild(slot))
                continue;
            BYTE block[SlotBlockLength] = {};
            if (!children->GetChildParameterBlock(slot, block)) {
                LogSlot("bus-master record: no parameter block from the module in slot %ls", slot);
                return false;
            }
            std::memcpy(user + CentralBlockLength + (slot - 1) * SlotBlockLength, block, SlotBlockLength);
            // The last child decides the length, not the number of children: with slots 1 and 3
            // filled it is 2 + 10 + 3 * 14 = 54, including the zero block of slot 2.
            lastChild = slot;
        }
        *length = ParameterLead + CentralBlockLength + SlotBlockLength * lastChild;
        return BuildBMCPConfigData(highestSlot, configuration);
    } catch (...) {
        return false;
    }
}

bool CKPXOnlineParameter::BuildBMCPConfigData(ULONG highestSlot, T_BMCP_CONFIG_AREA* configuration)
{
    if (!m_owner || !configuration)
        return false;
    try {
        *configuration = T_BMCP_CONFIG_AREA();
        CBrenkHWDBProxy* database = m_owner->GetCatalogue();
        T_ZV7_BMCP_MODULE central;
        if (!database || !database->getModulConfigInformationBMCP(m_owner->GetModuleId(), &central) ||
            !Append(central, configuration))
            return false;
        IKPXSlotChildren* children = m_owner->GetSlotChildren();
        // Unlike the parameter blocks, no slot is skipped here: one that delivers no channel data
        // up to highestSlot fails the whole build.
        for (ULONG slot = 1; slot <= highestSlot && slot <= SlotCount; ++slot) {
            T_ZV7_BMCP_MODULE module;
            if (!children || !children->GetChildChannelData(slot, &module) || !Append(module, configuration)) {
                LogSlot("bus-master record: the configuration of the module in slot %ls cannot be taken", slot);
                return false;
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}
