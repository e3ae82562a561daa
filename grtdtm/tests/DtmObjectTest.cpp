// The I/O-module DTM object of the library's flavour in the frame core,
// below a fake central module that the topology lends: its interfaces, a
// page that keeps the module from being deleted and hears of the parent's
// open request once, a refused language, and a release that gives the
// parent back and ends. The catalogue beside the test program is the one
// the library's build puts there, served by the real database server.
#include "common/xmlhelperclass/tests/support/FdtDocumentProbe.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CMarshalledChannel.h"
#include "dtmcore/CDtm.h"
#include "dtmcore/CStatemachine.h"
#include "dtmcore/T_DTM_TIMING.h"
#include "frame/core/CFrameCore.h"
#include "frame/core/FrameDocuments.h"
#include "grtdtm/GRTFlavour.h"
#include "hwdb/CExeModule.h"
#include "hwdb/ICBrenkHWDB.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Stream.h"
#include "platform/fdt/IBRENK_Parameter.h"
#include "platform/fdt/IBRENK_PrivateOnlineAccess.h"
#include "platform/fdt/IBRENK_Properties2.h"
#include "platform/fdt/IDtm.h"
#include "platform/fdt/IDtmInformation.h"
#include "platform/fdt/IDtmOnlineParameter.h"
#include "platform/fdt/IPQ_GUIInterface.h"
#include "platform/fdt/IPQ_ISetDtmAddress.h"
#include "platform/com/tests/support/LocalServerSandbox.h"

#include "grtdtm/tests/support/FakeParent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using zv7::frame::CFrameCore;
using zv7::frame::FrameEventMatch;

// The tags name the nodes in the topology and also select events in the recorder, where they are
// compared as narrow strings.
const wchar_t* const Tag = L"GRT1";
const wchar_t* const ParentTag = L"KPX1";
const wchar_t* const PageInvokeId = L"{0B7C7B43-2E4C-4C7B-9B0E-1D5A3E9A1A01}";
constexpr LONG SignalsPage = 2001;

// Sets short waits for closing pages and for the release notifications, so that tests waiting for
// the end of a release finish quickly. It is applied right after creation, before the object
// receives its first call from the frame.
T_DTM_TIMING ShortTiming()
{
    T_DTM_TIMING timing;
    timing.guiCloseBudget = 20;
    timing.guiClosePoll = 1;
    timing.afterGuiClose = 1;
    timing.beforePreparedToRelease = 1;
    timing.beforePreparedToReleaseCommunication = 1;
    timing.beforeInvokedFunctionFinished = 1;
    timing.progressBeat = 5;
    timing.destructorPause = 0;
    return timing;
}

// Takes ownership of a BSTR returned by a call and frees it after copying. A null pointer gives an
// empty string, so null and empty look the same to the caller.
std::wstring Take(BSTR text)
{
    std::wstring value = text ? text : L"";
    SysFreeString(text);
    return value;
}

