// The PROFIBUS DP-V1 communication documents: what the builders write, what
// the readers take from received documents, and how the classifiers sort
// the answers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "platform/win/DebugOutput.h"

using ::testing::HasSubstr;

namespace {

// Runs DP-V1 documents through FDTXMLMsg in both directions: builders write a text, and the
// matching readers turn it into element records whose getters are compared with the arguments.
// Documents no builder would write, such as those with unknown attributes, are put together by
// Received() or written out as literals. The Parse methods are tested by a table that pairs an
// answer with the request it is taken to answer. The refusal tests also check what a failed call
// leaves in the caller's text or records.
constexpr LPCWSTR kReference = L"6F9619FF-8B86-D011-B42D-00C04FC964FF";

// A received document of the DP-V1 kind with the given body under its root.
std::wstring Received(const std::wstring& body)
{
    // The default namespace covers the response elements themselves. CommunicationData and
    // CommunicationError belong to the data types schema, so a body must write them with the fdt
    // prefix.
    return L"<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" "
           L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">" +
           body + L"</FDT>";
}

class FDTXMLMsgDPV1Test : public ::testing::Test {
protected:
    // The document is constructed anew for each test, so what one test leaves in it cannot reach
    // another.
    FDTXMLMsgDPV1Test() : m_document(fdttest::SchemaFolderText()) { }
    FDTXMLMsg m_document;
};

}  // namespace

TEST_F(FDTXMLMsgDPV1Test, RequestsAreBuiltValidAndReadBack)
{
    CComBSTR text;
    // One text variable serves all the requests, each builder replacing what was there. ASSERT
    // guards the builds and reads because the getters after them would otherwise look at stale or
    // empty records.
    ASSERT_TRUE(m_document.CreateConnectRequest(2, 17, text));
    ConnectRequestElement connect;
    ASSERT_TRUE(m_document.ReadConnectRequest(text, connect));
    EXPECT_EQ(connect.GetApi(), 2);
    EXPECT_EQ(connect.GetBusAddress(), 17);

    // 255 is the largest value one byte can hold, so this also tries the upper end of a byte-wide
    // bus address.
    ASSERT_TRUE(m_document.CreateDisconnectRequest(0, 255, kReference, text));
    DisconnectRequestElement disconnect;
    ASSERT_TRUE(m_document.ReadDisconnectRequest(text, disconnect));
    EXPECT_EQ(disconnect.GetBusAddress(), 255);
    EXPECT_EQ(disconnect.GetCommunicationReference().ToWString(), kReference);

    ASSERT_TRUE(m_document.CreateReadRequest(3, 47, kReference, text));
    ReadRequestElement read;
    ASSERT_TRUE(m_document.ReadReadRequest(text, read));
    EXPECT_EQ(read.GetSlot(), 3);
    EXPECT_EQ(read.GetIndex(), 47);

    // The payload is hexadecimal text, two digits for each byte: "0A0B0C" stands for three bytes
    // and must come back character for character.
    ASSERT_TRUE(m_document.CreateWriteRequest(4, 48, kReference, L"0A0B0C", text));
    WriteRequestElement write;
    CommunicationDataElement data;
    ASSERT_TRUE(m_document.ReadWriteRequest(text, write, data));
    EXPECT_EQ(write.GetSlot(), 4);
    EXPECT_EQ(write.GetIndex(), 48);
    EXPECT_EQ(data.GetByteArray().ToWString(), L"0A0B0C");

    ASSERT_TRUE(m_document.CreateAbort(kReference, text));
    AbortElement abort;
    ASSERT_TRUE(m_document.ReadAbort(text, abort));
    EXPECT_EQ(abort.GetCommunicationReference().ToWString(), kReference);
}

TEST_F(FDTXMLMsgDPV1Test, ConnectRequestWithAddressCarriesTheDestination)
{
    CComBSTR text;
    // The 3 in the fourth place is what GetScl() returns below. The reader for destination
    // addresses is shown here to work on a request as well as on a response.
    ASSERT_TRUE(m_document.CreateConnectRequestWithAddress(1, 5, 0, 3, L"00:30:11:22:33:44", text));
    EXPECT_THAT(text.ToWString(), HasSubstr(L"<destNetworkAddress>"));
    NetworkAddressElement address;
    ASSERT_TRUE(m_document.ReadDestNetworkAddress(text, address));
    EXPECT_EQ(address.GetScl(), 3);
    EXPECT_EQ(address.GetNetworkMACAddress().ToWString(), L"00:30:11:22:33:44");
}

