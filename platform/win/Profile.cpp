/*
 * Reads and writes INI files through the platform's private profile calls. Load turns the file
 * into lines and remembers its encoding and line ends; SectionOf, EntryOf and FindSection
 * interpret those lines, and Save writes them back in the same form. Nothing is cached: each call
 * that needs the file loads it again under ProfileLock. A write edits single lines of the loaded
 * list, so comments and unrelated entries keep their text and order.
 */
#include "platform/win/Profile.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/CodePage.h"
#include "platform/win/Files.h"
#include "platform/win/LastError.h"
#include "platform/win/Path.h"

namespace {

enum class Encoding {
    Utf8,
    Utf8Bom,
    Utf16Le,
    Ansi
};

// The lines are held without their ends. The defaults describe a file that does not exist yet:
// UTF-8 without a mark, and plain newlines.
struct ProfileText {
    std::vector<std::wstring> lines;
    Encoding encoding = Encoding::Utf8;
    bool crlf = false;
};

// A write holds this from Load to Save; otherwise two threads could load the same text and the
// later Save would undo the earlier change.
std::mutex& ProfileLock()
{
    static std::mutex* lock = new std::mutex;  // never destroyed: threads may outlive statics
    return *lock;
}

// The terminator is not blank, so a skip over blanks in a C string stops at its end.
bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\v' || c == L'\f';
}

std::wstring Trim(std::wstring_view text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsBlank(text[first])) {
        ++first;
    }
    while (last > first && IsBlank(text[last - 1])) {
        --last;
    }
    return std::wstring(text.substr(first, last - first));
}

// Lowers ASCII and Latin-1 capitals, independent of the locale: 0xC4 becomes 0xE4. 0xD7 is the
// multiplication sign, which sits among the capitals but has no small form.
wchar_t Fold(wchar_t c)
{
    if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
        return static_cast<wchar_t>(c + 0x20);
    }
    return c;
}

bool SameName(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i])) {
            return false;
        }
    }
    return true;
}

// Removes one pair of equal quotes, which lets a value keep blanks at its ends. A lone quote or a
// mixed pair stays as it is.
std::wstring Unquote(const std::wstring& value)
{
    if (value.size() > 1 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Reads the file; nullopt when it cannot be opened (last error set).
std::optional<ProfileText> Load(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // A stream need not leave a reason in errno; a failure without one counts as a missing
        // file.
        SetLastError(zv7::win::ErrnoToWin32Error(errno == 0 ? ENOENT : errno));
        return std::nullopt;
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ProfileText text;
    std::wstring wide;
    // The marks are tested first, because this one is itself valid UTF-8 and would otherwise end
    // up in the text of the first line.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.encoding = Encoding::Utf8Bom;
        wide = zv7::win::Utf8ToWide(std::string_view(bytes).substr(3));
    } else if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0) {
        text.encoding = Encoding::Utf16Le;
        // Surrogate pairs are joined into one character: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. A surrogate without its partner is kept as a single unit, and an odd
        // last byte is ignored.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            char32_t unit = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
                const char32_t low =
                    static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            wide.push_back(static_cast<wchar_t>(unit));
        }
    } else if (zv7::win::IsValidUtf8(bytes)) {
        text.encoding = Encoding::Utf8;
        wide = zv7::win::Utf8ToWide(bytes);
    } else {
        text.encoding = Encoding::Ansi;
        wide = zv7::win::AnsiToWide(bytes);
    }
    // One such pair anywhere decides for the whole file, so saving a file with mixed ends makes
    // them all alike.
    text.crlf = wide.find(L"\r\n") != std::wstring::npos;
    std::size_t start = 0;
    // A final newline adds no empty line: "a\nb\n" and "a\nb" both give two lines.
    while (start < wide.size()) {
        std::size_t end = wide.find(L'\n', start);
        if (end == std::wstring::npos) {
            end = wide.size();
        }
        std::wstring line = wide.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r') {
            line.pop_back();
        }
        text.lines.push_back(std::move(line));
        start = end + 1;
    }
    return text;
}