// Each test gets its own frame core, fake parent and module, with the module already brought to
// STATE_CONFIGURED. Tests that release the module themselves set released, so that TearDown does
// not ask again.
class GRTDtmObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv(CExeModule::IdleTimeoutVariable, "300", 1);
        // In the multithreaded apartment, calls from other threads arrive without a message loop,
        // so a test may block while it waits for an event.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // The registration run has to end with exit code 0 before the module is created, because
        // the module's catalogue comes from this server.
        ASSERT_EQ(0, LocalServerSandbox::WaitFor(LocalServerSandbox::Spawn({ZV7_BRENKHWDB_PATH, "-RegServer"})));
        core->SetSchemaFolder(fdttest::SchemaFolderText().m_str);
        // The parent node comes first, since the module's node is added below it by tag.
        ASSERT_TRUE(core->AddFakeNode(ParentTag, static_cast<IBRENK_PrivateOnlineAccess*>(parent.p)));
        // An ASSERT inside a helper leaves just the helper. This wrapper makes SetUp stop as well
        // instead of going on with a null object.
        ASSERT_NO_FATAL_FAILURE(PlaceNewDtmObject());
        CComQIPtr<IPersistStreamInit> persist(unknown);
        // A new object starts with InitNew. The test that restores a saved module calls Load in
        // its place, as IPersistStreamInit expects one or the other.
        ASSERT_EQ(S_OK, persist->InitNew());
        VARIANT_BOOL result = VARIANT_FALSE;
        ASSERT_EQ(S_OK, dtm->Environment(CComBSTR(Tag), core->Container(Tag), &result));
        ASSERT_EQ(VARIANT_TRUE, result);
        CComQIPtr<IDtmInformation> information(unknown);
        BSTR text = nullptr;
        ASSERT_EQ(S_OK, information->GetInformation(&text));
        // The init document is derived from the information document the module itself has just
        // returned. The result is optional, so it is checked before it is dereferenced.
        const auto init = zv7::frame::BuildDtmInit(Take(text), L"1");
        ASSERT_TRUE(init);
        ASSERT_EQ(S_OK, dtm->InitNew(CComBSTR(init->c_str()), &result));
        ASSERT_EQ(VARIANT_TRUE, result);
        zv7::frame::UserInformation user;
        user.projectName = L"Plant";
        user.userName = L"Ann";
        // UserLevel is virtual and SetUp runs on the complete fixture, so a derived fixture
        // changes the level without repeating the start sequence.
        user.userLevel = UserLevel();
        ASSERT_EQ(S_OK, dtm->Config(CComBSTR(zv7::frame::BuildUserInformation(user).c_str()), &result));
        ASSERT_EQ(STATE_CONFIGURED, dtmObject->GetStateMachine()->GetState());
    }
    // A DTM object of the library's flavour below the parent's slot 1.
    void PlaceNewDtmObject()
    {
        // The new reference is written straight into unknown, which must be empty at this point. A
        // test that replaces the module releases the old pointer first.
        ASSERT_EQ(S_OK, CDtm::Create(GRTFlavour, nullptr, IID_IUnknown, reinterpret_cast<void**>(&unknown)));
        CComQIPtr<IPersistStreamInit> persist(unknown);
        // The cast works because the queried interface is a base of CDtm in the same process.
        // dtmObject holds no reference of its own and is valid only as long as unknown keeps the
        // object alive.
        dtmObject = static_cast<CDtm*>(persist.p);
        dtmObject->SetTiming(ShortTiming());
        dtm = unknown;
        ASSERT_TRUE(core->AddFakeNode(Tag, unknown, ParentTag, L"Slot 01"));
    }
    // Runs even when SetUp stopped half way, hence the check of dtm. The release is asked for and
    // awaited before the pointers go, then the module's node is removed before its parent's, and
    // COM is closed after both.
    void TearDown() override
    {
        if (!released && dtm) {
            VARIANT_BOOL result = VARIANT_FALSE;
            dtm->PrepareToRelease(&result);
            if (result)
                WaitFor("OnPreparedToRelease", Tag);
        }
        dtm.Release();
        dtmObject = nullptr;
        unknown.Release();
        core->RemoveNode(Tag);
        core->RemoveNode(ParentTag);
        CoUninitialize();
        ::unsetenv(CExeModule::IdleTimeoutVariable);
    }
    // Waits up to ten seconds for a recorded call of this method on this tag and returns false
    // when none comes. No starting point is given, so a test that expects the same event a second
    // time has to filter by sequence number itself.
    bool WaitFor(const std::string& method, const std::wstring& tag)
    {
        FrameEventMatch match;
        match.method = method;
        // Copies character by character, which is right only for ASCII tags such as GRT1.
        match.tag = std::string(tag.begin(), tag.end());
        return core->Recorder().WaitFor(match, std::chrono::seconds(10)).has_value();
    }
    virtual std::wstring UserLevel() const { return L"observer"; }
    // Queries the object anew on each call. An interface that is not offered gives an empty
    // pointer, which the tests use to check for absence.
    template <class I>
    CComQIPtr<I> As()
    {
        return CComQIPtr<I>(unknown);
    }

    // Declared first and therefore destroyed last, after the core, the parent and the module
    // pointers that may still use the server.
    LocalServerSandbox sandbox{{CLSID_CBrenkHWDB}};
    std::shared_ptr<CFrameCore> core = CFrameCore::Create();
    CComPtr<grtdtm_test::FakeParentDtm> parent{new grtdtm_test::FakeParentDtm};
    CComPtr<IUnknown> unknown;
    CComQIPtr<IDtm> dtm;
    CDtm* dtmObject = nullptr;
    // Set by a test once its own release request for the current object has been accepted.
    bool released = false;
};

