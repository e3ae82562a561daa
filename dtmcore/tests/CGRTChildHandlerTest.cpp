// The central module's child handler against the core's test DTM placed in
// the frame's topology as "KPX" (channels "Slot 01" and "Slot 02", then its
// marshalled channels) with fake I/O-module DTMs below its channels:
// the no-child answers, the child cache, which child of a channel answers,
// the frame's hand-backs and the walk over the slots.
#include "dtmcore/CGRTChildHandler.h"

#include "common/helperclass/CChildTopology.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "dtmcore/CDtm.h"
#include "dtmcore/CDtmProperties.h"
#include "frame/core/CFrameCore.h"
#include "frame/core/FrameDocuments.h"
#include "platform/com/CComPtr.h"
#include "platform/fdt/IDtmInformation.h"

#include "support/FakeIOModuleDtm.h"
#include "support/TestFlavour.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace dtmcore_test;
using zv7::frame::CFrameCore;

// The tag names the DTM's node in the frame and also starts the channel paths below it, so "Slot
// 01" becomes "KPX/Slot 01".
constexpr const wchar_t* Own = L"KPX";

// The test flavour with a child topology, so that the DTM's channels answer
// their paths.
class ChildTopologyConstructors : public CTestConstructors {
public:
    using CTestConstructors::CTestConstructors;
    // The data set functions stay unnamed because this topology is built without them.
    CChildTopology* createChildTopology(FDTXMLMsg* xmlMsg, CDTMFunctions* functions, CDtmProperties* properties,
                                        CDataSetFunctions*) override
    {
        return new CChildTopology(xmlMsg, functions, properties);
    }
};

// Copies the strict flavour and exchanges just its constructors factory. The static local is built
// on the first call and lives until the program ends, so the returned reference stays valid for
// every DTM created from it.
const T_DTM_FLAVOUR& FlavourWithChildTopology()
{
    static const T_DTM_FLAVOUR flavour = [] {
        T_DTM_FLAVOUR copy = StrictTestFlavour;
        copy.createConstructors = [](CDtm* dtm, CFdtChannelCollection**) -> CDtmSpeficConstructors* {
            // A null DTM is accepted and leads to constructors without language resources.
            return new ChildTopologyConstructors(dtm ? dtm->GetLanguageResources() : nullptr);
        };
        return copy;
    }();
    return flavour;
}

