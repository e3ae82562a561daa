// The address page without its widgets: rows, status, buttons, combo and
// the progress reports of a scan, and the setting of an address from the
// selected row. Also the texts the page shows.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "childaddr/CAddressPage.h"
#include "childaddr/WendalTexts.h"
#include "childaddr/tests/support/ModuleFrame.h"

using childaddr_test::AddChild;
using childaddr_test::FakeChild;
using childaddr_test::Fixture;
using namespace wendal;

namespace {

using Progress = std::vector<std::pair<SHORT, SHORT>>;

// Drives the address page directly against a fake frame, with no control and no widgets. A test
// hangs fake children below the frame's channels, opens the page with an address range, scans, and
// then selects rows and accepts addresses. Open has to succeed before Scan, and Scan before there
// are rows to select. Results are read from three places: the page's own state, the documents the
// fake children recorded, and the progress reports the frame recorded. GoogleTest builds a new
// fixture for each test, so no frame, page or child carries over.
class AddressPageTest : public ::testing::Test {
protected:
    AddressPageTest() : m_frame(childaddr_test::MakeFrame()), m_container(childaddr_test::ModuleContainer(*m_frame)) { }

    // Two channels: a master-slave and an FF device below the first, a
    // device with a tag only below the second.
    void AddFixtureChildren()
    {
        // The order of these calls fixes the row numbers the tests use: 0 is the master-slave, 1
        // the FF device, 2 the one with a tag only.
        m_masterSlave = AddChild(*m_frame, L"GRT1/CH0", L"DEV1", Fixture("masterslave.xml"));
        m_ff = AddChild(*m_frame, L"GRT1/CH0", L"DEV2", Fixture("ffh1.xml"));
        m_tagOnly = AddChild(*m_frame, L"GRT1/CH1", L"DEV3", Fixture("tagonly.xml"));
    }
    bool OpenAndScan()
    {
        // The && skips the scan when the page did not open. Both ends of the range 0 to 15 count,
        // which gives the combo 16 entries.
        return m_page.Open(m_container, CComBSTR(L"GRT1"), 0, 15) &&
               m_page.Scan(m_container, CComBSTR(L"GRT1"), CComBSTR(Fixture("module.xml").c_str()));
    }
    std::vector<std::wstring> Addresses() const
    {
        // A row without an address contributes an empty string, so comparing the vector checks the
        // row count and the order too.
        std::vector<std::wstring> addresses;
        for (const AddressRow& row : m_page.Rows())
            addresses.push_back(row.address);
        return addresses;
    }
    void ExpectStatus(UINT textId, StatusIcon icon, const char* scenario) const
    {
        // The scenario goes into the message because a failure is reported at this line, not at
        // the calling test's.
        EXPECT_EQ(m_page.Status().textId, textId) << scenario;
        EXPECT_EQ(m_page.Status().icon, icon) << scenario;
    }

    // Each pair is the percentage and the show flag, where -1 is VARIANT_TRUE and 0 is
    // VARIANT_FALSE.
    Progress ProgressReports() { return childaddr_test::Progress(*m_frame); }
    std::vector<std::wstring> ProgressTitles() { return childaddr_test::ProgressTitles(*m_frame); }

    // Must stay declared before m_container, whose initializer dereferences it: members are built
    // in the order of their declaration.
    std::shared_ptr<zv7::frame::CFrameCore> m_frame;
    CComPtr<IUnknown> m_container;
    CAddressPage m_page;
    // These three stay null until AddFixtureChildren runs; a test that adds its own children must
    // not use them.
    FakeChild* m_masterSlave = nullptr;
    FakeChild* m_ff = nullptr;
    FakeChild* m_tagOnly = nullptr;
};

}  // namespace