TEST_F(GRTDtmObject, OffersTheModulesInterfacesOnly)
{
    EXPECT_TRUE(As<IBRENK_Properties2>());
    EXPECT_FALSE(As<IDtmOnlineParameter>()) << "an I/O module uploads nothing of its own";
    CComQIPtr<IPQ_ISetDtmAddress> addresses = As<IPQ_ISetDtmAddress>();
    ASSERT_TRUE(addresses);
    // Both start at 9, which is neither expected answer, so 0 and 15 must have been written by the
    // call.
    BYTE first = 9;
    BYTE last = 9;
    ASSERT_EQ(S_OK, addresses->getAddressRange(&first, &last));
    EXPECT_EQ(0, first);
    EXPECT_EQ(15, last);
    BSTR info = nullptr;
    ASSERT_EQ(S_OK, addresses->getAddressInfo(&info));
    EXPECT_EQ(L"", Take(info));
    CComQIPtr<IBRENK_Parameter> parameters = As<IBRENK_Parameter>();
    T_IF_BUS_ADDRESS address{};
    EXPECT_EQ(E_NOTIMPL, parameters->getBusAddress(&address));
    // The null check comes before the answer that the function is not implemented, so the two
    // calls differ in their result.
    EXPECT_EQ(E_POINTER, parameters->getBusAddress(nullptr));
    EXPECT_EQ(E_NOTIMPL, parameters->setBusAddress(7));
}

TEST_F(GRTDtmObject, OpenPageKeepsTheModuleAndHearsTheParentsRequestOnce)
{
    CComQIPtr<IPQ_GUIInterface> gui = As<IPQ_GUIInterface>();
    ASSERT_EQ(S_OK, gui->registerGUI(CComBSTR(PageInvokeId), SignalsPage, nullptr));
    const E_STATE before = dtmObject->GetStateMachine()->GetState();
    // Starts as true, so the false expected below must come from the call. A refusal still returns
    // S_OK and shows only in this value.
    VARIANT_BOOL result = VARIANT_TRUE;
    ASSERT_EQ(S_OK, dtm->PrepareToDelete(&result));
    EXPECT_EQ(VARIANT_FALSE, result);
    EXPECT_EQ(before, dtmObject->GetStateMachine()->GetState());
    result = VARIANT_TRUE;
    ASSERT_EQ(S_OK, dtm->SetLanguage(1036, &result));
    EXPECT_EQ(VARIANT_FALSE, result) << "only German and English";

    CComQIPtr<IBRENK_PrivateOnlineAccess> access = As<IBRENK_PrivateOnlineAccess>();
    ASSERT_EQ(S_OK, access->openFunction());
    CComQIPtr<IBRENK_Properties> properties = As<IBRENK_Properties>();
    // The request is reported once: the first read after openFunction finds flag2 at 1, and the
    // second finds 0 because the first read used it up.
    for (BYTE expected : {1, 0}) {
        T_IF_STATUS status{};
        ASSERT_EQ(S_OK, properties->getStatus(SignalsPage, &status));
        EXPECT_EQ(expected, status.flag2);
    }

    // The page's end stops the parent's reading for the module.
    ASSERT_EQ(S_OK, gui->unregisterGUI(CComBSTR(PageInvokeId)));
    EXPECT_EQ(1u, parent->log.CallsOf(L"removeClient").size());
    result = VARIANT_FALSE;
    ASSERT_EQ(S_OK, dtm->PrepareToDelete(&result));
    EXPECT_EQ(VARIANT_TRUE, result);
}