// Puts one real DTM through its start-up in a frame core and lends handlers the pointer fields and
// the cache they work on. Handlers take addresses of these members, so they must not outlive the
// fixture.
class ChildHandlerTest : public ::testing::Test {
protected:
    // The order matters: the node must exist before its container is passed to Environment, and
    // the DTM's own information supplies the document for InitNew. Each DTM step is checked twice,
    // since S_OK says that the call ran and the flag says whether the DTM agreed.
    void SetUp() override
    {
        m_core->SetSchemaFolder(fdttest::SchemaFolderText().m_str);
        ASSERT_EQ(S_OK,
                  CDtm::Create(FlavourWithChildTopology(), nullptr, IID_IUnknown, reinterpret_cast<void**>(&m_dtm)));
        ASSERT_TRUE(m_core->AddFakeNode(Own, m_dtm));
        CComQIPtr<IPersistStreamInit> persist(m_dtm);
        // The release at the end need not wait out the frame's pauses.
        T_DTM_TIMING timing;
        timing.guiCloseBudget = 0;
        timing.afterGuiClose = 0;
        timing.beforePreparedToRelease = 0;
        timing.progressBeat = 5;
        timing.destructorPause = 0;
        // The downcast is valid because CDtm::Create made the object behind this interface.
        static_cast<CDtm*>(persist.p)->SetTiming(timing);
        ASSERT_EQ(S_OK, persist->InitNew());
        CComQIPtr<IDtm> dtm(m_dtm);
        VARIANT_BOOL result = VARIANT_FALSE;
        ASSERT_EQ(S_OK, dtm->Environment(CComBSTR(Own), m_core->Container(Own), &result));
        ASSERT_EQ(VARIANT_TRUE, result);
        CComQIPtr<IDtmInformation> information(m_dtm);
        CComBSTR text;
        ASSERT_EQ(S_OK, information->GetInformation(&text));
        // The DTM describes itself, and its init document is built from that description, so no
        // device data has to be kept here.
        const auto init = zv7::frame::BuildDtmInit(text.m_str, L"1");
        ASSERT_TRUE(init);
        ASSERT_EQ(S_OK, dtm->InitNew(CComBSTR(init->c_str()), &result));
        ASSERT_EQ(VARIANT_TRUE, result);
        zv7::frame::UserInformation user;
        user.projectName = L"P";
        user.userName = L"U";
        ASSERT_EQ(S_OK, dtm->Config(CComBSTR(zv7::frame::BuildUserInformation(user).c_str()), &result));
        ASSERT_EQ(VARIANT_TRUE, result);
        // Built last, on the container of a node whose DTM is already configured. The raw pointer
        // beside it exists because handlers want the address of a CDtmProperties pointer, which a
        // unique_ptr cannot give.
        m_properties = std::make_unique<CDtmProperties>(m_core->Container(Own), CComBSTR(Own));
        m_propertiesField = m_properties.get();
    }
    void TearDown() override
    {
        // The DTM's release workers report before the frame lets it go.
        CComQIPtr<IDtm> dtm(m_dtm);
        // Stays false if the DTM refuses to prepare. No report is then expected, and the wait
        // below is skipped instead of running into its ten seconds.
        VARIANT_BOOL result = VARIANT_FALSE;
        dtm->PrepareToRelease(&result);
        if (result) {
            EXPECT_TRUE(m_core->Recorder().WaitFor({"OnPreparedToRelease", "KPX", {}}, std::chrono::seconds(10)));
        }
        // The properties were made from the node's container, so they go before the node, and the
        // test's own reference to the DTM goes last.
        m_properties.reset();
        m_core->RemoveNode(Own);
        m_dtm.Release();
    }

    // A fake I/O-module DTM below the DTM's channel of that name.
    CComPtr<FakeIOModuleDtm> Place(const std::wstring& tag, const std::wstring& channel = L"Slot 01")
    {
        // EXPECT is used below because ASSERT returns without a value, which a function that
        // returns the child cannot do.
        CComPtr<FakeIOModuleDtm> child(new FakeIOModuleDtm);
        EXPECT_TRUE(
            m_core->AddFakeNode(tag, static_cast<IBRENK_Properties*>(child), Own, std::wstring(Own) + L"/" + channel));
        return child;
    }
    // Handlers from one test share the same cache, so a block read through one can be answered
    // from memory through another.
    CGRTChildHandler Handler() { return CGRTChildHandler(&m_xmlMsgField, &m_propertiesField, &m_cache); }
    // Every DTM lent out has come back.
    void ExpectAllHandedBack()
    {
        // The loop covers the DTM's own node as well as the children, and the tag in the message
        // tells which one is still lent.
        for (const auto& node : m_core->Nodes())
            EXPECT_EQ(0, node.handOuts) << zv7::frame::Narrow(node.tag);
    }

    // Declared first and therefore destroyed last, after the DTM and the properties that use it.
    std::shared_ptr<CFrameCore> m_core = CFrameCore::Create();
    CComPtr<IUnknown> m_dtm;
    FDTXMLMsg m_xmlMsg{fdttest::SchemaFolderText()};
    FDTXMLMsg* m_xmlMsgField = &m_xmlMsg;
    std::unique_ptr<CDtmProperties> m_properties;
    CDtmProperties* m_propertiesField = nullptr;
    T_CHILD_CACHE m_cache;
};

}  // namespace

