// The child list: what it reads from the children's parameter documents,
// how it walks the I/O module's channels through the frame's topology, and
// how it gives a child a new bus address.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "childaddr/CChildDtmList.h"
#include "childaddr/tests/support/ModuleFrame.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"

using childaddr_test::AddChild;
using childaddr_test::FakeChild;
using childaddr_test::Fixture;
using childaddr_test::Received;
using wendal::CChildDtmEntry;
using wendal::CChildDtmList;

namespace {

std::wstring Attribute(const std::wstring& document, const std::wstring& name)
{
    std::wsmatch match;
    if (!std::regex_search(document, match, std::wregex(L"[ :]" + name + L"=\"([^\"]*)\"")))
        return L"<none>";
    return match[1];
}

std::vector<CChildDtmEntry> Entries(CChildDtmList& list)
{
    std::vector<CChildDtmEntry> entries;
    CChildDtmEntry entry;
    for (bool next = false; list.getEntry(next, entry); next = true)
        entries.push_back(entry);
    return entries;
}

class ChildDtmListTest : public ::testing::Test {
protected:
    ChildDtmListTest() : m_frame(childaddr_test::MakeFrame()) { }
    std::unique_ptr<CChildDtmList> MakeList()
    {
        return std::make_unique<CChildDtmList>(childaddr_test::ModuleContainer(*m_frame), CComBSTR(L"GRT1"));
    }
    // The tags of the children the frame handed out, and of those given back.
    std::vector<std::wstring> HandedOut() { return Received(*m_frame, "GetDtmForSystemTag", {}, true); }
    std::vector<std::wstring> HandedBack() { return Received(*m_frame, "ReleaseDtmForSystemTag", {}); }

    std::shared_ptr<zv7::frame::CFrameCore> m_frame;
};

}  // namespace

TEST_F(ChildDtmListTest, ReadsAddressTagAndVersionOfEachKindOfDocument)
{
    const auto list = MakeList();
    struct Case {
        const char* fixture;
        bool read;
        bool writable;
        BYTE address;
        const wchar_t* tag;
        const wchar_t* device;
    };
    const Case cases[] = {
        {"masterslave.xml", true, true, 3, L"PT-101", L"PT 100"},
        {"slaveaddress.xml", true, true, 5, L"TT-102", L"TT 200"},
        // The node address 291 keeps its low eight bits; the tag is the PD tag.
        {"ffh1.xml", true, true, 35, L"FT-201", L"FT 300"},
        {"tagonly.xml", true, false, 0, L"LI-301", L"LI 400"},
        // Without ThisLink it is no FF device: only its device tag is read.
        {"ffnolink.xml", true, false, 0, L"FT-201-device", L"FT 300"},
    };
    for (const Case& c : cases) {
        CChildDtmEntry entry;
        ASSERT_EQ(list->readChildDocument(CComBSTR(Fixture(c.fixture).c_str()), entry), c.read) << c.fixture;
        EXPECT_EQ(entry.writable, c.writable) << c.fixture;
        if (c.writable) {
            EXPECT_EQ(entry.address, c.address) << c.fixture;
        }
        EXPECT_EQ(entry.tag.ToWString(), c.tag) << c.fixture;
        EXPECT_EQ(entry.device.ToWString(), c.device) << c.fixture;
        EXPECT_EQ(entry.vendor.ToWString(), L"Test Vendor") << c.fixture;
        EXPECT_EQ(entry.version.ToWString(), L"1.2") << c.fixture;
        EXPECT_EQ(entry.date.ToWString(), L"2026-01-05") << c.fixture;
    }

    // No document, no XML, a document breaking its schema, one without
    // version information.
    std::wstring noVersion = Fixture("masterslave.xml");
    noVersion = std::regex_replace(noVersion, std::wregex(L"<fdt:VersionInformation [^>]*/>"), L"");
    std::wstring invalid = Fixture("masterslave.xml");
    invalid.insert(invalid.find(L"<MasterSlaveBus ") + 16, L"vendorExtra=\"1\" ");
    for (const std::wstring& text : {std::wstring(), std::wstring(L"garbage"), invalid, noVersion}) {
        CChildDtmEntry entry;
        EXPECT_FALSE(list->readChildDocument(CComBSTR(text.c_str()), entry)) << std::string(text.begin(), text.end());
    }
}