bool Save(const std::string& path, const ProfileText& text)
{
    std::wstring wide;
    // The last line gets an end too, even if the loaded file had none there.
    for (const std::wstring& line : text.lines) {
        wide += line;
        wide += text.crlf ? L"\r\n" : L"\n";
    }
    std::string bytes;
    switch (text.encoding) {
    case Encoding::Utf8: bytes = zv7::win::WideToUtf8(wide); break;
    case Encoding::Utf8Bom: bytes = "\xEF\xBB\xBF" + zv7::win::WideToUtf8(wide); break;
    case Encoding::Ansi: bytes = zv7::win::WideToAnsi(wide); break;
    case Encoding::Utf16Le:
        bytes = "\xFF\xFE";
        for (wchar_t c : wide) {
            auto unit = static_cast<char32_t>(c);
            auto put = [&bytes](char32_t u) {
                bytes.push_back(static_cast<char>(u & 0xFF));
                bytes.push_back(static_cast<char>((u >> 8) & 0xFF));
            };
            if (unit >= 0x10000) {
                // The reverse of the joining in Load: 0x1F600 leaves 0xF600, which splits into
                // D83D and DE00.
                unit -= 0x10000;
                put(0xD800 + (unit >> 10));
                put(0xDC00 + (unit & 0x3FF));
            } else {
                put(unit);
            }
        }
        break;
    }
    // Written beside the file and renamed over it: a reader never sees half
    // a file, and a link in its place is not written through.
    if (!zv7::win::WriteWholeFile(path, bytes)) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : zv7::win::ErrnoToWin32Error(errno));
        return false;
    }
    return true;
}

// Only a semicolon at the start of a line counts. One after a value belongs to the value: "a=1 ;
// x" gives "1 ; x".
bool IsComment(const std::wstring& trimmed)
{
    return !trimmed.empty() && trimmed.front() == L';';
}

// The section name of a header line, or nullopt for other lines.
std::optional<std::wstring> SectionOf(const std::wstring& line)
{
    const std::wstring trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() != L'[') {
        return std::nullopt;
    }
    // "[ Main ] x" gives "Main": text after the bracket is ignored. Without a closing bracket the
    // rest of the line is the name.
    const std::size_t close = trimmed.find(L']');
    return Trim(std::wstring_view(trimmed).substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1));
}

struct Entry {
    std::wstring key;
    std::optional<std::wstring> value;  // none for a line without '='
};

// The key of an entry line; nullopt for blank lines, comments and headers.
std::optional<Entry> EntryOf(const std::wstring& line)
{
    const std::wstring trimmed = Trim(line);
    if (trimmed.empty() || IsComment(trimmed) || trimmed.front() == L'[') {
        return std::nullopt;
    }
    // The first equals sign divides the line, so "a=b=c" has the key a and the value "b=c".
    const std::size_t equals = trimmed.find(L'=');
    if (equals == std::wstring::npos) {
        return Entry{trimmed, std::nullopt};
    }
    return Entry{Trim(std::wstring_view(trimmed).substr(0, equals)),
                 Trim(std::wstring_view(trimmed).substr(equals + 1))};
}

// Line range [header, end) of the first section of that name; header is
// lines.size() when there is none.
std::pair<std::size_t, std::size_t> FindSection(const std::vector<std::wstring>& lines, std::wstring_view name)
{
    // Until the name is found, header holds the size as a mark for "none"; after that, the next
    // header of whatever name ends the range. With the lines [A], x=1, [B], looking for A gives
    // {0, 2}. A missing section gives an empty range, so loops from header + 1 do not run. A later
    // section of the same name is not searched.
    std::size_t header = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::optional<std::wstring> section = SectionOf(lines[i]);
        if (!section) {
            continue;
        }
        if (header != lines.size()) {
            return {header, i};
        }
        if (SameName(*section, name)) {
            header = i;
        }
    }
    return {header, lines.size()};
}