TEST_F(FDTXMLMsgDPV1Test, AnswersCarryTheLowThreeBytesOfTheErrorNumber)
{
    CComBSTR text;
    // 16909060 is 0x01020304. The attribute has room for six hexadecimal digits, so the top byte
    // 01 is dropped and "020304" remains.
    ASSERT_TRUE(m_document.CreateConnectResponse(0, 3, kReference, 16909060, text));
    EXPECT_THAT(text.ToWString(), HasSubstr(L"errorCode=\"020304\""));
    ConnectResponseElement connect;
    ASSERT_TRUE(m_document.ReadConnectResponse(text, connect));
    // What comes back is the shortened number, so a code that uses the top byte does not survive
    // the round trip.
    EXPECT_EQ(connect.GetErrorCode(), 0x020304u);
    EXPECT_EQ(connect.GetBusAddress(), 3);

    ASSERT_TRUE(m_document.CreateDisconnectResponse(0, 3, kReference, 0, text));
    EXPECT_THAT(text.ToWString(), HasSubstr(L"errorCode=\"000000\""));

    // 171 is 0xab, padded with zeros to six digits and written in lower case.
    ASSERT_TRUE(m_document.CreateWriteResponse(1, 2, kReference, 171, text));
    EXPECT_THAT(text.ToWString(), HasSubstr(L"errorCode=\"0000ab\""));

    // Kind 7 is written as the name "timeout" and read back as 7. Of the code 0xDE0080B5 the top
    // byte DE is lost, which leaves 0x0080B5.
    ASSERT_TRUE(m_document.CreateCommunicationError(7, L"Slot 01", 0xDE0080B5u, L"no answer", text));
    EXPECT_THAT(text.ToWString(), HasSubstr(L"communicationError=\"timeout\""));
    CommunicationErrorElement error;
    ASSERT_TRUE(m_document.ReadCommunicationError(text, error));
    EXPECT_EQ(error.GetCommunicationError(), 7);
    EXPECT_EQ(error.GetErrorCode(), 0x0080B5u);
    EXPECT_EQ(error.GetDescriptor().ToWString(), L"no answer");
}

TEST_F(FDTXMLMsgDPV1Test, ReadResponseWithoutDataStillCarriesAnEmptyDataElement)
{
    CComBSTR text;
    // With no data the element is still written, with an empty byteArray, and the document still
    // validates.
    ASSERT_TRUE(m_document.CreateReadResponse(1, 2, kReference, 0, L"", text));
    EXPECT_THAT(text.ToWString(), HasSubstr(L"byteArray=\"\""));
    ASSERT_TRUE(m_document.CreateReadResponse(1, 2, kReference, 0, L"00FF10", text));
    ReadResponseElement response;
    CommunicationDataElement data;
    ASSERT_TRUE(m_document.ReadReadResponse(text, response, data));
    EXPECT_EQ(data.GetByteArray().ToWString(), L"00FF10");
}

TEST_F(FDTXMLMsgDPV1Test, TelegramDataThatIsNoByteTextDoesNotValidate)
{
    zv7::win::CDebugOutputCapture capture;
    CComBSTR text;
    // Three digits make one and a half bytes, which the schema does not accept. The text is filled
    // in even though the call fails, so a caller must go by the result and not by whether there is
    // a text.
    EXPECT_FALSE(m_document.CreateWriteRequest(1, 2, kReference, L"0A0", text));
    EXPECT_THAT(text.ToWString(), HasSubstr(L"byteArray=\"0A0\""));
}

TEST_F(FDTXMLMsgDPV1Test, AddressesAreAddedToTheConnectResponseDestinationFirst)
{
    CComBSTR text;
    // The addresses go into this finished response one after the other, each call changing the
    // text in place.
    ASSERT_TRUE(m_document.CreateConnectResponse(0, 3, kReference, 0, text));
    ASSERT_TRUE(m_document.AddDestNetworkAddress(NetworkAddressElement(0, 1, L"00:30:11:00:00:01"), text));
    ASSERT_TRUE(m_document.AddSrcNetworkAddress(NetworkAddressElement(0, 2, L"00:30:11:00:00:02"), text));
    const std::wstring document = text.ToWString();
    // This compares positions only; the reads below prove that both elements are really there.
    EXPECT_LT(document.find(L"destNetworkAddress"), document.find(L"srcNetworkAddress"));

    NetworkAddressElement destination;
    NetworkAddressElement source;
    ASSERT_TRUE(m_document.ReadDestNetworkAddress(text, destination));
    ASSERT_TRUE(m_document.ReadSrcNetworkAddress(text, source));
    // The two addresses differ in this number, so a reader that picked the wrong element would be
    // noticed.
    EXPECT_EQ(destination.GetScl(), 1);
    EXPECT_EQ(source.GetScl(), 2);
    EXPECT_EQ(source.GetNetworkMACAddress().ToWString(), L"00:30:11:00:00:02");
}

