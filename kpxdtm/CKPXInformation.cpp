/*
 * Lists the central modules of the hardware catalogue one at a time as device types for the frame.
 * The caller starts the walk with first equal to 1 and repeats the call until it returns false;
 * m_kind and m_position hold the place between calls. For each step the module record is fetched
 * from the catalogue, then joined with the version data, language texts and GSD text into the
 * caller's structure. The cursor has no lock here, so two interleaved walks would disturb each
 * other.
 */
#include "kpxdtm/CKPXInformation.h"

#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/CGSDLoader.h"
#include "dtmcore/CLanguageResources.h"
#include "dtmcore/ModuleFileInformation.h"
#include "kpxdtm/KPXStringTable.h"

#include <memory>
#include <string>

CKPXInformation::CKPXInformation(CComBSTR version, CComBSTR date, std::shared_ptr<CBrenkHWDBProxy> database,
                                 CLanguageResources* language)
    : CDtmInformation(version, date), m_database(std::move(database)), m_language(language)
{
    CComBSTR name;
    if (m_language) {
        // std::addressof hands over the CComBSTR object itself; its overloaded & would give the
        // address of the inner BSTR. Without language texts, name and vendor stay empty.
        m_language->LoadText(KPX_TEXT_DTM_NAME, std::addressof(name));
        m_language->LoadText(KPX_TEXT_VENDOR, std::addressof(m_vendor));
    }
    SetName(name);
    SetVendor(m_vendor);
}

LONG CKPXInformation::Language() const
{
    // English as the fallback lets the catalogue be queried even without language texts.
    return m_language ? m_language->GetLanguage() : ILanguageResources::English;
}

bool CKPXInformation::GetCentralModule(CBrenkHWDBProxy* database, LONG language, std::size_t kind, ULONG* position,
                                       T_ZV7_MODULINFO* module)
{
    // kind is an index and not the catalogue's number: 2 selects 30000, while 30000 itself is
    // refused.
    if (!database || !position || !module || kind >= CentralModuleKindCount)
        return false;
    // The catalogue works on a copy, so the caller's position is never changed here and the caller
    // has to advance it.
    ULONG asked = *position;
    // The catalogue may move the position on also when it finds nothing.
    const bool found = database->getModulInformation(static_cast<E_IF_ZV7MODUL_TYPE>(CentralModuleKinds[kind]),
                                                     static_cast<E_IF_BRENK_LANGUAGE_INDEX>(language), &asked, module);
    return found;
}

bool CKPXInformation::GetDeviceTypeInfo(BYTE first, T_DEVICE_TYPE_INFO* info)
{
    if (first == 1) {
        m_kind = 0;
        m_position = 0;
    }
    // One call can cross several kinds. If kind 0 holds two modules, positions 0 and 1 succeed;
    // the third call fails at position 2, moves to kind 1 and tries position 0 at once. A kind
    // without modules is skipped the same way. After the last kind, calls return false until first
    // is 1 again.
    while (m_kind < CentralModuleKindCount) {
        ULONG position = m_position;
        if (AddDeviceType(m_kind, &position, info)) {
            ++m_position;
            return true;
        }
        ++m_kind;
        m_position = 0;
    }
    return false;
}

bool CKPXInformation::AddEthernetDeviceType(ULONG* position, T_DEVICE_TYPE_INFO* info)
{
    return AddDeviceType(0, position, info);
}

bool CKPXInformation::AddEthernetIPDeviceType(ULONG* position, T_DEVICE_TYPE_INFO* info)
{
    return AddDeviceType(1, position, info);
}

bool CKPXInformation::AddDeviceType30000(ULONG* position, T_DEVICE_TYPE_INFO* info)
{
    return AddDeviceType(2, position, info);
}

bool CKPXInformation::AddDeviceType4(ULONG* position, T_DEVICE_TYPE_INFO* info)
{
    return AddDeviceType(3, position, info);
}

bool CKPXInformation::AddDeviceType(std::size_t kind, ULONG* position, T_DEVICE_TYPE_INFO* info)
{
    T_ZV7_MODULINFO module;
    try {
        // The order matters: info is tested before the catalogue is asked, and Fill runs only on a
        // module that was found. An exception counts as "not found", which makes GetDeviceTypeInfo
        // go on to the next kind.
        return info && GetCentralModule(m_database.get(), Language(), kind, position, &module) && Fill(module, info);
    } catch (...) {
        return false;
    }
}

bool CKPXInformation::Fill(const T_ZV7_MODULINFO& module, T_DEVICE_TYPE_INFO* info)
{
    T_VERSION_INFO version;
    GetVersionInformation(&version);
    Describe(module, m_language, version.version, version.date, info);
    return true;
}

void CKPXInformation::Describe(const T_ZV7_MODULINFO& module, CLanguageResources* language, const CComBSTR& version,
                               const CComBSTR& date, T_DEVICE_TYPE_INFO* info)
{
    // Everything is gathered in a local record and copied at the end, so an exception on the way
    // leaves the caller's structure as it was.
    T_DEVICE_TYPE_INFO filled;
    CComBSTR folder;
    CComBSTR gsdName;
    if (GetModuleDirectory(std::addressof(folder)) && language &&
        language->LoadText(KPX_TEXT_GSD_FILE, std::addressof(gsdName))) {
        std::wstring path(folder.m_str ? folder.m_str : L"");
        path += L"\\";
        path += gsdName.m_str;
        CGSDLoader(path.c_str()).ReadAll(std::addressof(filled.deviceTypeInformation));
    }
    // Covers a missing folder or file name as well as a GSD read that gave no text.
    if (filled.deviceTypeInformation.IsEmpty() && language)
        language->LoadText(KPX_TEXT_NO_GSD, std::addressof(filled.deviceTypeInformation));
    std::wstring name(module.sTypNumber.m_str ? module.sTypNumber.m_str : L"");
    name += L" ";
    name += module.sModulName.m_str ? module.sModulName.m_str : L"";
    filled.name = name;
    if (language)
        language->LoadText(KPX_TEXT_VENDOR, std::addressof(filled.vendor));
    filled.version = version;
    filled.date = date;
    filled.manufacturerId = ManufacturerId;
    filled.deviceTypeId = DeviceTypeId;
    // The module's id in decimal tells the modules apart, since manufacturer and device type id
    // are the same for all of them.
    filled.subDeviceType = std::to_wstring(static_cast<LONG>(module.uModulID));
    // The count must match the number of languageIds entries set below.
    filled.languageCount = 2;
    filled.languageIds[0] = 0x0407;
    filled.languageIds[1] = 0x0409;
    filled.requiredProtocol = ProtocolProfibusDPV1;
    filled.supportedProtocol = ProtocolStationBus;
    if (info)
        *info = filled;
}
