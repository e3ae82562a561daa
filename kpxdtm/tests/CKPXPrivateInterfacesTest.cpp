// The central module's private interfaces in-process, over a recording data
// set: what they refuse, the order of their checks, the enumeration
// positions, the online clients, the flags the frame sets on the DTM and the
// download's three ways. The DTM object is played by a host double; the
// station's own answers are the data set's concern and not covered here.
#include "dtmcore/CDataSetFunctions.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CLanguageResources.h"
#include "kpxdtm/CKPXParameter.h"
#include "kpxdtm/CKPXPrivateInterfaces.h"
#include "kpxdtm/IKPXDtmHost.h"
#include "kpxdtm/KPXStringTable.h"
#include "platform/com/ComObject.h"
#include "platform/fdt/IBRENK_Properties2.h"
#include "platform/fdt/IPQ_ISetDtmAddress.h"

#include "dtmcore/tests/support/FrameCalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Braced GUID text, as the caller hands it to DownloadRequest. The finish event is expected to
// carry the same digits without the braces, so the text must parse as a GUID and can't simply be
// passed through.
const wchar_t* const InvokeId = L"{6F1C2B3A-1D2E-4F50-8A9B-0C1D2E3F4A5B}";

// The central module's data set as the private part sees it: records what
// it is asked and answers as the test sets it.
class RecordingKPXParameter : public CKPXParameter {
public:
    using CKPXParameter::CKPXParameter;

    // Affects IsOffline alone: true turns its answer into E_FAIL, false leaves the answer to
    // CKPXParameter.
    bool connected = false;
    // Return value of ReadStationDiagnosis; diagnosisPending below is what it writes to the out
    // pointer. The pair selects the way of a download: true with 0 runs it at once, true with 1
    // queues it, false with 0 refuses it.
    bool diagnosisPassed = false;
    BYTE diagnosisPending = 0;
    // Names and arguments in call order, so one vector comparison proves both content and
    // sequence. ResetOnlineData, GetChoiceInformation, IsOffline, IsEthernetModule and GetIMData
    // do not write here, so an empty list says nothing about them.
    std::vector<std::wstring> calls;
    std::vector<ULONG> choicePositions;
    int resets = 0;

    bool ResetOnlineData() override
    {
        ++resets;
        return true;
    }
    // Returns true for each position and reports the outcome through status alone, so the caller
    // has to look at status to learn that there is no entry. The entry itself is never filled.
    bool GetChoiceInformation(ULONG position, LONG, T_CHOICE_ENTRY*, LONG* status) override
    {
        // An empty list: nothing at position 0.
        choicePositions.push_back(position);
        *status = position == 0 ? StatusFailed : StatusEnd;
        return true;
    }
    // Recorded first, then answered by the base class, so a test sees the real answer and can
    // still tell whether the data set was reached at all.
    bool GetModulInfo(LONG slot, T_MODUL_RECORD* module, LONG* status) override
    {
        calls.push_back(L"GetModulInfo " + std::to_wstring(slot));
        return CKPXParameter::GetModulInfo(slot, module, status);
    }
    // While connected, the out value stays as the caller left it, which lets a test check that a
    // failed call does not alter the caller's variable.
    HRESULT IsOffline(VARIANT_BOOL* offline) override { return connected ? E_FAIL : CKPXParameter::IsOffline(offline); }
    bool GetModulLabel(BYTE first, T_MODUL_LABEL* label, LONG* status) override
    {
        calls.push_back(L"GetModulLabel");
        return CKPXParameter::GetModulLabel(first, label, status);
    }
    // A fixed answer, so a failing isEthernet can come from the host's state and not from the data
    // set.
    bool IsEthernetModule(VARIANT_BOOL* ethernet) override
    {
        *ethernet = VARIANT_TRUE;
        return true;
    }
    // Writes the pending flag even when it returns false, so both settings reach the caller
    // independently of each other.
    bool ReadStationDiagnosis(LONG kind, BYTE* dataValid) override
    {
        calls.push_back(L"ReadStationDiagnosis " + std::to_wstring(kind));
        *dataValid = diagnosisPending;
        return diagnosisPassed;
    }
    // Keeps the invoke id as text and ignores the path. The id must not be null, because
    // std::wstring can't be built from a null pointer.
    HRESULT DownloadRequest(BSTR invokeId, BSTR, VARIANT_BOOL* result) override
    {
        calls.push_back(L"DownloadRequest " + std::wstring(invokeId));
        *result = VARIANT_TRUE;
        return S_OK;
    }
    // Takes the id already converted to a GUID and records just the path, which must not be null
    // for the same reason as in DownloadRequest.
    bool QueueDownloadRequest(CGUID, CComBSTR path) override
    {
        calls.push_back(L"QueueDownloadRequest " + std::wstring(path.m_str));
        return true;
    }
    bool GetIMData(BYTE, LONG, LONG* error, T_IM_LIST_ENTRY*) override
    {
        *error = 0;
        return true;
    }
};

