/*
 * Turns a project into JSON text and back, and moves that text to and from disk. Loading looks at
 * the path and size first, then hands the whole text to one parse, which tests the entries in
 * order and fills a private copy that reaches the caller only when the last node has passed.
 * Saving builds the whole text in memory before the file is touched. Data sets travel as base64
 * beside a checksum, so the encoder, the decoder and the checksum must keep matching each other or
 * saved projects no longer load.
 */
#include "frame/core/CProjectFile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/com/Utf8.h"
#include "platform/win/Files.h"
#include "platform/win/Path.h"

namespace zv7::frame {

namespace {

constexpr const char* kFormat = "zv7frame-project";
constexpr int kVersion = 1;
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::wstring Wide(const std::string& text)
{
    return zv7::com::Utf8ToWide(text);
}
std::string Utf8(const std::wstring& text)
{
    return zv7::com::WideToUtf8(text);
}

using Json = nlohmann::json;

// An absent key and a value of another type, null included, are refused alike. The reason names
// only the key; for a node, Parse puts the node's number in front of it.
bool GetString(const Json& object, const char* key, std::string& value, std::string& error)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        error = std::string("\"") + key + "\" is missing or no text";
        return false;
    }
    value = it->get<std::string>();
    return true;
}

bool GetLong(const Json& object, const char* key, long low, long high, long& value, std::string& error)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) {
        error = std::string("\"") + key + "\" is missing or no whole number";
        return false;
    }
    // The number is compared as long long before the cast, so one too big for a 32-bit long is
    // refused instead of cut short. A value written as 3.0 does not get this far, since the JSON
    // library counts it as floating point.
    const auto number = it->get<long long>();
    if (number < low || number > high) {
        error = std::string("\"") + key + "\" is out of range";
        return false;
    }
    value = static_cast<long>(number);
    return true;
}

// The deepest nesting of lists and objects in a JSON text, strings left
// out; counted before the parser builds a value for every level.
std::size_t NestingDepth(std::string_view text)
{
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and let brackets inside it be counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // For {"nodes":[{"tag":"a"}]} depth rises to 1, 2 and 3, and the result is 3. Kinds of
            // bracket are not matched up; broken text is left for the JSON parser to refuse.
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            // Reached only above depth 0: the counter is unsigned, and a stray closing bracket
            // would otherwise wrap it to a huge value.
            --depth;
        }
    }
    return deepest;
}

}  // namespace

bool CProjectFile::CheckTag(const std::wstring& tag, std::string& why)
{
    if (tag.empty() || tag.size() > kMaxTagLength) {
        why = "a tag has 1 to 64 characters";
        return false;
    }
    for (wchar_t c : tag) {
        // Refuses control characters below the space, DEL, the range 0x80 to 0x9F, and U+FFFD, the
        // character that commonly stands for bytes that could not be decoded.
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0xFFFD) {
            why = "a tag holds printable characters only";
            return false;
        }
        if (c == L'/' || c == L'\\') {
            why = "a tag holds no \"/\" or \"\\\"";
            return false;
        }
    }
    return true;
}