TEST(WendalTexts, BothLanguagesFromOneTable)
{
    std::size_t count = 0;
    const WendalTextEntry* table = WendalTextTable(&count);
    // Stops the test on a wrong count, since the loop indexes the table. The ids run without gaps
    // from 100, so 18 entries end at 117 and the 118 among the cases below is the first id past
    // the table.
    ASSERT_EQ(count, 18u);
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(table[i].id, 100 + i);

    // One string serves all the cases, so a text that is not found must also clear what the case
    // before left: the module name loads for language 0, and asking for it in language 1 has to
    // leave the string empty.
    CComBSTR text;
    struct Case {
        UINT id;
        LONG language;
        bool found;
        const wchar_t* text;
    } cases[] = {
        {TEXT_COLUMN_DEVICE, 0, true, L"Ger\u00e4t"},
        {TEXT_BUTTON_ACCEPT, 1, true, L"Accept"},
        {TEXT_SCAN_FINISHED, 1, true, L"Scanning finished."},
        {TEXT_ADDRESS_NOT_SETTABLE, 0, true, L"DTM l\u00e4sst kein Setzen der Busadresse zu"},
        {TEXT_MODULE_NAME, 0, true, L"Wendal"},
        {TEXT_MODULE_NAME, 1, false, L""},
        {118, 0, false, L""},
        {TEXT_BUTTON_CLOSE, 2, false, L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadWendalString(c.id, c.language, text), c.found) << c.id;
        EXPECT_EQ(text.ToWString(), c.text) << c.id;
    }
    // This form takes no language argument; adding 10000 to the id yields the English text.
    ASSERT_TRUE(LoadWendalString(10000 + TEXT_LABEL_CURRENT_ADDRESS, text));
    EXPECT_EQ(text.ToWString(), L"Current bus address");
}

TEST_F(AddressPageTest, ScanListsTheChildrenWithProgress)
{
    AddFixtureChildren();
    ASSERT_TRUE(OpenAndScan());
    EXPECT_EQ(m_page.ComboEntries().size(), 16u);
    EXPECT_EQ(m_page.ComboEntries().front(), L"0");
    EXPECT_EQ(m_page.ComboEntries().back(), L"15");

    // Fatal on a mismatch, because the third row is indexed below.
    ASSERT_EQ(m_page.Rows().size(), 3u);
    // The FF device's node address is 291, of which the low eight bits remain: 291 - 256 = 35.
    EXPECT_EQ(Addresses(), (std::vector<std::wstring>{L"3", L"35", L""}));
    const AddressRow& tagOnly = m_page.Rows()[2];
    EXPECT_FALSE(tagOnly.writable);
    EXPECT_EQ(tagOnly.tag, L"LI-301");
    EXPECT_EQ(tagOnly.device, L"LI 400");
    EXPECT_EQ(tagOnly.vendor, L"Test Vendor");
    EXPECT_EQ(tagOnly.version, L"1.2");

    // After 5 and 25 each child adds one report and one percent, so three children give 26, 27 and
    // 28. The last pair repeats 100 with the show flag off, which takes the progress display away.
    EXPECT_EQ(ProgressReports(), (Progress{{5, -1}, {25, -1}, {26, -1}, {27, -1}, {28, -1}, {100, -1}, {100, 0}}));
    EXPECT_EQ(ProgressTitles().front(), L"Scanning for DTMs");
    ExpectStatus(TEXT_SCAN_FINISHED, StatusIcon::None, "after the scan");
    EXPECT_TRUE(m_page.AddressGroupEnabled());
    EXPECT_TRUE(m_page.CloseEnabled());
    EXPECT_TRUE(m_page.RefreshEnabled());
    EXPECT_EQ(m_page.SelectedRow(), -1) << "nothing is selected by the scan";
}

TEST_F(AddressPageTest, RefusedProgressReportsDoNotStopTheScan)
{
    AddFixtureChildren();
    // The frame still records the calls it refuses, so the reports can be checked below.
    m_frame->Answers().Fail("OnProgress", E_FAIL);
    // Set before the scan, so that the progress title already comes out in German.
    m_page.SetLanguage(0);
    ASSERT_TRUE(OpenAndScan());
    EXPECT_EQ(m_page.Rows().size(), 3u);
    EXPECT_EQ(ProgressReports().back(), std::make_pair(SHORT(100), SHORT(-1))) << "no hiding after a refusal";
    EXPECT_EQ(ProgressTitles().front(), L"Scannen nach DTMs");
    ExpectStatus(TEXT_SCAN_FINISHED, StatusIcon::None, "refused reports");

    m_page.SelectRow(0);
    // Clears only the text: the id falls to 0 while the Success icon from selecting the writable
    // row 0 remains.
    m_page.ClearStatusText();
    ExpectStatus(0, StatusIcon::Success, "language changed");
}