// The DTM object around the private part; its QueryInterface asks the part
// after its own IUnknown, as the DTM object does.
class FakeDtm final : public zv7::com::ComObject<FakeDtm, IUnknown>, public IKPXDtmHost {
public:
    // Plain pointers without ownership: the fixture owns both objects and sets part back to null
    // before it destroys the private part. A null parameter stands for a DTM without a data set.
    CKPXPrivateInterfaces* part = nullptr;
    CKPXParameter* parameter = nullptr;
    // The defaults describe a DTM that permits everything and has no window open, so a test
    // changes just the condition it is about.
    VARIANT_BOOL privateDialogs = VARIANT_TRUE;
    bool released = false;
    bool allowed = true;
    bool guiOpen = false;
    std::vector<LONG> transitions;

    // With no part attached the query ends in E_NOINTERFACE instead of following a null pointer.
    HRESULT QueryOtherInterface(REFIID riid, void** object)
    {
        return part ? part->QueryPrivateInterface(riid, object) : E_NOINTERFACE;
    }
    IUnknown* GetControllingUnknown() override { return GetUnknown(); }
    CKPXParameter* GetParameter() override { return parameter; }
    // The same tag names the container in SetUp and appears in the expected OnErrorMessage text,
    // so the three must be changed together.
    bool GetSystemTag(CComBSTR* systemTag) override
    {
        *systemTag = L"KPX1";
        return true;
    }
    VARIANT_BOOL GetPrivateDialogEnabled() override { return privateDialogs; }
    bool IsReleased() override { return released; }
    // Ignores the operation number, so clearing the flag forbids download and upload alike.
    bool IsAllowed(LONG) override { return allowed; }
    void Transition(LONG operation) override { transitions.push_back(operation); }
    bool HasGUIObserver() override { return true; }
    bool IsAnyGUIOpen() override { return guiOpen; }
};

class CKPXPrivateInterfacesTest : public ::testing::Test {
protected:
    // Built in order of dependence: the properties need the frame's container, the language
    // resources need the properties, and the data set needs the language resources. The host gets
    // its two pointers last, once both objects exist.
    void SetUp() override
    {
        dtm = new FakeDtm;
        // This reference belongs to the fixture and is given back in TearDown, after the part that
        // was constructed with the pointer is gone.
        dtm->AddRef();
        frame = dtmcore_test::MakeFrame({L"KPX1"});
        properties = std::make_unique<CDtmProperties>(frame->Container(L"KPX1"), CComBSTR(L"KPX1"));
        language.SetProperties(properties.get());
        parameter = std::make_unique<RecordingKPXParameter>(&functions, &language);
        parameter->SetEnvironment(nullptr, properties.get());
        part = std::make_unique<CKPXPrivateInterfaces>(dtm);
        dtm->part = part.get();
        dtm->parameter = parameter.get();
    }
    void TearDown() override
    {
        // Unlinked first, so that a query on the host can no longer reach the part while it is
        // being destroyed.
        dtm->part = nullptr;
        part.reset();
        parameter.reset();
        dtm->Release();
        // The language object is a member and outlives this function, so it must drop its pointer
        // before the properties it points to are deleted.
        language.SetProperties(nullptr);
        properties.reset();
        frame.reset();
    }

    // Returns a borrowed pointer that callers must not release and that is good until TearDown. A
    // refused query is recorded as a failure and gives null; EXPECT_EQ is used because ASSERT_EQ
    // needs a function returning void.
    template <class Itf>
    Itf* Interface()
    {
        Itf* itf = nullptr;
        EXPECT_EQ(S_OK, dtm->QueryInterface(Itf::iid, reinterpret_cast<void**>(&itf)));
        if (itf)
            itf->Release();  // the test's FakeDtm keeps the object alive
        return itf;
    }

