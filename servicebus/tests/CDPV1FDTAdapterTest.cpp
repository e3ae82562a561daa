// DP-V1 over FDT documents: which document each DP-V1 request sends through
// a recording FDT communication, and which DP-V1 event each FDT answer
// document gives a recording receiver.
#include "servicebus/CDPV1FDTAdapter.h"

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "servicebus/tests/support/DPV1TestDocuments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dpv1_test::Documents;
using dpv1_test::Document;
using dpv1_test::Narrow;

// The form is upper case without braces, as InvokeText is written; the expected event lines depend
// on that.
std::string Text(const CGUID& id)
{
    return Narrow(id.GetString());
}

// The FDT side: records what it is sent, answers as told.
class RecordingFdtCommunication : public IFDTCommunication {
public:
    // The document is held as a string of its own, so a test can read it after the request has
    // returned.
    struct Sent {
        std::string call, invokeId, protocol;
        CComBSTR document;
    };
    // An abort has neither invoke id, protocol nor accepted flag; the nulls become empty texts in
    // the record, and Keep leaves the flag out.
    HRESULT Abort(BSTR request) override { return Keep("Abort", nullptr, nullptr, request, nullptr); }
    HRESULT ConnectRequest(IFDTCommunicationEvent*, BSTR invokeId, BSTR protocolId, BSTR request,
                           VARIANT_BOOL* accepted) override
    {
        return Keep("Connect", invokeId, protocolId, request, accepted);
    }
    HRESULT DisconnectRequest(IFDTCommunicationEvent*, BSTR invokeId, BSTR request, VARIANT_BOOL* accepted) override
    {
        return Keep("Disconnect", invokeId, nullptr, request, accepted);
    }
    HRESULT TransactionRequest(IFDTCommunicationEvent*, BSTR invokeId, BSTR request, VARIANT_BOOL* accepted) override
    {
        return Keep("Transaction", invokeId, nullptr, request, accepted);
    }

    // What each call returns and puts into its accepted flag. A test sets the two apart from each
    // other, since a request can fail as a call or be turned down by a call that worked.
    HRESULT result = S_OK;
    VARIANT_BOOL accept = VARIANT_TRUE;
    std::vector<Sent> sent;

private:
    // Records the call before answering and sets the flag even when the result is a failure. A
    // failing result together with a set flag thus shows whether the adapter looks at the result
    // too.
    HRESULT Keep(const char* call, BSTR invokeId, BSTR protocol, BSTR request, VARIANT_BOOL* accepted)
    {
        sent.push_back({call, Narrow(invokeId), Narrow(protocol), CComBSTR(request)});
        if (accepted)
            *accepted = accept;
        return result;
    }
};

