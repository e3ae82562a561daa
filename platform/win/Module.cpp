/*
 * Answers questions about the program and its shared libraries from the dynamic loader's list. A
 * module handle is the page-aligned address of the object's lowest loaded segment; it is computed
 * in FindModule, which the lookups by address, by name and by handle share with different tests.
 * No reference is counted, so a handle does not keep a library loaded. The remaining functions
 * give the temporary folder and report that no file has version information.
 */
#include "platform/win/Module.h"

#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/win/CodePage.h"
#include "platform/win/LastError.h"
#include "platform/win/Path.h"

namespace {

struct LoadedModule {
    std::uintptr_t base = 0;
    // FileNameOf takes an empty name as the sign to ask the system for the program's path.
    std::string fileName;  // native; empty for the program
    bool found = false;
};

// Finds the loaded object that satisfies the test; the program is the
// first object that the loader reports.
template <typename Test>
LoadedModule FindModule(Test test)
{
    // The loader's callback is a plain function pointer, so its lambda can capture nothing; the
    // test, the result and the position travel through the void pointer.
    struct Search {
        Test* test;
        LoadedModule result;
        int index = 0;
    } search{&test, {}, 0};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) -> int {
            auto* s = static_cast<Search*>(data);
            // Counted before any object is skipped, so an object without loaded segments cannot
            // shift the program's role to the next one.
            const bool isProgram = s->index++ == 0;
            std::uintptr_t lowest = UINTPTR_MAX;
            std::uintptr_t start = 0;
            std::uintptr_t end = 0;
            std::vector<std::pair<std::uintptr_t, std::uintptr_t>> segments;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const auto& header = info->dlpi_phdr[i];
                // Only these segments are mapped from the object as memory; the other headers
                // describe parts of them or other data.
                if (header.p_type != PT_LOAD) {
                    continue;
                }
                start = info->dlpi_addr + header.p_vaddr;
                end = start + header.p_memsz;
                segments.emplace_back(start, end);
                if (start < lowest) {
                    lowest = start;
                }
            }
            // Returning 0 goes on to the next object; a nonzero value ends the walk.
            if (segments.empty()) {
                return 0;
            }
            const long page = ::sysconf(_SC_PAGESIZE);
            // Clears the offset within the page: with 4096-byte pages a lowest address of 0x401234
            // gives 0x401000. The loader's own dlpi_addr would not do, as it is a load offset and
            // is 0 for a program linked at fixed addresses.
            const std::uintptr_t base = lowest & ~static_cast<std::uintptr_t>(page - 1);
            const std::string name = isProgram ? std::string() : std::string(info->dlpi_name ? info->dlpi_name : "");
            if ((*s->test)(base, segments, name, isProgram)) {
                s->result.base = base;
                s->result.fileName = name;
                s->result.found = true;
                return 1;
            }
            return 0;
        },
        &search);
    return search.result;
}

using Segments = std::vector<std::pair<std::uintptr_t, std::uintptr_t>>;

std::string ProgramPath()
{
    // readlink writes no terminating zero, so the string is built from the returned length.
    // Failure gives an empty string.
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return length > 0 ? std::string(buffer.data(), static_cast<std::size_t>(length)) : std::string();
}

std::string AbsolutePath(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    // A name that does not resolve to an existing file is given back unchanged.
    if (resolved == nullptr) {
        return path;
    }
    std::string result(resolved);
    // With a null second argument realpath allocates the result with malloc, so it is the caller's
    // to free.
    std::free(resolved);
    return result;
}

std::wstring FileNameOf(HMODULE module)
{
    const auto base = reinterpret_cast<std::uintptr_t>(module);
    LoadedModule found = FindModule([&](std::uintptr_t b, const Segments&, const std::string&, bool isProgram) {
        // Handles match by exact base address; an address inside a module has to go through
        // ModuleFromAddress first.
        return module == nullptr ? isProgram : b == base;
    });
    if (!found.found) {
        return std::wstring();
    }
    const std::string native = found.fileName.empty() ? ProgramPath() : AbsolutePath(found.fileName);
    return native.empty() ? std::wstring() : zv7::win::FromNativePath(native);
}

}  // namespace

