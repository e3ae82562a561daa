// The project file's reader as outside input: tags, order, encodings and
// limits, and a written project read back whole.
#include <gtest/gtest.h>

#include "frame/core/CProjectFile.h"

using namespace zv7::frame;

namespace {

std::string Node(const std::string& tag, const std::string& parent = "", const std::string& extra = "")
{
    const bool child = !parent.empty();
    return "{\"tag\":\"" + tag + "\",\"progId\":\"ZV7Test.FrameDtm\",\"deviceType\":1,\"parent\":\"" + parent +
           "\",\"channel\":" + (child ? "1" : "0") + ",\"channelPath\":\"" + (child ? parent + "/Port 1" : "") +
           "\",\"stream\":\"QUJD\"" + extra + "}";
}

std::string ProjectText(const std::string& nodes)
{
    return "{\"format\":\"zv7frame-project\",\"version\":1,\"nodes\":[" + nodes + "]}";
}

TEST(ProjectFileTest, TagsAreShortPrintableAndFreeOfSeparators)
{
    struct Case {
        std::wstring tag;
        bool good;
    } cases[] = {
        {L"GW1", true},     {L"Pump 7 \u00e4", true},        {std::wstring(64, L'x'), true},
        {L"", false},       {std::wstring(65, L'x'), false}, {L"a/b", false},
        {L"a\\b", false},   {L"tab\there", false},           {L"del\x7f", false},
        {L"c1\x85", false},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(CProjectFile::CheckTag(c.tag, why), c.good) << why;
    }
}

TEST(ProjectFileTest, DamagedProjectsAreRefusedWithAReason)
{
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"no JSON", "{\"format\":"},
        {"other format", "{\"format\":\"other\",\"version\":1,\"nodes\":[]}"},
        {"later version", "{\"format\":\"zv7frame-project\",\"version\":2,\"nodes\":[]}"},
        {"no nodes", "{\"format\":\"zv7frame-project\",\"version\":1}"},
        {"duplicate tag", ProjectText(Node("A") + "," + Node("A"))},
        {"child first", ProjectText(Node("B", "A") + "," + Node("A"))},
        {"own parent", ProjectText(Node("A", "A"))},
        {"bad tag", ProjectText(Node("A/B"))},
        {"bad base64", ProjectText(Node("A", "", ",\"stream\":\"QUJ\""))},
        {"padding inside", ProjectText(Node("A", "", ",\"stream\":\"QQ==QUJD\""))},
        {"number as text", ProjectText(Node("A", "", ",\"deviceType\":\"1\""))},
        {"root with a channel", ProjectText(Node("A", "", ",\"channel\":3"))},
        {"bad port", "{\"format\":\"zv7frame-project\",\"version\":1,\"channel\":{\"address\":\"x\",\"sbPort\":0,"
                     "\"hartPort\":1,\"orderNumber\":\"\"},\"nodes\":[]}"},
    };
    for (const Case& c : cases) {
        Project project;
        std::string error;
        EXPECT_FALSE(CProjectFile::Parse(c.text, project, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // Duplicate keys in one object: the JSON reader keeps the last; a node
    // still needs every key of its own.
    Project project;
    std::string error;
    EXPECT_TRUE(CProjectFile::Parse(ProjectText(Node("A") + "," + Node("B", "A")), project, error)) << error;
}

TEST(ProjectFileTest, WrittenProjectReadsBackWhole)
{
    Project project;
    project.channel.orderNumber = "6ES7 ZV7";
    project.channel.sbPort = 50100;
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    project.nodes.push_back({L"GW1", L"ZV7Test.FrameDtm", 1, L"", 0, L"", bytes});
    project.nodes.push_back({L"D\u00fcse", L"ZV7Test.FrameDtm", 2, L"GW1", 2, L"GW1/Port 2", ""});
    Project read;
    std::string error;
    ASSERT_TRUE(CProjectFile::Parse(CProjectFile::Serialize(project), read, error)) << error;
    EXPECT_EQ(read.channel.orderNumber, "6ES7 ZV7");
    EXPECT_EQ(read.channel.sbPort, 50100);
    ASSERT_EQ(read.nodes.size(), 2u);
    EXPECT_EQ(read.nodes[0].stream, bytes);
    EXPECT_EQ(read.nodes[1].tag, L"D\u00fcse");
    EXPECT_EQ(read.nodes[1].channelPath, L"GW1/Port 2");
    for (const std::string text : {"", "f", "fo", "foo", "foob"}) {
        std::string back;
        ASSERT_TRUE(CProjectFile::DecodeBase64(CProjectFile::EncodeBase64(text), back));
        EXPECT_EQ(back, text);
    }
}

}  // namespace