// On failure project stays as it was and error holds the reason; on success its old content is
// replaced as a whole, not merged.
bool CProjectFile::Parse(std::string_view text, Project& project, std::string& error)
{
    if (text.size() > kMaxFileBytes) {
        error = "the project file is larger than 64 MiB";
        return false;
    }
    if (NestingDepth(text) > kMaxNesting) {
        error = "the project file nests deeper than " + std::to_string(kMaxNesting) + " levels";
        return false;
    }
    // With exceptions turned off the parser returns a discarded value for broken text, which the
    // next test catches together with valid JSON that is no object.
    Json root = Json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        error = "the project file is no JSON object";
        return false;
    }
    std::string format;
    long version = 0;
    if (!GetString(root, "format", format, error))
        return false;
    if (format != kFormat) {
        error = "not a zv7frame project";
        return false;
    }
    if (!GetLong(root, "version", 0, 1000, version, error))
        return false;
    if (version != kVersion) {
        error = "project version " + std::to_string(version) + " is not known";
        return false;
    }
    Project read;
    // Without a "channel" the defaults of ProjectChannelSettings stand. Once the object is there,
    // its four keys are all required.
    auto channel = root.find("channel");
    if (channel != root.end()) {
        if (!channel->is_object()) {
            error = "\"channel\" is no object";
            return false;
        }
        if (!GetString(*channel, "address", read.channel.address, error) ||
            !GetLong(*channel, "sbPort", 1, 65535, read.channel.sbPort, error) ||
            !GetLong(*channel, "hartPort", 1, 65535, read.channel.hartPort, error) ||
            !GetString(*channel, "orderNumber", read.channel.orderNumber, error))
            return false;
    }
    auto nodes = root.find("nodes");
    if (nodes == root.end() || !nodes->is_array()) {
        error = "\"nodes\" is missing or no list";
        return false;
    }
    if (nodes->size() > kMaxNodes) {
        error = "more than 4096 nodes";
        return false;
    }
    std::set<std::wstring> tags;
    // The node on each parent's channel: one at most.
    std::map<std::pair<std::wstring, long>, std::wstring> places;
    for (const Json& entry : *nodes) {
        // Nodes are counted from 1 for the reader. The list grows only at the end of a pass, so
        // its size is the number of nodes already accepted.
        const std::string where = "node " + std::to_string(read.nodes.size() + 1) + ": ";
        if (!entry.is_object()) {
            error = where + "no object";
            return false;
        }
        ProjectNode node;
        std::string tag, progId, parent, channelPath, stream, why;
        // The chain stops at the first bad key, so why describes that one. The lowest deviceType
        // is written as a subtraction because the literal 2147483648 does not fit a 32-bit long.
        if (!GetString(entry, "tag", tag, why) || !GetString(entry, "progId", progId, why) ||
            !GetLong(entry, "deviceType", -2147483647L - 1, 2147483647L, node.deviceType, why) ||
            !GetString(entry, "parent", parent, why) || !GetLong(entry, "channel", 0, 65535, node.channel, why) ||
            !GetString(entry, "channelPath", channelPath, why) || !GetString(entry, "stream", stream, why)) {
            error = where + why;
            return false;
        }
        node.tag = Wide(tag);
        node.progId = Wide(progId);
        node.parent = Wide(parent);
        node.channelPath = Wide(channelPath);
        if (!CheckTag(node.tag, why)) {
            error = where + why;
            return false;
        }
        if (!tags.insert(node.tag).second) {
            error = where + "the tag \"" + tag + "\" is used twice";
            return false;
        }
        if (node.progId.empty()) {
            error = where + "no ProgID";
            return false;
        }
        if (!node.parent.empty()) {
            // The node's own tag is already in the set by now, so a node naming itself as parent
            // needs the second test. As a parent must stand earlier in the list, no cycle can
            // form.
            if (!tags.count(node.parent) || node.parent == node.tag) {
                error = where + "its parent \"" + parent + "\" does not come before it";
                return false;
            }
            if (node.channel < 1 || node.channelPath.empty()) {
                error = where + "a child needs its channel and channel path";
                return false;
            }
        } else if (node.channel != 0 || !node.channelPath.empty()) {
            error = where + "a node at the top has no channel";
            return false;
        }
        // The length is tested before decoding, to bound the work. 16 MiB is 16777216 bytes, which
        // encode to (5592405 + 1) * 4 = 22369624 characters, exactly the limit here. That many
        // characters can still decode to 16777218 bytes, two too many, so the decoded size is
        // tested again below.
        if (stream.size() > (kMaxStreamBytes / 3 + 1) * 4 || !DecodeBase64(stream, node.stream)) {
            error = where + "the data set is no base64 text";
            return false;
        }
        if (node.stream.size() > kMaxStreamBytes) {
            error = where + "the data set is larger than 16 MiB";
            return false;
        }
        // A project saved before data sets carried their checksum loads as
        // it is; a checksum that is there must match.
        if (const auto checksum = entry.find("checksum"); checksum != entry.end()) {
            if (!checksum->is_string()) {
                error = where + "\"checksum\" is no text";
                return false;
            }
            if (checksum->get<std::string>() != Checksum(node.stream)) {
                error = where + "the data set of \"" + tag + "\" is damaged (its checksum does not match)";
                return false;
            }
        }
        // Nodes at the top are left out, since they share the empty parent and channel 0 and would
        // collide. When emplace finds the place taken it keeps the earlier entry, so the message
        // can name the node that came first.
        if (!node.parent.empty() && !places.emplace(std::make_pair(node.parent, node.channel), node.tag).second) {
            error = where + "\"" + tag + "\" and \"" + Utf8(places[{node.parent, node.channel}]) +
                    "\" are placed on the same channel of \"" + parent + "\"";
            return false;
        }
        read.nodes.push_back(std::move(node));
    }
    project = std::move(read);
    return true;
}

