// The DP-V1 document adapter between a recording transport and a recording
// answer sink: which transport call each request document makes, and which
// answer document each transport event gives.
#include "dtmcore/CFDTDPV1Adapter.h"

#include "common/xmlhelperclass/FDTXMLMsg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Both doubles turn what reaches them into plain text in call order, so a test compares the
// adapter's effect with an expected list. Requests go in as documents built by the shared
// FDTXMLMsg and come out in the transport's list; transport events go in as typed arguments and
// come out in the sink's list. The two directions are driven separately, since the transport
// double never calls back. What the doubles return can be switched to a refusal, which shows how
// the adapter hands that back to its caller.
class RecordingTransport : public IDPV1Communication {
public:
    bool Connect(CGUID invokeId, BYTE api, BYTE busAddress, T_DPV1_CONNECT_PARAM address) override
    {
        // The first number is the request's own api, while the triple after "to" belongs to the
        // address and is read only when the address is marked present: "0 2 to 1/3/00A0B1C2D3E4"
        // is api 0, bus address 2, address api 1, scl 3.
        calls.push_back("Connect " + Text(invokeId) + " " + std::to_string(api) + " " + std::to_string(busAddress) +
                        (address.present ? " to " + std::to_string(address.api) + "/" + std::to_string(address.scl) +
                                               "/" + Narrow(address.networkMACAddress)
                                         : " without address"));
        return accept;
    }
    bool Disconnect(CGUID invokeId, BYTE, BYTE busAddress, CGUID reference) override
    {
        calls.push_back("Disconnect " + Text(invokeId) + " " + std::to_string(busAddress) + " " + Text(reference));
        return accept;
    }
    bool Read(CGUID invokeId, CGUID reference, BYTE slot, BYTE index) override
    {
        calls.push_back("Read " + Text(invokeId) + " " + Text(reference) + " " + std::to_string(slot) + "," +
                        std::to_string(index));
        return accept;
    }
    bool Write(CGUID invokeId, CGUID reference, BYTE slot, BYTE index, BSTR data) override
    {
        calls.push_back("Write " + Text(invokeId) + " " + Text(reference) + " " + std::to_string(slot) + "," +
                        std::to_string(index) + " " + Narrow(data));
        return accept;
    }
    bool Abort(CGUID reference) override
    {
        // The reference is kept as a GUID, not written into the entry, so a test can compare it
        // and ask whether it is null.
        abortReference = reference;
        calls.push_back("Abort");
        return accept;
    }

    // The length comes from the BSTR's own prefix, so the argument must be a real BSTR or null;
    // null gives an empty string. Each character is cut to a char, which suits the ASCII text used
    // here.
    static std::string Narrow(BSTR text)
    {
        std::string out;
        for (unsigned int i = 0; text && i < ::SysStringLen(text); ++i)
            out += static_cast<char>(text[i]);
        return out;
    }
    // Expected strings go through this function too, so the tests do not depend on how CGUID
    // spells its text.
    static std::string Text(const CGUID& id) { return Narrow(id.GetString()); }

    // Returned after the call has been recorded, so a refused call still shows in the list.
    bool accept = true;
    CGUID abortReference;
    std::vector<std::string> calls;
};

class RecordingSink : public IFDTCommunicationEvent {
public:
    HRESULT OnConnectResponse(BSTR invokeId, BSTR response) override { return Take("connect", invokeId, response); }
    HRESULT OnDisconnectResponse(BSTR invokeId, BSTR response) override
    {
        return Take("disconnect", invokeId, response);
    }
    HRESULT OnTransactionResponse(BSTR invokeId, BSTR response) override
    {
        return Take("transaction", invokeId, response);
    }
    // An abort has no invoke id and no document: the reference takes the id's place and the null
    // document is recorded as empty text.
    HRESULT OnAbort(BSTR reference) override { return Take("abort", reference, nullptr); }

    // The texts are copied here, so the records stay valid after the adapter has freed its
    // strings.
    HRESULT Take(const char* kind, BSTR id, BSTR document)
    {
        answers.push_back({kind, RecordingTransport::Narrow(id), RecordingTransport::Narrow(document)});
        return answer;
    }
    struct Answer {
        std::string kind, id, document;
    };
    HRESULT answer = S_OK;
    std::vector<Answer> answers;
};

const char* const Invoke = "0A1B2C3D-0000-4000-8000-00000000000A";
const char* const Reference = "5E6F7A8B-0000-4000-8000-00000000000B";

class FDTDPV1Adapter : public testing::Test {
protected:
    // Built on first use and then shared by the tests, so the schema folder below the source root
    // must exist when they run.
    static FDTXMLMsg& Documents()
    {
        static FDTXMLMsg documents(CComBSTR((std::string(ZV7_SOURCE_ROOT) + "/frame/schemas/").c_str()));
        return documents;
    }
    // The flag is raised before the call, so a lowered flag afterwards was set by the adapter.
    HRESULT Transaction(const CComBSTR& request, VARIANT_BOOL& accepted)
    {
        accepted = VARIANT_TRUE;
        return adapter.TransactionRequest(nullptr, CComBSTR(Invoke), request, &accepted);
    }

