// What the central-module DTM tells the frame about itself: its name and
// vendor, and as its device types every central module of the catalogue,
// PROFIBUS variants first, then Ethernet, the kind 30000 modules and
// Ethernet/IP.
#pragma once

#include "dtmcore/CDtmInformation.h"
#include "hwdb/HWDBRecords.h"

#include <cstddef>
#include <memory>

class CBrenkHWDBProxy;
class CLanguageResources;

class CKPXInformation : public CDtmInformation {
public:
    // The catalogue's module kinds of central modules, in the order listed.
    static constexpr LONG CentralModuleKinds[] = {2, 3, 30000, 4};
    static constexpr std::size_t CentralModuleKindCount = sizeof(CentralModuleKinds) / sizeof(CentralModuleKinds[0]);
    static constexpr ULONG ManufacturerId = 158;
    // The ident number of the bus-master configuration record.
    static constexpr ULONG DeviceTypeId = 1178;
    static constexpr LONG ProtocolProfibusDPV1 = 1;
    static constexpr LONG ProtocolStationBus = 3;

    // The language texts (not owned) give the name and vendor; the
    // catalogue is shared with the DTM's other objects.
    CKPXInformation(CComBSTR version, CComBSTR date, std::shared_ptr<CBrenkHWDBProxy> database,
                    CLanguageResources* language);

    // The next central module of the catalogue, kind after kind.
    bool GetDeviceTypeInfo(BYTE first, T_DEVICE_TYPE_INFO* info) override;

    bool AddEthernetDeviceType(ULONG* position, T_DEVICE_TYPE_INFO* info);
    bool AddEthernetIPDeviceType(ULONG* position, T_DEVICE_TYPE_INFO* info);
    bool AddDeviceType30000(ULONG* position, T_DEVICE_TYPE_INFO* info);
    bool AddDeviceType4(ULONG* position, T_DEVICE_TYPE_INFO* info);

    // The module of the kind (index into CentralModuleKinds) at the position.
    static bool GetCentralModule(CBrenkHWDBProxy* database, LONG language, std::size_t kind, ULONG* position,
                                 T_ZV7_MODULINFO* module);
    // A central module as a device type: its name, the library's version
    // and date, the GSD file of the library's folder (read anew each time),
    // both languages, PROFIBUS DP/V1 required and the station bus supported.
    static void Describe(const T_ZV7_MODULINFO& module, CLanguageResources* language, const CComBSTR& version,
                         const CComBSTR& date, T_DEVICE_TYPE_INFO* info);

private:
    bool AddDeviceType(std::size_t kind, ULONG* position, T_DEVICE_TYPE_INFO* info);
    bool Fill(const T_ZV7_MODULINFO& module, T_DEVICE_TYPE_INFO* info);
    LONG Language() const;

    std::shared_ptr<CBrenkHWDBProxy> m_database;
    CLanguageResources* m_language;
    CComBSTR m_vendor;
    std::size_t m_kind = 0;
    ULONG m_position = 0;
};