// The DP-V1 side: one line per event.
class RecordingReceiver : public IDPV1CommunicationEvent {
public:
    // Gives api/scl/MAC, such as 2/4/A1, or a dash for an address not marked present, so that an
    // absent address differs from one filled with zeros.
    static std::string Address(const T_DPV1_CONNECT_PARAM& a)
    {
        return a.present ? std::to_string(a.api) + "/" + std::to_string(a.scl) + "/" + Narrow(a.networkMACAddress)
                         : "-";
    }
    // Number, tag, error code and descriptor parted by colons. An event that carries no error
    // shows 8::0: here, the element's state when nothing was read into it.
    static std::string Error(const CommunicationErrorElement& e)
    {
        return std::to_string(e.GetCommunicationError()) + ":" + Narrow(e.GetTag()) + ":" +
               std::to_string(e.GetErrorCode()) + ":" + Narrow(e.GetDescriptor());
    }
    bool OnConnectResponse(CGUID invokeId, LONG kind, LONG errorCode, CGUID reference, BYTE api, BYTE busAddress,
                           T_DPV1_CONNECT_PARAM destination, T_DPV1_CONNECT_PARAM source,
                           CommunicationErrorElement error) override
    {
        // The reference stays out of the line, because one made up for a malformed text cannot be
        // written into an expected line. Tests compare lastReference instead.
        lastReference = reference;
        return Keep("Connect " + Text(invokeId) + " kind " + std::to_string(kind) + " code " +
                    std::to_string(errorCode) + " api " + std::to_string(api) + " bus " + std::to_string(busAddress) +
                    " dest " + Address(destination) + " src " + Address(source) + " error " + Error(error));
    }
    bool OnDisconnectResponse(CGUID invokeId, LONG kind, CGUID reference, BYTE api, BYTE busAddress, LONG errorCode,
                              CommunicationErrorElement error) override
    {
        lastReference = reference;
        return Keep("Disconnect " + Text(invokeId) + " kind " + std::to_string(kind) + " code " +
                    std::to_string(errorCode) + " api " + std::to_string(api) + " bus " + std::to_string(busAddress) +
                    " error " + Error(error));
    }
    bool OnReadResponse(CGUID invokeId, LONG kind, CGUID reference, BYTE slot, BYTE index, LONG errorCode,
                        BSTR data) override
    {
        lastReference = reference;
        return Keep("Read " + Text(invokeId) + " kind " + std::to_string(kind) + " " + std::to_string(slot) + "," +
                    std::to_string(index) + " code " + std::to_string(errorCode) + " data '" + Narrow(data) + "'");
    }
    bool OnWriteResponse(CGUID invokeId, LONG kind, CGUID reference, BYTE slot, BYTE index, LONG errorCode) override
    {
        lastReference = reference;
        return Keep("Write " + Text(invokeId) + " kind " + std::to_string(kind) + " " + std::to_string(slot) + "," +
                    std::to_string(index) + " code " + std::to_string(errorCode));
    }
    // This event has no reference, so lastReference keeps what the test put there.
    bool OnTransactionError(CGUID invokeId, CommunicationErrorElement error) override
    {
        return Keep("Error " + Text(invokeId) + " " + Error(error));
    }
    // With no invoke id to go by, the reference itself is what the line shows.
    bool OnAbort(CGUID reference) override
    {
        lastReference = reference;
        return Keep("Abort " + Text(reference));
    }

    // Returned from every event; false plays a receiver that refuses.
    bool answer = true;
    std::vector<std::string> events;
    CGUID lastReference;

private:
    // The line is kept before the answer goes back, so refused events are counted as well.
    bool Keep(std::string line)
    {
        events.push_back(std::move(line));
        return answer;
    }
};

const wchar_t* const Invoke = L"0A1B2C3D-0000-4000-8000-00000000000A";
const wchar_t* const Reference = L"5E6F7A8B-0000-4000-8000-00000000000B";
const std::string InvokeText = "0A1B2C3D-0000-4000-8000-00000000000A";

// The adapter is declared last because it is given pointers to the two recorders: they exist
// before it is built and are still there while it is destroyed.
class DPV1FDTAdapter : public testing::Test {
protected:

    RecordingFdtCommunication fdt;
    RecordingReceiver receiver;
    CDPV1FDTAdapter adapter{&receiver, &fdt, &Documents()};
};