TEST_F(ChildDtmListTest, ChildrenBelowEachChannelBecomeEntriesInTheOrderFound)
{
    FakeChild* dev1 = AddChild(*m_frame, L"GRT1/CH0", L"DEV1", Fixture("masterslave.xml"));
    FakeChild* dev2 = AddChild(*m_frame, L"GRT1/CH0", L"DEV2", Fixture("ffh1.xml"));
    AddChild(*m_frame, L"GRT1/CH1", L"DEV3", Fixture("tagonly.xml"));
    // A child that cannot be read, and one the frame lists without a DTM to hand out.
    AddChild(*m_frame, L"GRT1/CH1", L"DEV4", Fixture("tagonly.xml"))->getStatus = E_FAIL;
    ASSERT_TRUE(m_frame->AddFakeNode(L"DEV5", nullptr, L"GRT1", L"GRT1/CH1"));
    const auto list = MakeList();

    ASSERT_TRUE(list->detectChildDtms(CComBSTR(Fixture("module.xml").c_str())));
    EXPECT_EQ(Received(*m_frame, "GetChildNodes", "channelPath"),
              (std::vector<std::wstring>{L"GRT1/CH0", L"GRT1/CH1"}));
    const auto entries = Entries(*list);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].systemTag.ToWString(), L"DEV1");
    EXPECT_EQ(entries[1].systemTag.ToWString(), L"DEV2");
    EXPECT_EQ(entries[2].systemTag.ToWString(), L"DEV3");
    EXPECT_EQ(HandedOut(), HandedBack()) << "every child fetched is given back";

    // Each detection starts again; a channel without children gives
    // nothing, the same children below two channels give two entries each.
    for (const wchar_t* tag : {L"DEV3", L"DEV4", L"DEV5"})
        ASSERT_TRUE(m_frame->RemoveNode(tag));
    ASSERT_TRUE(list->detectChildDtms(CComBSTR(Fixture("module.xml").c_str())));
    EXPECT_EQ(list->getCount(), 2u);
    ASSERT_TRUE(m_frame->AddFakeNode(L"DEV1B", static_cast<IDtmParameter*>(dev1), L"GRT1", L"GRT1/CH1"));
    ASSERT_TRUE(m_frame->AddFakeNode(L"DEV2B", static_cast<IDtmParameter*>(dev2), L"GRT1", L"GRT1/CH1"));
    ASSERT_TRUE(list->detectChildDtms(CComBSTR(Fixture("module.xml").c_str())));
    EXPECT_EQ(list->getCount(), 4u);

    // A module without channels, or without a usable document.
    for (const char* text : {"", "garbage"}) {
        EXPECT_TRUE(list->detectChildDtms(CComBSTR(text)));
        EXPECT_EQ(list->getCount(), 0u);
    }
    EXPECT_TRUE(list->detectChildDtms(CComBSTR(Fixture("tagonly.xml").c_str())));
    EXPECT_EQ(list->getCount(), 0u);
}

TEST_F(ChildDtmListTest, NewAddressIsHandedToTheChildAndConfirmed)
{
    FakeChild* masterSlave = AddChild(*m_frame, L"GRT1/CH0", L"DEV1", Fixture("masterslave.xml"));
    FakeChild* ff = AddChild(*m_frame, L"GRT1/CH0", L"DEV2", Fixture("ffh1.xml"));
    FakeChild* slave = AddChild(*m_frame, L"GRT1/CH1", L"DEV3", Fixture("slaveaddress.xml"));
    FakeChild* noLink = AddChild(*m_frame, L"GRT1/CH1", L"DEV4", Fixture("ffnolink.xml"));
    const auto list = MakeList();
    ASSERT_TRUE(list->detectChildDtms(CComBSTR(Fixture("module.xml").c_str())));
    ASSERT_EQ(list->getCount(), 4u);

    ASSERT_TRUE(list->setChildAddress(0, 7));
    ASSERT_EQ(masterSlave->setDocuments.size(), 1u);
    EXPECT_EQ(Attribute(masterSlave->setDocuments[0], L"busAddress"), L"7");
    EXPECT_EQ(Attribute(masterSlave->setDocuments[0], L"busMasterConfigurationPart"), L"0A1B2C");
    EXPECT_EQ(Entries(*list)[0].address, 7);
    EXPECT_EQ(Entries(*list)[1].address, 35) << "the other entries stay";

    ASSERT_TRUE(list->setChildAddress(2, 9));
    EXPECT_EQ(Attribute(slave->document, L"slaveAddress"), L"9");

    // FF: only the node address changes.
    ASSERT_TRUE(list->setChildAddress(1, 12));
    ASSERT_EQ(ff->setDocuments.size(), 1u);
    const std::wstring before = Fixture("ffh1.xml");
    const std::wstring after = ff->setDocuments[0];
    EXPECT_EQ(Attribute(after, L"thisNode"), L"12");
    const std::wregex thisNode(L"thisNode=\"[0-9]*\"");
    EXPECT_EQ(std::regex_replace(after, thisNode, L"N"), std::regex_replace(before, thisNode, L"N"));

    // Not taken, taken but read back unchanged, a missing entry, and a child
    // whose document holds no place for an address.
    masterSlave->setResult = VARIANT_FALSE;
    EXPECT_FALSE(list->setChildAddress(0, 8));
    masterSlave->setResult = VARIANT_TRUE;
    masterSlave->forgetsDocuments = true;
    EXPECT_FALSE(list->setChildAddress(0, 8));
    EXPECT_EQ(Entries(*list)[0].address, 7);
    EXPECT_FALSE(list->setChildAddress(9, 8));
    EXPECT_FALSE(list->setChildAddress(3, 8));
    EXPECT_TRUE(noLink->setDocuments.empty()) << "no document is handed over without a place for the address";
    EXPECT_EQ(HandedOut(), HandedBack());
}

TEST_F(ChildDtmListTest, ConstructionNeedsTopologyAndSchemas)
{
    EXPECT_THROW(CChildDtmList(nullptr, CComBSTR(L"GRT1")), HRESULT);
    m_frame->Answers().Withhold("IFrameTopology");
    EXPECT_THROW(MakeList(), HRESULT);
    m_frame->Answers().Withhold("IFrameTopology", false);
    m_frame->SetSchemaFolder(L"");
    EXPECT_ANY_THROW(MakeList());
    fdttest::SchemaFolderCopy folder;
    folder.Remove("DTMParameterSchema.xml");
    m_frame->SetSchemaFolder(folder.Text().ToWString());
    EXPECT_ANY_THROW(MakeList());
}