TEST_F(ChildHandlerTest, SlotWithoutChildGivesTheNoChildAnswers)
{
    // Slot 1 has a channel but no child; slot 0 and slot 9 have no channel.
    Place(L"GRT_OTHER", L"Slot 02");
    // The handler has two kinds of answer for an empty slot. Writes of parameters and starts,
    // opening a function and the BMCP, range and label reads succeed with neutral values, while
    // tag, signal, record and block reads report false, as does writing a configuration block.
    for (const BYTE slot : {BYTE{1}, BYTE{0}, BYTE{9}}) {
        SCOPED_TRACE(slot);
        CGRTChildHandler handler = Handler();
        CComBSTR tag;
        // std::addressof yields the CComBSTR object itself, because its operator& is overloaded to
        // give the BSTR inside.
        EXPECT_FALSE(handler.GetChildSystemTag(slot, std::addressof(tag)));
        EXPECT_TRUE(handler.SetParameterBlock(slot, T_PARAMETER_BLOCK{}));
        EXPECT_TRUE(handler.SetChildRegisterCoilStart(slot, 1, 2));
        EXPECT_TRUE(handler.OpenChildFunction(slot));
        T_ZV7_BMCP_MODULE bmcp;
        // Out values start with something other than the expected answer, so a call that wrote
        // nothing would be noticed.
        bmcp.bmcpConfig[0] = 0x55;
        EXPECT_TRUE(handler.GetChildConfigBMCP(slot, &bmcp));
        EXPECT_EQ(0x00, bmcp.bmcpConfig[0]);
        // An empty slot counts as one byte of value 0, not as a length of 0.
        EXPECT_EQ(1u, bmcp.dataLength);
        T_REGISTER_COIL_PAIR ranges{5, 6};
        EXPECT_TRUE(handler.GetChildRegisterCoilRanges(slot, &ranges));
        EXPECT_EQ(0, ranges.input);
        EXPECT_EQ(0, ranges.output);
        T_MODUL_LABEL label;
        label.valid = 1;
        LONG status = 0;
        EXPECT_TRUE(handler.GetChildLabelTexts(slot, &label, &status));
        EXPECT_EQ(0, label.valid);
        // The status is 1 here without a child, and also after a successful module record read, so
        // it does not tell whether a child was found.
        EXPECT_EQ(1, status);
        T_SIGNAL_LIST_ENTRY entry;
        // Index -1 asks for the first row, so even the start of the walk fails without a child.
        EXPECT_FALSE(handler.GetChildSignalListEntry(slot, -1, &entry));
        entry.module = slot;
        EXPECT_FALSE(handler.SetChildSignalListEntry(entry));
        T_MODUL_RECORD info;
        EXPECT_FALSE(handler.GetChildModuleInfo(slot, &info, &status));
        EXPECT_FALSE(handler.SetConfigBlock(slot, T_CONFIG_BLOCK{}));
        T_PARAMETER_BLOCK parameters;
        EXPECT_FALSE(handler.ReadParameterBlock(slot, &parameters));
        EXPECT_FALSE(handler.GetChildParameterBlock(&slot, &parameters));
        T_CONFIG_BLOCK config;
        EXPECT_FALSE(handler.ReadConfigBlock(slot, &config));
    }
    ExpectAllHandedBack();
}