// The enabled flag of the function's row in a DTMFunctions document.
std::wstring Enabled(const std::wstring& document, LONG functionId)
{
    // The closing quote is part of the search text, so looking for 200 does not hit the row of
    // 2001.
    const size_t row = document.find(L"functionId=\"" + std::to_wstring(functionId) + L"\"");
    // Takes the first enabled attribute after the function id, so it relies on that attribute
    // following the id within the row.
    const size_t flag = row == std::wstring::npos ? row : document.find(L"enabled=\"", row);
    // The text enabled=" has nine characters, so flag + 9 is the first character of the value, for
    // example 1. A missing row gives an empty string, which matches neither expected value.
    return flag == std::wstring::npos ? L"" : document.substr(flag + 9, 1);
}

TEST_F(GRTDtmObject, OpenSignalPageDisablesTheFrameControlsRowsButNotTheAddresses)
{
    const auto functions = [&] {
        BSTR document = nullptr;
        EXPECT_EQ(S_OK, dtm->GetFunctions(CComBSTR(L""), &document));
        return Take(document);
    };
    // The page opened below, 2105, is itself in this list. Opening that single page must turn all
    // of these rows from 1 to 0, while row 24 stays at 1.
    const LONG frameControlRows[] = {2001, 2000, 2004, 2005, 2006, 2100, 2105};
    // The per-signal rows come with the module's road to the station.
    const std::wstring registered = functions();
    for (LONG id : frameControlRows)
        EXPECT_EQ(L"1", Enabled(registered, id)) << id;
    EXPECT_EQ(L"1", Enabled(registered, 24));

    CComQIPtr<IPQ_GUIInterface> gui = As<IPQ_GUIInterface>();
    ASSERT_EQ(S_OK, gui->registerGUI(CComBSTR(PageInvokeId), 2105, nullptr));
    const std::wstring open = functions();
    for (LONG id : frameControlRows)
        EXPECT_EQ(L"0", Enabled(open, id)) << id;
    EXPECT_EQ(L"1", Enabled(open, 24));
    ASSERT_EQ(S_OK, gui->unregisterGUI(CComBSTR(PageInvokeId)));
    // Compares the whole document, so closing the page has to restore everything and not just the
    // listed rows.
    EXPECT_EQ(registered, functions());
}

// A user allowed to change the module's parameters.
class GRTDtmObjectForThePlanner : public GRTDtmObject {
protected:
    std::wstring UserLevel() const override { return L"planningEngineer"; }
};

TEST_F(GRTDtmObjectForThePlanner, OfflineParameterWithTheLastFlagCommitsANewChangeIdAndAsksToSave)
{
    CComQIPtr<IBRENK_Parameter> parameters = As<IBRENK_Parameter>();
    T_IF_PARAMETER read{};
    LONG status = 0;
    ASSERT_EQ(S_OK, parameters->getParameter(0, 1, &read, &status));
    ASSERT_EQ(1, status);
    // The value is a shallow copy that borrows the strings and variants of read. They are
    // therefore freed once, through read, after the last setParameter call.
    T_IF_PARAMETER_VALUE value{};
    value.handle = read.handle;
    value.value = read.value;
    value.choice = read.choice;
    ASSERT_EQ(S_OK, parameters->setParameter(1, value, &status));
    EXPECT_EQ(1, status);
    const std::vector<std::wstring> written{L"getNewChangeID 0", L"commitChangeID 65535"};
    auto calls = parent->log.Calls();
    // std::search needs the two entries next to each other and in this order, so another parent
    // call between them would fail the test.
    EXPECT_TRUE(std::search(calls.begin(), calls.end(), written.begin(), written.end()) != calls.end());
    EXPECT_TRUE(WaitFor("SaveRequest", Tag));

    // A write the data set refuses gives the reserved change id up.
    parent->log.Clear();
    // This handle is refused with status 2 although the call returns S_OK. The reserved id is then
    // committed as 0 instead of 65535.
    value.handle = 0xFFFFFF;
    ASSERT_EQ(S_OK, parameters->setParameter(1, value, &status));
    EXPECT_EQ(2, status);
    calls = parent->log.Calls();
    const std::vector<std::wstring> refused{L"getNewChangeID 0", L"commitChangeID 0"};
    EXPECT_TRUE(std::search(calls.begin(), calls.end(), refused.begin(), refused.end()) != calls.end());
    SysFreeString(read.name);
    SysFreeString(read.tooltip);
    SysFreeString(read.choice.currentChoiceString);
    VariantClear(&read.value);
    VariantClear(&read.limit.lower);
    VariantClear(&read.limit.upper);
}