// Needs a size of at least 1, which the caller has checked, as size - 1 would wrap at zero.
// "hello" with size 4 is cut to "hel" and gives 3.
DWORD CopyOut(const std::wstring& text, LPWSTR buffer, DWORD size)
{
    if (text.size() + 1 > size) {
        text.copy(buffer, size - 1);
        buffer[size - 1] = 0;
        return size - 1;
    }
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
}

// Names, each terminated, and a final terminator; cut lists end with two.
DWORD CopyList(const std::vector<std::wstring>& names, LPWSTR buffer, DWORD size)
{
    if (size < 2) {
        buffer[0] = 0;
        return 0;
    }
    std::wstring all;
    for (const std::wstring& name : names) {
        all += name;
        all.push_back(0);
    }
    // The names ab and cd take 6 characters with their terminators, and 7 with the final one. With
    // size 5 the list is cut to 3 characters, two terminators follow, and the result is 3.
    if (all.size() + 1 > size) {
        all.resize(size - 2);
        all.push_back(0);
        all.push_back(0);
        all.copy(buffer, all.size());
        return size - 2;
    }
    all.push_back(0);
    all.copy(buffer, all.size());
    return static_cast<DWORD>(all.size() - 1);
}

}  // namespace

// A null section lists the section names, a null key lists the keys of the section, and otherwise
// the value is looked up. The lock covers only the loading, since the search works on this call's
// own copy.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName)
{
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    std::optional<ProfileText> text;
    if (fileName != nullptr) {
        std::lock_guard<std::mutex> lock(ProfileLock());
        text = Load(zv7::win::ToNativePath(fileName));
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
    }
    // A file that could not be loaded is treated as one without lines: lists come out empty and a
    // lookup gives the default, with the last error still telling why.
    const std::vector<std::wstring> noLines;
    const std::vector<std::wstring>& lines = text ? text->lines : noLines;
    if (section == nullptr) {
        std::vector<std::wstring> names;
        for (const std::wstring& line : lines) {
            if (std::optional<std::wstring> name = SectionOf(line)) {
                names.push_back(*name);
            }
        }
        return CopyList(names, buffer, size);
    }
    const auto [header, end] = FindSection(lines, section);
    if (key == nullptr) {
        std::vector<std::wstring> keys;
        for (std::size_t i = header + 1; i < end; ++i) {
            if (std::optional<Entry> entry = EntryOf(lines[i])) {
                keys.push_back(entry->key);
            }
        }
        return CopyList(keys, buffer, size);
    }
    for (std::size_t i = header + 1; i < end; ++i) {
        std::optional<Entry> entry = EntryOf(lines[i]);
        if (entry && SameName(entry->key, key)) {
            // The first matching key wins. A key without an equals sign counts as found and gives
            // an empty string, not the default.
            return CopyOut(Unquote(entry->value.value_or(std::wstring())), buffer, size);
        }
    }
    std::wstring fallback = defaultValue != nullptr ? std::wstring(defaultValue) : std::wstring();
    // Only spaces are taken off the default's end, not tabs, and its quotes stay.
    while (!fallback.empty() && fallback.back() == L' ') {
        fallback.pop_back();
    }
    return CopyOut(fallback, buffer, size);
}

