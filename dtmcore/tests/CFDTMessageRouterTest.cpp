// The message router between a DTM's senders and its one upstream channel:
// answers find their senders, the table of pending requests never clogs,
// an abort of all leaves nothing behind, and answers, aborts and removals
// on several threads at once stay orderly.
#include "dtmcore/CFDTMessageRouter.h"

#include "common/helperclass/CConnectionManagement.h"
#include "common/helperclass/DeferredDeletion.h"
#include "common/helperclass/tests/support/ConnectionLayerDoubles.h"
#include "common/helperclass/tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace helperclass_test;

// The upstream channel: records each request and takes or refuses it as
// told; answers are given by the test itself.
class ScriptedParent : public IFDTCommunication {
public:
    explicit ScriptedParent(CallLog& log) : m_log(log) { }

    // These are atomic because requests reach the parent from several threads in the race test.
    std::atomic<HRESULT> result{S_OK};
    std::atomic<VARIANT_BOOL> accept{VARIANT_TRUE};
    std::atomic<bool> throws{false};
    // Counted before anything else, so requests that are refused, failed or thrown are included,
    // with or without logging.
    std::atomic<int> requests{0};
    // When set, every request is logged with its arguments.
    bool verbose = true;

    HRESULT Abort(BSTR abortRequest) override
    {
        // Logged before the throw, so an abort that fails still leaves its entry.
        m_log.Add("parent Abort " + Narrow(abortRequest));
        if (throws)
            throw E_UNEXPECTED;
        return S_OK;
    }
    HRESULT ConnectRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR protocolId, BSTR request,
                           VARIANT_BOOL* accepted) override
    {
        return Take("ConnectRequest", sink, invokeId, Narrow(protocolId) + " " + Narrow(request), accepted);
    }
    HRESULT DisconnectRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR request,
                              VARIANT_BOOL* accepted) override
    {
        return Take("DisconnectRequest", sink, invokeId, Narrow(request), accepted);
    }
    HRESULT TransactionRequest(IFDTCommunicationEvent* sink, BSTR invokeId, BSTR request,
                               VARIANT_BOOL* accepted) override
    {
        return Take("TransactionRequest", sink, invokeId, Narrow(request), accepted);
    }

    // A plain pointer, written only while verbose is set. A test that sends from several threads
    // must clear verbose first, or the threads would write it at the same time.
    IFDTCommunicationEvent* lastSink = nullptr;

private:
    // The throw comes before the flag is written, so in that case the flag keeps whatever the
    // caller put there. A lowered flag after a throw is therefore the router's own work.
    HRESULT Take(const char* what, IFDTCommunicationEvent* sink, BSTR invokeId, const std::string& rest,
                 VARIANT_BOOL* accepted)
    {
        ++requests;
        if (verbose) {
            m_log.Add(std::string("parent ") + what + " " + Narrow(invokeId) + " " + rest);
            lastSink = sink;
        }
        if (throws)
            throw E_UNEXPECTED;
        *accepted = accept;
        // Result and flag are independent: S_OK with a lowered flag is a refusal, E_FAIL with a
        // raised flag a failure.
        return result;
    }

    CallLog& m_log;
};

// The connection management as the router meets it, with its cancel and
// reset steps written into the log.
class RecordingManagement : public CConnectionManagement {
public:
    RecordingManagement(CallLog& log, IConnectionData* const* data, IFDTCommunication* upstream, CConnectionPool* pool,
                        IOnlineState* online, IStateTransition* machine)
        : CConnectionManagement(data, upstream, pool, online, machine), m_log(log)
    {
    }
    void SetCancel(bool cancel) override
    {
        // Written before the base class acts, so this entry stands ahead of anything logged as a
        // consequence.
        m_log.Add(cancel ? "SetCancel true" : "SetCancel false");
        CConnectionManagement::SetCancel(cancel);
    }
    void Reset() override
    {
        m_log.Add("management Reset");
        CConnectionManagement::Reset();
    }

private:
    CallLog& m_log;
};

// An object put up for deletion; its end is written into the log.
class DeletionWitness {
public:
    DeletionWitness(CallLog& log, std::string name) : m_log(log), m_name(std::move(name)) { }
    // The entry is made in the destructor, so its place in the log is the moment of deletion. The
    // log must outlive the witness.
    virtual ~DeletionWitness() { m_log.Add("deleted " + m_name); }

private:
    CallLog& m_log;
    std::string m_name;
};

