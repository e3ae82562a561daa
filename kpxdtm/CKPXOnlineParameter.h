// The central module's transfers with its station. Here: the two builders
// that put the station's configuration together for the PROFIBUS master,
// the user parameter data (the central module's block and one block per
// slot) and the configuration bytes of the central module and its slots.
#pragma once

#include "platform/win/WinTypes.h"

class CKPXParameter;

// The configuration bytes of the central module and its slots.
struct T_BMCP_CONFIG_AREA {
    static constexpr ULONG Capacity = 306;
    BYTE bytes[Capacity] = {};
    ULONG count = 0;
};

class CKPXOnlineParameter {
public:
    static constexpr ULONG CentralBlockLength = 10;
    static constexpr ULONG SlotBlockLength = 14;
    static constexpr ULONG SlotCount = 16;
    // Two leading bytes that the record does not take, then the user parameter data.
    static constexpr ULONG ParameterLead = 2;
    static constexpr ULONG UserParameterCapacity = CentralBlockLength + SlotCount * SlotBlockLength;
    static constexpr ULONG ParameterBufferLength = ParameterLead + UserParameterCapacity;
    // The most configuration bytes one module brings.
    static constexpr ULONG ModuleConfigLimit = 18;

    CKPXOnlineParameter() = default;
    CKPXOnlineParameter(const CKPXOnlineParameter&) = delete;
    CKPXOnlineParameter& operator=(const CKPXOnlineParameter&) = delete;

    // The data set whose values and children the builders read; not owned.
    void SetOwner(CKPXParameter* owner) { m_owner = owner; }

    // parameters: ParameterBufferLength bytes; *length becomes U + 2 with U
    // = 10 + 14·m, m the last slot holding a child. Builds the
    // configuration area as well (highestSlot: the last slot whose bytes it takes).
    bool BuildBMCPParameterData(ULONG highestSlot, BYTE* parameters, ULONG* length, T_BMCP_CONFIG_AREA* configuration);
    // The central module's bytes from the catalogue, then slots 1..highestSlot.
    bool BuildBMCPConfigData(ULONG highestSlot, T_BMCP_CONFIG_AREA* configuration);

private:
    CKPXParameter* m_owner = nullptr;
};