// The same request goes out twice, first without and then with an address, so that the two
// documents can differ only in the destination element.
TEST_F(DPV1FDTAdapter, ConnectNamesTheProtocolAndCarriesTheAddressOnlyWhenPresent)
{
    T_DPV1_CONNECT_PARAM none;
    T_DPV1_CONNECT_PARAM address;
    address.present = 1;
    address.api = 1;
    address.scl = 3;
    address.networkMACAddress = L"00A0B1C2D3E4";
    ASSERT_TRUE(adapter.Connect(CGUID(Invoke), 0, 12, none));
    ASSERT_TRUE(adapter.Connect(CGUID(Invoke), 0, 12, address));
    ASSERT_EQ(2u, fdt.sent.size());

    for (const auto& sent : fdt.sent) {
        EXPECT_EQ("Connect", sent.call);
        EXPECT_EQ(InvokeText, sent.invokeId);
        EXPECT_EQ("036D1499-387B-11D4-86E1-00E0987270B9", sent.protocol);
        ConnectRequestElement connect;
        ASSERT_TRUE(Documents().ReadConnectRequest(sent.document, connect));
        EXPECT_EQ(0, connect.GetApi());
        EXPECT_EQ(12, connect.GetBusAddress());
    }
    NetworkAddressElement read;
    // Without an address the element is missing altogether, not sent with empty values.
    EXPECT_FALSE(Documents().ReadDestNetworkAddress(fdt.sent[0].document, read));
    ASSERT_TRUE(Documents().ReadDestNetworkAddress(fdt.sent[1].document, read));
    EXPECT_EQ(1, read.GetApi());
    EXPECT_EQ(3, read.GetScl());
    EXPECT_EQ("00A0B1C2D3E4", Narrow(read.GetNetworkMACAddress()));
}

// The documents are picked by position, so the order of the four calls matters: write is 0, read
// 1, disconnect 2 and abort 3. Read and write share the transaction call and differ only in their
// document.
TEST_F(DPV1FDTAdapter, TransactionsDisconnectAndAbortGoOutAsTheirDocuments)
{
    const CGUID reference(Reference);
    ASSERT_TRUE(adapter.Write(CGUID(Invoke), reference, 0, 8, CComBSTR(L"0001")));
    ASSERT_TRUE(adapter.Read(CGUID(Invoke), reference, 0, 8));
    ASSERT_TRUE(adapter.Disconnect(CGUID(Invoke), 0, 5, reference));
    ASSERT_TRUE(adapter.Abort(reference));
    ASSERT_EQ(4u, fdt.sent.size());

    WriteRequestElement write;
    CommunicationDataElement data;
    ASSERT_TRUE(Documents().ReadWriteRequest(fdt.sent[0].document, write, data));
    EXPECT_EQ("Transaction", fdt.sent[0].call);
    EXPECT_EQ(8, write.GetIndex());
    EXPECT_EQ("0001", Narrow(data.GetByteArray()));  // the data text unchanged
    EXPECT_EQ(Text(reference), Narrow(write.GetCommunicationReference()));
    ReadRequestElement read;
    ASSERT_TRUE(Documents().ReadReadRequest(fdt.sent[1].document, read));
    EXPECT_EQ(0, read.GetSlot());
    DisconnectRequestElement disconnect;
    ASSERT_TRUE(Documents().ReadDisconnectRequest(fdt.sent[2].document, disconnect));
    EXPECT_EQ(5, disconnect.GetBusAddress());
    AbortElement abort;
    ASSERT_TRUE(Documents().ReadAbort(fdt.sent[3].document, abort));
    EXPECT_EQ("Abort", fdt.sent[3].call);
    EXPECT_EQ(Text(reference), Narrow(abort.GetCommunicationReference()));
}

// A request counts as taken only when the call succeeds and the accepted flag is set. An abort is
// judged by its result alone, which is why it has its own expectation.
TEST_F(DPV1FDTAdapter, RequestsTheFdtSideRefusesAnswerFalse)
{
    struct Case {
        const char* name;
        HRESULT result;
        VARIANT_BOOL accept;
        bool expected;
        bool abortExpected;
    };
    const Case cases[] = {
        {"taken", S_OK, VARIANT_TRUE, true, true},
        {"refused", S_OK, VARIANT_FALSE, false, true},  // an abort has no accepted flag
        {"failed", E_FAIL, VARIANT_TRUE, false, false},
    };
    // One adapter serves all cases, so a refused or failed request must not hinder the next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fdt.result = c.result;
        fdt.accept = c.accept;
        EXPECT_EQ(c.expected, adapter.Connect(CGUID(), 0, 1, T_DPV1_CONNECT_PARAM()));
        EXPECT_EQ(c.expected, adapter.Read(CGUID(), CGUID(), 0, 8));
        EXPECT_EQ(c.expected, adapter.Write(CGUID(), CGUID(), 0, 8, CComBSTR(L"00")));
        EXPECT_EQ(c.expected, adapter.Disconnect(CGUID(), 0, 1, CGUID()));
        EXPECT_EQ(c.abortExpected, adapter.Abort(CGUID()));
    }
}