// A sender's sink that puts a witness up for deletion while it takes its
// answer, as a closing connection handler does with itself.
class RegisteringClient : public RecordingClient {
public:
    // router: the router whose deliveries call the sink.
    RegisteringClient(CallLog& log, std::string name, const CFDTMessageRouter* router)
        : RecordingClient(log, name), m_log(log), m_router(router)
    {
    }
    HRESULT OnTransactionResponse(BSTR invokeId, BSTR response) override
    {
        // Registered under the router's address while the router is still delivering, so the
        // object is waiting by the time the sink returns.
        RegisterObjectForDeletion(m_router, new DeletionWitness(m_log, "after transaction"));
        return RecordingClient::OnTransactionResponse(invokeId, response);
    }
    HRESULT OnDisconnectResponse(BSTR invokeId, BSTR response) override
    {
        RegisterObjectForDeletion(m_router, new DeletionWitness(m_log, "after disconnect"));
        const HRESULT result = RecordingClient::OnDisconnectResponse(invokeId, response);
        // The last entry before control goes back to the router; deletions have to stand after it.
        m_log.Add("sink returns");
        return result;
    }

private:
    CallLog& m_log;
    // Used only as the key under which the witnesses are registered.
    const CFDTMessageRouter* m_router;
};

// Router and management need each other. The router is built first and gets the address of a
// management that does not exist yet, so its constructor may keep that pointer but not call
// through it. The management then takes the finished router and its connection pool. Changing the
// order of the members would break this.
struct RouterFixture {
    explicit RouterFixture(bool resetOnAbort = false)
        : parent(log), data(log), dataSlot(&data), online(log), machine(log),
          router(&parent, &management, resetOnAbort),
          management(log, &dataSlot, &router, router.GetConnectionPool(), &online, &machine)
    {
    }
    // This runs before the members are destroyed, so the management's thread ends while the
    // router, the pool and the log still exist.
    ~RouterFixture() { management.StopThread(); }

    // The router rejects a null flag with E_POINTER, so a local flag stands in when the caller
    // does not want to see it.
    HRESULT Transaction(IFDTCommunicationEvent* sink, const std::wstring& id, VARIANT_BOOL* accepted = nullptr)
    {
        VARIANT_BOOL flag = VARIANT_TRUE;
        const HRESULT result =
            router.TransactionRequest(sink, CComBSTR(id.c_str()), CComBSTR(L"<Read/>"), accepted ? accepted : &flag);
        return result;
    }

    // Declared first and so destroyed last, because the other doubles write into it.
    CallLog log;
    ScriptedParent parent;
    FakeConnectionData data;
    // The management receives the address of this slot, not the data itself, so the slot has to
    // live as long as the management.
    IConnectionData* dataSlot;
    RecordingOnlineState online;
    RecordingStateMachine machine;
    CFDTMessageRouter router;
    RecordingManagement management;
};

// Relies on a default-constructed CGUID being a fresh one. Its text comes without braces, and the
// tests add them where they need them.
std::wstring NewId()
{
    return std::wstring(CGUID().GetString());
}

std::wstring Lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

