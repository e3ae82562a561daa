/*
 * Converts paths between backslashed wide text and the slashed UTF-8 the file system uses, and
 * builds absolute paths on top of that. GetFullPathNameW works on the native form, converts the
 * result back and hands it to CopyPathOrSizeNeeded, whose return value tells it whether the buffer
 * was filled.
 */
#include "platform/win/Path.h"

#include <unistd.h>

#include <vector>

#include "platform/win/CodePage.h"
#include "platform/win/LastError.h"

namespace zv7::win {

std::string ToNativePath(std::wstring_view path)
{
    std::string native = WideToUtf8(path);
    for (char& c : native) {
        if (c == '\\') {
            c = '/';
        }
    }
    return native;
}

std::wstring FromNativePath(std::string_view path)
{
    std::wstring wide = Utf8ToWide(path);
    for (wchar_t& c : wide) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return wide;
}

DWORD CopyPathOrSizeNeeded(const std::wstring& path, LPWSTR buffer, DWORD size)
{
    // The added one is the terminator: a path of 10 characters needs size 11, and with size 10 the
    // answer is 11.
    if (buffer == nullptr || path.size() + 1 > size) {
        return static_cast<DWORD>(path.size() + 1);
    }
    path.copy(buffer, path.size());
    buffer[path.size()] = 0;
    return static_cast<DWORD>(path.size());
}

}  // namespace zv7::win

DWORD GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR buffer, LPWSTR* filePart)
{
    if (name == nullptr || *name == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string path = zv7::win::ToNativePath(name);
    if (path.front() != '/') {
        std::vector<char> cwd(4096);
        if (::getcwd(cwd.data(), cwd.size()) == nullptr) {
            SetLastError(zv7::win::ErrnoToWin32Error(errno));
            return 0;
        }
        path = std::string(cwd.data()) + "/" + path;
    }
    // Resolve "." and ".." textually, as the platform does (no links followed).
    std::vector<std::string> parts;
    std::size_t start = 0;
    // "/a/../b/./c" leaves the parts b and c. A ".." at the root is dropped, and so are the empty
    // parts from doubled slashes.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string joined;
    for (const std::string& part : parts) {
        joined += "/" + part;
    }
    // The root has no parts, and a trailing slash leaves no trace in them, so both get their slash
    // back here.
    if (joined.empty() || path.back() == '/' || path.back() == '\\') {
        joined += "/";
    }
    const std::wstring full = zv7::win::FromNativePath(joined);
    const DWORD result = zv7::win::CopyPathOrSizeNeeded(full, buffer, size);
    // Equal only when the text was copied, since a short buffer gives one more; filePart must not
    // point into an unfilled buffer.
    if (result == full.size() && filePart != nullptr) {
        const std::size_t slash = full.find_last_of(L'\\');
        *filePart = (slash + 1 < full.size()) ? buffer + slash + 1 : nullptr;
    }
    return result;
}