// Five kinds of read go through the cache. Two rounds make ten reads, yet each method of the child
// is counted once.
TEST_F(ChildHandlerTest, CachedReadsAskTheChildOnceUntilTheSlotIsInvalidated)
{
    auto child = Place(L"GRT_1");
    CGRTChildHandler handler = Handler();
    for (int round = 0; round < 2; ++round) {
        T_CONFIG_BLOCK config;
        ASSERT_TRUE(handler.ReadConfigBlock(1, &config));
        EXPECT_EQ(0x21, config.bytes[0]);
        T_PARAMETER_BLOCK parameters;
        ASSERT_TRUE(handler.ReadParameterBlock(1, &parameters));
        // Index 13 is the last of the 14 parameter bytes, so the block arrived in full length.
        EXPECT_EQ(14, parameters.bytes[13]);
        T_ZV7_BMCP_MODULE bmcp;
        ASSERT_TRUE(handler.GetChildConfigBMCP(1, &bmcp));
        EXPECT_EQ(0x13, bmcp.bmcpConfig[1]);
        EXPECT_EQ(2u, bmcp.dataLength);
        T_REGISTER_COIL_PAIR ranges;
        ASSERT_TRUE(handler.GetChildRegisterCoilRanges(1, &ranges));
        EXPECT_EQ(8, ranges.input);
        T_MODUL_LABEL label;
        LONG status = 0;
        ASSERT_TRUE(handler.GetChildLabelTexts(1, &label, &status));
        EXPECT_EQ(1, label.valid);
    }
    for (const char* method :
         {"getConfigBlock", "getParameterBlock", "getModuleConfigBMCP", "getRegisterCoilRanges", "getModulLabel"})
        EXPECT_EQ(1u, child->Count(method)) << method;

    // A written block does not refresh the cached one; invalidating does.
    child->configBlock[0] = 0x31;
    const BYTE slot = 1;
    // The child's answer was already changed by hand above. This write reaches the child as its
    // last received block, but the next read still gives the cached 0x21.
    ASSERT_TRUE(handler.SetConfigBlock(slot, T_CONFIG_BLOCK{{0x31, 7, 4, 2, 0, 1}}));
    EXPECT_EQ(0x31, child->lastConfigBlock.at(0));
    T_CONFIG_BLOCK config;
    ASSERT_TRUE(handler.ReadConfigBlock(slot, &config));
    EXPECT_EQ(0x21, config.bytes[0]);
    // The cache counts from 0 and slots from 1, so slot 1 is entry 0.
    m_cache.Invalidate(slot - 1);
    ASSERT_TRUE(handler.ReadConfigBlock(slot, &config));
    EXPECT_EQ(0x31, config.bytes[0]);
    // One call filled the cache and one followed the invalidation. The read in between did not
    // reach the child.
    EXPECT_EQ(2u, child->Count("getConfigBlock"));
    ExpectAllHandedBack();
}

// Two children share one channel, and the one placed first is chosen for both the tag and the
// call.
TEST_F(ChildHandlerTest, FirstOfTwoChildrenBelowAChannelAnswers)
{
    auto first = Place(L"GRT_A", L"Slot 02");
    auto second = Place(L"GRT_B", L"Slot 02");
    CGRTChildHandler handler = Handler();
    CComBSTR tag;
    ASSERT_TRUE(handler.GetChildSystemTag(2, std::addressof(tag)));
    EXPECT_EQ(std::wstring(L"GRT_A"), tag.m_str);
    EXPECT_TRUE(handler.OpenChildFunction(2));
    EXPECT_EQ(1u, first->Count("openFunction"));
    // An empty log means the second child was not even asked before the first was chosen.
    EXPECT_TRUE(second->Log().empty());
    ExpectAllHandedBack();
}

TEST_F(ChildHandlerTest, HandBackTheFrameDoesNotConfirmTurnsADoneCallFalse)
{
    auto child = Place(L"GRT_1");
    // The child's node is handed back behind the handler's back, so the
    // handler's own hand-back finds nothing lent (flag 0).
    child->during = [this](const std::string&) {
        // The flag is received but not looked at, since this early hand-back is just the means to
        // leave the handler's own without a loan to return.
        VARIANT_BOOL back = VARIANT_FALSE;
        m_core->HandBack(L"GRT_1", &back);
    };
    CGRTChildHandler handler = Handler();
    T_CONFIG_BLOCK config;
    // The block was read, but the result also depends on the frame's confirmation of the
    // hand-back.
    EXPECT_FALSE(handler.ReadConfigBlock(1, &config));
    EXPECT_FALSE(handler.OpenChildFunction(1));
    // The function was opened although the call gave false, so false does not prove that the child
    // did nothing.
    EXPECT_EQ(1u, child->Count("openFunction"));
    // The block stored before the hand-back stays in the cache.
    child->during = nullptr;
    EXPECT_TRUE(handler.ReadConfigBlock(1, &config));
    // The count is still 1, so this success came from the block cached by the call that returned
    // false.
    EXPECT_EQ(1u, child->Count("getConfigBlock"));
    EXPECT_EQ(0x21, config.bytes[0]);
}