namespace zv7::win {

HMODULE ModuleFromAddress(const void* address)
{
    const auto value = reinterpret_cast<std::uintptr_t>(address);
    LoadedModule found = FindModule([value](std::uintptr_t, const Segments& segments, const std::string&, bool) {
        for (const auto& [start, end] : segments) {
            // The end is exclusive: a segment from 0x1000 to 0x3000 holds 0x2FFF but not 0x3000.
            // An address in a gap between segments belongs to no module.
            if (value >= start && value < end) {
                return true;
            }
        }
        return false;
    });
    return found.found ? reinterpret_cast<HMODULE>(found.base) : nullptr;
}

std::wstring GetModuleFilePath(HMODULE module)
{
    return FileNameOf(module);
}

}  // namespace zv7::win

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module)
{
    if (module == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *module = (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) != 0
                  ? zv7::win::ModuleFromAddress(reinterpret_cast<const void*>(moduleName))
                  : GetModuleHandleW(moduleName);
    if (*module == nullptr) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

HMODULE GetModuleHandleW(LPCWSTR moduleName)
{
    std::string wanted;
    if (moduleName != nullptr) {
        wanted = zv7::win::ToNativePath(moduleName);
        // Only the last path component counts. Without a slash find_last_of gives npos, and npos +
        // 1 wraps to 0, which keeps the whole name.
        wanted = wanted.substr(wanted.find_last_of('/') + 1);
    }
    LoadedModule found = FindModule([&](std::uintptr_t, const Segments&, const std::string& name, bool isProgram) {
        if (moduleName == nullptr) {
            return isProgram;
        }
        // FindModule passes the program with an empty name, so its real path is fetched for the
        // comparison. The match is exact, including case and extension.
        const std::string path = isProgram ? ProgramPath() : name;
        return path.substr(path.find_last_of('/') + 1) == wanted;
    });
    if (!found.found) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HMODULE>(found.base);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size)
{
    const std::wstring name = FileNameOf(module);
    if (name.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (buffer == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The terminator needs a place too. A 5-character name with size 5 is cut to 4 characters plus
    // the zero and gives 5; with size 6 it fits and also gives 5. A result equal to size therefore
    // means the name was cut.
    if (name.size() + 1 > size) {
        name.copy(buffer, size - 1);
        buffer[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    name.copy(buffer, name.size());
    buffer[name.size()] = 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(name.size());
}

DWORD GetTempPathW(DWORD size, LPWSTR buffer)
{
    const char* folder = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, which also keeps the string nonempty for back() below.
    std::string native = (folder != nullptr && *folder != 0) ? folder : "/tmp";
    if (native.back() != '/') {
        // Callers can append a file name directly: /var/tmp becomes /var/tmp/.
        native += '/';
    }
    return zv7::win::CopyPathOrSizeNeeded(zv7::win::FromNativePath(native), buffer, size);
}

DWORD GetFileVersionInfoSizeW(LPCWSTR, LPDWORD handle)
{
    if (handle != nullptr) {
        *handle = 0;
    }
    // Every file is reported as having no version resource, so callers take their path for files
    // without one.
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
}

BOOL GetFileVersionInfoW(LPCWSTR, DWORD, DWORD, LPVOID)
{
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
}

BOOL VerQueryValueW(LPCVOID, LPCWSTR, LPVOID* buffer, UINT* length)
{
    // The outputs are cleared so that a caller who ignores the result does not read stale values.
    if (buffer != nullptr) {
        *buffer = nullptr;
    }
    if (length != nullptr) {
        *length = 0;
    }
    return FALSE;
}
