/*
 * Builds the drawing's path from the configured module's type number: database lookup, replacement
 * of slashes, a check of the name, then directory, prefix, number and extension are joined. The
 * caller's text is written only in the last step, so a failure before it leaves that text
 * unchanged.
 */
#include "servicebus/CZV7ModulConnection.h"

#include "common/helperclass/CBSTRConverter.h"
#include "common/helperclass/CDebugLogger.h"
#include "common/helperclass/ModuleIdentity.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/CLanguageResources.h"
#include "dtmcore/ModuleFileInformation.h"

#include "platform/win/CodePage.h"
#include "platform/win/Path.h"

#include <filesystem>
#include <memory>
#include <string_view>

CZV7ModulConnection::CZV7ModulConnection(CBrenkHWDBProxy* database, const LONG* moduleId, CLanguageResources* language)
    : m_database(database), m_moduleId(moduleId), m_language(language)
{
}

CZV7ModulConnection::~CZV7ModulConnection() = default;

bool CZV7ModulConnection::GetConnectionPicturePath(CComBSTR* path)
{
    if (!path || !m_database || !m_moduleId)
        return false;
    try {
        const auto language = static_cast<E_IF_BRENK_LANGUAGE_INDEX>(m_language ? m_language->GetLanguage()
                                                                                : ILanguageResources::English);
        T_ZV7_MODULINFO module;
        if (!m_database->getModulInformationByModulID(*m_moduleId, language, &module))
            return false;
        CComBSTR typeNumber = module.sTypNumber;
        if (typeNumber.Length() > 0 && !CBSTRConverter().ReplaceChar(typeNumber, L'/', L'-'))
            return false;
        // The type number becomes part of a file name: it must not lead
        // anywhere else than into the library's folder.
        const std::wstring_view name(typeNumber.m_str ? typeNumber.m_str : L"", typeNumber.Length());
        // Runs after the replacement, so slashes are already gone. Two dots are refused anywhere
        // in the name, so "12..34" fails too.
        if (name.find(L'\\') != std::wstring_view::npos || name.find(L"..") != std::wstring_view::npos)
            return false;
        CComBSTR file;
        if (!GetModuleDirectory(std::addressof(file)))
            file = L"";
        // The prefix brings the separating backslash, so none is added here.
        file += FilePrefix;
        file += typeNumber;
        file += FileExtension;
        // A picture that others may have changed is not handed out.
        std::string why;
        std::error_code missing;
        // symlink_status does not follow links, so a link whose target is missing still counts as
        // existing and is checked. An absent file skips the check and its path is handed out.
        if (std::filesystem::exists(
                std::filesystem::symlink_status(zv7::win::ToNativePath(file.ToWString()), missing)) &&
            !IsTrustedModulePath(file.ToWString(), &why)) {
            GetModuleLogger().LogWide(zv7::win::Utf8ToWide("picture not used: " + why).c_str());
            return false;
        }
        *path = file;
        return true;
    } catch (...) {
        return false;
    }
}
