// The central module's transactions one at a time: on Ethernet to a local
// target, on PROFIBUS to the parent channel with the identity check of the
// central module first. The tests answer in the station's place.
#include "kpxdtm/CKPXTransactionQueue.h"

#include "common/helperclass/CBSTRConverter.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/tests/support/FrameCalls.h"
#include "hwdb/CExeModule.h"
#include "kpxdtm/tests/support/RoadDoubles.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Utf8.h"
#include "platform/com/tests/support/LocalServerSandbox.h"
#include "platform/fdt/ProfibusManufacturer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kpx_road_test;
using namespace std::chrono_literals;

const std::wstring Reference = L"5E6F7A8B-0000-4000-8000-00000000000B";

CComBSTR ReadRequest(BYTE slot, BYTE index, const std::wstring& reference = Reference)
{
    CComBSTR document;
    Documents().CreateReadRequest(slot, index, CComBSTR(reference.c_str()), document);
    return document;
}

CComBSTR WriteRequest(const wchar_t* data, const std::wstring& reference = Reference)
{
    CComBSTR document;
    Documents().CreateWriteRequest(0, 8, CComBSTR(reference.c_str()), CComBSTR(data), document);
    return document;
}

CComBSTR WriteAnswer(const std::wstring& reference = Reference)
{
    CComBSTR document;
    Documents().CreateWriteResponse(0, 8, CComBSTR(reference.c_str()), 0, document);
    return document;
}

CComBSTR ReadAnswer(BYTE index, const std::vector<BYTE>& bytes)
{
    CComBSTR data;
    CBSTRConverter().ByteArrayToBSTR(bytes.data(), static_cast<BYTE>(bytes.size()), data);
    CComBSTR document;
    Documents().CreateReadResponse(0, index, CComBSTR(Reference.c_str()), 0, data, document);
    return document;
}

CComBSTR ConnectAnswer()
{
    CComBSTR document;
    Documents().CreateConnectResponse(0, 1, CComBSTR(Reference.c_str()), 0, document);
    return document;
}

// The central module's I&M0 answer as the parent channel reads it.
std::vector<BYTE> IdentRecord(std::uint16_t maker, const std::string& order, std::size_t length = 68)
{
    std::vector<BYTE> record(length, 0);
    const BYTE call[] = {0x08, 0x00, 0xFD, 0xE8};  // the call header
    for (std::size_t i = 0; i < 4 && i < length; ++i)
        record[i] = call[i];
    if (length > 15) {
        record[14] = static_cast<BYTE>(maker >> 8);  // manufacturer id, most significant first
        record[15] = static_cast<BYTE>(maker & 0xFF);
    }
    for (std::size_t i = 0; i < 20 && 16 + i < length; ++i)  // order number, blank-padded
        record[16 + i] = i < order.size() ? static_cast<BYTE>(order[i]) : ' ';
    return record;
}

HRESULT Enqueue(CKPXTransactionQueue& queue, const CGUID& invoke, const CComBSTR& request, VARIANT_BOOL* result)
{
    CComBSTR id = invoke.GetString();
    return queue.Enqueue(nullptr, id, request, result);
}

void Answer(CKPXTransactionQueue& queue, const std::string& invoke, const CComBSTR& answer)
{
    queue.OnTransactionResponse(CComBSTR(invoke.c_str()), answer);
}

// ---------------------------------------------------------------- Ethernet

class EthernetQueue : public testing::Test {
protected:
    std::unique_ptr<CKPXTransactionQueue> MakeQueue(DWORD answerMs = 120000)
    {
        T_KPX_COMM_TIMING timing;
        timing.transactionAnswerMs = answerMs;
        return std::make_unique<CKPXTransactionQueue>(nullptr, &router, &errors, &Documents(), nullptr, &target, true,
                                                      &language, nullptr, timing);
    }

    RecordingRouterSide router;
    RecordingErrors errors;
    RecordingLanguage language;
    RecordingLocalTarget target;
};