TEST_F(GRTDtmObject, ReleaseGivesTheParentBackAndEnds)
{
    // A parent call binds the module to its parent through the topology.
    CComQIPtr<IBRENK_Properties> properties = As<IBRENK_Properties>();
    T_IF_STATUS status{};
    ASSERT_EQ(S_OK, properties->getStatus(SignalsPage, &status));

    VARIANT_BOOL result = VARIANT_FALSE;
    ASSERT_EQ(S_OK, dtm->PrepareToRelease(&result));
    ASSERT_EQ(VARIANT_TRUE, result);
    released = true;
    ASSERT_TRUE(WaitFor("OnPreparedToRelease", Tag));
    EXPECT_TRUE(WaitFor("ReleaseDtmForSystemTag", ParentTag));
}

TEST_F(GRTDtmObject, AfterTheReleaseTheDataSetNoLongerReachesTheModulesCommunication)
{
    // The signal list answers only while the module's communication exists.
    CComQIPtr<IBRENK_Properties> properties = As<IBRENK_Properties>();
    // Returns whether an entry was found and frees its three strings. They are null when nothing
    // was filled in, which SysFreeString accepts.
    auto firstEntry = [&] {
        T_IF_SIGNAL_LIST_ENTRY entry{};
        VARIANT_BOOL found = VARIANT_FALSE;
        EXPECT_EQ(S_OK, properties->getSignalListEntry(VARIANT_TRUE, &entry, &found));
        for (BSTR text : {entry.tag, entry.note, entry.unit})
            SysFreeString(text);
        return found;
    };
    ASSERT_EQ(VARIANT_TRUE, firstEntry());

    // The release deletes the factory and the communication; the data set
    // stays with the DTM object and is asked once more.
    VARIANT_BOOL result = VARIANT_FALSE;
    ASSERT_EQ(S_OK, dtm->PrepareToRelease(&result));
    ASSERT_EQ(VARIANT_TRUE, result);
    released = true;
    ASSERT_TRUE(WaitFor("OnPreparedToRelease", Tag));
    EXPECT_EQ(VARIANT_FALSE, firstEntry());
}