TEST_F(AddressPageTest, ManyChildrenNeverReportMoreThan99BeforeTheEnd)
{
    for (int i = 0; i < 80; ++i)
        AddChild(*m_frame, i % 2 ? L"GRT1/CH1" : L"GRT1/CH0", L"DEV" + std::to_wstring(i), Fixture("slaveaddress.xml"));
    ASSERT_TRUE(OpenAndScan());
    ASSERT_EQ(m_page.Rows().size(), 80u);
    const Progress progress = ProgressReports();
    // Two reports before the children, one for each of the 80, and two at the end make 84.
    ASSERT_EQ(progress.size(), 2u + 80u + 2u);
    for (std::size_t i = 0; i + 2 < progress.size(); ++i)
        EXPECT_LE(progress[i].first, 99) << i;
    // Counting up by one from 25 reaches 99 at the 74th child; the six after it repeat 99, so that
    // 100 is left for the end.
    EXPECT_EQ(progress[progress.size() - 3].first, 99);
    EXPECT_EQ(progress[progress.size() - 2], std::make_pair(SHORT(100), SHORT(-1)));
    EXPECT_EQ(progress.back(), std::make_pair(SHORT(100), SHORT(0)));
}

TEST_F(AddressPageTest, SelectingARowTellsWhetherItsAddressCanBeSet)
{
    AddFixtureChildren();
    ASSERT_TRUE(OpenAndScan());

    m_page.SelectRow(0);
    ExpectStatus(TEXT_ADDRESS_SETTABLE, StatusIcon::Success, "writable row");
    EXPECT_TRUE(m_page.AddressGroupEnabled());
    // The combo starts at address 0, so an entry's index equals its address.
    EXPECT_EQ(m_page.ComboSelection(), 3);
    EXPECT_EQ(m_page.ComboText(), L"3");

    m_page.SelectRow(2);
    ExpectStatus(TEXT_ADDRESS_NOT_SETTABLE, StatusIcon::Failure, "row with a tag only");
    EXPECT_FALSE(m_page.AddressGroupEnabled());
    EXPECT_TRUE(m_page.CloseEnabled());
    // Calls Accept although the address group is disabled: the page itself has to ignore it and
    // not rely on a disabled button.
    m_page.Accept();
    EXPECT_TRUE(m_masterSlave->setDocuments.empty() && m_tagOnly->setDocuments.empty());
    ExpectStatus(TEXT_ADDRESS_NOT_SETTABLE, StatusIcon::Failure, "accept on the tag-only row");

    // The FF row's address 35 lies outside the range: no entry selected.
    m_page.SelectRow(1);
    EXPECT_EQ(m_page.ComboSelection(), -1);
    EXPECT_EQ(m_page.ComboText(), L"");
}