// The answers come in another order than the requests (read, connect, disconnect instead of
// connect, read, disconnect), so the match must go by invoke id and not by sequence.
TEST(CFDTMessageRouterTest, ForwardsEachRequestWithItselfAsSinkAndHandsTheAnswerBack)
{
    RouterFixture f;
    RecordingClient client(f.log, "client");
    const std::wstring connectId = NewId(), readId = NewId(), disconnectId = NewId();
    VARIANT_BOOL accepted = VARIANT_FALSE;

    EXPECT_EQ(S_OK, f.router.ConnectRequest(&client, CComBSTR(connectId.c_str()), CComBSTR(L"proto"),
                                            CComBSTR(L"<Connect/>"), &accepted));
    EXPECT_EQ(VARIANT_TRUE, accepted);
    // The parent must see the router, not the client, or answers would bypass the table. The cast
    // picks the router's event sink base, whose address may differ from that of the whole object.
    EXPECT_EQ(static_cast<IFDTCommunicationEvent*>(&f.router), f.parent.lastSink);
    EXPECT_EQ(S_OK, f.Transaction(&client, readId));
    EXPECT_EQ(S_OK, f.router.DisconnectRequest(&client, CComBSTR(disconnectId.c_str()), CComBSTR(L"<Disconnect/>"),
                                               &accepted));

    EXPECT_EQ(S_OK, f.router.OnTransactionResponse(CComBSTR(readId.c_str()), CComBSTR(L"<ReadResponse/>")));
    EXPECT_EQ(S_OK, f.router.OnConnectResponse(CComBSTR(connectId.c_str()), CComBSTR(L"<ConnectResponse/>")));
    EXPECT_EQ(S_OK, f.router.OnDisconnectResponse(CComBSTR(disconnectId.c_str()), CComBSTR(L"<DisconnectResponse/>")));

    const std::vector<std::string> expected = {
        "parent ConnectRequest " + Narrow(connectId.c_str()) + " proto <Connect/>",
        "parent TransactionRequest " + Narrow(readId.c_str()) + " <Read/>",
        "parent DisconnectRequest " + Narrow(disconnectId.c_str()) + " <Disconnect/>",
        "client OnTransactionResponse <ReadResponse/>",
        "client OnConnectResponse <ConnectResponse/>",
        "client OnDisconnectResponse <DisconnectResponse/>",
    };
    // The whole log is compared, so an additional call to the parent or the client fails the test
    // as well.
    EXPECT_EQ(expected, f.log.Entries());
}

// The bound applies to requests still waiting, not to requests made in total.
TEST(CFDTMessageRouterTest, RefusesTheRequestAfterAThousandPendingUntilOneIsAnswered)
{
    RouterFixture f;
    f.parent.verbose = false;
    RecordingClient client(f.log, "client");
    std::vector<std::wstring> ids;
    for (ULONG i = 0; i < CFDTMessageRouter::MaxPendingRequests; ++i) {
        ids.push_back(NewId());
        ASSERT_EQ(S_OK, f.Transaction(&client, ids.back()));
    }

    VARIANT_BOOL accepted = VARIANT_TRUE;
    // The 1001st request is turned away with both an error and a lowered flag.
    EXPECT_EQ(E_FAIL, f.Transaction(&client, NewId(), &accepted));
    EXPECT_EQ(VARIANT_FALSE, accepted);
    // Not even an id that is already pending gets in.
    EXPECT_EQ(E_FAIL, f.Transaction(&client, ids.front()));
    // Still 1000, so the refused requests were stopped before they reached the parent. The literal
    // also pins the value of the limit.
    EXPECT_EQ(1000, f.parent.requests.load());

    // One answer from the middle of the table frees exactly one place, which the next request
    // takes.
    f.router.OnTransactionResponse(CComBSTR(ids[500].c_str()), CComBSTR(L"<ReadResponse/>"));
    EXPECT_EQ(S_OK, f.Transaction(&client, NewId(), &accepted));
    EXPECT_EQ(VARIANT_TRUE, accepted);
    EXPECT_EQ(1001, f.parent.requests.load());
}