TEST_F(EthernetQueue, ThreeRequestsQueuedAtOnceGoOutEachAfterThePreviousAnswer)
{
    auto queue = MakeQueue();
    const CGUID ids[3];
    for (const CGUID& id : ids) {
        VARIANT_BOOL result = VARIANT_FALSE;
        ASSERT_EQ(S_OK, Enqueue(*queue, id, WriteRequest(L"0001"), &result));
        EXPECT_EQ(VARIANT_TRUE, result);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(target.requests.order.WaitFor(i + 1));
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(i + 1, target.requests.order.Count()) << "sent before the answer to the previous one";
        Answer(*queue, target.requests.At(i).invokeId, WriteAnswer());
    }
    ASSERT_TRUE(router.answers.WaitFor(3));
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(Narrow(ids[i].GetString()) + " write 0,8 000000", router.answers.Get()[i]);
    EXPECT_EQ(0u, language.texts.Count());
}

TEST_F(EthernetQueue, EachUnansweredRequestTimesOutOnceAndGetsNoAnswerFromTheQueue)
{
    auto queue = MakeQueue(40);
    VARIANT_BOOL result = VARIANT_FALSE;
    ASSERT_EQ(S_OK, Enqueue(*queue, CGUID(), ReadRequest(0, 8), &result));
    ASSERT_EQ(S_OK, Enqueue(*queue, CGUID(), ReadRequest(0, 8), &result));
    ASSERT_TRUE(language.texts.WaitFor(2));
    ASSERT_TRUE(target.requests.order.WaitFor(2));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ((std::vector<std::string>{"221", "221"}), language.texts.Get());
    EXPECT_EQ(0u, router.answers.Count());  // no reference is kept on Ethernet
}

TEST_F(EthernetQueue, ARefusedRequestIsShownAndReportedToTheDataSet)
{
    auto queue = MakeQueue();
    target.requests.accept = false;
    VARIANT_BOOL result = VARIANT_FALSE;
    ASSERT_EQ(S_OK, Enqueue(*queue, CGUID(), WriteRequest(L"0001"), &result));
    EXPECT_EQ(VARIANT_TRUE, result);  // queued: the refusal comes later
    ASSERT_TRUE(errors.steps.WaitFor(1));
    EXPECT_EQ("CKPXTransactionQueue::RequestThread TransactionRequest result", errors.steps.Get()[0]);
    EXPECT_EQ((std::vector<std::string>{"353"}), language.texts.Get());
}

TEST_F(EthernetQueue, AbortEndsTheWaitingRequestAtOnce)
{
    auto queue = MakeQueue();
    VARIANT_BOOL result = VARIANT_FALSE;
    ASSERT_EQ(S_OK, Enqueue(*queue, CGUID(), ReadRequest(0, 8), &result));
    ASSERT_TRUE(target.requests.order.WaitFor(1));
    queue->Abort();
    ASSERT_EQ(S_OK, Enqueue(*queue, CGUID(), ReadRequest(0, 8), &result));
    EXPECT_TRUE(target.requests.order.WaitFor(2, 5s)) << "the aborted request still held the queue";
    EXPECT_EQ(0u, language.texts.Count());
}

TEST_F(EthernetQueue, AStoppedQueueRefusesUntilItMayRunAgain)
{
    auto queue = MakeQueue();
    queue->Stop();
    VARIANT_BOOL result = VARIANT_TRUE;
    ASSERT_EQ(S_OK, Enqueue(*queue, CGUID(), ReadRequest(0, 8), &result));
    EXPECT_EQ(VARIANT_FALSE, result);
    queue->ResetStop();
    ASSERT_EQ(S_OK, Enqueue(*queue, CGUID(), ReadRequest(0, 8), &result));
    EXPECT_EQ(VARIANT_TRUE, result);
    EXPECT_TRUE(target.requests.order.WaitFor(1));
}

// ---------------------------------------------------------------- PROFIBUS

