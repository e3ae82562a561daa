// The HART communication documents between a HART device DTM and the I/O
// module's HART channel.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The round-trip tests compare this text character for character, so a builder or reader that
// changed its case or put braces around it would fail them.
constexpr LPCWSTR kReference = L"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

// Wraps a body in the FDT root, so a test can hand a reader a document that no builder call here
// produces. The default namespace is that of the HART communication schema, and the fdt prefix is
// bound for attributes such as fdt:tag. The body goes in unescaped and must already be well-formed
// XML.
std::wstring Received(const std::wstring& body)
{
    return L"<FDT xmlns=\"x-schema:FDTHARTCommunicationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">" +
           body + L"</FDT>";
}

class FDTXMLMsgHartTest : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture for each test, so each one loads the schema folder into its
    // own document object and no state passes between tests.
    FDTXMLMsgHartTest() : m_document(fdttest::SchemaFolderText()) { }
    FDTXMLMsg m_document;
};

}  // namespace

// The flag decides which child of Status carries the response byte: 0 gives CommunicationStatus, 1
// gives CommandResponse. The reader returns either one through the same responseByte, so the
// caller does not learn from it which child was present.
TEST_F(FDTXMLMsgHartTest, DataExchangeResponseCarriesTheChosenStatusAfterTheData)
{
    struct Case {
        LONG flag;
        const wchar_t* child;
        const wchar_t* other;
    };
    // The child text includes the value, while the other text is the bare element name, so that
    // any occurrence of the element not chosen fails the case.
    for (const Case& c : {Case{0, L"<CommunicationStatus value=\"130\"", L"CommandResponse"},
                          Case{1, L"<CommandResponse value=\"130\"", L"CommunicationStatus"}}) {
        CComBSTR text;
        ASSERT_TRUE(m_document.CreateHartDataExchangeResponse(3, kReference, L"0102", 0x40, c.flag, 130, text))
            << c.flag;
        const std::wstring document = text.ToWString();
        EXPECT_THAT(document, HasSubstr(c.child)) << c.flag;
        EXPECT_THAT(document, Not(HasSubstr(c.other))) << c.flag;
        // The numbers are written in decimal, so 0x40 appears as 64. A text that is not found
        // gives npos, the largest position. A missing Status would therefore pass this check as
        // the right operand, but fail the next one as the left operand.
        EXPECT_LT(document.find(L"CommunicationData"), document.find(L"<Status deviceStatus=\"64\""));
        EXPECT_LT(document.find(L"<Status"), document.find(c.child));

        // The outputs start at -1, which the document does not contain, so an output the reader
        // left unwritten would show up below.
        LONG commandNumber = -1;
        LONG deviceStatus = -1;
        LONG responseByte = -1;
        CommunicationDataElement data;
        ASSERT_TRUE(m_document.ReadHartDataExchangeResponse(text, commandNumber, data, deviceStatus, responseByte));
        EXPECT_EQ(commandNumber, 3);
        EXPECT_EQ(deviceStatus, 0x40);
        EXPECT_EQ(responseByte, 130);
        EXPECT_EQ(data.GetByteArray().ToWString(), L"0102");
    }
}

// CommandResponse with 5 stands first and CommunicationStatus with 192 second. The reader must
// return 192, so the choice goes by element name and not by document order.
TEST_F(FDTXMLMsgHartTest, DataExchangeResponseReaderPrefersTheCommunicationStatus)
{
    const std::wstring text = Received(L"<DataExchangeResponse commandNumber=\"1\" communicationReference=\"r\">"
                                       L"<Status deviceStatus=\"0\"><CommandResponse value=\"5\"/>"
                                       L"<CommunicationStatus value=\"192\"/></Status></DataExchangeResponse>");
    LONG commandNumber = 0;
    LONG deviceStatus = 0;
    LONG responseByte = 0;
    // The response has no CommunicationData child. The read still succeeds and leaves this record
    // alone, so a caller sees its own preset value and not an empty one.
    CommunicationDataElement data(L"none");
    ASSERT_TRUE(
        m_document.ReadHartDataExchangeResponse(CComBSTR(text), commandNumber, data, deviceStatus, responseByte));
    EXPECT_EQ(responseByte, 192);
    EXPECT_EQ(data.GetByteArray().ToWString(), L"none");
}

