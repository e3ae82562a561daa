/*
 * Answers the frame's questions about the DTM from the language texts and the module catalogue.
 * The constructor sets name and vendor once, with the texts the resources give at that moment.
 * After that GetDeviceTypeInfo delivers one I/O module per call, and m_position carries the place
 * in the catalogue from one call to the next. The record is built in a local variable and handed
 * out as the last step.
 */
#include "grtdtm/CGRTInformation.h"

#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/CGSDLoader.h"
#include "dtmcore/CLanguageResources.h"
#include "dtmcore/ModuleFileInformation.h"
#include "grtdtm/CGRTParameter.h"
#include "grtdtm/GRTStringTable.h"

#include <memory>
#include <string>

namespace {

// An empty CComBSTR can hold a null pointer, and a std::wstring must not be constructed from null.
std::wstring Text(const CComBSTR& text)
{
    return text.m_str ? std::wstring(text.m_str) : std::wstring();
}

}  // namespace

CGRTInformation::CGRTInformation(CComBSTR version, CComBSTR date, std::shared_ptr<CBrenkHWDBProxy> database,
                                 CLanguageResources* language)
    : CDtmInformation(version, date), m_database(std::move(database)), m_language(language)
{
    CComBSTR name;
    CComBSTR vendor;
    if (m_language) {
        // CComBSTR overloads the & operator to give a BSTR*, so std::addressof is needed to get
        // the address of the object itself.
        m_language->LoadText(GRT_TEXT_DTM_NAME, std::addressof(name));
        m_language->LoadText(GRT_TEXT_VENDOR, std::addressof(vendor));
    }
    SetName(name);
    SetVendor(vendor);
}

bool CGRTInformation::GetDeviceTypeInfo(BYTE first, T_DEVICE_TYPE_INFO* info)
{
    if (!info || !m_database)
        return false;
    try {
        // Any value of first other than 1 goes on from the place the previous call left.
        if (first == 1)
            m_position = 0;
        const LONG language = m_language ? m_language->GetLanguage() : ILanguageResources::English;
        T_ZV7_MODULINFO module;
        if (!m_database->getModulInformation(E_IF_GRT, static_cast<E_IF_BRENK_LANGUAGE_INDEX>(language), &m_position,
                                             &module))
            return false;
        T_DEVICE_TYPE_INFO filled;
        filled.name = (Text(module.sTypNumber) + L" " + Text(module.sModulName)).c_str();
        CComBSTR folder;
        CComBSTR file;
        // Emptied before the load, so that a failed one leads to the "no GSD" text below and not
        // to the text of an earlier call.
        m_gsdText.Empty();
        if (GetModuleDirectory(std::addressof(folder)) && m_language &&
            m_language->LoadText(GRT_TEXT_GSD_FILE, std::addressof(file)))
            CGSDLoader((Text(folder) + L"\\" + Text(file)).c_str()).ReadAll(std::addressof(m_gsdText));
        filled.deviceTypeInformation = m_gsdText;
        if (m_language) {
            if (filled.deviceTypeInformation.IsEmpty())
                m_language->LoadText(GRT_TEXT_NO_GSD, std::addressof(filled.deviceTypeInformation));
            m_language->LoadText(GRT_TEXT_VENDOR, std::addressof(filled.vendor));
        }
        filled.deviceTypeId = module.uModulID;
        filled.manufacturerId = CGRTParameter::ManufacturerId;
        filled.languageCount = 2;
        filled.languageIds[0] = 0x0407;
        filled.languageIds[1] = 0x0409;
        filled.requiredProtocol = CGRTParameter::ProtocolStationBus;
        LONG channels = 0;
        // On this failure the caller's record stays as it was, because info is written after the
        // last check.
        if (!m_database->getModulHartChannels(static_cast<LONG>(module.uModulID), &channels))
            return false;
        filled.supportedProtocol = channels != 0 ? CGRTParameter::ProtocolHart : 0;
        T_VERSION_INFO version;
        GetVersionInformation(&version);
        filled.version = version.version;
        filled.date = version.date;
        filled.subDeviceType = std::to_wstring(static_cast<LONG>(module.uModulID)).c_str();
        *info = filled;
        return true;
    } catch (...) {
        return false;
    }
}