TEST_F(AddressPageTest, AcceptSetsTheAddressOfTheSelectedRowOnly)
{
    AddFixtureChildren();
    ASSERT_TRUE(OpenAndScan());

    // Right after a scan nothing is selected.
    m_page.ChooseComboEntry(7);
    // With no row selected, Accept hands nothing to a child, drops the chosen 7 and leaves the
    // status as the scan set it.
    m_page.Accept();
    EXPECT_EQ(m_page.ComboText(), L"");
    EXPECT_EQ(m_page.ComboSelection(), -1);
    EXPECT_TRUE(m_masterSlave->setDocuments.empty());
    ExpectStatus(TEXT_SCAN_FINISHED, StatusIcon::None, "nothing selected");

    m_page.SelectRow(0);
    m_page.ChooseComboEntry(7);
    m_page.Accept();
    ASSERT_EQ(m_masterSlave->setDocuments.size(), 1u);
    // The pattern wants both attributes side by side, so it also shows that the configuration part
    // survives the change of address.
    EXPECT_TRUE(std::regex_search(m_masterSlave->setDocuments[0],
                                  std::wregex(L"busAddress=\"7\" busMasterConfigurationPart=\"0A1B2C\"")));
    ExpectStatus(TEXT_ADDRESS_SET, StatusIcon::Success, "set");
    EXPECT_EQ(Addresses(), (std::vector<std::wstring>{L"7", L"35", L""}));

    // Refused by the child: the row and the combo keep the address.
    m_masterSlave->setResult = VARIANT_FALSE;
    m_page.ChooseComboEntry(9);
    m_page.Accept();
    ExpectStatus(TEXT_ADDRESS_NOT_SET, StatusIcon::Failure, "refused");
    EXPECT_EQ(Addresses(), (std::vector<std::wstring>{L"7", L"35", L""}));
    // The combo returns to 7, the address last accepted, and not to the 3 found by the scan.
    EXPECT_EQ(m_page.ComboText(), L"7");
    EXPECT_EQ(m_page.ComboSelection(), 7);

    // Typed addresses outside the range or no number at all.
    for (const wchar_t* typed : {L"", L"16", L"126", L"abc", L"-1", L"0x3", L"1000"}) {
        // 16 lies just above the range and 0x3 would be in range if hexadecimal were read. The
        // text is typed anew in each round because Accept empties the combo.
        m_page.SetComboText(typed);
        m_page.Accept();
        ExpectStatus(TEXT_ADDRESS_INVALID, StatusIcon::Failure, "invalid");
        EXPECT_TRUE(m_page.ComboWantsFocus());
        EXPECT_EQ(m_page.ComboText(), L"");
    }
    // The two documents are the accepted 7 and the refused 9, as the child records a document even
    // when it refuses it. None of the invalid texts reached it.
    EXPECT_EQ(m_masterSlave->setDocuments.size(), 2u);

    // The FF child takes its new node address.
    m_page.SelectRow(1);
    // A typed address works like a chosen entry, and the row's present address of 35 need not be
    // in the range for the new one to be taken.
    m_page.SetComboText(L"12");
    m_page.Accept();
    ExpectStatus(TEXT_ADDRESS_SET, StatusIcon::Success, "FF");
    EXPECT_EQ(Addresses(), (std::vector<std::wstring>{L"7", L"12", L""}));
}

TEST_F(AddressPageTest, ScanWithoutTheFramesEventsLeavesCloseAndRefresh)
{
    AddFixtureChildren();
    m_frame->Answers().Withhold("IFrameEvents");
    // The scan reports success but stops before it reads any child, so the status stays at
    // scanning.
    ASSERT_TRUE(OpenAndScan());
    EXPECT_TRUE(m_page.Rows().empty());
    ExpectStatus(TEXT_SCANNING, StatusIcon::None, "no events");
    EXPECT_FALSE(m_page.AddressGroupEnabled());
    EXPECT_TRUE(m_page.CloseEnabled());
    EXPECT_TRUE(m_page.RefreshEnabled());
    EXPECT_TRUE(ProgressReports().empty());

    // Offers the events again, so that below only the missing container or the empty tag can stop
    // the scan.
    m_frame->Answers().Withhold("IFrameEvents", false);
    EXPECT_TRUE(m_page.Scan(nullptr, CComBSTR(L"GRT1"), CComBSTR(L"")));
    EXPECT_TRUE(m_page.Scan(m_container, CComBSTR(L""), CComBSTR(L"")));
    ExpectStatus(TEXT_SCANNING, StatusIcon::None, "no container or tag");
    EXPECT_TRUE(m_page.RefreshEnabled());
}

TEST_F(AddressPageTest, PageDoesNotOpenWithoutItsChildList)
{
    CAddressPage unopened;
    EXPECT_FALSE(unopened.Scan(m_container, CComBSTR(L"GRT1"), CComBSTR(L"")));
    EXPECT_FALSE(m_page.Open(nullptr, CComBSTR(L"GRT1"), 0, 15));
    // A range whose lower end lies above its upper end is refused.
    EXPECT_FALSE(m_page.Open(m_container, CComBSTR(L"GRT1"), 5, 4));
    // Comes last because it changes the frame for the rest of the test: Open then fails for want
    // of its schemas, with arguments that are otherwise good.
    m_frame->SetSchemaFolder(L"/nonexistent/schemas/");
    EXPECT_FALSE(m_page.Open(m_container, CComBSTR(L"GRT1"), 0, 15));
}
