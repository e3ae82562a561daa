// The memory of the one upstream connection: what it makes of the upstream
// connect and disconnect answers, and the answers it builds for each client.
#include "servicebus/CDPV1ConnectionData.h"

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "servicebus/tests/support/DPV1TestDocuments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dpv1_test::Documents;
using dpv1_test::Document;
using dpv1_test::Narrow;

const std::wstring Reference = L"5E6F7A8B-0000-4000-8000-00000000000B";

// The inner text lands between the tags, so a case can add address elements, and the reference can
// be swapped for one that is no GUID. Bus address 7 is what the client answers are checked for
// later.
std::wstring Good(const std::wstring& inner = L"", const std::wstring& reference = Reference)
{
    return L"<ConnectResponse api='0' busAddress='7' communicationReference='" + reference +
           L"' errorCode='000000'>" + inner + L"</ConnectResponse>";
}

// Source and destination differ in every value (5A here, 6B below), so an exchange of the two
// shows in the client's answer.
const std::wstring Source = L"<srcNetworkAddress><NetworkAddress api='1' scl='2' networkMACAddress='5A'/>"
                            L"</srcNetworkAddress>";
const std::wstring Destination = L"<destNetworkAddress><NetworkAddress api='3' scl='4' networkMACAddress='6B'/>"
                                 L"</destNetworkAddress>";
// Every attribute is filled, which tells a repeated upstream error from the one made up for the
// client: that one reads dtmSpecific with an empty tag, code 0 and an empty descriptor.
const std::wstring UpstreamError =
    L"<fdt:CommunicationError communicationError='timeout' tag='t1' errorCode='000009' descriptor='late'/>";

// What a client's connect answer holds, in one line.
std::string Describe(FDTXMLMsg& documents, const CComBSTR& document)
{
    if (document.IsEmpty())
        return "empty";
    // The connect answer is tried first, and only a document that does not read as one is tried as
    // an error, so a line starting with "Error" also proves that no connect answer was given.
    ConnectResponseElement response;
    if (documents.ReadConnectResponse(document, response)) {
        std::string line = "ConnectResponse " + std::to_string(response.GetApi()) + " " +
                           std::to_string(response.GetBusAddress()) + " " +
                           Narrow(response.GetCommunicationReference()) + " " + std::to_string(response.GetErrorCode());
        // An address that is absent adds nothing to the line, and the destination comes first
        // whatever its place in the document. The cases rely on both.
        NetworkAddressElement address;
        if (documents.ReadDestNetworkAddress(document, address))
            line += " dest " + Narrow(address.GetNetworkMACAddress());
        if (documents.ReadSrcNetworkAddress(document, address))
            line += " src " + Narrow(address.GetNetworkMACAddress());
        return line;
    }
    CommunicationErrorElement error;
    if (documents.ReadGenericCommunicationError(document, error))
        return "Error " + Narrow(CommunicationErrorElement::CommunicationErrorText(error.GetCommunicationError())) +
               " '" + Narrow(error.GetTag()) + "' " + std::to_string(error.GetErrorCode()) + " '" +
               Narrow(error.GetDescriptor()) + "'";
    return "unreadable";
}

// GoogleTest builds the fixture anew for each test, so data starts without a connection every
// time.
class DPV1ConnectionData : public testing::Test {
protected:
    std::string ClientConnect(bool& connected)
    {
        CComBSTR document;
        data.GetConnectResponse(document, connected);
        return Describe(Documents(), document);
    }

    CDPV1ConnectionData data{&Documents()};
};

