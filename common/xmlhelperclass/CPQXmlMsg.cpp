#include "common/xmlhelperclass/CPQXmlMsg.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "common/xmlhelperclass/E_ERROR.h"

namespace {

// Folder and file names may come written the Windows way ("XML-Files\").
std::wstring NativePath(const CComBSTR& path)
{
    std::wstring text = path.ToWString();
    for (wchar_t& c : text) {
        if (c == L'\\')
            c = CPQXmlMsg::PathSeparator;
    }
    return text;
}

}  // namespace

CPQXmlMsg::CPQXmlMsg(CComBSTR schemaFolder)
{
    std::wstring folder = NativePath(schemaFolder);
    if (folder.empty())
        throw ERR_INSTALL_PATH;
    if (folder.back() != PathSeparator)
        folder.push_back(PathSeparator);
    std::error_code error;
    if (!std::filesystem::is_directory(std::filesystem::path(folder), error))
        throw ERR_INSTALL_PATH;
    m_schemaFolder = folder;
}

CPQXmlMsg::~CPQXmlMsg() = default;

CComBSTR CPQXmlMsg::GetSchemaFilePath(CComBSTR fileName) const
{
    return CComBSTR(NativePath(m_schemaFolder) + NativePath(fileName));
}

CComBSTR CPQXmlMsg::GetSubfolderSchemaFilePath(CComBSTR fileName, CComBSTR subFolder) const
{
    return CComBSTR(NativePath(m_schemaFolder) + NativePath(subFolder) + NativePath(fileName));
}
