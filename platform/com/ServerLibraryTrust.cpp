/*
 * Decides from file type, owner and write permissions whether a library, or a path inside its
 * folder, is accepted, and puts the reason for a refusal into text. Both public checks end in the
 * same test of a single path. One applies it to the library and its folders, the other to each
 * step from the target up to the library's folder. Nothing is remembered between calls.
 */
#include "platform/com/ServerLibraryTrust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

enum class E_KIND {
    File,
    Folder,
    FileOrFolder
};

// Owned by the user or root, and writable by nobody else.
bool IsPrivate(const std::string& path, E_KIND kind, std::string* why)
{
    // stat follows links, so a link is judged by what it leads to; the link itself is left to the
    // callers.
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0) {
        *why = "\"" + path + "\" cannot be examined: " + std::strerror(errno);
        return false;
    }
    const bool folder = S_ISDIR(info.st_mode);
    const bool file = S_ISREG(info.st_mode);
    if ((kind == E_KIND::File && !file) || (kind == E_KIND::Folder && !folder) || (!file && !folder)) {
        *why = "\"" + path + "\" is no " +
               (kind == E_KIND::Folder ? "folder"
                : kind == E_KIND::File ? "file"
                                       : "file or folder");
        return false;
    }
    if (info.st_uid != ::geteuid() && info.st_uid != 0) {
        *why = "\"" + path + "\" belongs to user " + std::to_string(info.st_uid) + ", neither to this user nor to root";
        return false;
    }
    // Mode 0755 passes and 0775 does not. The sticky bit is not considered, so it excuses nothing.
    if (info.st_mode & (S_IWGRP | S_IWOTH)) {
        *why = "\"" + path + "\" may be written by others than its owner";
        return false;
    }
    return true;
}

// The absolute, normalised form without a trailing separator.
fs::path Normalised(const std::string& path, std::error_code& code)
{
    fs::path normal = fs::absolute(fs::path(path), code).lexically_normal();
    // A path such as "/a/b/" ends in an empty file name, and its parent is "/a/b". The root "/"
    // has no relative part and stays as it is.
    if (!normal.has_filename() && normal.has_relative_path())
        normal = normal.parent_path();
    return normal;
}

}  // namespace

namespace zv7::com {

bool IsTrustedServerLibrary(const std::string& path, std::string* why)
{
    std::string reason;
    std::string& text = why ? *why : reason;
    const fs::path given(path);
    std::error_code code;
    const fs::path real = fs::canonical(given, code);
    if (code) {
        text = "\"" + path + "\" cannot be found: " + code.message();
        return false;
    }
    // This folder comes from the path as given, with links unresolved, so for a linked library
    // both the folder holding the link and the folder holding the real file are tested.
    const fs::path folder = fs::absolute(given, code).parent_path();
    return IsPrivate(folder.string(), E_KIND::Folder, &text) &&
           IsPrivate(real.parent_path().string(), E_KIND::Folder, &text) &&
           IsPrivate(real.string(), E_KIND::File, &text);
}

bool IsTrustedLibraryPath(const std::string& libraryFolder, const std::string& path, std::string* why)
{
    std::string reason;
    std::string& text = why ? *why : reason;
    std::error_code code;
    const fs::path root = Normalised(libraryFolder, code);
    // Runs only if the first path was resolved, so its error is not overwritten.
    const fs::path target = code ? fs::path() : Normalised(path, code);
    if (libraryFolder.empty() || path.empty() || code) {
        text = "\"" + path + "\" cannot be examined: " + (code ? code.message() : std::string("no path"));
        return false;
    }
    // Compares whole path components after ".." has been folded away. For the root "/opt/x", both
    // "/opt/x/../y" and "/opt/xy" give a result that starts with ".." and are refused, while the
    // root itself gives "." and passes.
    const fs::path inside = target.lexically_relative(root);
    if (inside.empty() || *inside.begin() == "..") {
        text = "\"" + target.string() + "\" lies outside the library's folder \"" + root.string() + "\"";
        return false;
    }
    for (fs::path step = target;; step = step.parent_path()) {
        if (!IsPrivate(step.string(), step == target ? E_KIND::FileOrFolder : E_KIND::Folder, &text))
            return false;
        // What a link leads to is checked above; the folder holding it
        // could have it swapped.
        struct stat link { };
        // lstat looks at the link itself, which the stat in IsPrivate has already followed.
        if (::lstat(step.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            const fs::path real = fs::canonical(step, code);
            if (code) {
                text = "\"" + step.string() + "\" cannot be followed: " + code.message();
                return false;
            }
            if (!IsPrivate(real.parent_path().string(), E_KIND::Folder, &text))
                return false;
        }
        // The library's folder is tested too before the walk ends. The second condition stops at
        // the file system root, whose parent is itself.
        if (step == root || !step.has_relative_path())
            break;
    }
    return true;
}

}  // namespace zv7::com