    FakeDtm* dtm = nullptr;
    std::shared_ptr<zv7::frame::CFrameCore> frame;
    CDataSetFunctions functions;
    CLanguageResources language{&KPXStrings};
    std::unique_ptr<CDtmProperties> properties;
    std::unique_ptr<RecordingKPXParameter> parameter;
    std::unique_ptr<CKPXPrivateInterfaces> part;
};

TEST_F(CKPXPrivateInterfacesTest, OffersTheCentralModuleInterfacesOnly)
{
    for (const IID& iid : {IID_IDtmOnlineParameter, IID_IBRENK_GetHLL, IID_IBRENK_GetIMData, IID_IBRENK_Parameter,
                           IID_IBRENK_Signal, IID_IBRENK_Diagnostics, IID_IBRENK_PrivateOnlineAccess,
                           IID_IBRENK_PrivateOnlineAccess2, IID_IBRENK_Properties}) {
        IUnknown* itf = nullptr;
        EXPECT_EQ(S_OK, dtm->QueryInterface(iid, reinterpret_cast<void**>(&itf)));
        if (itf)
            itf->Release();
    }
    for (const IID& iid : {IID_IPQ_ISetDtmAddress, IID_IBRENK_Properties2}) {
        // Starts as a non-null value so that the check for nullptr proves the refusal itself
        // cleared the out pointer, as COM requires of a failed QueryInterface.
        IUnknown* itf = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(E_NOINTERFACE, dtm->QueryInterface(iid, reinterpret_cast<void**>(&itf)));
        EXPECT_EQ(nullptr, itf);
    }
}

TEST_F(CKPXPrivateInterfacesTest, TheIOModuleHalfIsNotImplemented)
{
    auto* access = Interface<IBRENK_PrivateOnlineAccess>();
    auto* properties = Interface<IBRENK_Properties>();
    auto* signal = Interface<IBRENK_Signal>();
    auto* parameters = Interface<IBRENK_Parameter>();
    // Real buffers are passed throughout, so E_NOTIMPL here can't be confused with the E_POINTER
    // given for a null argument.
    BYTE block[ZV7_IF_PARAMETER_BLOCK_BYTES] = {};
    LONG count = 0;
    T_IF_REGISTER_COIL_RANGES ranges{};
    T_IF_PARAMETER parameter{};
    LONG status = 0;
    EXPECT_EQ(E_NOTIMPL, access->getParameterBlock(block));
    EXPECT_EQ(E_NOTIMPL, access->getProcessChannelCount(&count));
    EXPECT_EQ(E_NOTIMPL, access->openFunction());
    EXPECT_EQ(E_NOTIMPL, properties->getRegisterCoilRanges(&ranges));
    EXPECT_EQ(E_NOTIMPL, signal->getSignalParameter(0, 1, 3, &parameter, &status));
    EXPECT_EQ(E_NOTIMPL, parameters->setOperationMode(2));
    T_IF_IM_INFORMATION record{};
    // Unlike the calls above, this one reports a plain failure, and callers that tell the two
    // codes apart depend on that.
    EXPECT_EQ(E_FAIL, properties->getIMRecord(&record, &status));
}

TEST_F(CKPXPrivateInterfacesTest, NullOutPointerIsRefusedBeforeAnythingElse)
{
    // Without a data set every other answer would be E_FAIL.
    dtm->parameter = nullptr;
    auto* properties = Interface<IBRENK_Properties>();
    auto* access = Interface<IBRENK_PrivateOnlineAccess>();
    auto* parameters = Interface<IBRENK_Parameter>();
    auto* imData = Interface<IBRENK_GetIMData>();
    T_IF_MODUL_INFO info{};
    LONG status = 0;
    LONG error = 0;
    VARIANT_BOOL flag = 0;
    T_IF_IM_INFORMATION im{};
    // The out pointers are nulled one at a time, here the record and next the status, so that a
    // check missing for either one would show up.
    EXPECT_EQ(E_POINTER, properties->getModulInfo(17, nullptr, &status));
    EXPECT_EQ(E_POINTER, properties->getModulInfo(17, &info, nullptr));
    EXPECT_EQ(E_POINTER, properties->getText(1, nullptr));
    EXPECT_EQ(E_POINTER, properties->getHelpFile(nullptr));
    EXPECT_EQ(E_POINTER, properties->requestDownload(nullptr));
    EXPECT_EQ(E_POINTER, access->isWriteAllowed(0, nullptr));
    EXPECT_EQ(E_POINTER, access->addClient(nullptr));
    EXPECT_EQ(E_POINTER, parameters->getChoice(1, 4, nullptr, &status));
    EXPECT_EQ(E_POINTER, imData->getIMData(1, 0, &error, &im, nullptr));
    EXPECT_EQ(E_POINTER, Interface<IBRENK_PrivateOnlineAccess2>()->isOffline(nullptr));
    // The control for the whole test: the same call with a valid pointer does reach the missing
    // data set and gives E_FAIL, so the E_POINTER above it was decided earlier.
    EXPECT_EQ(E_FAIL, Interface<IBRENK_PrivateOnlineAccess2>()->isOffline(&flag));
}