TEST_F(FDTXMLMsgDPV1Test, AddressAdditionNeedsAConnectResponse)
{
    zv7::win::CDebugOutputCapture capture;
    CComBSTR text;
    // A disconnect response is a valid DP-V1 document, but not one that takes an address. The
    // addition must fail and leave the text as it was.
    ASSERT_TRUE(m_document.CreateDisconnectResponse(0, 3, kReference, 0, text));
    const std::wstring before = text.ToWString();
    EXPECT_FALSE(m_document.AddDestNetworkAddress(NetworkAddressElement(0, 1, L"m"), text));
    EXPECT_EQ(text.ToWString(), before);

    // A connect response fresh from the builder holds no address. The reader reports that with
    // false, so a caller need not guess from an empty record.
    ASSERT_TRUE(m_document.CreateConnectResponse(0, 3, kReference, 0, text));
    NetworkAddressElement address;
    EXPECT_FALSE(m_document.ReadDestNetworkAddress(text, address));
}

TEST_F(FDTXMLMsgDPV1Test, AddressAdditionDoesNotDependOnThePreviousCall)
{
    CComBSTR response;
    ASSERT_TRUE(m_document.CreateConnectResponse(0, 3, kReference, 0, response));
    // Another user of the object builds a HART document in between.
    CComBSTR other;
    ASSERT_TRUE(m_document.CreateHartAbort(L"hart", other));
    // Whatever the addition needs must come from the text passed in, not from what the HART call
    // left behind in the object.
    EXPECT_TRUE(m_document.AddDestNetworkAddress(NetworkAddressElement(0, 1, L"m"), response));
}

TEST_F(FDTXMLMsgDPV1Test, ReceivedDocumentsAreReadWithoutValidation)
{
    // An attribute the schema does not know, and a missing errorCode.
    const std::wstring text = Received(L"<ReadResponse slot=\"9\" index=\"200\" communicationReference=\"r\" "
                                       L"vendorExtra=\"1\"><fdt:CommunicationData byteArray=\"01\"/></ReadResponse>");
    ReadResponseElement response;
    CommunicationDataElement data;
    ASSERT_TRUE(m_document.ReadReadResponse(CComBSTR(text), response, data));
    EXPECT_EQ(response.GetIndex(), 200);
    // A missing errorCode reads as 0, the same number that "000000" gives, so the record alone
    // does not tell the two apart.
    EXPECT_EQ(response.GetErrorCode(), 0u);
}

TEST_F(FDTXMLMsgDPV1Test, ClassifiersTellTheAnswerKinds)
{
    const std::wstring connect =
        Received(L"<ConnectResponse api=\"0\" busAddress=\"4\" communicationReference=\"c\" errorCode=\"000000\"/>");
    const std::wstring disconnect =
        Received(L"<DisconnectResponse api=\"0\" busAddress=\"4\" communicationReference=\"c\" errorCode=\"000000\"/>");
    const std::wstring read =
        Received(L"<ReadResponse slot=\"1\" index=\"2\" communicationReference=\"c\" "
                 L"errorCode=\"000000\"><fdt:CommunicationData byteArray=\"AA\"/></ReadResponse>");
    const std::wstring write =
        Received(L"<WriteResponse slot=\"7\" index=\"9\" communicationReference=\"c\" errorCode=\"000000\"/>");
    const std::wstring error = Received(L"<fdt:CommunicationError communicationError=\"busy\" tag=\"t\" "
                                        L"errorCode=\"000001\" descriptor=\"d\"/>");
    // A lone error under the root of a document of another kind.
    const std::wstring foreignError =
        L"<FDT xmlns=\"x-schema:DTMParameterSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">"
        L"<fdt:CommunicationError communicationError=\"abort\" tag=\"\" errorCode=\"\" descriptor=\"\"/></FDT>";

    // Selects which Parse method a row goes to, so that one table can hold the rows for all three.
    enum Classifier {
        CONNECT,
        DISCONNECT,
        TRANSACTION
    };
    struct Case {
        const char* scenario;
        Classifier classifier;
        std::wstring text;
        bool result;
        LONG kind;
    };
    // A true result means that the answer was recognised, not that the request succeeded: error
    // documents give true with their own kind. An answer belonging to another request gives false
    // and NONE, just as text that is no XML does.
    const Case cases[] = {
        {"connect response", CONNECT, connect, true, DPV1_ANSWER_CONNECT_RESPONSE},
        {"error to a connect", CONNECT, error, true, DPV1_ANSWER_COMMUNICATION_ERROR},
        {"disconnect response to a connect", CONNECT, disconnect, false, DPV1_ANSWER_NONE},
        {"disconnect response", DISCONNECT, disconnect, true, DPV1_ANSWER_DISCONNECT_RESPONSE},
        {"error to a disconnect", DISCONNECT, error, true, DPV1_ANSWER_COMMUNICATION_ERROR},
        {"read response", TRANSACTION, read, true, DPV1_ANSWER_READ_RESPONSE},
        {"write response", TRANSACTION, write, true, DPV1_ANSWER_WRITE_RESPONSE},
        {"error to a transaction", TRANSACTION, error, true, DPV1_ANSWER_COMMUNICATION_ERROR},
        {"foreign lone error", TRANSACTION, foreignError, true, DPV1_ANSWER_COMMUNICATION_ERROR},
        {"connect response to a transaction", TRANSACTION, connect, false, DPV1_ANSWER_NONE},
        {"no XML", TRANSACTION, L"garbage", false, DPV1_ANSWER_NONE},
    };
    zv7::win::CDebugOutputCapture capture;
    for (const Case& c : cases) {
        // Kind and records are created inside the loop, so no row can pass on values left over
        // from the row before.
        LONG kind = -1;
        ConnectResponseElement connectResponse;
        DisconnectResponseElement disconnectResponse;
        ReadResponseElement readResponse;
        WriteResponseElement writeResponse;
        CommunicationDataElement data;
        CommunicationErrorElement errorRecord;
        bool result = false;
        switch (c.classifier) {
        case CONNECT:
            result = m_document.ParseConnectResponse(CComBSTR(c.text), kind, connectResponse, errorRecord);
            break;
        case DISCONNECT:
            result = m_document.ParseDisconnectResponse(CComBSTR(c.text), kind, disconnectResponse, errorRecord);
            break;
        case TRANSACTION:
            result = m_document.ParseTransactionResponse(CComBSTR(c.text), kind, readResponse, data, writeResponse,
                                                         errorRecord);
            break;
        }
        // EXPECT lets the remaining rows run after a mismatch, and the scenario name tells which
        // row it was.
        EXPECT_EQ(result, c.result) << c.scenario;
        EXPECT_EQ(kind, c.kind) << c.scenario;
    }
}

