// One HART connection of a child device DTM below the I/O module, from the
// child's FDT HART documents through the adapter and the coder to the DP-V1
// records on the parent's channel, with the station's replies played by
// the test.
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtDocumentProbe.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "grtdtm/CHARTAdapter.h"
#include "grtdtm/CHartCoder.h"
#include "grtdtm/tests/support/HartDoubles.h"

#include <gtest/gtest.h>

#include <string>

using grtdtm_test::Hex;
using grtdtm_test::RecordingChild;
using grtdtm_test::RecordingDPV1Transport;

namespace {

// The probe is given this namespace for the def: prefix of the queries; the common FDT elements,
// such as CommunicationError, are asked for under fdt: instead.
constexpr const wchar_t* kHartNamespace = L"x-schema:FDTHARTCommunicationSchema.xml";
// Command 0 reply data: FE, manufacturer 26, device type 06, preambles 05,
// revisions 07 01 03 0A, flags 00, device identification 12 34 56.
const std::wstring kCommand0Data = L"FE" L"26" L"06" L"05" L"0701030A" L"00" L"123456";

// The station's reply record: module state 4 (reply), head byte, then a
// short reply frame: delimiter 06, address 80, command, byte count,
// response code, device status, data, check byte.
std::wstring ReplyRecord(BYTE command, BYTE responseCode, BYTE deviceStatus, const std::wstring& data)
{
    // The byte count covers response code and device status as well as the data, and two
    // characters make one byte. kCommand0Data has 24 characters, so count is 2 + 12 = 14, sent as
    // 0E.
    const BYTE count = static_cast<BYTE>(2 + data.size() / 2);
    // The closing 00 is a constant, not a calculated check byte, so these records cannot serve a
    // test of the reply's checksum.
    return L"04" L"01" L"06" L"80" + Hex(command) + Hex(count) + Hex(responseCode) + Hex(deviceStatus) + data + L"00";
}

// Plays both ends of one connection: the child calls the adapter, and the test calls the coder's
// On... methods in place of the parent's channel. Everything runs on the test's own thread, so a
// result can be checked right after the call that causes it, without waiting.
class HartConnectionTest : public ::testing::Test {
protected:
    // The child's connect, the DP-V1 connect answer and the identification's
    // write confirmation; the read answer is the test's.
    // The child's connect request: accepted -1 when the coder took it.
    VARIANT_BOOL RequestConnect()
    {
        // The 0 is the short address, which comes back in the connect response. The HRESULT only
        // tells that the call itself worked; whether the request was taken stands in accepted,
        // where -1 is VARIANT_TRUE.
        CComBSTR request;
        m_xmlMsg.CreateHartConnectRequest(CComBSTR(L"TT-101"), 0, request);
        VARIANT_BOOL accepted = 0;
        EXPECT_EQ(m_adapter.ConnectRequest(m_child, m_connectId.GetString(), CComBSTR(L"HART"), request, &accepted),
                  S_OK);
        return accepted;
    }
    // Stops with the identification's read still open, so a test can choose how that read ends.
    // The good answers have kind 0 for connect, 3 for write and 2 for read, each with error code
    // 0.
    void ConnectUntilIdentification()
    {
        // ASSERT leaves only this helper, which is why it returns void. A caller carries on after
        // a failure here unless it checks for itself.
        ASSERT_EQ(RequestConnect(), -1);
        ASSERT_TRUE(m_coder.OnConnectResponse(m_connectId, 0, 0, m_dpv1Reference, 4, 1, {}, {},
                                              CommunicationErrorElement()));
        // The confirmation of the write makes the coder ask for the read; without this call no
        // read is open that OnReadResponse could answer.
        m_coder.OnWriteResponse(m_connectId, 3, m_dpv1Reference, 255, 255, 0);
    }
    // Completes the connect with a good 12-byte identity. Afterwards m_reference holds the
    // reference the child must use, and the transport's log is empty, so a test sees just the
    // calls that it causes itself.
    void Connect()
    {
        ConnectUntilIdentification();
        m_coder.OnReadResponse(m_connectId, 2, m_dpv1Reference, 255, 255, 0,
                               CComBSTR(ReplyRecord(0, 0, 0, kCommand0Data).c_str()));
        ASSERT_TRUE(m_adapter.IsConnected());
        m_reference = m_coder.GetCommunicationReference();
        m_transport.log.Clear();
    }
    // Sends command 3 with the data given as hexadecimal text. The reference travels inside the
    // document and the invoke id beside it. A refused request still returns S_OK, so callers must
    // look at the returned value: -1 taken, 0 refused.
    VARIANT_BOOL Transaction(const CGUID& invokeId, const CGUID& reference, const std::wstring& data)
    {
        CComBSTR request;
        m_xmlMsg.CreateHartDataExchangeRequest(reference.GetString(), 3, CComBSTR(data.c_str()), request);
        VARIANT_BOOL accepted = 0;
        EXPECT_EQ(m_adapter.TransactionRequest(invokeId.GetString(), request, &accepted), S_OK);
        return accepted;
    }
    // Looks at the newest document the child received, whichever callback brought it. A test that
    // cares about the callback has to check the child's log as well.
    std::wstring LastChildDocumentAttribute(const wchar_t* xpath, const wchar_t* name)
    {
        return fdttest::DocumentProbe(CComBSTR(m_child->LastDocument().c_str()), kHartNamespace)
            .Attribute(xpath, name);
    }

