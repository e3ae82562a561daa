/*
 * Opens a GSD file in the constructor, measures it, and delivers its content as wide text through
 * ReadAll. A failed step leaves a Win32 error code in m_errorCode, and ReadAll then gives the text
 * of FormatError in place of the content. The file stays open until the destructor.
 */
#include "dtmcore/CGSDLoader.h"

#include "common/helperclass/ModuleIdentity.h"
#include "platform/win/CodePage.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/LastError.h"
#include "platform/win/Path.h"

#include <cerrno>
#include <cwchar>
#include <filesystem>
#include <vector>

CGSDLoader::CGSDLoader(const wchar_t* path) : m_path(path ? path : L"")
{
    // The file beside the library is trusted as the library is; a missing
    // one is told by the open below.
    std::string why;
    // symlink_status looks at the link itself, so a link without a target still goes through the
    // path check.
    std::error_code missing;
    if (std::filesystem::exists(std::filesystem::symlink_status(zv7::win::ToNativePath(m_path), missing)) &&
        !IsTrustedModulePath(m_path, &why)) {
        OutputDebugStringA(("GSD file not read: " + why + "\n").c_str());
        m_errorCode = ERROR_ACCESS_DENIED;
        return;
    }
    // Cleared so that an older errno is not taken for the reason of a failed open.
    errno = 0;
    m_file = std::fopen(zv7::win::ToNativePath(m_path).c_str(), "rb");
    if (!m_file) {
        m_errorCode = errno != 0 ? zv7::win::ErrnoToWin32Error(errno) : ERROR_FILE_NOT_FOUND;
        return;
    }
    if (std::fseek(m_file, 0, SEEK_END) != 0 || (m_length = std::ftell(m_file)) < 0 ||
        std::fseek(m_file, 0, SEEK_SET) != 0) {
        m_length = 0;
        m_errorCode = ERROR_READ_FAULT;
    }
}

CGSDLoader::~CGSDLoader()
{
    if (m_file)
        std::fclose(m_file);
}

// Reads from the current file position, which is the start only for the first call, so call it
// once per object.
void CGSDLoader::ReadAll(CComBSTR* text)
{
    if (!text)
        return;
    if (m_errorCode == 0 && m_file) {
        std::vector<char> bytes(static_cast<std::size_t>(m_length) + 1, 0);
        const std::size_t read = std::fread(bytes.data(), 1, static_cast<std::size_t>(m_length), m_file);
        if (read != static_cast<std::size_t>(m_length) && std::ferror(m_file)) {
            m_errorCode = ERROR_READ_FAULT;
        } else {
            // The file is read as text: a carriage return before a line feed goes.
            std::vector<char> lines;
            lines.reserve(read);
            // Only the pair is shortened: "a\r\nb" becomes "a\nb", while a lone carriage return
            // stays.
            for (std::size_t i = 0; i < read; ++i)
                if (!(bytes[i] == '\r' && i + 1 < read && bytes[i + 1] == '\n'))
                    lines.push_back(bytes[i]);
            std::wstring wide(lines.size(), L'\0');
            // Windows-1252 gives one wide character per byte, so a buffer of the same length is
            // enough.
            const int chars =
                lines.empty() ? 0
                              : MultiByteToWideChar(CP_WINDOWS_1252, 0, lines.data(), static_cast<int>(lines.size()),
                                                    wide.data(), static_cast<int>(wide.size()));
            wide.resize(chars > 0 ? static_cast<std::size_t>(chars) : 0);
            *text = wide.c_str();
            return;
        }
    }
    *text = FormatError();
}

CComBSTR CGSDLoader::FormatError() const
{
    wchar_t message[128];
    std::swprintf(message, sizeof(message) / sizeof(message[0]), ErrorFormat, static_cast<int>(m_errorCode));
    return CComBSTR(message);
}
