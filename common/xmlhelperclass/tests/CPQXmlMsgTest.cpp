// The schema folder of the XML message classes and the framework's error
// texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "common/xmlhelperclass/CPQXmlMsg.h"
#include "common/xmlhelperclass/E_ERROR.h"

namespace {

// Each test gets an existing folder of its own, as the constructor under test refuses a missing
// one. Process id and test name together keep parallel runs and neighbouring tests apart.
class CPQXmlMsgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder =
            std::filesystem::temp_directory_path() / ("zv7-cpqxmlmsg-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
    }
    // This also runs after a failed assertion, so the folder does not pile up.
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::wstring Folder() const { return m_folder.wstring(); }

    std::filesystem::path m_folder;
};

}  // namespace

// A bare path, a closing slash and a closing backslash must all lead to the same file path, with
// one forward slash before the file name.
TEST_F(CPQXmlMsgTest, FolderGetsExactlyOneClosingSeparator)
{
    CPQXmlMsg without(Folder());
    CPQXmlMsg with(Folder() + L"/");
    CPQXmlMsg windowsWay(Folder() + L"\\");
    const std::wstring expected = Folder() + L"/FDTDataTypesSchema.xml";
    EXPECT_EQ(without.GetSchemaFilePath(L"FDTDataTypesSchema.xml").ToWString(), expected);
    EXPECT_EQ(with.GetSchemaFilePath(L"FDTDataTypesSchema.xml").ToWString(), expected);
    EXPECT_EQ(windowsWay.GetSchemaFilePath(L"FDTDataTypesSchema.xml").ToWString(), expected);
}

// The subfolder comes with a closing backslash, which has to turn into a single forward slash,
// while the mixed case of its name stays.
TEST_F(CPQXmlMsgTest, SubfolderPathIsFolderSubfolderFile)
{
    CPQXmlMsg message(Folder());
    EXPECT_EQ(
        message.GetSubfolderSchemaFilePath(L"FDTProfibusScanIdentSchema.xml", L"3B0709A4-037D-4d97-AA7F-29145B95CEC2\\")
            .ToWString(),
        Folder() + L"/3B0709A4-037D-4d97-AA7F-29145B95CEC2/FDTProfibusScanIdentSchema.xml");
}

TEST_F(CPQXmlMsgTest, EmptyOrMissingFolderThrowsInstallPathError)
{
    EXPECT_THROW(CPQXmlMsg(L""), E_ERROR);
    EXPECT_THROW(CPQXmlMsg{CComBSTR()}, E_ERROR);
    // The thrown value matters here, not only its type: 35 is the code whose text is "could not
    // read install path".
    try {
        CPQXmlMsg missing(Folder() + L"/missing");
        FAIL() << "a missing folder was accepted";
    } catch (E_ERROR code) {
        EXPECT_EQ(code, 35);
    }
}

// Texts are compared letter for letter, spelling included. The codes 31, 52 and -1 have no text of
// their own, and from 53 upwards every tested code gives the DPV1 text, so 52 and 53 mark the
// edge.
TEST(CommunicationErrorText, CodesGiveTheirTextsAndTheRangesTheirCatchAll)
{
    struct Case {
        LONG code;
        const wchar_t* text;
    };
    const Case cases[] = {
        {0, L"no error"},
        {2, L"invalid XML document"},
        {18, L"PA-Device-Data coud not be read."},
        {19, L"create XML document failed"},
        {30, L"response passing failed"},
        {31, L"unknown error"},
        {32, L"invalid parameter"},
        {35, L"could not read install path"},
        {49, L"DPV1 request rejected: paralel sercive"},
        {51, L"DPV1 abort indication (extern)"},
        {52, L"unknown error"},
        {-1, L"unknown error"},
        {53, L"DPV1 specific error (decode,class,code)"},
        {1000, L"DPV1 specific error (decode,class,code)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetCommunicationErrorText(c.code).ToWString(), c.text) << "code " << c.code;
}