// A request that the parent does not take must leave no entry, since no answer will ever clear it.
// Each case fails 1500 times against a limit of 1000, so leftover entries would block the router
// from the 1001st request on.
TEST(CFDTMessageRouterTest, ForgetsRequestsTheParentRefusesOrFailsAtOnce)
{
    struct Case {
        const char* name;
        HRESULT result;
        VARIANT_BOOL accept;
        bool throws;
    };
    const Case cases[] = {
        {"refused", S_OK, VARIANT_FALSE, false},
        {"failed", E_FAIL, VARIANT_TRUE, false},
        {"thrown", S_OK, VARIANT_TRUE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RouterFixture f;
        f.parent.verbose = false;
        RecordingClient client(f.log, "client");
        f.parent.result = c.result;
        f.parent.accept = c.accept;
        f.parent.throws = c.throws;
        std::wstring refusedId;
        for (int i = 0; i < 1500; ++i) {
            refusedId = NewId();
            VARIANT_BOOL accepted = VARIANT_TRUE;
            const HRESULT result = f.Transaction(&client, refusedId, &accepted);
            // A throw becomes E_FAIL with a lowered flag, whatever the case's other columns say.
            // Otherwise the parent's result and flag pass through unchanged, so "failed" returns
            // E_FAIL with the flag still raised.
            ASSERT_EQ(c.throws ? E_FAIL : c.result, result);
            ASSERT_EQ(c.throws ? VARIANT_FALSE : c.accept, accepted);
        }
        // If the table had filled up, this count would have stopped at 1000.
        EXPECT_EQ(1500, f.parent.requests.load());
        // A stray answer to a forgotten request goes nowhere.
        f.router.OnTransactionResponse(CComBSTR(refusedId.c_str()), CComBSTR(L"<Late/>"));
        EXPECT_EQ(0u, f.log.Count("client"));

        // The same router must take and answer a request normally after all those failures.
        f.parent.result = S_OK;
        f.parent.accept = VARIANT_TRUE;
        f.parent.throws = false;
        const std::wstring id = NewId();
        VARIANT_BOOL accepted = VARIANT_FALSE;
        EXPECT_EQ(S_OK, f.Transaction(&client, id, &accepted));
        EXPECT_EQ(VARIANT_TRUE, accepted);
        f.router.OnTransactionResponse(CComBSTR(id.c_str()), CComBSTR(L"<ReadResponse/>"));
        EXPECT_EQ(1u, f.log.Count("client OnTransactionResponse <ReadResponse/>"));
    }
}

// An invoke id that is no GUID, or is null, gives E_FAIL; a null sink or a null flag gives
// E_POINTER.
TEST(CFDTMessageRouterTest, RefusesBadRequestsWithoutReachingTheParent)
{
    RouterFixture f;
    RecordingClient client(f.log, "client");
    VARIANT_BOOL accepted = VARIANT_TRUE;
    EXPECT_EQ(E_FAIL, f.router.TransactionRequest(&client, CComBSTR(L"not-a-guid"), CComBSTR(L"<Read/>"), &accepted));
    EXPECT_EQ(VARIANT_FALSE, accepted);
    EXPECT_EQ(E_FAIL, f.router.ConnectRequest(&client, nullptr, CComBSTR(L"p"), CComBSTR(L"<Connect/>"), &accepted));
    EXPECT_EQ(E_POINTER, f.router.TransactionRequest(nullptr, CComBSTR(NewId().c_str()), CComBSTR(L"r"), &accepted));
    EXPECT_EQ(E_POINTER, f.router.DisconnectRequest(&client, CComBSTR(NewId().c_str()), CComBSTR(L"r"), nullptr));
    EXPECT_EQ(0, f.parent.requests.load());
}

// The table has to compare ids as GUIDs and not as text, because the upstream side may spell them
// differently from the sender.
TEST(CFDTMessageRouterTest, FindsTheSinkWhateverTheCaseAndBracesOfTheAnswersId)
{
    const std::vector<std::pair<const char*, std::function<std::wstring(const std::wstring&)>>> forms = {
        {"as sent", [](const std::wstring& id) { return id; }},
        {"lower case", [](const std::wstring& id) { return Lower(id); }},
        {"braced", [](const std::wstring& id) { return L"{" + id + L"}"; }},
        {"braced lower case", [](const std::wstring& id) { return L"{" + Lower(id) + L"}"; }},
    };
    for (const auto& [name, form] : forms) {
        SCOPED_TRACE(name);
        // A new router for each spelling, so no pending entry carries over from the one before.
        RouterFixture f;
        RecordingClient client(f.log, "client");
        const std::wstring id = NewId();
        ASSERT_EQ(S_OK, f.Transaction(&client, id));
        const std::wstring answerId = form(id);
        f.router.OnTransactionResponse(CComBSTR(answerId.c_str()), CComBSTR(L"<ReadResponse/>"));
        // The answer goes on with the id text it came with.
        EXPECT_EQ(1u, f.log.Count("client OnTransactionResponse <ReadResponse/>"));
    }
}

// A second request with a pending id replaces the first one's sink, and the first delivery uses
// the entry up. The dropped answers still return S_OK, even with a null or malformed id, so the
// upstream side is told of no failure.
TEST(CFDTMessageRouterTest, DropsAnswersNobodyWaitsForAndGivesAReusedIdToTheLastSender)
{
    RouterFixture f;
    RecordingClient first(f.log, "first"), second(f.log, "second");
    const std::wstring id = NewId();
    ASSERT_EQ(S_OK, f.Transaction(&first, id));
    ASSERT_EQ(S_OK, f.Transaction(&second, id));

    EXPECT_EQ(S_OK, f.router.OnTransactionResponse(CComBSTR(id.c_str()), CComBSTR(L"<One/>")));
    // The id is known no more after the first answer, so this one reaches neither sender.
    EXPECT_EQ(S_OK, f.router.OnTransactionResponse(CComBSTR(id.c_str()), CComBSTR(L"<Two/>")));
    EXPECT_EQ(S_OK, f.router.OnConnectResponse(CComBSTR(NewId().c_str()), CComBSTR(L"<Never/>")));
    EXPECT_EQ(S_OK, f.router.OnDisconnectResponse(CComBSTR(L"no guid"), CComBSTR(L"<Never/>")));
    EXPECT_EQ(S_OK, f.router.OnTransactionResponse(nullptr, nullptr));

    EXPECT_EQ(0u, f.log.Count("first"));
    EXPECT_EQ(std::vector<std::string>{"second OnTransactionResponse <One/>"}, f.log.Matching("second"));
}

TEST(CFDTMessageRouterTest, AbortForwardsTheDocumentUnchangedAndAlwaysSucceeds)
{
    RouterFixture f;
    RecordingClient client(f.log, "client");
    const std::wstring id = NewId();
    ASSERT_EQ(S_OK, f.Transaction(&client, id));
    EXPECT_EQ(S_OK, f.router.Abort(CComBSTR(L"<Abort communicationReference='x'/>")));
    // Even a throw from the parent must not get through to the caller of Abort.
    f.parent.throws = true;
    EXPECT_EQ(S_OK, f.router.Abort(CComBSTR(L"<Abort/>")));
    EXPECT_EQ(2u, f.log.Count("parent Abort"));
    EXPECT_EQ(1u, f.log.Count("parent Abort <Abort communicationReference='x'/>"));
    // The pending request is not touched: its answer still arrives.
    f.router.OnTransactionResponse(CComBSTR(id.c_str()), CComBSTR(L"<ReadResponse/>"));
    EXPECT_EQ(1u, f.log.Count("client OnTransactionResponse"));
}

// An abort for one reference is passed to the connection pooled under it and removes nothing,
// while AbortAll empties the pool.
TEST(CFDTMessageRouterTest, AbortFromUpstreamReachesOnlyThePooledConnectionAndKeepsIt)
{
    RouterFixture f;
    RecordingClient connection(f.log, "connection");
    const CGUID reference;
    ASSERT_TRUE(f.router.GetConnectionPool()->Add(reference, &connection));

    // Braces and lower case differ from the pooled spelling. The lookup must still succeed, and
    // the connection must receive the text as it was sent.
    const std::wstring asSent = L"{" + Lower(std::wstring(reference.GetString())) + L"}";
    EXPECT_EQ(S_OK, f.router.OnAbort(CComBSTR(asSent.c_str())));
    EXPECT_EQ(S_OK, f.router.OnAbort(CComBSTR(NewId().c_str())));
    EXPECT_EQ(S_OK, f.router.OnAbort(CComBSTR(L"no guid")));

    EXPECT_EQ(std::vector<std::string>{"connection OnAbort " + Narrow(asSent.c_str())}, f.log.Matching("connection"));
    EXPECT_EQ(1u, f.router.GetConnectionPool()->GetCount());
    // The cancel belongs to AbortAll; one lost connection must not stop the others' work.
    EXPECT_EQ(0u, f.log.Count("SetCancel"));
}

// The cancel is raised before the connections hear of the abort and lowered after it. The reset
// follows only if the router was built for it, and the deletion comes last, when no connection is
// being called any more.
TEST(CFDTMessageRouterTest, AbortAllCancelsAbortsForgetsAndDeletesWhatWaitedForDeletion)
{
    for (const bool resetOnAbort : {false, true}) {
        SCOPED_TRACE(resetOnAbort ? "reset on abort" : "no reset on abort");
        RouterFixture f(resetOnAbort);
        RecordingClient connection(f.log, "connection"), client(f.log, "client");
        const CGUID reference;
        ASSERT_TRUE(f.router.GetConnectionPool()->Add(reference, &connection));
        const std::wstring id = NewId();
        ASSERT_EQ(S_OK, f.Transaction(&client, id));
        // Registered under the router's address, the key by which AbortAll finds what it has to
        // delete.
        RegisterObjectForDeletion(&f.router, new DeletionWitness(f.log, "handler"));

        EXPECT_EQ(S_OK, f.router.AbortAll());

        std::vector<std::string> expected = {"SetCancel true",
                                             "connection OnAbort " + Narrow(reference.GetString()),
                                             "SetCancel false"};
        if (resetOnAbort)
            expected.push_back("management Reset");
        expected.push_back("deleted handler");
        auto steps = f.log.Entries();
        // Drops what was logged before the abort began, such as the transaction request made
        // above.
        steps.erase(steps.begin(), steps.begin() + f.log.IndexOf("SetCancel true"));
        // A search by rfind at position 0 is a test for a prefix. Entries that start with none of
        // the four prefixes are removed, so lines from the other doubles do not disturb the
        // comparison of the order.
        steps.erase(std::remove_if(steps.begin(), steps.end(),
                                   [](const std::string& entry) {
                                       return entry.rfind("SetCancel", 0) != 0 && entry.rfind("connection", 0) != 0 &&
                                              entry.rfind("management", 0) != 0 && entry.rfind("deleted", 0) != 0;
                                   }),
                    steps.end());
        EXPECT_EQ(expected, steps);
        EXPECT_EQ(0u, f.router.GetConnectionPool()->GetCount());

        // The late answer to the request made before finds nobody.
        f.router.OnTransactionResponse(CComBSTR(id.c_str()), CComBSTR(L"<ReadResponse/>"));
        // The pending table was emptied too, so the client must not be called after the abort.
        EXPECT_EQ(0u, f.log.Count("client"));
    }
}

// With no connection, no request and nothing waiting for deletion, the parent must not be called
// either.
TEST(CFDTMessageRouterTest, AbortAllOnAnIdleRouterOnlyRaisesAndLowersTheCancel)
{
    RouterFixture f;
    EXPECT_EQ(S_OK, f.router.AbortAll());
    EXPECT_EQ((std::vector<std::string>{"SetCancel true", "SetCancel false"}), f.log.Entries());
}

// An object may put itself up for deletion while the router is still calling it, so the router may
// delete it only after that call has returned. Only a delivered disconnect answer triggers this:
// neither the transaction answer nor the stray one does.
TEST(CFDTMessageRouterTest, DeletesWhatWaitsForDeletionAfterTheSinkTookADisconnectAnswer)
{
    RouterFixture f;
    RegisteringClient client(f.log, "client", &f.router);
    // Another module's router may still be delivering to its own objects.
    const int otherRouter = 0;
    RegisterObjectForDeletion(&otherRouter, new DeletionWitness(f.log, "of another router"));
    const std::wstring readId = NewId(), disconnectId = NewId();
    VARIANT_BOOL accepted = VARIANT_FALSE;
    ASSERT_EQ(S_OK, f.Transaction(&client, readId));
    ASSERT_EQ(S_OK, f.router.DisconnectRequest(&client, CComBSTR(disconnectId.c_str()), CComBSTR(L"<D/>"), &accepted));

    // The client registers its first witness during this call, and the witness has to stay alive
    // afterwards.
    f.router.OnTransactionResponse(CComBSTR(readId.c_str()), CComBSTR(L"<ReadResponse/>"));
    EXPECT_EQ(0u, f.log.Count("deleted"));
    // An answer nobody waits for deletes nothing either.
    f.router.OnDisconnectResponse(CComBSTR(NewId().c_str()), CComBSTR(L"<Stray/>"));
    EXPECT_EQ(0u, f.log.Count("deleted"));

    // This delivery adds the second witness; both are due once the sink is back.
    f.router.OnDisconnectResponse(CComBSTR(disconnectId.c_str()), CComBSTR(L"<DisconnectResponse/>"));
    const int returned = f.log.IndexOf("sink returns");
    // The marker must be in the log before the comparisons with its index mean anything.
    ASSERT_GE(returned, 0);
    EXPECT_GT(f.log.IndexOf("deleted after transaction"), returned);
    EXPECT_GT(f.log.IndexOf("deleted after disconnect"), returned);
    EXPECT_EQ(0u, f.log.Count("deleted of another router"));
    // The object under the other key has survived the router's deletion and goes only when its own
    // key is named.
    DeleteRegisteredObjects(&otherRouter);
    EXPECT_EQ(1u, f.log.Count("deleted of another router"));
}

// The two senders' requests are entered in turn, so the removal has to pick three entries out of a
// mixed table of six.
TEST(CFDTMessageRouterTest, RemoveSinkForgetsOnlyThatSendersRequests)
{
    RouterFixture f;
    RecordingClient gone(f.log, "gone"), staying(f.log, "staying");
    std::vector<std::wstring> goneIds, stayingIds;
    for (int i = 0; i < 3; ++i) {
        goneIds.push_back(NewId());
        stayingIds.push_back(NewId());
        ASSERT_EQ(S_OK, f.Transaction(&gone, goneIds.back()));
        ASSERT_EQ(S_OK, f.Transaction(&staying, stayingIds.back()));
    }
    // From here on the router must not call this sink, which lets a sender be destroyed while its
    // requests are still unanswered upstream.
    f.router.RemoveSink(&gone);
    for (int i = 0; i < 3; ++i) {
        f.router.OnTransactionResponse(CComBSTR(goneIds[i].c_str()), CComBSTR(L"<R/>"));
        f.router.OnTransactionResponse(CComBSTR(stayingIds[i].c_str()), CComBSTR(L"<R/>"));
    }
    EXPECT_EQ(0u, f.log.Count("gone"));
    EXPECT_EQ(3u, f.log.Count("staying OnTransactionResponse"));
}

// Holds its transaction answer until released, to show what waits for it.
class BlockingClient : public IFDTCommunicationEvent {
public:
    HRESULT OnConnectResponse(BSTR, BSTR) override { return S_OK; }
    HRESULT OnDisconnectResponse(BSTR, BSTR) override { return S_OK; }
    HRESULT OnTransactionResponse(BSTR, BSTR) override
    {
        // Set before the wait, so the test can tell that the delivery is under way and the router
        // is inside this call.
        inside = true;
        WaitUntil([this] { return released.load(); });
        return S_OK;
    }
    HRESULT OnAbort(BSTR) override { return S_OK; }

    std::atomic<bool> inside{false};
    std::atomic<bool> released{false};
};

// Transaction answers may run side by side, but AbortAll must wait for them. Otherwise it could
// delete an object while a sink is still using it.
TEST(CFDTMessageRouterTest, AbortAllWaitsForARunningTransactionAnswerWhileAnotherAnswerRunsBesideIt)
{
    RouterFixture f;
    BlockingClient blocking;
    RecordingClient other(f.log, "other");
    const std::wstring blockedId = NewId(), otherId = NewId();
    ASSERT_EQ(S_OK, f.Transaction(&blocking, blockedId));
    ASSERT_EQ(S_OK, f.Transaction(&other, otherId));

    // The delivery runs on its own thread because it does not return until the test releases the
    // client.
    std::thread answer([&] { f.router.OnTransactionResponse(CComBSTR(blockedId.c_str()), CComBSTR(L"<R/>")); });
    ASSERT_TRUE(WaitUntil([&] { return blocking.inside.load(); }));
    // Transaction answers share the lock.
    f.router.OnTransactionResponse(CComBSTR(otherId.c_str()), CComBSTR(L"<R/>"));
    EXPECT_EQ(1u, f.log.Count("other OnTransactionResponse"));

    std::atomic<bool> aborted{false};
    // The flag is raised only once AbortAll has returned, so while it is down the abort is still
    // waiting or has yet to start.
    std::thread abort([&] {
        f.router.AbortAll();
        aborted = true;
    });
    // Gives the abort time to get through if nothing held it back; a router without the wait would
    // raise the flag in this span.
    std::this_thread::sleep_for(BlockedGrace);
    EXPECT_FALSE(aborted.load());
    // The sink returns, the answer gives up its lock and the abort can go on. Both threads are
    // joined before the objects they use go out of scope.
    blocking.released = true;
    answer.join();
    abort.join();
    EXPECT_TRUE(aborted.load());
}

// Counts every answer per invoke id, so that a second delivery shows.
class CountingClient : public IFDTCommunicationEvent {
public:
    HRESULT OnConnectResponse(BSTR, BSTR) override { return S_OK; }
    HRESULT OnDisconnectResponse(BSTR, BSTR) override { return S_OK; }
    HRESULT OnTransactionResponse(BSTR invokeId, BSTR) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A new id starts at zero. The key is the text as delivered, so both answers must use the
        // same spelling to be counted together, as they do in the race test.
        ++m_answers[std::wstring(invokeId)];
        return S_OK;
    }
    HRESULT OnAbort(BSTR) override { return S_OK; }
    // Zero if no answer arrived at all.
    int MostAnswersToOneId()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int most = 0;
        for (const auto& [id, count] : m_answers)
            most = std::max(most, count);
        return most;
    }