// Each case feeds a sequence of upstream answers to one object and then looks at the client's
// answer once. Addresses come back mirrored: the upstream source 5A is the client's destination,
// the upstream destination 6B its source.
TEST_F(DPV1ConnectionData, ClientConnectAnswersFollowTheUpstreamAnswers)
{
    const std::string ref = Narrow(Reference.c_str());
    struct Case {
        const char* name;
        std::vector<std::wstring> upstream;  // in order; "" resets in between
        bool connected;
        std::string client;
    };
    const Case cases[] = {
        {"good answer", {Good()}, true, "ConnectResponse 0 7 " + ref + " 0"},
        {"reference that is no GUID", {Good(L"", L"nonsense")}, false, "Error dtmSpecific '' 0 ''"},
        {"upstream error is repeated", {UpstreamError}, false, "Error timeout 't1' 9 'late'"},
        {"nonzero error code", {L"<ConnectResponse api='0' busAddress='7' communicationReference='" + Reference +
                                L"' errorCode='000002'/>"},
         false, "Error dtmSpecific '' 0 ''"},
        {"unreadable answer keeps what was kept", {Good(), L"<Other/>"}, false, "Error dtmSpecific '' 0 ''"},
        {"source address only: mirrored to the destination", {Good(Source)}, true,
         "ConnectResponse 0 7 " + ref + " 0 dest 5A"},
        {"both addresses, mirrored", {Good(Source + Destination)}, true,
         "ConnectResponse 0 7 " + ref + " 0 dest 5A src 6B"},
        {"addresses outlive an answer without them", {Good(Source), Good()}, true,
         "ConnectResponse 0 7 " + ref + " 0 dest 5A"},
        {"until a reset", {Good(Source), L"", Good()}, true, "ConnectResponse 0 7 " + ref + " 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object per case, since kept addresses outlive later answers and would otherwise
        // leak into the next case.
        CDPV1ConnectionData fresh(&Documents());
        // Holds the outcome of the last parse; a reset does not touch it. In the case with an
        // unreadable second answer it goes from true to false.
        bool last = false;
        for (const std::wstring& answer : c.upstream) {
            if (answer.empty())
                fresh.Reset();
            else
                last = fresh.ParseConnectResponse(Document(answer));
        }
        EXPECT_EQ(c.connected, last);
        CComBSTR document;
        // Starts as the opposite of what is expected, so a call that left the flag alone would
        // fail the check.
        bool connected = !c.connected;
        fresh.GetConnectResponse(document, connected);
        EXPECT_EQ(c.connected, connected);
        EXPECT_EQ(c.client, Describe(Documents(), document));
    }
}

// Without a reference there is nothing to put into an abort or a disconnect answer, and these
// calls report that by throwing a LONG instead of returning false.
TEST_F(DPV1ConnectionData, NoReferenceIsKnownBeforeTheFirstGoodConnect)
{
    EXPECT_THROW(data.GetCommunicationReference(), LONG);
    CComBSTR document;
    EXPECT_THROW(data.CreateOwnAbort(document), LONG);
    bool disconnected = false;
    EXPECT_THROW(data.GetDisconnectResponse(document, disconnected), LONG);
    // A connect answer needs no reference while not connected.
    bool connected = true;
    EXPECT_EQ("Error dtmSpecific '' 0 ''", ClientConnect(connected));
    EXPECT_FALSE(connected);
}

// Reset ends the connected state but keeps the reference and the last connect answer, so a client
// can still be given a disconnect answer or an abort that names the connection it knew.
TEST_F(DPV1ConnectionData, ResetAfterAGoodConnectStillAnswersDisconnectsUnderTheKeptReference)
{
    ASSERT_TRUE(data.ParseConnectResponse(Document(Good())));
    data.Reset();
    bool connected = true;
    ClientConnect(connected);
    EXPECT_FALSE(connected);

    CComBSTR document;
    bool disconnected = false;
    data.GetDisconnectResponse(document, disconnected);
    EXPECT_TRUE(disconnected);
    DisconnectResponseElement response;
    ASSERT_TRUE(Documents().ReadDisconnectResponse(document, response));
    EXPECT_EQ(Narrow(Reference.c_str()), Narrow(response.GetCommunicationReference()));
    EXPECT_EQ(7, response.GetBusAddress());  // the kept connect answer's

    ASSERT_TRUE(data.CreateOwnAbort(document));
    AbortElement abort;
    ASSERT_TRUE(Documents().ReadAbort(document, abort));
    EXPECT_EQ(Narrow(Reference.c_str()), Narrow(abort.GetCommunicationReference()));
    EXPECT_TRUE(CGUID(Reference.c_str()) == data.GetCommunicationReference());
}

// The latest upstream disconnect answer decides: the error is passed on to the client first, and
// the good answer that follows replaces it on the same object.
TEST_F(DPV1ConnectionData, UpstreamDisconnectAnswersDecideTheClients)
{
    ASSERT_TRUE(data.ParseConnectResponse(Document(Good())));
    EXPECT_FALSE(data.ParseDisconnectResponse(Document(UpstreamError)));
    CComBSTR document;
    bool disconnected = true;
    data.GetDisconnectResponse(document, disconnected);
    EXPECT_FALSE(disconnected);
    EXPECT_EQ("Error timeout 't1' 9 'late'", Describe(Documents(), document));

    EXPECT_TRUE(data.ParseDisconnectResponse(Document(L"<DisconnectResponse api='0' busAddress='7' "
                                                      L"communicationReference='" +
                                                      Reference + L"' errorCode='000000'/>")));
    // The flag is still false from the failed round, so true can only come from this call.
    data.GetDisconnectResponse(document, disconnected);
    EXPECT_TRUE(disconnected);
    DisconnectResponseElement response;
    EXPECT_TRUE(Documents().ReadDisconnectResponse(document, response));
}

// A reference can be set with no connect answer before it. CreateAbort names the reference it is
// handed, not the kept one: the object holds the other GUID here, yet the document carries
// Reference.
TEST_F(DPV1ConnectionData, AnotherReferenceCanBeSetForTheKeptConnection)
{
    const CGUID other;
    data.SetCommunicationReference(other);
    EXPECT_TRUE(other == data.GetCommunicationReference());
    CComBSTR document;
    ASSERT_TRUE(data.CreateAbort(CComBSTR(Reference.c_str()), document));
    AbortElement abort;
    ASSERT_TRUE(Documents().ReadAbort(document, abort));
    EXPECT_EQ(Narrow(Reference.c_str()), Narrow(abort.GetCommunicationReference()));
}

}  // namespace