    // The adapter takes pointers to the transport and the sink, so both are declared before it:
    // they are built earlier and destroyed later.
    RecordingTransport transport;
    RecordingSink sink;
    CFDTDPV1Adapter adapter{&Documents(), &sink, &transport};
};

// Read and write share one entry point, so the adapter has to tell them apart by the document
// alone.
TEST_F(FDTDPV1Adapter, RequestDocumentsBecomeTheirTransportCalls)
{
    FDTXMLMsg& documents = Documents();
    CComBSTR connect, connectTo, disconnect, read, write;
    ASSERT_TRUE(documents.CreateConnectRequest(0, 2, connect));
    ASSERT_TRUE(documents.CreateConnectRequestWithAddress(0, 2, 1, 3, CComBSTR(L"00A0B1C2D3E4"), connectTo));
    ASSERT_TRUE(documents.CreateDisconnectRequest(0, 2, CComBSTR(Reference), disconnect));
    // Index 255 is the largest value a BYTE can hold, so the upper edge of the range is covered.
    ASSERT_TRUE(documents.CreateReadRequest(0, 255, CComBSTR(Reference), read));
    ASSERT_TRUE(documents.CreateWriteRequest(0, 8, CComBSTR(Reference), CComBSTR(L"0001ab"), write));

    VARIANT_BOOL accepted = VARIANT_FALSE;
    // The protocol id is "any" here and null in the next call, and both are accepted.
    EXPECT_EQ(S_OK, adapter.ConnectRequest(nullptr, CComBSTR(Invoke), CComBSTR(L"any"), connect, &accepted));
    EXPECT_EQ(VARIANT_TRUE, accepted);
    EXPECT_EQ(S_OK, adapter.ConnectRequest(nullptr, CComBSTR(Invoke), nullptr, connectTo, &accepted));
    EXPECT_EQ(S_OK, adapter.DisconnectRequest(nullptr, CComBSTR(Invoke), disconnect, &accepted));
    EXPECT_EQ(S_OK, Transaction(read, accepted));
    EXPECT_EQ(S_OK, Transaction(write, accepted));
    EXPECT_EQ(VARIANT_TRUE, accepted);
    const std::string id = RecordingTransport::Text(CGUID(Invoke));
    const std::string ref = RecordingTransport::Text(CGUID(Reference));
    EXPECT_EQ(
        (std::vector<std::string>{"Connect " + id + " 0 2 without address",
                                  "Connect " + id + " 0 2 to 1/3/00A0B1C2D3E4", "Disconnect " + id + " 2 " + ref,
                                  "Read " + id + " " + ref + " 0,255", "Write " + id + " " + ref + " 0,8 0001ab"}),
        transport.calls);
    EXPECT_TRUE(sink.answers.empty());
}

// A request that cannot be read or is refused still returns S_OK and reports through the flag; a
// malformed GUID throws a LONG instead. Abort has no flag, so its result carries the failure.
TEST_F(FDTDPV1Adapter, UnreadableOrRefusedRequestsLeaveTheFlagDown)
{
    CComBSTR read;
    ASSERT_TRUE(Documents().CreateReadRequest(0, 8, CComBSTR(Reference), read));
    VARIANT_BOOL accepted = VARIANT_TRUE;
    // Empty text, well-formed XML that is no request, and text that is not XML.
    for (const wchar_t* junk : {L"", L"<x/>", L"not xml at all"}) {
        EXPECT_EQ(S_OK, adapter.ConnectRequest(nullptr, CComBSTR(Invoke), nullptr, CComBSTR(junk), &accepted));
        EXPECT_EQ(VARIANT_FALSE, accepted);
        EXPECT_EQ(S_OK, Transaction(CComBSTR(junk), accepted));
        EXPECT_EQ(VARIANT_FALSE, accepted);
        EXPECT_EQ(E_FAIL, adapter.Abort(CComBSTR(junk)));
    }
    EXPECT_TRUE(transport.calls.empty());

    // The document is readable now, so the lowered flag can only come from the transport's
    // refusal.
    transport.accept = false;
    EXPECT_EQ(S_OK, Transaction(read, accepted));
    EXPECT_EQ(VARIANT_FALSE, accepted);
    // An invoke id or reference that is no GUID is the caller's fault.
    EXPECT_THROW(adapter.TransactionRequest(nullptr, CComBSTR(L"nope"), read, &accepted), LONG);
    // Here the malformed GUID sits inside the document, whereas above it was the invoke id
    // argument.
    CComBSTR badReference;
    Documents().CreateReadRequest(0, 8, CComBSTR(L"nope"), badReference);
    EXPECT_THROW(Transaction(badReference, accepted), LONG);
}