TEST_F(CKPXPrivateInterfacesTest, ModuleInformationAboveTheLastSlotEndsWithoutAskingTheDataSet)
{
    T_IF_MODUL_INFO info{};
    // A marker value. It must still be there afterwards, which shows that the end of the
    // enumeration leaves the caller's record untouched and is told by S_OK with status 4.
    info.moduleId = 4711;
    LONG status = 0;
    EXPECT_EQ(S_OK, Interface<IBRENK_Properties>()->getModulInfo(17, &info, &status));
    EXPECT_EQ(4, status);
    EXPECT_EQ(4711, info.moduleId);
    EXPECT_TRUE(parameter->calls.empty());
}

TEST_F(CKPXPrivateInterfacesTest, ChoiceOfAnEmptyListAsksPositionZeroAgain)
{
    T_IF_CHOICE choice{};
    LONG status = 0;
    auto* parameters = Interface<IBRENK_Parameter>();
    // A first argument of 1 starts the list and 0 continues it. Since position 0 gave no entry,
    // the position must not move on: had it advanced, the next call would have recorded 1 instead
    // of 0.
    EXPECT_EQ(S_OK, parameters->getChoice(1, 4, &choice, &status));
    EXPECT_EQ(2, status);
    EXPECT_EQ(S_OK, parameters->getChoice(0, 4, &choice, &status));
    // Continuing through the signal interface must behave in the same way, hence the third 0 in
    // the expected positions.
    EXPECT_EQ(S_OK, Interface<IBRENK_Signal>()->getChoice(0, 4, &choice, &status));
    EXPECT_EQ((std::vector<ULONG>{0, 0, 0}), parameter->choicePositions);
    EXPECT_EQ(nullptr, choice.name);
}

TEST_F(CKPXPrivateInterfacesTest, OnlineClientsAreASetAndTheLastOneLeavingEndsTheOnlineReading)
{
    auto* access = Interface<IBRENK_PrivateOnlineAccess>();
    CComBSTR child(L"GRT3");
    CComBSTR unknown(L"GRT9");
    EXPECT_EQ(S_OK, access->addClient(&child));
    // Adding the same name twice leaves a count of 1, so a single removeClient is enough to empty
    // the set.
    EXPECT_EQ(S_OK, access->addClient(&child));
    EXPECT_EQ(1u, part->OnlineClientCount());
    // Removing a name that was never added succeeds and must not reset the online data while GRT3
    // is still registered.
    EXPECT_EQ(S_OK, access->removeClient(&unknown));
    EXPECT_EQ(0, parameter->resets);
    EXPECT_EQ(S_OK, access->removeClient(&child));
    // The set is already empty here. The call still succeeds, but resets stays at 1 because
    // nothing was removed this time.
    EXPECT_EQ(S_OK, access->removeClient(&child));
    EXPECT_EQ(1, parameter->resets);
    EXPECT_EQ(0u, part->OnlineClientCount());
    // Reading online registers the DTM itself.
    EXPECT_EQ(S_OK, access->startCyclicRead());
    EXPECT_EQ(1u, part->OnlineClientCount());
    EXPECT_EQ(S_OK, access->stopCyclicRead());
    EXPECT_EQ(0u, part->OnlineClientCount());
    // With a window open, stopping is refused and the DTM stays registered, so the count remains 1
    // where the stop before it brought it to 0.
    dtm->guiOpen = true;
    EXPECT_EQ(S_OK, access->startCyclicRead());
    EXPECT_EQ(E_FAIL, access->stopCyclicRead());
    EXPECT_EQ(1u, part->OnlineClientCount());
}