// The default serves for a missing or empty value. A value that is present but has no leading
// digits, such as "abc", gives 0 instead.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName)
{
    wchar_t buffer[64];
    if (section == nullptr || key == nullptr ||
        GetPrivateProfileStringW(section, key, L"", buffer, 64, fileName) == 0) {
        return static_cast<UINT>(defaultValue);
    }
    const wchar_t* p = buffer;
    while (IsBlank(*p)) {
        ++p;
    }
    bool negative = false;
    if (*p == L'+' || *p == L'-') {
        negative = *p == L'-';
        ++p;
    }
    unsigned base = 10;
    // Tested after the sign, so "-0x10" is read as minus 16.
    if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) {
        base = 16;
        p += 2;
    }
    UINT value = 0;
    // Stops at the first character that is no digit of the base, so "12abc" gives 12. Too large a
    // number wraps around, as unsigned arithmetic does.
    for (;; ++p) {
        unsigned digit;
        if (*p >= L'0' && *p <= L'9') {
            digit = static_cast<unsigned>(*p - L'0');
        } else if (base == 16 && *p >= L'a' && *p <= L'f') {
            digit = static_cast<unsigned>(*p - L'a' + 10);
        } else if (base == 16 && *p >= L'A' && *p <= L'F') {
            digit = static_cast<unsigned>(*p - L'A' + 10);
        } else {
            break;
        }
        value = value * base + digit;
    }
    // "-1" gives 4294967295, which a caller converting it back to INT sees as -1.
    return negative ? 0u - value : value;
}

// A null key deletes the section and a null value deletes the key; otherwise the entry is replaced
// or added. Deleting something that is not there still saves the file and succeeds if the save
// does.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName)
{
    if (fileName == nullptr || section == nullptr) {
        // Both null asks the platform to flush its cache; there is none.
        SetLastError(ERROR_INVALID_PARAMETER);
        return section == nullptr && key == nullptr && value == nullptr ? TRUE : FALSE;
    }
    const std::string path = zv7::win::ToNativePath(fileName);
    std::lock_guard<std::mutex> lock(ProfileLock());
    std::optional<ProfileText> loaded = Load(path);
    ProfileText text = loaded ? std::move(*loaded) : ProfileText{};
    std::vector<std::wstring>& lines = text.lines;
    // Must come before FindSection, whose indexes refer to the shortened list. It also keeps blank
    // lines from piling up at the end as sections are added.
    while (!lines.empty() && Trim(lines.back()).empty()) {
        lines.pop_back();
    }
    auto [header, end] = FindSection(lines, section);
    if (key == nullptr) {
        if (header != lines.size()) {
            // The range runs up to the next header, so comments and blank lines within the section
            // go with it.
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header),
                        lines.begin() + static_cast<std::ptrdiff_t>(end));
        }
        return Save(path, text) ? TRUE : FALSE;
    }
    // EntryOf gives trimmed keys, so an untrimmed name would not match its own entry and would be
    // added again at each write.
    const std::wstring keyName = Trim(key);
    if (header == lines.size()) {
        if (value == nullptr) {
            return Save(path, text) ? TRUE : FALSE;
        }
        // Sets the new section off with one blank line, except at the top of an empty file.
        if (!lines.empty()) {
            lines.emplace_back();
        }
        lines.push_back(L"[" + std::wstring(section) + L"]");
        lines.push_back(keyName + L"=" + value);
        return Save(path, text) ? TRUE : FALSE;
    }
    for (std::size_t i = header + 1; i < end; ++i) {
        std::optional<Entry> entry = EntryOf(lines[i]);
        if (entry && SameName(entry->key, keyName)) {
            if (value == nullptr) {
                // Shifts the lines behind it, which makes end stale, so the function returns
                // without going on with the loop.
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                lines[i] = keyName + L"=" + value;
            }
            return Save(path, text) ? TRUE : FALSE;
        }
    }
    if (value != nullptr) {
        std::size_t insertAt = end;
        // Puts the new entry before the blank lines that close the section. With [A], x=1, a blank
        // line and [B], it goes in at index 2, right after x=1. The bound keeps it below the
        // header when the section is empty.
        while (insertAt > header + 1 && Trim(lines[insertAt - 1]).empty()) {
            --insertAt;
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), keyName + L"=" + value);
    }
    return Save(path, text) ? TRUE : FALSE;
}