TEST_F(FDTDPV1Adapter, AbortWithoutAGuidStillReachesTheTransport)
{
    CComBSTR good, bad;
    ASSERT_TRUE(Documents().CreateAbort(CComBSTR(Reference), good));
    Documents().CreateAbort(CComBSTR(L"no-guid"), bad);
    EXPECT_EQ(S_OK, adapter.Abort(good));
    EXPECT_EQ(CGUID(Reference), transport.abortReference);
    EXPECT_EQ(S_OK, adapter.Abort(bad));
    // The first abort left the good reference in the recorder, so a different value proves that
    // the second call arrived, carrying a GUID that is neither that one nor null.
    EXPECT_NE(CGUID(Reference), transport.abortReference);
    EXPECT_FALSE(transport.abortReference.IsNull());
    transport.accept = false;
    EXPECT_EQ(E_FAIL, adapter.Abort(good));
}

TEST_F(FDTDPV1Adapter, TransportEventsBecomeAnswerDocuments)
{
    const CGUID invoke(Invoke), reference(Reference);
    // The same error goes along with successful answers too; the response code decides whether its
    // text shows in the document.
    const CommunicationErrorElement error(3, L"KPX1", L"000001", L"station gone");
    T_DPV1_CONNECT_PARAM destination, source;
    destination.present = 1;
    destination.networkMACAddress = L"00A0B1C2D3E4";

    EXPECT_TRUE(
        adapter.OnConnectResponse(invoke, DPV1_RESPONSE_CONNECT, 0, reference, 0, 2, destination, source, error));
    EXPECT_TRUE(adapter.OnConnectResponse(invoke, DPV1_RESPONSE_ERROR, 0, reference, 0, 2, source, source, error));
    // The code 0x1234 is expected below as six hexadecimal digits, "001234".
    EXPECT_TRUE(adapter.OnDisconnectResponse(invoke, DPV1_RESPONSE_DISCONNECT, reference, 0, 2, 0x1234, error));
    EXPECT_TRUE(adapter.OnReadResponse(invoke, DPV1_RESPONSE_READ, reference, 0, 8, 0, CComBSTR(L"00FF")));
    EXPECT_TRUE(adapter.OnWriteResponse(invoke, DPV1_RESPONSE_WRITE, reference, 0, 8, 0));
    EXPECT_TRUE(adapter.OnTransactionError(invoke, error));
    EXPECT_TRUE(adapter.OnAbort(reference));
    // An answer of the wrong kind for its event is dropped.
    EXPECT_FALSE(adapter.OnReadResponse(invoke, DPV1_RESPONSE_ERROR, reference, 0, 8, 0, CComBSTR(L"00")));
    EXPECT_FALSE(adapter.OnWriteResponse(invoke, DPV1_RESPONSE_READ, reference, 0, 8, 0));

    const std::string id = RecordingTransport::Text(invoke);
    const std::string ref = RecordingTransport::Text(reference);
    // Only fragments are compared, so the rest of each document may change without breaking the
    // test.
    struct Expected {
        const char* kind;
        std::vector<std::string> parts;
    };
    const std::vector<Expected> expected{
        {"connect", {"<ConnectResponse", ref, "errorCode=\"000000\"", "destNetworkAddress", "00A0B1C2D3E4"}},
        {"connect", {"CommunicationError", "KPX1", "station gone", "000001"}},
        {"disconnect", {"<DisconnectResponse", ref, "errorCode=\"001234\""}},
        {"transaction", {"<ReadResponse", "index=\"8\"", "00FF"}},
        {"transaction", {"<WriteResponse", "slot=\"0\""}},
        {"transaction", {"CommunicationError", "station gone"}},
    };
    // Six documents and one abort make seven; the two dropped answers would make nine. The
    // assertion must stop the test here, because the loop indexes the answers by the expected
    // list.
    ASSERT_EQ(expected.size() + 1, sink.answers.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].kind, sink.answers[i].kind) << i;
        EXPECT_EQ(id, sink.answers[i].id) << i;
        for (const std::string& part : expected[i].parts)
            EXPECT_NE(std::string::npos, sink.answers[i].document.find(part))
                << i << ": " << part << " in " << sink.answers[i].document;
    }
    EXPECT_EQ("abort", sink.answers.back().kind);
    EXPECT_EQ(ref, sink.answers.back().id);
    // The source address was never marked present, so the document must leave it out.
    EXPECT_EQ(std::string::npos, sink.answers[0].document.find("srcNetworkAddress"));

    // A failing sink has to come back to the transport as false.
    sink.answer = E_FAIL;
    EXPECT_FALSE(adapter.OnAbort(reference));
}

}  // namespace