TEST_F(CKPXPrivateInterfacesTest, OfflineOnlyWhileNotConnected)
{
    auto* access2 = Interface<IBRENK_PrivateOnlineAccess2>();
    VARIANT_BOOL offline = 0;
    EXPECT_EQ(S_OK, access2->isOffline(&offline));
    EXPECT_EQ(VARIANT_TRUE, offline);
    parameter->connected = true;
    // Cleared again because the first call left VARIANT_TRUE in it; the 0 after the failure then
    // shows that the variable was not written.
    offline = 0;
    EXPECT_EQ(E_FAIL, access2->isOffline(&offline));
    EXPECT_EQ(0, offline);
}

TEST_F(CKPXPrivateInterfacesTest, DisabledPrivateDialogsHideHelpLabelAndIMPages)
{
    auto* properties = Interface<IBRENK_Properties>();
    BSTR help = nullptr;
    ASSERT_EQ(S_OK, properties->getHelpFile(&help));
    // A null BSTR counts as an empty string and has to be replaced before the std::wstring is
    // built. An empty path is accepted as well as one ending in the help file's name.
    const std::wstring path = help ? help : L"";
    ::SysFreeString(help);
    EXPECT_TRUE(path.empty() || path.ends_with(L"\\ZV7_DTM_E.CHM")) << path.c_str();

    dtm->privateDialogs = VARIANT_FALSE;
    help = nullptr;
    ASSERT_EQ(S_OK, properties->getHelpFile(&help));
    // SysStringLen gives 0 for null too, so either a null or an empty string satisfies the check.
    EXPECT_EQ(0u, ::SysStringLen(help));
    ::SysFreeString(help);
    T_IF_MODUL_LABEL label{};
    LONG status = 0;
    EXPECT_EQ(E_FAIL, properties->getModulLabel(VARIANT_TRUE, &label, &status));
    // GetModulLabel would have left an entry here, so the refusal came before the data set was
    // asked.
    EXPECT_TRUE(parameter->calls.empty());
    LONG error = -1;
    T_IF_IM_INFORMATION im{};
    // Both dataValid and enabled start set, so the zeros expected below must have been written by
    // the call. Disabled pages are reported through these values with S_OK, not through an error
    // code.
    im.dataValid = 1;
    VARIANT_BOOL enabled = VARIANT_TRUE;
    EXPECT_EQ(S_OK, Interface<IBRENK_GetIMData>()->getIMData(1, 0, &error, &im, &enabled));
    EXPECT_EQ(0, enabled);
    EXPECT_EQ(0, im.dataValid);
}

TEST_F(CKPXPrivateInterfacesTest, ReleasedDtmNoLongerTellsItsBus)
{
    auto* properties = Interface<IBRENK_Properties>();
    VARIANT_BOOL ethernet = 0;
    // Succeeds with the same pointer and the same data set, which leaves the released flag as the
    // sole reason for the failure that follows.
    EXPECT_EQ(S_OK, properties->isEthernet(&ethernet));
    dtm->released = true;
    EXPECT_EQ(E_FAIL, properties->isEthernet(&ethernet));
}

TEST_F(CKPXPrivateInterfacesTest, UnknownCatalogueTextIsNoFailure)
{
    T_IF_TEXT text{};
    // Preset to 1 so that the 0 afterwards is known to be written. A caller has to look at status
    // or the null text, since the return value is S_OK even without a text.
    text.status = 1;
    EXPECT_EQ(S_OK, Interface<IBRENK_Properties>()->getText(99999, &text));
    EXPECT_EQ(0, text.status);
    EXPECT_EQ(nullptr, text.text);
}

TEST_F(CKPXPrivateInterfacesTest, CommentTheDataSetDidNotStoreIsAFailure)
{
    T_IF_COMMENT comment{};
    comment.bMoreTexts = 1;
    // The double overrides nothing that concerns comments, so the answer rests on CKPXParameter's
    // own handling, and its failure must reach the caller instead of being hidden behind S_OK.
    EXPECT_EQ(E_FAIL, Interface<IBRENK_Properties>()->setComment(comment));
}

