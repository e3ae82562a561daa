/*
 * Keeps a tree of keys and named text values in one text file in the user's registry folder. No
 * tree is cached: each query loads the whole file, and each change loads it, edits the tree in
 * memory and writes a complete new file. Change holds an exclusive file lock from load to store,
 * while Read takes a shared one if the lock file exists. The public setters, deleters and getters
 * are thin callers of these two. A folder with the wrong owner or write permissions is refused
 * before its file is read.
 */
#include "platform/com/Registry.h"

#include "platform/com/Utf8.h"
#include "platform/win/DebugOutput.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace zv7::com {

namespace {

constexpr const char* kFileName = "classes.reg";
constexpr const char* kLockName = "classes.lock";
// Must be the exact first line of the file; changing it makes existing files count as damaged.
constexpr const char* kHeader = "ZV7 class registry 1";
// Deeper keys or longer lines mark a damaged file (the class root holds
// keys a few levels deep and values of a path's length).
constexpr std::size_t kMaxDepth = 32;
constexpr std::size_t kMaxLineBytes = 64 * 1024;

std::mutex g_ownerMutex;
// Empty means the effective user of the process, asked for anew at each check.
std::optional<unsigned> g_owner;

unsigned ExpectedOwner()
{
    std::lock_guard lock(g_ownerMutex);
    return g_owner ? *g_owner : static_cast<unsigned>(::geteuid());
}

void Report(const std::string& text)
{
    OutputDebugStringA(("class registry: " + text + "\n").c_str());
}

// Whether the existing folder may be trusted: a folder of the user that no
// one else can write. Another user's folder (or one that others may write)
// could hold their classes.reg, naming their program for a class.
bool TrustedFolder(const std::string& folder)
{
    struct stat info;
    // A folder that does not exist yet passes, so that the first change can create it; other stat
    // errors do not.
    if (::stat(folder.c_str(), &info) != 0)
        return errno == ENOENT;  // nothing to trust yet
    if (!S_ISDIR(info.st_mode)) {
        Report("\"" + folder + "\" is not a folder");
        return false;
    }
    // Mode 0755 passes, while 0775 fails on the group's write bit.
    if (info.st_uid != ExpectedOwner() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        Report("\"" + folder + "\" is not used: it must belong to user " + std::to_string(ExpectedOwner()) +
               " and be writable by nobody else");
        return false;
    }
    return true;
}

wchar_t FoldAscii(wchar_t c)
{
    // Only A to Z are folded, so the order of keys does not depend on the locale; accented letters
    // keep their case and stay distinct.
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
}

// Splits "A\B\C" into its parts; empty parts (doubled or outer backslashes) are skipped.
std::vector<std::wstring> SplitPath(const std::wstring& path)
{
    std::vector<std::wstring> parts;
    std::wstring cur;
    for (wchar_t c : path) {
        if (c == L'\\') {
            if (!cur.empty())
                parts.push_back(std::move(cur));
            // A moved-from string has no defined content, so it is emptied explicitly before the
            // next part.
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty())
        parts.push_back(std::move(cur));
    return parts;
}

std::wstring ValueName(const std::wstring& name)
{
    // "@" and the empty name address the same value.
    return name == L"@" ? std::wstring() : name;
}

bool MakeFolders(const std::string& folder)
{
    std::string cur;
    std::stringstream ss(folder);
    std::string part;
    // The leading slash is lost when splitting, so it is put back here; without it an absolute
    // path would be created under the current folder.
    if (!folder.empty() && folder[0] == '/')
        cur.push_back('/');
    while (std::getline(ss, part, '/')) {
        if (part.empty())
            continue;
        cur += part;
        // For "/a/b" this creates "/a" and then "/a/b". Folders that exist are passed over with
        // their permissions unchanged; new ones are for the user alone.
        if (::mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        cur += "/";
    }
    return true;
}

// The file lock of the registry folder, held for one transaction.
class FileLock {
public:
    // Blocks until the lock is granted. A failure leaves m_fd at -1, so callers that depend on the
    // lock must ask Held. The lock belongs to this one open of the file, so two threads of the
    // same process exclude each other as well.
    FileLock(const std::string& folder, bool exclusive, bool create)
    {
        if (create && !MakeFolders(folder))
            return;
        const std::string path = folder + "/" + kLockName;
        // Never through a link: it could name a file of someone else.
        m_fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
        if (m_fd < 0)
            return;
        while (::flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
            // A signal that interrupts the wait is no failure, and the wait starts again.
            if (errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }
    bool Held() const { return m_fd >= 0; }
    // A copy would unlock and close the same descriptor twice.
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd = -1;
};

std::string Quote(const std::wstring& text)
{
    const std::string utf8 = WideToUtf8(text);
    std::string out = "\"";
    // The bytes must be unsigned: as negative chars, those of multi-byte UTF-8 characters would
    // pass the test for control characters below.
    for (unsigned char c : utf8) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Byte 0x1F becomes \x1F. With line breaks escaped too, a record stays on one line,
            // which Parse relies on.
            if (c < 0x20) {
                static const char* hex = "0123456789ABCDEF";
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

// Reads one quoted text starting at pos (after blanks); false when malformed.
bool Unquote(const std::string& line, std::size_t& pos, std::wstring& out)
{
    while (pos < line.size() && line[pos] == ' ')
        ++pos;
    if (pos >= line.size() || line[pos] != '"')
        return false;
    ++pos;
    std::string utf8;
    while (pos < line.size() && line[pos] != '"') {
        char c = line[pos++];
        if (c == '\\') {
            if (pos >= line.size())
                return false;
            char e = line[pos++];
            switch (e) {
            case 'n': utf8 += '\n'; break;
            case 'r': utf8 += '\r'; break;
            case 't': utf8 += '\t'; break;
            case 'x': {
                // Exactly two hex digits; anything else marks a damaged file.
                int code = 0;
                // For \x1F the digits give 1 and then 1 * 16 + 15 = 31. Past the end of the line h
                // is a null character, which is no digit, so a cut-off escape fails.
                for (int i = 0; i < 2; ++i, ++pos) {
                    const char h = pos < line.size() ? line[pos] : '\0';
                    const int digit = h >= '0' && h <= '9'   ? h - '0'
                                      : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                      : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                                             : -1;
                    if (digit < 0)
                        return false;
                    code = code * 16 + digit;
                }
                utf8 += static_cast<char>(code);
                break;
            }
            // Covers the escaped backslash and quote, which stand for themselves.
            default: utf8 += e;
            }
        } else {
            utf8 += c;
        }
    }
    if (pos >= line.size())
        return false;
    // Steps over the closing quote, so that the next call continues with the next text of the same
    // line.
    ++pos;
    out = Utf8ToWide(utf8);
    return true;
}

void Write(std::ostream& os, const RegistryKey& key, const std::wstring& path)
{
    // The root has no key line of its own, but values of its own all the
    // same (path ""): they are kept like every other key's.
    if (!path.empty())
        os << "key " << Quote(path) << "\n";
    for (const auto& [name, value] : key.values)
        os << "value " << Quote(path) << " " << Quote(name) << " " << Quote(value) << "\n";
    // Below the root a subkey's path is just its name, such as "A"; deeper ones are joined, as in
    // "A\B". The key line written for each of them keeps keys without values.
    for (const auto& [name, sub] : key.subkeys)
        Write(os, sub, path.empty() ? name : path + L"\\" + name);
}

bool TooDeep(const std::wstring& path)
{
    // Counts the parts, not the backslashes: 32 parts are accepted and 33 are not. The same test
    // guards writing and parsing, so a key accepted by SetValue or CreateKey is not rejected for
    // its depth on loading.
    return SplitPath(path).size() > kMaxDepth;
}

// Parses the file text; false when it is not a registry file (a line ends
// with LF or CRLF).
bool Parse(const std::string& text, RegistryKey& root)
{
    std::istringstream in(text);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (line.size() > kMaxLineBytes)
            return false;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (first) {
            if (line != kHeader)
                return false;
            first = false;
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        std::size_t pos;
        std::wstring path, name, value;
        if (line.rfind("key ", 0) == 0) {
            pos = 4;
            if (!Unquote(line, pos, path) || TooDeep(path))
                return false;
            root.Create(path);
        } else if (line.rfind("value ", 0) == 0) {
            pos = 6;
            if (!Unquote(line, pos, path) || !Unquote(line, pos, name) || !Unquote(line, pos, value) || TooDeep(path))
                return false;
            // Creates the key if no key line came before. For a repeated name the last line wins.
            root.Create(path).values[name] = value;
        } else {
            return false;
        }
    }
    // Text without any line has no header and is therefore no registry file.
    return !first;
}

// Reads the file of the folder into root; a missing file is an empty tree.
bool Load(const std::string& folder, RegistryKey& root)
{
    root = RegistryKey{};
    if (!TrustedFolder(folder))
        return false;
    const std::string path = folder + "/" + kFileName;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Only a file that is not there counts as an empty tree. Other errors must fail, or Change
        // would replace an existing file with a nearly empty one.
        if (errno == ENOENT || errno == ENOTDIR)
            return true;
        Report("\"" + path + "\" cannot be read: " + std::strerror(errno));
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    // Store writes at least the header, so an empty file is treated as damage and not as an empty
    // registry.
    if (ss.str().empty()) {
        Report("\"" + path + "\" is empty");
        return false;
    }
    if (!Parse(ss.str(), root)) {
        Report("\"" + path + "\" is damaged");
        // Parse fills the tree line by line, so what it had read before the bad line is dropped.
        root = RegistryKey{};
        return false;
    }
    return true;
}

bool Store(const std::string& folder, const RegistryKey& root)
{
    std::ostringstream os;
    os << kHeader << "\n";
    Write(os, root, L"");
    const std::string data = os.str();
    // A new file of a name nobody could know before (never through a link).
    std::string tmp = folder + "/" + kFileName + ".tmp.XXXXXX";
    // Replaces the X characters in tmp with the name chosen, which the later calls use. The file
    // lies in the registry folder itself, so the rename stays within one file system.
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    // A write may take only part of the data; done marks where the next one goes on.
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    // Swaps the whole file in one step: a reader that has the old file open goes on reading the
    // old version.
    if (::rename(tmp.c_str(), (folder + "/" + kFileName).c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool RegistryKey::NoCase::operator()(const std::wstring& a, const std::wstring& b) const
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const wchar_t x = FoldAscii(a[i]), y = FoldAscii(b[i]);
        if (x != y)
            return x < y;
    }
    // With equal beginnings the shorter name comes first. "Foo" and "foo" are less in neither
    // direction, so they are the same key.
    return a.size() < b.size();
}

// An empty path finds this key itself, and the first missing part ends the search with null.
const RegistryKey* RegistryKey::Find(const std::wstring& path) const
{
    const RegistryKey* key = this;
    for (const std::wstring& part : SplitPath(path)) {
        auto it = key->subkeys.find(part);
        if (it == key->subkeys.end())
            return nullptr;
        key = &it->second;
    }
    return key;
}

RegistryKey* RegistryKey::Find(const std::wstring& path)
{
    return const_cast<RegistryKey*>(static_cast<const RegistryKey*>(this)->Find(path));
}

RegistryKey& RegistryKey::Create(const std::wstring& path)
{
    RegistryKey* key = this;
    // Existing keys are reused and missing ones added on the way, so an empty path returns this
    // key unchanged.
    for (const std::wstring& part : SplitPath(path))
        key = &key->subkeys[part];
    return *key;
}

bool RegistryKey::Remove(const std::wstring& path)
{
    std::vector<std::wstring> parts = SplitPath(path);
    // A key cannot remove itself, so an empty path is refused.
    if (parts.empty())
        return false;
    const std::wstring last = parts.back();
    parts.pop_back();
    RegistryKey* parent = this;
    for (const std::wstring& part : parts) {
        auto it = parent->subkeys.find(part);
        if (it == parent->subkeys.end())
            return false;
        parent = &it->second;
    }
    // Erases the key with everything below it; false when it was not there.
    return parent->subkeys.erase(last) > 0;
}

std::string CRegistry::Folder()
{
    // The first variable that is set and not empty wins, and an empty one counts as unset.
    // ZV7_REGISTRY names the folder itself, while the others get a subpath added.
    if (const char* env = std::getenv("ZV7_REGISTRY"); env && *env)
        return env;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return std::string(config) + "/zv7/registry";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config/zv7/registry";
    // Never a folder that anyone may create first: the user's own home.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // The strings of the entry live in buffer, so the result is built before it goes out of scope.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
        return std::string(found->pw_dir) + "/.config/zv7/registry";
    return {};
}

void SetRegistryOwner(std::optional<unsigned> uid)
{
    // Affects later folder checks in the whole process; an empty value goes back to the effective
    // user.
    std::lock_guard lock(g_ownerMutex);
    g_owner = uid;
}

std::string CRegistry::FilePath()
{
    return Folder() + "/" + kFileName;
}

// S_OK means stored, S_FALSE that the callback returned false and the file was left alone. An
// exception from the callback gives E_FAIL, also without writing.
HRESULT CRegistry::Change(const std::function<bool(RegistryKey& root)>& change)
{
    const std::string folder = Folder();
    if (folder.empty()) {
        Report("the user has no home folder for the registry");
        return REGDB_E_READREGDB;
    }
    // Checked before the lock, because taking it creates folders and the lock file. Load checks
    // again once the folder exists.
    if (!TrustedFolder(folder))
        return REGDB_E_READREGDB;
    // Held until the return, so that two writers cannot load the same version and one lose the
    // other's change.
    FileLock lock(folder, true, true);
    if (!lock.Held())
        return REGDB_E_WRITEREGDB;
    RegistryKey root;
    if (!Load(folder, root))
        return REGDB_E_READREGDB;
    bool write;
    try {
        // Runs under the exclusive lock: a callback that itself calls Change or Read would wait
        // for that lock forever.
        write = change(root);
    } catch (...) {
        return E_FAIL;
    }
    if (!write)
        return S_FALSE;
    return Store(folder, root) ? S_OK : REGDB_E_WRITEREGDB;
}

HRESULT CRegistry::Read(RegistryKey& root)
{
    const std::string folder = Folder();
    root = RegistryKey{};
    if (folder.empty()) {
        Report("the user has no home folder for the registry");
        return REGDB_E_READREGDB;
    }
    // A query creates neither the folder nor the lock file.
    FileLock lock(folder, false, false);
    // No lock file: nothing was ever written; the file is replaced by rename,
    // so reading it without the lock sees a whole version either way.
    return Load(folder, root) ? S_OK : REGDB_E_READREGDB;
}

HRESULT CRegistry::SetValue(const std::wstring& keyPath, const std::wstring& name, const std::wstring& value)
{
    // Values can be set only below the root; a path of nothing but backslashes counts as empty.
    if (SplitPath(keyPath).empty() || TooDeep(keyPath))
        return E_INVALIDARG;
    return Change([&](RegistryKey& root) {
        root.Create(keyPath).values[ValueName(name)] = value;
        return true;
    });
}

HRESULT CRegistry::CreateKey(const std::wstring& keyPath)
{
    if (SplitPath(keyPath).empty() || TooDeep(keyPath))
        return E_INVALIDARG;
    return Change([&](RegistryKey& root) {
        root.Create(keyPath);
        return true;
    });
}

HRESULT CRegistry::DeleteKey(const std::wstring& keyPath)
{
    if (SplitPath(keyPath).empty())
        return E_INVALIDARG;
    // Deleting a key that does not exist gives S_FALSE and leaves the file as it is.
    return Change([&](RegistryKey& root) { return root.Remove(keyPath); });
}

HRESULT CRegistry::DeleteValue(const std::wstring& keyPath, const std::wstring& name)
{
    return Change([&](RegistryKey& root) {
        RegistryKey* key = root.Find(keyPath);
        // A missing key and a missing value both end as S_FALSE. An empty path is not refused
        // here, so a value of the root can be deleted.
        return key && key->values.erase(ValueName(name)) > 0;
    });
}

std::optional<std::wstring> CRegistry::GetValue(const std::wstring& keyPath, const std::wstring& name)
{
    RegistryKey root;
    // An unreadable registry looks the same to the caller as a missing value.
    if (FAILED(Read(root)))
        return std::nullopt;
    const RegistryKey* key = root.Find(keyPath);
    if (!key)
        return std::nullopt;
    auto it = key->values.find(ValueName(name));
    if (it == key->values.end())
        return std::nullopt;
    return it->second;
}

bool CRegistry::KeyExists(const std::wstring& keyPath)
{
    RegistryKey root;
    if (FAILED(Read(root)))
        return false;
    return root.Find(keyPath) != nullptr;
}

std::vector<std::wstring> CRegistry::SubkeyNames(const std::wstring& keyPath)
{
    std::vector<std::wstring> names;
    RegistryKey root;
    if (FAILED(Read(root)))
        return names;
    // Gives the direct children only, by name without the parent's path. A missing key and a
    // failed read both give an empty list.
    if (const RegistryKey* key = root.Find(keyPath))
        for (const auto& [name, sub] : key->subkeys)
            names.push_back(name);
    return names;
}

}  // namespace zv7::com