// The reader stores the command number before it finds that Status is missing. After a false
// result the outputs can thus be partly written: here 48 arrives while the other two stay at -1.
TEST_F(FDTXMLMsgHartTest, DataExchangeResponseWithoutStatusFailsAfterTheCommandNumber)
{
    const std::wstring text = Received(L"<DataExchangeResponse commandNumber=\"48\" communicationReference=\"r\"/>");
    LONG commandNumber = 0;
    LONG deviceStatus = -1;
    LONG responseByte = -1;
    CommunicationDataElement data;
    EXPECT_FALSE(
        m_document.ReadHartDataExchangeResponse(CComBSTR(text), commandNumber, data, deviceStatus, responseByte));
    EXPECT_EQ(commandNumber, 48);
    EXPECT_EQ(deviceStatus, -1);
    EXPECT_EQ(responseByte, -1);
}

TEST_F(FDTXMLMsgHartTest, DataExchangeRequestCarriesDataOnlyWhenThereIsSome)
{
    CComBSTR text;
    ASSERT_TRUE(m_document.CreateHartDataExchangeRequest(kReference, 0, L"", text));
    // The element must be left out altogether; writing it without content would fail here too.
    EXPECT_THAT(text.ToWString(), Not(HasSubstr(L"CommunicationData")));

    // The text still holds the first document when it is passed in again. The build replaces it,
    // as the read below finds command 6 with data 05.
    ASSERT_TRUE(m_document.CreateHartDataExchangeRequest(kReference, 6, L"05", text));
    DataExchangeRequestElement request;
    CommunicationDataElement data;
    ASSERT_TRUE(m_document.ReadHartDataExchangeRequest(text, request, data));
    // The type tag is checked before the value because a VARIANT is a union, and bVal is
    // meaningful only when vt is VT_UI1.
    EXPECT_EQ(request.attributes[0].value.vt, VT_UI1);
    EXPECT_EQ(request.attributes[0].value.bVal, 6);
    EXPECT_EQ(data.GetByteArray().ToWString(), L"05");
}

TEST_F(FDTXMLMsgHartTest, ConnectAnswerHasLongThenShortAddressAndReadsBack)
{
    CComBSTR text;
    // The short address is passed before the long one, yet the document must have them the other
    // way round. The order comes from the builder, not from the arguments.
    ASSERT_TRUE(m_document.CreateHartDocumentFromElements(HartConnectResponseElement(L"TT-101", 5, 1, kReference),
                                                          ShortAddressElement(2),
                                                          LongAddressElement(0x26, 0x06, 0x12, 0x34, 0x56), text));
    const std::wstring document = text.ToWString();
    EXPECT_LT(document.find(L"<LongAddress"), document.find(L"<ShortAddress"));

    HartConnectResponseElement response(L"", 0, 0, L"");
    LongAddressElement address(0, 0, 0, 0, 0);
    ASSERT_TRUE(m_document.ReadHartConnectResponse(text, response, address));
    EXPECT_EQ(response.attributes[1].value.vt, VT_UI1);
    EXPECT_EQ(response.attributes[1].value.bVal, 5);
    EXPECT_EQ(response.attributes[2].value.vt, VT_BOOL);
    // VARIANT_TRUE is -1, so the primary master flag passed in as 1 does not come back as 1.
    // Compare with the constant.
    EXPECT_EQ(response.attributes[2].value.boolVal, VARIANT_TRUE);
    // The first and the last of the five address bytes, 0x26 and 0x56, show that the bytes come
    // back in the order in which they were given.
    EXPECT_EQ(address.attributes[0].value.bVal, 0x26);
    EXPECT_EQ(address.attributes[4].value.vt, VT_UI1);
    EXPECT_EQ(address.attributes[4].value.bVal, 0x56);
}