    FDTXMLMsg m_xmlMsg{fdttest::SchemaFolderText()};
    RecordingDPV1Transport m_transport;
    // The coder gets the address of this field, not its value, so a test can move the module to
    // another slot while the connection stands.
    LONG m_slot = 4;
    // Coder and adapter point at each other. m_adapter is declared later, so the coder's
    // constructor receives the address of an object that is not built yet: it may keep the pointer
    // but must not call through it. The last argument is the module channel, here 1.
    CHartCoder m_coder{&m_transport, &m_adapter, &m_slot, 1};
    CHARTAdapter m_adapter{&m_xmlMsg, &m_coder};
    CComPtr<RecordingChild> m_child{new RecordingChild};
    // A default-built CGUID is a new id of its own, not the null id; the tests count on this
    // wherever they need an id that matches nothing else.
    CGUID m_connectId;
    // Two references are in play: this one names the connection on the parent's channel,
    // m_reference the one the child knows. The coder translates between them, so a test must not
    // mix them up.
    CGUID m_dpv1Reference;
    CGUID m_reference;
};

TEST_F(HartConnectionTest, IdentificationIsCommandZeroThroughTheTunnel)
{
    ConnectUntilIdentification();
    // api slot 4, busAddress channel 1, network address present with api 4, scl 1
    // head: slot 04, write index 52, read index 53; then the identification record
    const std::vector<std::wstring> expected = {L"Connect 4 1 1/4/1",
                                                L"Write 255 255 04" L"52" L"53" L"00050280000082", L"Read 255 255"};
    // The whole log is compared, so order counts and an extra call fails the test. The record is
    // control 00, preambles 05, delimiter 02, address 80, command 00, count 00 and check 82, which
    // is 02 XOR 80.
    EXPECT_EQ(m_transport.log.Calls(), expected);
    // Identification runs under the child's own connect id, unlike a transaction, for which the
    // coder makes a separate id.
    EXPECT_EQ(m_transport.lastInvokeId, m_connectId);
    EXPECT_EQ(m_transport.lastReference, m_dpv1Reference);
}

TEST_F(HartConnectionTest, TunnelHeads)
{
    struct Case {
        LONG slot;
        LONG channel;
        const wchar_t* head;
    };
    // The head is the slot, then write index 0x50 + 2 * channel, then read index one higher. For
    // slot 16 and channel 7 that is 10, 50 + 0E = 5E, and 5F.
    const Case cases[] = {{1, 0, L"015051"}, {3, 2, L"035455"}, {16, 7, L"105E5F"}, {4, 1, L"045253"}};
    for (const Case& c : cases) {
        CComBSTR head;
        ASSERT_TRUE(CHartCoder::BuildTunnelHead(c.slot, c.channel, head));
        EXPECT_EQ(head.ToWString(), c.head);
    }
    CComBSTR head;
    // Slots run from 1 to 16 and channels from 0 to 7; one step outside either range gives no
    // head.
    EXPECT_FALSE(CHartCoder::BuildTunnelHead(0, 0, head));
    EXPECT_FALSE(CHartCoder::BuildTunnelHead(17, 0, head));
    EXPECT_FALSE(CHartCoder::BuildTunnelHead(1, 8, head));
}

TEST_F(HartConnectionTest, CommandZeroRepliesOfTwelveAndTwentyBytesGiveOneIdentity)
{
    // A coder and its adapter, new for each reply.
    struct Connection {
        // Members are built in the order of their declaration: coder first, with the address of
        // the adapter still to be built, then adapter with the finished coder. Swapping the
        // declarations would turn this round.
        Connection(IDPV1Communication* transport, FDTXMLMsg* xmlMsg, const LONG* slot)
            : coder(transport, &adapter, slot, 1), adapter(xmlMsg, &coder)
        {
        }
        CHartCoder coder;
        CHARTAdapter adapter;
    };
    // The longer reply adds eight EE bytes, 20 in all, so its byte count is 22 (16 hex) instead of
    // 14. The identity must not be affected by what follows the twelfth byte.
    for (const std::wstring& data : {kCommand0Data, kCommand0Data + L"EEEEEEEEEEEEEEEE"}) {
        m_child->log.Clear();
        Connection connection(&m_transport, &m_xmlMsg, &m_slot);
        CHartCoder& coder = connection.coder;
        CHARTAdapter& adapter = connection.adapter;
        CComBSTR request;
        // Short address 2, not 0 as in the fixture, so the check of ShortAddress below cannot pass
        // on a default value.
        m_xmlMsg.CreateHartConnectRequest(CComBSTR(L"TT-101"), 2, request);
        VARIANT_BOOL accepted = 0;
        adapter.ConnectRequest(m_child, m_connectId.GetString(), CComBSTR(L"HART"), request, &accepted);
        ASSERT_EQ(accepted, -1);
        coder.OnConnectResponse(m_connectId, 0, 0, m_dpv1Reference, 4, 1, {}, {}, CommunicationErrorElement());
        coder.OnWriteResponse(m_connectId, 3, m_dpv1Reference, 255, 255, 0);
        coder.OnReadResponse(m_connectId, 2, m_dpv1Reference, 255, 255, 0, CComBSTR(ReplyRecord(0, 0, 0, data).c_str()));

        // The log was cleared at the top of the loop, so this also proves that the child heard
        // nothing but the one connect response.
        ASSERT_EQ(m_child->log.Calls(),
                  std::vector<std::wstring>{L"OnConnectResponse " + m_connectId.GetString().ToWString()});
        const CComBSTR document(m_child->LastDocument().c_str());
        FDTXMLMsg::Options validating;
        // A second message object with validation on reads the document against the schema. Only
        // its return value counts here; the two elements just receive what it reads.
        validating.validateReceivedDocuments = true;
        FDTXMLMsg strict(fdttest::SchemaFolderText(), validating);
        HartConnectResponseElement response(L"", 0, 0, L"");
        LongAddressElement longAddress(0, 0, 0, 0, 0);
        EXPECT_TRUE(strict.ReadHartConnectResponse(document, response, longAddress)) << m_child->LastDocument();

        const fdttest::DocumentProbe probe(document, kHartNamespace);
        // Long address from reply bytes 1, 2, 9, 10, 11.
        EXPECT_EQ(probe.Attribute(L"//def:LongAddress", L"manufacturerId"), L"38");
        // The document has decimal numbers where the reply has hexadecimal ones: 26 is 38, 12 is
        // 18, 34 is 52 and 56 is 86. The manufacturer appears without the master bit; that bit is
        // found only in the frames.
        EXPECT_EQ(probe.Attribute(L"//def:LongAddress", L"deviceTypeId"), L"6");
        EXPECT_EQ(probe.Attribute(L"//def:LongAddress", L"address1"), L"18");
        EXPECT_EQ(probe.Attribute(L"//def:LongAddress", L"address2"), L"52");
        EXPECT_EQ(probe.Attribute(L"//def:LongAddress", L"address3"), L"86");
        EXPECT_EQ(probe.Attribute(L"//def:ConnectResponse", L"preambleCount"), L"5");
        EXPECT_EQ(probe.Attribute(L"//def:ConnectResponse", L"fdt:tag"), L"TT-101");
        EXPECT_EQ(probe.Attribute(L"//def:ConnectResponse", L"communicationReference"),
                  coder.GetCommunicationReference().GetString().ToWString());
        EXPECT_EQ(probe.Attribute(L"//def:ShortAddress", L"shortAddress"), L"2");
        EXPECT_TRUE(adapter.IsConnected());
    }
}

// Whatever ends the identification, the child gets exactly one connect response with an error, the
// DP-V1 connection already open is aborted, and the coder has no reference left. Coder and adapter
// are shared by the cases, so each failure must also leave them ready for the next connect.
TEST_F(HartConnectionTest, FailedIdentificationNeverConnects)
{
    struct Case {
        const char* name;
        // 0: read answer with this reply data, 1: read answer kind 5 code 0,
        // 2: transport error, 3: read answer with error code 0x42
        int failure;
        std::wstring replyData;
        const wchar_t* communicationError;
        const wchar_t* errorCode;
    };
    // The first reply ends after byte 7, before the device identification in bytes 9 to 11. An
    // error code from the station makes the error dtmSpecific and is passed on as hexadecimal
    // text; the other failures become noConnection with an empty code.
    const Case cases[] = {
        {"8-byte command 0 reply", 0, kCommand0Data.substr(0, 16), L"noConnection", L""},
        {"reply that is no hexadecimal text", 0, L"ZZ", L"noConnection", L""},
        {"read answer of kind 5 without error code", 1, L"", L"noConnection", L""},
        {"transport error", 2, L"", L"noConnection", L""},
        {"failed read with an error code", 3, L"", L"dtmSpecific", L"42"},
    };
    for (const Case& c : cases) {
        m_transport.log.Clear();
        m_child->log.Clear();
        // A new connect id for each case, so that nothing left from the case before could match.
        // It goes into the member because the connect helper reads it there.
        CGUID connectId;
        m_connectId = connectId;
        ConnectUntilIdentification();
        m_transport.log.Clear();
        if (c.failure == 0)
            m_coder.OnReadResponse(m_connectId, 2, m_dpv1Reference, 255, 255, 0,
                                   CComBSTR(ReplyRecord(0, 0, 0, c.replyData).c_str()));
        else if (c.failure == 1)
            m_coder.OnReadResponse(m_connectId, 5, m_dpv1Reference, 255, 255, 0, CComBSTR(L""));
        else if (c.failure == 2)
            m_coder.OnTransactionError(m_connectId, CommunicationErrorElement(7));
        else
            m_coder.OnReadResponse(m_connectId, 2, m_dpv1Reference, 255, 255, 0x42, CComBSTR(L""));

        EXPECT_FALSE(m_adapter.IsConnected()) << c.name;
        EXPECT_EQ(m_child->log.CallsOf(L"OnConnectResponse").size(), 1u) << c.name;
        EXPECT_EQ(LastChildDocumentAttribute(L"//fdt:CommunicationError", L"communicationError"),
                  c.communicationError)
            << c.name;
        EXPECT_EQ(LastChildDocumentAttribute(L"//fdt:CommunicationError", L"errorCode"), c.errorCode) << c.name;
        // The abort must carry the parent's reference; the child never received one of its own.
        EXPECT_EQ(m_transport.log.CallsOf(L"Abort"),
                  std::vector<std::wstring>{L"Abort " + m_dpv1Reference.GetString().ToWString()})
            << c.name;
        EXPECT_TRUE(m_coder.GetCommunicationReference().IsNull()) << c.name;
    }
}

// The child's one request becomes two calls on the transport, a write and, once that is confirmed,
// a read. Both run under one id made by the coder, and the child's invoke id returns only with the
// final answer.
TEST_F(HartConnectionTest, TransactionGoesOutAsWriteThenReadUnderOneStep)
{
    Connect();
    const CGUID invokeId;
    ASSERT_EQ(Transaction(invokeId, m_reference, L"0102"), -1);
    // Long frame to the identified device: 05 preambles (its command 0
    // reply), 82, 26|80 06 12 34 56, command 03, count 02, data, check.
    const BYTE frame[] = {0x82, 0xA6, 0x06, 0x12, 0x34, 0x56, 0x03, 0x02, 0x01, 0x02};
    const std::wstring write = L"Write 255 255 045253" L"0005" L"82A6061234560302" L"0102" +
                               Hex(HartRequest_GRT::CheckByte(frame, sizeof frame));
    // Just the write so far. The read must wait for the confirmation, since the device's reply is
    // fetched through the tunnel after the request has been put in.
    ASSERT_EQ(m_transport.log.Calls(), std::vector<std::wstring>{write});
    const CGUID step = m_transport.lastInvokeId;
    EXPECT_NE(step, invokeId);
    m_coder.OnWriteResponse(step, 3, m_dpv1Reference, 255, 255, 0);
    EXPECT_EQ(m_transport.lastInvokeId, step);
    // Response code 0 with device status 40: a status that is not zero does not turn the answer
    // into an error, and the data still reaches the child.
    m_coder.OnReadResponse(step, 2, m_dpv1Reference, 255, 255, 0, CComBSTR(ReplyRecord(3, 0, 0x40, L"AABB").c_str()));

    EXPECT_EQ(m_child->log.CallsOf(L"OnTransactionResponse"),
              std::vector<std::wstring>{L"OnTransactionResponse " + invokeId.GetString().ToWString()});
    // Only the two data bytes arrive in byteArray; response code and device status, though part of
    // the reply's byte count of 4, are not in it.
    EXPECT_EQ(LastChildDocumentAttribute(L"//fdt:CommunicationData", L"byteArray"), L"AABB");
    EXPECT_EQ(LastChildDocumentAttribute(L"//def:DataExchangeResponse", L"commandNumber"), L"3");
    // A second answer to the same step finds nothing.
    EXPECT_FALSE(m_coder.OnReadResponse(step, 2, m_dpv1Reference, 255, 255, 0,
                                        CComBSTR(ReplyRecord(3, 0, 0, L"").c_str())));
    EXPECT_EQ(m_child->log.CallsOf(L"OnTransactionResponse").size(), 1u);
}

TEST_F(HartConnectionTest, WriteErrorDuringATransactionIsDtmSpecificWithItsText)
{
    Connect();
    const CGUID invokeId;
    ASSERT_EQ(Transaction(invokeId, m_reference, L""), -1);
    // A failed write ends the transaction at once, with no read to follow. Code 26 is 1a in the
    // document's lower-case hexadecimal, and the descriptor carries the text for that code.
    m_coder.OnWriteResponse(m_transport.lastInvokeId, 3, m_dpv1Reference, 255, 255, 26);
    EXPECT_EQ(m_child->log.CallsOf(L"OnTransactionResponse"),
              std::vector<std::wstring>{L"OnTransactionResponse " + invokeId.GetString().ToWString()});
    EXPECT_EQ(LastChildDocumentAttribute(L"//fdt:CommunicationError", L"communicationError"), L"dtmSpecific");
    EXPECT_EQ(LastChildDocumentAttribute(L"//fdt:CommunicationError", L"errorCode"), L"1a");
    EXPECT_EQ(LastChildDocumentAttribute(L"//fdt:CommunicationError", L"descriptor"), L"invalid invoke ID");
}

TEST_F(HartConnectionTest, RequestsRefusedBeforeAnythingIsSent)
{
    Connect();
    // 452 digits are 226 bytes, one more than a long frame has room for. The 470 characters below
    // are 235 bytes, more than the whole frame of 234 bytes.
    const std::wstring pairs226(452, L'A');
    struct Case {
        const char* name;
        bool earlierReference;
        std::wstring data;
    };
    const Case cases[] = {
        {"reference of an earlier connection", true, L"01"},
        {"226 data bytes", false, pairs226},
        {"470 characters", false, std::wstring(470, L'A')},
        {"odd digit count", false, L"012"},
        {"no hexadecimal text", false, L"0G"},
    };
    // A fresh id that no connection has ever had; to the coder it is as foreign as the reference
    // of a closed connection.
    const CGUID earlier;
    for (const Case& c : cases) {
        EXPECT_EQ(Transaction(CGUID(), c.earlierReference ? earlier : m_reference, c.data), 0) << c.name;
    }
    // Holds because Connect cleared the log. The request after it shows the limit from the other
    // side, and that the refusals left no transaction behind that would block the next one.
    EXPECT_TRUE(m_transport.log.Calls().empty());
    // 225 bytes still go.
    EXPECT_EQ(Transaction(CGUID(), m_reference, std::wstring(450, L'A')), -1);
}

TEST_F(HartConnectionTest, NextRequestCarriesTheSlotOfTheDataSet)
{
    Connect();
    m_slot = 9;
    ASSERT_EQ(Transaction(CGUID(), m_reference, L""), -1);
    // The 20 characters are the 14 of "Write 255 255 " and the 6 of the tunnel head. Only the slot
    // byte changes to 09; indexes 52 and 53 belong to the channel and stay.
    EXPECT_EQ(m_transport.log.Calls().at(0).substr(0, 20), L"Write 255 255 095253");
}

TEST_F(HartConnectionTest, ConnectAnswerWithAnErrorCodeReachesTheChild)
{
    ASSERT_EQ(RequestConnect(), -1);
    // The answer is of the normal kind 0 but has an error code, and that alone makes the connect
    // fail: 0x21 reaches the child as "21", and the adapter lets go of the child's callback.
    m_coder.OnConnectResponse(m_connectId, 0, 0x21, m_dpv1Reference, 4, 1, {}, {}, CommunicationErrorElement());
    EXPECT_EQ(LastChildDocumentAttribute(L"//fdt:CommunicationError", L"errorCode"), L"21");
    EXPECT_FALSE(m_adapter.GetCallback());
}

TEST_F(HartConnectionTest, UnexpectedAnswerKindsStillAnswerTheChild)
{
    // A connect answer of kind 5: "unknownError", and the child's events let go.
    ASSERT_EQ(RequestConnect(), -1);
    // The second argument is the kind of answer; with no error code to report, the child still has
    // to get an answer, or it would wait for ever.
    m_coder.OnConnectResponse(m_connectId, 5, 0, m_dpv1Reference, 4, 1, {}, {}, CommunicationErrorElement());
    EXPECT_EQ(LastChildDocumentAttribute(L"//fdt:CommunicationError", L"communicationError"), L"unknownError");
    EXPECT_FALSE(m_adapter.GetCallback());

    // A disconnect answer of kind 4: the received error as the child's document.
    Connect();
    // The connect before this one used the same m_connectId after the failure above, so a failed
    // connect must leave both the id and the adapter free for another try.
    const CGUID disconnectId;
    CComBSTR disconnect;
    m_xmlMsg.CreateHartDisconnectRequest(m_reference.GetString(), disconnect);
    VARIANT_BOOL accepted = 0;
    ASSERT_EQ(m_adapter.DisconnectRequest(disconnectId.GetString(), disconnect, &accepted), S_OK);
    ASSERT_EQ(accepted, -1);
    // Error element 0 appears in the child's document as "abort". The connection counts as ended
    // although the disconnect was not answered in the normal way.
    m_coder.OnDisconnectResponse(disconnectId, 4, m_dpv1Reference, 0, 0, 0, CommunicationErrorElement(0));
    EXPECT_EQ(m_child->log.CallsOf(L"OnDisconnectResponse").size(), 1u);
    EXPECT_EQ(LastChildDocumentAttribute(L"//fdt:CommunicationError", L"communicationError"), L"abort");
    EXPECT_FALSE(m_adapter.IsConnected());
}

TEST_F(HartConnectionTest, LostDPV1ConnectionReachesTheChildAsAbort)
{
    Connect();
    // An abort for a reference the coder does not hold is turned down with false and must not
    // disturb the child. Only the second call, with the coder's own DP-V1 reference, ends the
    // connection.
    EXPECT_FALSE(m_coder.OnAbort(CGUID()));
    EXPECT_TRUE(m_child->log.CallsOf(L"OnAbort").empty());
    EXPECT_TRUE(m_coder.OnAbort(m_dpv1Reference));
    // The child is told with the reference it knows, not with the one the parent's channel used.
    EXPECT_EQ(m_child->log.CallsOf(L"OnAbort"),
              std::vector<std::wstring>{L"OnAbort " + m_reference.GetString().ToWString()});
    EXPECT_TRUE(m_coder.GetCommunicationReference().IsNull());
    EXPECT_EQ(Transaction(CGUID(), m_reference, L""), 0);
}

TEST_F(HartConnectionTest, ChildAbortEndsTheDPV1ConnectionWithoutAnswer)
{
    Connect();
    CComBSTR abort;
    m_xmlMsg.CreateHartAbort(m_reference.GetString(), abort);
    // The child's reference goes in and the DP-V1 reference comes out on the transport. Since the
    // child ended the connection itself, it gets no OnAbort back.
    EXPECT_EQ(m_adapter.Abort(abort), S_OK);
    EXPECT_EQ(m_transport.log.Calls(),
              std::vector<std::wstring>{L"Abort " + m_dpv1Reference.GetString().ToWString()});
    EXPECT_FALSE(m_adapter.IsConnected());
    EXPECT_TRUE(m_child->log.CallsOf(L"OnAbort").empty());
}

}  // namespace