TEST_F(ChildHandlerTest, RefusedAnswersAndInterfacesGiveFalseAndTheChildComesBack)
{
    auto child = Place(L"GRT_1");
    child->failing["getConfigBlock"] = E_FAIL;
    // S_FALSE passes the SUCCEEDED test, so this case shows that the handler takes nothing but
    // S_OK as done.
    child->failing["setParameterBlock"] = S_FALSE;
    // The child now withholds the interface that the register ranges are read through.
    child->offerProperties = false;
    CGRTChildHandler handler = Handler();
    T_CONFIG_BLOCK config;
    config.bytes[0] = 0x77;
    EXPECT_FALSE(handler.ReadConfigBlock(1, &config));
    EXPECT_EQ(0x77, config.bytes[0]);
    EXPECT_FALSE(handler.SetParameterBlock(1, T_PARAMETER_BLOCK{}));
    T_REGISTER_COIL_PAIR ranges{5, 6};
    EXPECT_FALSE(handler.GetChildRegisterCoilRanges(1, &ranges));
    // A refusing child leaves the caller's value alone, unlike an empty slot, which sets the
    // ranges to 0.
    EXPECT_EQ(5, ranges.input);
    // Nothing was cached from the failed read.
    child->failing.clear();
    EXPECT_TRUE(handler.ReadConfigBlock(1, &config));
    // The failed read and the repeated one each asked the child. Had the failure been stored, the
    // count would have stayed at 1.
    EXPECT_EQ(2u, child->Count("getConfigBlock"));
    ExpectAllHandedBack();
}

TEST_F(ChildHandlerTest, BlocksRowsAndModuleRecordsPassBetweenDataSetAndChild)
{
    auto child = Place(L"GRT_1");
    // The middle row is marked as no signal, so it separates two real ones.
    child->signalRows = {{3, L"TT101"}, {4, L"", false}, {5, L"TT102"}};
    child->moduleId = 4711;
    CGRTChildHandler handler = Handler();

    T_PARAMETER_BLOCK written{{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4}};
    ASSERT_TRUE(handler.SetParameterBlock(1, written));
    EXPECT_EQ(std::vector<BYTE>(std::begin(written.bytes), std::end(written.bytes)), child->lastParameterBlock);
    const BYTE slot = 1;
    T_PARAMETER_BLOCK read;
    ASSERT_TRUE(handler.GetChildParameterBlock(&slot, &read));
    // The value is the child's own 1 and not the 9 just written, because the fake keeps received
    // blocks apart from those it answers with.
    EXPECT_EQ(1, read.bytes[0]);

    // The export's walk: -1, then 0 until false; a row that is no signal ends it.
    T_SIGNAL_LIST_ENTRY entry;
    // The index names the row before the wanted one: -1 gives row 0 with signal 3.
    ASSERT_TRUE(handler.GetChildSignalListEntry(1, -1, &entry));
    EXPECT_EQ(std::wstring(L"TT101"), entry.tag.m_str);
    EXPECT_EQ(3, entry.signal);
    // Index 0 leads to row 1, which is no signal. The walk stops there and TT102 behind it is not
    // reached, while the entry keeps the contents of the last good row.
    EXPECT_FALSE(handler.GetChildSignalListEntry(1, 0, &entry));
    EXPECT_EQ(std::wstring(L"TT101"), entry.tag.m_str);

    // The import goes to the child of the row's module number, then asks it to save.
    entry.module = 1;
    entry.tag = L"TT201";
    ASSERT_TRUE(handler.SetChildSignalListEntry(entry));
    EXPECT_EQ(std::vector<std::wstring>{L"TT201"}, child->takenRows);
    // The row is passed again because its module number selects the child that is asked to save.
    handler.RequestChildSave(entry);
    EXPECT_EQ(1u, child->Count("requestSave"));

    T_MODUL_RECORD info;
    LONG status = 0;
    ASSERT_TRUE(handler.GetChildModuleInfo(1, &info, &status));
    EXPECT_EQ(4711, info.moduleId);
    EXPECT_EQ(std::wstring(L"ZV7 GRT"), info.typeNumber.m_str);
    EXPECT_EQ(1, status);

    ASSERT_TRUE(handler.SetChildRegisterCoilStart(1, 16, 32));
    EXPECT_EQ((std::vector<LONG>{16, 32}), child->lastStarts);
    ExpectAllHandedBack();
}