// Runs each document through the answer method a case names, by member pointer, and compares the
// one event it gives. The kinds seen are 0 connect, 1 disconnect, 2 read, 3 write and 4 for an
// error in place of a connect or disconnect answer. A transaction error has an event of its own
// without a kind.
TEST_F(DPV1FDTAdapter, AnswerDocumentsBecomeTheirEvents)
{
    using Answer = HRESULT (CDPV1FDTAdapter::*)(BSTR, BSTR);
    const Answer connect = &CDPV1FDTAdapter::OnConnectResponse;
    const Answer disconnect = &CDPV1FDTAdapter::OnDisconnectResponse;
    const Answer transaction = &CDPV1FDTAdapter::OnTransactionResponse;
    const std::wstring ref = Reference;
    struct Case {
        const char* name;
        Answer answer;
        std::wstring body;
        HRESULT result;
        std::string event;  // empty: none
        // Whether the event hands on the reference from the document. It is false for errors,
        // which carry none, and for a connect answer whose reference is malformed.
        bool keepsReference;
    };
    const std::string id = InvokeText;
    // Error codes are hexadecimal text: 000105 is 0x105, so the event says 261. Error names arrive
    // as numbers: abort 0, noConnection 3, timeout 7. A malformed reference is tolerated in a
    // connect answer, which still gives its event, but makes a read answer fail with no event. A
    // document of the wrong family, such as a connect answer given to the transaction method,
    // fails in the same way.
    const Case cases[] = {
        {"good connect", connect,
         L"<ConnectResponse api='0' busAddress='1' communicationReference='" + ref + L"' errorCode='000000'/>", S_OK,
         "Connect " + id + " kind 0 code 0 api 0 bus 1 dest - src - error 8::0:", true},
        {"connect with an error code: the requester decides", connect,
         L"<ConnectResponse api='0' busAddress='1' communicationReference='" + ref + L"' errorCode='000105'/>", S_OK,
         "Connect " + id + " kind 0 code 261 api 0 bus 1 dest - src - error 8::0:", true},
        {"connect error: kind 4, all else empty", connect,
         L"<fdt:CommunicationError communicationError='timeout' tag='t' errorCode='000007' descriptor='d'/>", S_OK,
         "Connect " + id + " kind 4 code 0 api 0 bus 0 dest - src - error 7:t:7:d", false},
        {"source address only arrives in the destination position", connect,
         L"<ConnectResponse api='0' busAddress='1' communicationReference='" + ref +
             L"' errorCode='000000'><srcNetworkAddress><NetworkAddress api='2' scl='4' "
             L"networkMACAddress='A1'/></srcNetworkAddress></ConnectResponse>",
         S_OK, "Connect " + id + " kind 0 code 0 api 0 bus 1 dest 2/4/A1 src - error 8::0:", true},
        {"connect whose reference is no GUID: a fresh one", connect,
         L"<ConnectResponse api='0' busAddress='1' communicationReference='nonsense' errorCode='000000'/>", S_OK,
         "Connect " + id + " kind 0 code 0 api 0 bus 1 dest - src - error 8::0:", false},
        {"disconnect", disconnect,
         L"<DisconnectResponse api='0' busAddress='3' communicationReference='" + ref + L"' errorCode='000000'/>",
         S_OK, "Disconnect " + id + " kind 1 code 0 api 0 bus 3 error 8::0:", true},
        {"disconnect error", disconnect, L"<fdt:CommunicationError communicationError='abort' tag=''/>", S_OK,
         "Disconnect " + id + " kind 4 code 0 api 0 bus 0 error 0::0:", false},
        {"read answer with its data unchanged", transaction,
         L"<ReadResponse slot='0' index='8' communicationReference='" + ref +
             L"' errorCode='000000'><fdt:CommunicationData byteArray='E50102'/></ReadResponse>",
         S_OK, "Read " + id + " kind 2 0,8 code 0 data 'E50102'", true},
        {"read answer with empty data", transaction,
         L"<ReadResponse slot='0' index='8' communicationReference='" + ref +
             L"' errorCode='000005'><fdt:CommunicationData byteArray=''/></ReadResponse>",
         S_OK, "Read " + id + " kind 2 0,8 code 5 data ''", true},
        {"write answer", transaction,
         L"<WriteResponse slot='0' index='8' communicationReference='" + ref + L"' errorCode='000000'/>", S_OK,
         "Write " + id + " kind 3 0,8 code 0", true},
        {"transaction error", transaction,
         L"<fdt:CommunicationError communicationError='noConnection' tag='x' errorCode='000001'/>", S_OK,
         "Error " + id + " 3:x:1:", false},
        {"a connect answer as a transaction answer", transaction,
         L"<ConnectResponse api='0' busAddress='1' communicationReference='" + ref + L"' errorCode='000000'/>",
         E_FAIL, "", false},
        {"read answer with a malformed reference", transaction,
         L"<ReadResponse slot='0' index='8' communicationReference='bad' errorCode='000000'>"
         L"<fdt:CommunicationData byteArray='E5'/></ReadResponse>",
         E_FAIL, "", false},
        {"a transaction answer as a connect answer", connect,
         L"<WriteResponse slot='0' index='8' communicationReference='" + ref + L"' errorCode='000000'/>", E_FAIL, "",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        receiver.events.clear();
        // Cleared along with the events, so that a reference left by the case before cannot pass
        // for one delivered now.
        receiver.lastReference = CGUID();
        EXPECT_EQ(c.result, (adapter.*c.answer)(CComBSTR(Invoke), Document(c.body)));
        if (c.event.empty()) {
            EXPECT_TRUE(receiver.events.empty());
            // A rejected document must leave the receiver untold, and there is no event to compare
            // further.
            continue;
        }
        // An assertion, not an expectation, because the next line reads the first event; a wrong
        // count ends the whole test, with the trace naming the case.
        ASSERT_EQ(1u, receiver.events.size());
        EXPECT_EQ(c.event, receiver.events[0]);
        EXPECT_EQ(c.keepsReference, receiver.lastReference == CGUID(Reference));
    }
}

// Two ways to fail are told apart by the receiver's record: an identifier that cannot be read
// stops before any event, while a refusal comes after the event was delivered. The FDT side sees
// E_FAIL for both.
TEST_F(DPV1FDTAdapter, UnreadableIdentifiersAndRefusingReceiversFailTheFdtSide)
{
    // The document is a good one, as the table above shows, so the first failure can only come
    // from the invoke id.
    const CComBSTR write = Document(std::wstring(L"<WriteResponse slot='0' index='8' communicationReference='") +
                                    Reference + L"' errorCode='000000'/>");
    EXPECT_EQ(E_FAIL, adapter.OnTransactionResponse(CComBSTR(L"no guid"), write));
    // An abort comes with the reference as plain text, not as a document.
    EXPECT_EQ(E_FAIL, adapter.OnAbort(CComBSTR(L"no guid")));
    EXPECT_TRUE(receiver.events.empty());

    // From here on the receiver turns down what it is told, and the adapter has to pass that on as
    // a failure.
    receiver.answer = false;
    EXPECT_EQ(E_FAIL, adapter.OnTransactionResponse(CComBSTR(Invoke), write));
    EXPECT_EQ(E_FAIL, adapter.OnAbort(CComBSTR(Reference)));
    // Told once each; nothing is repeated.
    EXPECT_EQ((std::vector<std::string>{"Write " + InvokeText + " kind 3 0,8 code 0",
                                        "Abort " + Text(CGUID(Reference))}),
              receiver.events);
}

}  // namespace