TEST_F(CKPXPrivateInterfacesTest, DownloadFollowsTheStationDiagnosis)
{
    auto* online = Interface<IDtmOnlineParameter>();
    CComBSTR id(InvokeId);
    CComBSTR path(L"FDT");
    VARIANT_BOOL result = 0;

    // Write allowed, no diagnosis pending: the download runs.
    parameter->diagnosisPassed = true;
    EXPECT_EQ(S_OK, online->DownloadRequest(id, path, &result));
    EXPECT_EQ(VARIANT_TRUE, result);
    // A diagnosis pending: the download waits for it.
    parameter->diagnosisPending = 1;
    EXPECT_EQ(S_OK, online->DownloadRequest(id, path, &result));
    EXPECT_EQ(VARIANT_TRUE, result);
    // Covers both runs at once: each reads the diagnosis before anything is started, and the
    // pending flag alone decides between DownloadRequest and QueueDownloadRequest.
    EXPECT_EQ((std::vector<std::wstring>{L"ReadStationDiagnosis 65535", L"DownloadRequest " + std::wstring(InvokeId),
                                         L"ReadStationDiagnosis 65535", L"QueueDownloadRequest FDT"}),
              parameter->calls);
    // One transition for each of the two runs, so a queued download moves the DTM's state just as
    // an immediate one does.
    EXPECT_EQ((std::vector<LONG>{23, 23}), dtm->transitions);

    // Refused by the station: the user reads why, the frame learns of the end.
    parameter->diagnosisPassed = false;
    parameter->diagnosisPending = 0;
    result = 0;
    // A refusal by the station still answers S_OK and VARIANT_TRUE; the caller learns the outcome
    // from OnDownloadFinished.
    EXPECT_EQ(S_OK, online->DownloadRequest(id, path, &result));
    EXPECT_EQ(VARIANT_TRUE, result);
    // The message comes on a worker of its own.
    for (int i = 0; i < 500 && dtmcore_test::FrameCallsOf(*frame, L"OnErrorMessage").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above polls for up to 500 times 10 ms, about five seconds, and stops at the first
    // message. OnDownloadFinished is checked below without a wait of its own, so it must have been
    // recorded by the time the message is seen.
    EXPECT_EQ((std::vector<std::wstring>{
                  L"OnErrorMessage KPX1 Download failed (ZV7 in dataexchange with AS or connection fault)"}),
              dtmcore_test::FrameCallsOf(*frame, L"OnErrorMessage"));
    // The invoke id in the bare text form the frame reads either way.
    EXPECT_EQ((std::vector<std::wstring>{L"OnDownloadFinished 6F1C2B3A-1D2E-4F50-8A9B-0C1D2E3F4A5B 0"}),
              dtmcore_test::FrameCallsOf(*frame, L"OnDownloadFinished"));
}

TEST_F(CKPXPrivateInterfacesTest, DownloadWithAnInvokeIdThatIsNoGuidFails)
{
    CComBSTR id(L"not a guid");
    CComBSTR path(L"FDT");
    // Preset to true so that the false below proves it was written. A bad id gives E_FAIL with
    // false, unlike a refusal by the station, which gives S_OK with true.
    VARIANT_BOOL result = VARIANT_TRUE;
    parameter->diagnosisPending = 1;
    EXPECT_EQ(E_FAIL, Interface<IDtmOnlineParameter>()->DownloadRequest(id, path, &result));
    EXPECT_EQ(VARIANT_FALSE, result);
    EXPECT_TRUE(dtm->transitions.empty());
}

TEST_F(CKPXPrivateInterfacesTest, TransfersAreRefusedOutsideTheirStates)
{
    auto* online = Interface<IDtmOnlineParameter>();
    CComBSTR id(InvokeId);
    CComBSTR path(L"FDT");
    VARIANT_BOOL result = VARIANT_TRUE;
    // A null result pointer gives E_FAIL on this interface, where the calls in the null pointer
    // test give E_POINTER.
    EXPECT_EQ(E_FAIL, online->DownloadRequest(id, path, nullptr));
    dtm->allowed = false;
    // A transfer the state does not permit is no error: the call succeeds and says no through
    // result.
    EXPECT_EQ(S_OK, online->DownloadRequest(id, path, &result));
    EXPECT_EQ(VARIANT_FALSE, result);
    result = VARIANT_TRUE;
    EXPECT_EQ(S_OK, online->UploadRequest(id, path, &result));
    EXPECT_EQ(VARIANT_FALSE, result);
    // Not even the station diagnosis was read, so the state is checked before the station is
    // asked.
    EXPECT_TRUE(parameter->calls.empty());
    EXPECT_TRUE(dtm->transitions.empty());
}

}  // namespace