class ProfibusQueue : public testing::Test {
protected:
    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        frame = dtmcore_test::MakeFrame({L"KPX_1"});
        channel = new RecordingParentChannel;
        properties = std::make_unique<CDtmProperties>(frame->Container(L"KPX_1"), CComBSTR(L"KPX_1"));
        properties->SetCommunication(static_cast<IFdtCommunication*>(channel));
    }
    void TearDown() override
    {
        queue.reset();
        properties.reset();
        channel.Release();
        frame.reset();
        database.reset();
        CoUninitialize();
    }
    void MakeQueue(DWORD answerMs = 120000)
    {
        T_KPX_COMM_TIMING timing;
        timing.transactionAnswerMs = answerMs;
        queue = std::make_unique<CKPXTransactionQueue>(properties.get(), &router, &errors, &Documents(), database.get(),
                                                       nullptr, false, &language, nullptr, timing);
    }
    // The first request with the identity check before it, answered with
    // the given record; the request's own answer goes to the router.
    void FirstRequestWithIdentity(const std::vector<BYTE>& record)
    {
        VARIANT_BOOL result = VARIANT_FALSE;
        ASSERT_EQ(S_OK, Enqueue(*queue, first, WriteRequest(L"0001"), &result));
        ASSERT_TRUE(channel->requests.order.WaitFor(1));
        WriteRequestElement write;
        CommunicationDataElement data;
        ASSERT_TRUE(Documents().ReadWriteRequest(channel->requests.At(0).document, write, data));
        EXPECT_EQ(0, write.GetSlot());
        EXPECT_EQ(255, write.GetIndex());
        EXPECT_EQ("0800FDE8", Narrow(data.GetByteArray()));
        EXPECT_EQ(Narrow(Reference.c_str()), Narrow(write.GetCommunicationReference()));
        Answer(*queue, channel->requests.At(0).invokeId, WriteAnswer());
        ASSERT_TRUE(channel->requests.order.WaitFor(2));
        ReadRequestElement read;
        ASSERT_TRUE(Documents().ReadReadRequest(channel->requests.At(1).document, read));
        EXPECT_EQ(255, read.GetIndex());
        EXPECT_EQ(Narrow(Reference.c_str()), Narrow(read.GetCommunicationReference()));
        Answer(*queue, channel->requests.At(1).invokeId, ReadAnswer(255, record));
        ASSERT_TRUE(channel->requests.order.WaitFor(3));
        EXPECT_EQ(Narrow(first.GetString()), channel->requests.At(2).invokeId);  // the request itself, last
        Answer(*queue, channel->requests.At(2).invokeId, WriteAnswer());
        ASSERT_TRUE(router.answers.WaitFor(1));
        // The identity answers stay with the queue.
        EXPECT_EQ((std::vector<std::string>{Narrow(first.GetString()) + " write 0,8 000000"}), router.answers.Get());
    }

    std::shared_ptr<zv7::frame::CFrameCore> frame;
    CComPtr<RecordingParentChannel> channel;
    std::unique_ptr<CDtmProperties> properties;
    std::shared_ptr<CBrenkHWDBProxy> database;
    RecordingRouterSide router;
    RecordingErrors errors;
    RecordingLanguage language;
    std::unique_ptr<CKPXTransactionQueue> queue;
    const CGUID first;
};