TEST_F(ChildHandlerTest, LabelOfMoreThanSixteenLinesIsCutToSixteen)
{
    auto child = Place(L"GRT_1");
    child->label.slot = 1;
    child->label.header = L"AI 8x";
    // Four lines more than a label record takes.
    for (int line = 1; line <= 20; ++line)
        child->label.lines.push_back(L"Line " + std::to_wstring(line));
    CGRTChildHandler handler = Handler();
    T_MODUL_LABEL label;
    LONG status = 0;
    ASSERT_TRUE(handler.GetChildLabelTexts(1, &label, &status));
    EXPECT_EQ(1, label.valid);
    EXPECT_EQ(16, label.lineCount);
    EXPECT_EQ(std::wstring(L"Line 16"), label.lines[15].text.m_str);
    EXPECT_EQ(std::wstring(L"AI 8x"), label.headerLine.m_str);
    // The log entry includes the argument, which shows that the label is requested with -1 and not
    // with the slot number.
    EXPECT_EQ(1u, child->Count("getModulLabel -1"));
}

// The handler keeps the walk's position between calls, so one handler must serve the whole walk.
// An empty slot is still a successful step and is reported through the present flag.
TEST_F(ChildHandlerTest, WalkVisitsSlotsOneToSixteenAndRemembersTheLastChild)
{
    auto child = Place(L"GRT_2", L"Slot 02");
    CGRTChildHandler handler = Handler();
    std::vector<BYTE> present;
    T_CONFIG_BLOCK config;
    BYTE slot = 0, isPresent = 0, more = 0;
    for (BYTE call = 0; call < 16; ++call) {
        // The first call passes 1 to start the walk and the others pass 0 to go on from the last
        // slot.
        ASSERT_TRUE(handler.GetNextChildModule(call == 0 ? 1 : 0, &config, &slot, &isPresent, &more));
        EXPECT_EQ(call + 1, slot);
        // This is still 1 at slot 16. The end shows itself only on the seventeenth call, which
        // succeeds with 0.
        EXPECT_EQ(1, more);
        present.push_back(isPresent);
    }
    EXPECT_EQ((std::vector<BYTE>{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), present);
    // Slots 3 to 16 were visited after the child in slot 2, and they left its block in the
    // caller's variable.
    EXPECT_EQ(0x21, config.bytes[0]);
    ASSERT_TRUE(handler.GetNextChildModule(0, &config, &slot, &isPresent, &more));
    EXPECT_EQ(0, more);
    BYTE selected = 0;
    ASSERT_TRUE(handler.GetSelectedSlot(&selected));
    // The selection is the last slot where a child was found, not the last slot visited, which was
    // 16.
    EXPECT_EQ(2, selected);

    // first 1 starts again at slot 1.
    ASSERT_TRUE(handler.GetNextChildModule(1, &config, &slot, &isPresent, &more));
    EXPECT_EQ(1, slot);
    ASSERT_TRUE(handler.GetSelectedSlot(&selected));
    // Restarting forgets the child of the earlier walk, and slot 1 has none to take its place.
    EXPECT_EQ(0, selected);
    EXPECT_EQ(1u, child->Count("getConfigBlock"));
    ExpectAllHandedBack();
}

// Each thread has its own handler, so the cache and the frame are what they share.
TEST_F(ChildHandlerTest, HandlersOnSeveralThreadsShareTheCache)
{
    auto child = Place(L"GRT_1");
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop goes on changing it while the
    // threads run.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            CGRTChildHandler handler = Handler();
            for (int round = 0; round < 20; ++round) {
                T_MODUL_LABEL label;
                LONG status = 0;
                T_CONFIG_BLOCK config;
                EXPECT_TRUE(handler.GetChildLabelTexts(1, &label, &status));
                EXPECT_TRUE(handler.ReadConfigBlock(1, &config));
                EXPECT_EQ(0x21, config.bytes[0]);
                // One thread empties the entry of slot 1 after each of its rounds, so the others
                // meet it both filled and empty and must get the same block either way.
                if (t == 0)
                    m_cache.Invalidate(0);
            }
        });
    // Joining comes before the count of loans, which is final only when no thread is still
    // calling, and before the captured locals go out of scope.
    for (auto& thread : threads)
        thread.join();
    ExpectAllHandedBack();
}