TEST_F(FDTXMLMsgDPV1Test, WriteResponseFillsOnlyTheWriteRecord)
{
    const std::wstring write =
        Received(L"<WriteResponse slot=\"7\" index=\"9\" communicationReference=\"c\" errorCode=\"0000ab\"/>");
    LONG kind = -1;
    // The records that must stay alone are filled beforehand. Had they started empty, a parser
    // that cleared them would go unnoticed.
    ReadResponseElement readResponse(1, 1, L"untouched");
    CommunicationDataElement data(L"untouched");
    WriteResponseElement writeResponse;
    CommunicationErrorElement error;
    ASSERT_TRUE(m_document.ParseTransactionResponse(CComBSTR(write), kind, readResponse, data, writeResponse, error));
    EXPECT_EQ(kind, DPV1_ANSWER_WRITE_RESPONSE);
    // The slot is stored as a one-byte number and not as the text found in the XML.
    EXPECT_EQ(writeResponse.attributes[0].value.vt, VT_UI1);
    EXPECT_EQ(writeResponse.GetSlot(), 7);
    EXPECT_EQ(writeResponse.GetIndex(), 9);
    // "0000ab" is read as hexadecimal: 10 * 16 + 11 = 171.
    EXPECT_EQ(writeResponse.GetErrorCode(), 171u);
    EXPECT_EQ(readResponse.GetCommunicationReference().ToWString(), L"untouched");
    EXPECT_EQ(data.GetByteArray().ToWString(), L"untouched");
}

TEST_F(FDTXMLMsgDPV1Test, GenericErrorReaderFindsTheFirstErrorOfAnyDocument)
{
    // The root is not FDT and there are two errors, so the reader has to search the document and
    // stop at the first. Both errors lack errorCode and descriptor, which must not prevent the
    // reading.
    const std::wstring text =
        L"<TopologyScan xmlns=\"x-schema:DTMTopologyScanSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">"
        L"<fdt:CommunicationError communicationError=\"noConnection\" tag=\"first\"/>"
        L"<fdt:CommunicationError communicationError=\"busy\" tag=\"second\"/></TopologyScan>";
    CommunicationErrorElement error;
    ASSERT_TRUE(m_document.ReadGenericCommunicationError(CComBSTR(text), error));
    // The name "noConnection" is turned into its number, 3.
    EXPECT_EQ(error.GetCommunicationError(), 3);
    EXPECT_EQ(error.GetTag().ToWString(), L"first");

    CommunicationErrorElement untouched(1, L"kept");
    // Received() with an empty body gives a proper root with no error in it. The call fails and
    // the record keeps the values it had.
    EXPECT_FALSE(m_document.ReadGenericCommunicationError(CComBSTR(Received(L"")), untouched));
    EXPECT_EQ(untouched.GetTag().ToWString(), L"kept");
}