TEST_F(ProfibusQueue, AnIdentityOfAnotherMakerOrTooShortIsShownOnceAndTheWorkGoesOn)
{
    struct Case {
        const char* name;
        std::vector<BYTE> record;
    };
    const Case cases[] = {
        {"another maker", IdentRecord(0x1234, "ZV7-KPX-DP")},
        {"an answer under 36 bytes", IdentRecord(ZV7_PROFIBUS_MANUFACTURER_ID, "ZV7-KPX-DP", 35)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        MakeQueue();
        FirstRequestWithIdentity(c.record);
        ASSERT_TRUE(language.texts.WaitFor(1));
        EXPECT_EQ((std::vector<std::string>{"355"}), language.texts.Get());
        EXPECT_TRUE(queue->IdentityFailed());
        // The next request goes without a check.
        VARIANT_BOOL result = VARIANT_FALSE;
        ASSERT_EQ(S_OK, Enqueue(*queue, CGUID(), ReadRequest(0, 8), &result));
        ASSERT_TRUE(channel->requests.order.WaitFor(4));
        ReadRequestElement read;
        ASSERT_TRUE(Documents().ReadReadRequest(channel->requests.At(3).document, read));
        EXPECT_EQ(8, read.GetIndex());
        router.answers.Clear();
        language.texts.Clear();
    }
}

TEST_F(ProfibusQueue, AnUnansweredRequestIsAnsweredWithAnErrorUnderTheParentsConnection)
{
    MakeQueue(40);
    queue->OnConnectResponse(ConnectAnswer());
    VARIANT_BOOL result = VARIANT_FALSE;
    ASSERT_EQ(S_OK, Enqueue(*queue, first, ReadRequest(0, 8), &result));
    // The identity write and read time out too; the request's own error
    // answer is the one the router gets.
    ASSERT_TRUE(router.answers.WaitFor(1));
    EXPECT_EQ(Narrow(first.GetString()) + " read 0,8 000005 FF", router.answers.Get()[0]);
    EXPECT_EQ(3u, language.texts.Count("221"));
}

TEST_F(ProfibusQueue, AnAnswerArrivingWhileAbortRunsIsDropped)
{
    MakeQueue();
    queue->OnConnectResponse(ConnectAnswer());
    VARIANT_BOOL result = VARIANT_FALSE;
    const CGUID second;
    ASSERT_EQ(S_OK, Enqueue(*queue, first, WriteRequest(L"0001"), &result));
    ASSERT_EQ(S_OK, Enqueue(*queue, second, ReadRequest(0, 8), &result));
    ASSERT_TRUE(channel->requests.order.WaitFor(1));  // the identity write waits for its answer
    const std::string waiting = channel->requests.At(0).invokeId;
    // While the queued entries are failed, the station's late answer comes in.
    router.onAnswer = [&] { Answer(*queue, waiting, WriteAnswer()); };
    queue->Abort();
    router.onAnswer = nullptr;
    // The identity read and the two requests were failed; the late answer went nowhere.
    const auto answers = router.answers.Get();
    ASSERT_EQ(2u, answers.size());  // the identity read's answer stays with the queue
    EXPECT_EQ(Narrow(first.GetString()) + " write 0,8 000005", answers[0]);
    EXPECT_EQ(Narrow(second.GetString()) + " read 0,8 000005 FF", answers[1]);
    EXPECT_EQ(0u, language.texts.Count("355"));
}

TEST_F(ProfibusQueue, TheParentsConnectAnswerFailsWhatWasStillQueued)
{
    MakeQueue();
    queue->OnConnectResponse(ConnectAnswer());
    VARIANT_BOOL result = VARIANT_FALSE;
    ASSERT_EQ(S_OK, Enqueue(*queue, first, WriteRequest(L"0001"), &result));
    ASSERT_TRUE(channel->requests.order.WaitFor(1));
    queue->OnConnectResponse(ConnectAnswer());
    ASSERT_TRUE(router.answers.WaitFor(1));
    EXPECT_EQ(Narrow(first.GetString()) + " write 0,8 000005", router.answers.Get()[0]);
}

// The catalogue's central modules on PROFIBUS, through the real database server.
class ProfibusQueueWithCatalogue : public ProfibusQueue {
protected:
    void SetUp() override
    {
        ::setenv(CExeModule::IdleTimeoutVariable, "300", 1);
        ProfibusQueue::SetUp();
        ASSERT_EQ(0, LocalServerSandbox::WaitFor(LocalServerSandbox::Spawn({ZV7_BRENKHWDB_PATH, "-RegServer"})));
        database = std::make_shared<CBrenkHWDBProxy>();
        ASSERT_TRUE(database->setXMLSchemaPath(CComBSTR(zv7::com::Utf8ToWide(ZV7_HWDB_CATALOGUE_DIR).c_str())));
    }
    void TearDown() override
    {
        ProfibusQueue::TearDown();
        ::unsetenv(CExeModule::IdleTimeoutVariable);
    }
    LocalServerSandbox sandbox{{CLSID_CBrenkHWDB}};
};

TEST_F(ProfibusQueueWithCatalogue, ACentralModuleOfTheCataloguePassesWithItsBlanks)
{
    MakeQueue();
    FirstRequestWithIdentity(IdentRecord(ZV7_PROFIBUS_MANUFACTURER_ID, "ZV7-KPX-DP"));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(0u, language.texts.Count());
    EXPECT_FALSE(queue->IdentityFailed());
}

TEST_F(ProfibusQueueWithCatalogue, AnOrderNumberTheCatalogueDoesNotKnowIsShownOnce)
{
    MakeQueue();
    FirstRequestWithIdentity(IdentRecord(ZV7_PROFIBUS_MANUFACTURER_ID, "ZV7-XYZ"));
    ASSERT_TRUE(language.texts.WaitFor(1));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ((std::vector<std::string>{"355"}), language.texts.Get());
}

}  // namespace