TEST_F(GRTDtmObject, AProtectedChannelIsStillProtectedAfterALoadAlsoThroughTheCentralModulesMarshalledChannel)
{
    CComQIPtr<IBRENK_PrivateOnlineAccess> access = As<IBRENK_PrivateOnlineAccess>();
    // Only channel 0 is protected. Channel 1 stays as it was and serves as the counter-check after
    // the load.
    ASSERT_EQ(S_OK, access->setChannelProtected(0, -1));
    CComPtr<IStream> saved;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &saved));
    ASSERT_EQ(S_OK, As<IPersistStreamInit>()->Save(saved, TRUE));
    std::string bytes;
    // The bytes are copied out, so the new object loads from a stream of its own that shares
    // nothing with the old one.
    ASSERT_TRUE(zv7::com::GetMemoryStreamBytes(saved, bytes));

    // The saved DTM goes; a fresh one below the same slot loads its stream.
    VARIANT_BOOL result = VARIANT_FALSE;
    ASSERT_EQ(S_OK, dtm->PrepareToRelease(&result));
    ASSERT_EQ(VARIANT_TRUE, result);
    // released stays false here, because TearDown must still release the second object if the test
    // stops early.
    ASSERT_TRUE(WaitFor("OnPreparedToRelease", Tag));
    // All references the test holds are dropped, so the old object can go before its successor
    // takes the same tag and slot.
    access.Release();
    dtm.Release();
    dtmObject = nullptr;
    unknown.Release();
    core->RemoveNode(Tag);
    ASSERT_NO_FATAL_FAILURE(PlaceNewDtmObject());
    CComQIPtr<IPersistStreamInit> persist(unknown);
    CComPtr<IStream> input;
    ASSERT_EQ(S_OK, zv7::com::CreateMemoryStream(bytes.data(), bytes.size(), &input));
    // Load replaces both InitNew calls of SetUp; Environment and Config follow as for a new
    // module.
    ASSERT_EQ(S_OK, persist->Load(input));
    ASSERT_EQ(S_OK, dtm->Environment(CComBSTR(Tag), core->Container(Tag), &result));
    ASSERT_EQ(VARIANT_TRUE, result);
    zv7::frame::UserInformation user;
    user.userLevel = UserLevel();
    ASSERT_EQ(S_OK, dtm->Config(CComBSTR(zv7::frame::BuildUserInformation(user).c_str()), &result));
    ASSERT_EQ(VARIANT_TRUE, result);

    auto protectedFlag = [](const BSTR document) {
        fdttest::DocumentProbe probe(CComBSTR(document), L"x-schema:FDTProfibusChannelParameterSchema.xml");
        return probe.Attribute(L"//def:FDTChannel", L"protectedByChannelAssignment");
    };
    access = unknown;
    ASSERT_TRUE(access);
    for (LONG channel : {0, 1}) {
        CComBSTR document;
        ASSERT_EQ(S_OK, access->getProcessChannelDescription(channel, &document.m_str));
        EXPECT_EQ(channel == 0 ? L"1" : L"0", protectedFlag(document)) << "channel " << channel;
    }

    // The central module offers the module's channel as its marshalled
    // channel of slot 1, with the document the module gives.
    CDtmProperties centralProperties(core->Container(ParentTag), CComBSTR(ParentTag));
    // The channel object receives addresses of these pointers, so the variables must outlive it.
    // Being declared before it, they are destroyed after it.
    CDtmProperties* centralHolder = &centralProperties;
    FDTXMLMsg* noDocuments = nullptr;
    CMarshalledChannel marshalled(&noDocuments, &centralHolder, nullptr);
    // Slot 1 with channel 0 is tied to the module's tag, and the description below is asked for
    // with the same pair.
    ASSERT_TRUE(marshalled.StoreChildSystemTag(1, 0, CComBSTR(Tag)));
    CComBSTR through;
    // CComBSTR overloads the address operator to give a BSTR pointer, so std::addressof is needed
    // to pass the object itself.
    ASSERT_TRUE(marshalled.GetChannelDescription(1, 0, std::addressof(through)));
    EXPECT_EQ(L"1", protectedFlag(through));

    // The first object has already reported OnPreparedToRelease under the same tag. Taking the
    // last sequence number before the second release makes the wait count only the new event.
    const std::uint64_t before = core->Recorder().LastSeq();
    ASSERT_EQ(S_OK, dtm->PrepareToRelease(&result));
    ASSERT_EQ(VARIANT_TRUE, result);
    released = true;
    FrameEventMatch ended;
    ended.method = "OnPreparedToRelease";
    ended.tag = "GRT1";
    EXPECT_TRUE(core->Recorder().WaitFor(ended, std::chrono::seconds(10), before).has_value());
}

}  // namespace
