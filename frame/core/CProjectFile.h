// The frame's project file: JSON (UTF-8) with the parent channel's settings
// and the nodes, parents first, each with its DTM's data set (base64 of the
// stream its IPersistStreamInit::Save wrote). The file is outside input:
// reading checks sizes, tags, order and encoding before anything is built.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zv7::frame {

struct ProjectChannelSettings {
    std::string address = "127.0.0.1";
    long sbPort = 50000;
    long hartPort = 50001;
    std::string orderNumber;
};

struct ProjectNode {
    std::wstring tag;
    std::wstring progId;
    long deviceType = 0;
    std::wstring parent;
    long channel = 0;
    std::wstring channelPath;
    std::string stream;  // the data set's bytes
};

struct Project {
    ProjectChannelSettings channel;
    std::vector<ProjectNode> nodes;
};

class CProjectFile {
public:
    static constexpr std::size_t kMaxFileBytes = 64u << 20;
    static constexpr std::size_t kMaxNodes = 4096;
    static constexpr std::size_t kMaxStreamBytes = 16u << 20;
    static constexpr std::size_t kMaxTagLength = 64;
    // The format's deepest value is a node's object in the node list of the
    // top object (three levels); a text nesting deeper is refused before it
    // is parsed.
    static constexpr std::size_t kMaxNesting = 8;

    // Whether a tag may name a node: 1 to 64 printable characters, no "/"
    // or "\" (tags become file names and channel paths); why not otherwise.
    static bool CheckTag(const std::wstring& tag, std::string& why);

    // Reads a project text; false with the reason for anything damaged.
    static bool Parse(std::string_view text, Project& project, std::string& error);
    static std::string Serialize(const Project& project);

    // Reads the file; a missing file is an empty project (missing = true);
    // a link in the file's place is refused.
    static bool Load(const std::wstring& path, Project& project, bool& missing, std::string& error);
    // Writes a new file beside it (made exclusively, removed on any
    // failure) and renames it over the old one, whose owner, group and
    // mode it keeps; a new project takes the umask.
    static bool Save(const std::wstring& path, const Project& project, std::string& error);

    // The check value kept beside each data set: CRC-32, eight lower-case
    // hex digits. A data set whose bytes do not give it is refused.
    static std::string Checksum(std::string_view bytes);

    static std::string EncodeBase64(std::string_view bytes);
    // Strict: only the standard alphabet, padded to whole groups.
    static bool DecodeBase64(std::string_view text, std::string& bytes);
};

}  // namespace zv7::frame