TEST_F(FDTXMLMsgHartTest, ConnectAnswerWithoutLongAddressIsStillRead)
{
    const std::wstring text = Received(L"<ConnectResponse fdt:tag=\"x\" preambleCount=\"20\" primaryMaster=\"0\" "
                                       L"communicationReference=\"r\"/>");
    HartConnectResponseElement response(L"", 0, 0, L"");
    // Unlike the short address of a connect request, a missing long address is no failure. The
    // record keeps its 1 to 5, so a caller that must notice the absence has to preset values it
    // can recognise.
    LongAddressElement address(1, 2, 3, 4, 5);
    ASSERT_TRUE(m_document.ReadHartConnectResponse(CComBSTR(text), response, address));
    EXPECT_EQ(response.attributes[1].value.bVal, 20);
    EXPECT_EQ(address.attributes[2].value.bVal, 3);
}

TEST_F(FDTXMLMsgHartTest, ConnectRequestNeedsItsShortAddress)
{
    CComBSTR text;
    ASSERT_TRUE(m_document.CreateHartConnectRequest(L"PT-7", 4, text));
    HartConnectRequestElement request;
    ShortAddressElement address;
    ASSERT_TRUE(m_document.ReadHartConnectRequest(text, request, address));
    EXPECT_EQ(request.attributes[0].value.vt, VT_BSTR);
    // The wstring makes this a comparison of contents; a BSTR against a literal would compare two
    // pointers.
    EXPECT_EQ(std::wstring(request.attributes[0].value.bstrVal), L"PT-7");
    EXPECT_EQ(address.attributes[0].value.bVal, 4);

    // A failed read must not touch the address record, so the preset 9 has to survive.
    ShortAddressElement untouched(9);
    EXPECT_FALSE(
        m_document.ReadHartConnectRequest(CComBSTR(Received(L"<ConnectRequest fdt:tag=\"a\"/>")), request, untouched));
    EXPECT_EQ(untouched.attributes[0].value.bVal, 9);
}

TEST_F(FDTXMLMsgHartTest, SingleElementDocumentsRoundTrip)
{
    CComBSTR text;
    CComBSTR reference;
    ASSERT_TRUE(m_document.CreateHartDisconnectRequest(kReference, text));
    ASSERT_TRUE(m_document.ReadHartDisconnectRequest(text, reference));
    EXPECT_EQ(reference.ToWString(), kReference);

    ASSERT_TRUE(m_document.CreateHartDisconnectResponse(L"other", text));
    // Request and response both carry a communication reference, so the reader must go by the
    // element name. The successful read that follows shows that the text itself was in order.
    EXPECT_FALSE(m_document.ReadHartDisconnectRequest(text, reference));
    ASSERT_TRUE(m_document.ReadHartDisconnectResponse(text, reference));
    EXPECT_EQ(reference.ToWString(), L"other");

    ASSERT_TRUE(m_document.CreateHartAbort(kReference, text));
    AbortElement abort;
    ASSERT_TRUE(m_document.ReadHartAbort(text, abort));
    EXPECT_EQ(abort.GetCommunicationReference().ToWString(), kReference);
}

// The numeric kind becomes a name in the document: 7 is written as timeout and 8 as dtmSpecific.
// The short form takes no error code or descriptor, but still writes both attributes.
TEST_F(FDTXMLMsgHartTest, CommunicationErrorsNameTheirKind)
{
    CComBSTR text;
    ASSERT_TRUE(m_document.CreateHartCommunicationError(7, L"TT-101", text));
    EXPECT_THAT(text.ToWString(), HasSubstr(L"communicationError=\"timeout\""));
    EXPECT_THAT(text.ToWString(), HasSubstr(L"errorCode=\"\""));
    EXPECT_THAT(text.ToWString(), HasSubstr(L"descriptor=\"\""));

    ASSERT_TRUE(m_document.CreateHartCommunicationErrorDocument(
        CommunicationErrorElement(8, L"TT-101", L"000011", L"Device not present."), text));
    EXPECT_THAT(text.ToWString(), HasSubstr(L"xmlns=\"x-schema:FDTHARTCommunicationSchema.xml\""));
    EXPECT_THAT(text.ToWString(), HasSubstr(L"communicationError=\"dtmSpecific\""));
}