private:
    std::mutex m_mutex;
    std::map<std::wstring, int> m_answers;
};

// Each thread sends and answers its own requests, while the main thread keeps aborting everything
// and removing the threads' sinks. A request may lose its sink before its answer comes, but it
// must not be answered twice.
TEST(CFDTMessageRouterTest, AnswersOnFourThreadsRaceAbortAllAndRemoveSinkSafely)
{
    RouterFixture f;
    // Also keeps the parent from writing its unguarded last sink from four threads.
    f.parent.verbose = false;
    constexpr int Threads = 4;
    constexpr int PerThread = 150;
    CountingClient clients[Threads];
    RecordingClient connection(f.log, "connection");

    std::atomic<bool> go{false};
    std::vector<std::thread> answering;
    for (int t = 0; t < Threads; ++t) {
        answering.emplace_back([&, t] {
            // The threads wait here until all are started, so that they overlap with the aborts
            // below.
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < PerThread; ++i) {
                const std::wstring id = NewId();
                // The result is not checked, because an abort or a removal may take the entry away
                // at any moment after this call.
                f.Transaction(&clients[t], id);
                f.router.OnTransactionResponse(CComBSTR(id.c_str()), CComBSTR(L"<R/>"));
                // If the first answer did not take its entry out in one step with the lookup, this
                // one could be delivered as well.
                f.router.OnTransactionResponse(CComBSTR(id.c_str()), CComBSTR(L"<Again/>"));
                // For i = 0, 25, 50, 75, 100 and 125, a connect answer for an id already answered
                // exercises another delivery path during the race.
                if (i % 25 == 0)
                    f.router.OnConnectResponse(CComBSTR(id.c_str()), CComBSTR(L"<C/>"));
            }
        });
    }
    go = true;
    // Each round pools the connection under a new GUID and aborts it at once, which gives one
    // abort per round. The removals go round the four clients, five times each.
    for (int round = 0; round < 20; ++round) {
        f.router.GetConnectionPool()->Add(CGUID(), &connection);
        f.router.AbortAll();
        f.router.RemoveSink(&clients[round % Threads]);
    }
    for (auto& thread : answering)
        thread.join();

    // At most one, not exactly one: answers dropped by an abort or a removal are legitimate here.
    for (auto& client : clients)
        EXPECT_LE(client.MostAnswersToOneId(), 1);
    // Twenty rounds, twenty aborts: none lost, and none repeated for a connection that was already
    // forgotten.
    EXPECT_EQ(20u, f.log.Count("connection OnAbort"));
    // Whatever was pending when the threads ended is answered no more after
    // a last abort; new traffic flows again.
    f.router.AbortAll();
    // A fresh request and its answer show that the race has left neither a held lock nor a raised
    // cancel that would stop traffic.
    const std::wstring id = NewId();
    RecordingClient after(f.log, "after");
    ASSERT_EQ(S_OK, f.Transaction(&after, id));
    f.router.OnTransactionResponse(CComBSTR(id.c_str()), CComBSTR(L"<R/>"));
    EXPECT_EQ(1u, f.log.Count("after OnTransactionResponse"));
}

}  // namespace