// Nothing is tested here: a child listed before its parent, or a tag used twice, is written as it
// stands, and Parse then refuses the text.
std::string CProjectFile::Serialize(const Project& project)
{
    // The ordered variant keeps keys in the order they are set; the plain JSON type would sort
    // them by name.
    nlohmann::ordered_json root;
    root["format"] = kFormat;
    root["version"] = kVersion;
    // A list made up only of pairs that begin with a string becomes a JSON object, not a list of
    // lists.
    root["channel"] = {{"address", project.channel.address},
                       {"sbPort", project.channel.sbPort},
                       {"hartPort", project.channel.hartPort},
                       {"orderNumber", project.channel.orderNumber}};
    nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
    for (const ProjectNode& node : project.nodes) {
        nlohmann::ordered_json entry;
        entry["tag"] = Utf8(node.tag);
        entry["progId"] = Utf8(node.progId);
        entry["deviceType"] = node.deviceType;
        entry["parent"] = Utf8(node.parent);
        entry["channel"] = node.channel;
        entry["channelPath"] = Utf8(node.channelPath);
        entry["stream"] = EncodeBase64(node.stream);
        entry["checksum"] = Checksum(node.stream);
        nodes.push_back(std::move(entry));
    }
    root["nodes"] = std::move(nodes);
    return root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool CProjectFile::Load(const std::wstring& path, Project& project, bool& missing, std::string& error)
{
    missing = false;
    const std::filesystem::path file(zv7::win::ToNativePath(path));
    std::error_code code;
    // Looks at the name itself without following a link, so a link whose target is gone is refused
    // below as a link and not taken for a missing project.
    const auto status = std::filesystem::symlink_status(file, code);
    if (!std::filesystem::exists(status)) {
        missing = true;
        project = Project{};
        return true;
    }
    if (std::filesystem::is_symlink(status)) {
        error = "the project file is a link; name the file itself";
        return false;
    }
    const auto size = std::filesystem::file_size(file, code);
    if (code) {
        error = "cannot read the project file";
        return false;
    }
    if (size > kMaxFileBytes) {
        error = "the project file is larger than 64 MiB";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    // A file that could not be opened, or that became shorter after its size was taken, fails
    // here. An empty file passes and is refused by Parse, as it holds no JSON object.
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
        error = "cannot read the project file";
        return false;
    }
    return Parse(text, project, error);
}

bool CProjectFile::Save(const std::wstring& path, const Project& project, std::string& error)
{
    // Beside the file and renamed over it: a link someone else put in its
    // place is replaced, never written through; the project keeps its
    // owner, group and mode, and a new one takes the umask.
    return zv7::win::WriteWholeFile(zv7::win::ToNativePath(path), Serialize(project), &error);
}

// Empty input gives "00000000", and the text "123456789" gives "cbf43926". The result is stored in
// project files, so any change to it makes Parse refuse data sets saved earlier.
std::string CProjectFile::Checksum(std::string_view bytes)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    // Taken as unsigned char: a signed byte from 0x80 up would be sign-extended before it is mixed
    // in.
    for (unsigned char byte : bytes)
        crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    crc ^= 0xFFFFFFFFu;
    static const char* const digits = "0123456789abcdef";
    std::string text(8, '0');
    // Filled from the last digit to the first, so the highest four bits end up in front and
    // leading zeros stay.
    for (int k = 7; k >= 0; --k, crc >>= 4)
        text[static_cast<std::size_t>(k)] = digits[crc & 0xF];
    return text;
}

std::string CProjectFile::EncodeBase64(std::string_view bytes)
{
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        // A last group of one or two bytes is filled up with zero bits. "M" becomes 0x4D0000,
        // whose first two six-bit values, 19 and 16, give "TQ".
        for (std::size_t k = 0; k < 3; ++k)
            group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        // n bytes need n + 1 characters and the rest is "=", so "M" ends as "TQ==".
        for (std::size_t k = 0; k < 4; ++k)
            text += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return text;
}

// Empty text is valid and gives no bytes. On failure bytes is left as it was.
bool CProjectFile::DecodeBase64(std::string_view text, std::string& bytes)
{
    if (text.size() % 4 != 0)
        return false;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t group = 0;
        int padding = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            int value = -1;
            if (c == '=') {
                // Padding only at the end of the last group, at most two.
                if (i + 4 != text.size() || k < 2)
                    return false;
                ++padding;
                value = 0;
            } else {
                if (padding)
                    return false;
                // The search covers exactly 64 characters, so the zero that ends the alphabet
                // string cannot match a zero byte in the text.
                const char* at = std::char_traits<char>::find(kAlphabet, 64, c);
                if (!at)
                    return false;
                value = static_cast<int>(at - kAlphabet);
            }
            group = (group << 6) | static_cast<std::uint32_t>(value);
        }
        // Each "=" takes one byte off the group: "TQ==" gives 0x4D0000 with a padding of 2, so
        // only 0x4D is kept.
        out += static_cast<char>((group >> 16) & 0xFF);
        if (padding < 2)
            out += static_cast<char>((group >> 8) & 0xFF);
        if (padding < 1)
            out += static_cast<char>(group & 0xFF);
    }
    bytes = std::move(out);
    return true;
}

}  // namespace zv7::frame
