// The document object as the child-DTM address control builds it: without
// the identification schemas, telling through the module's logger whether
// the newer schemas are there, validating received communication documents,
// and joining the multithreaded apartment on a thread that has none.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "platform/com/ComRuntime.h"
#include "platform/win/DebugOutput.h"

namespace {

// Checks documents built with AddressControlOptions, mostly by giving the same input to a document
// built from the folder alone and expecting a different result. The helpers wrap a body in a DP-V1
// root, build the control variant and search the captured debug output. In the schema test the
// capture must exist before the document does, because the report on the extensions comes out of
// the constructor. The apartment test gives each case its own thread, so the COM state of the test
// runner's thread plays no part.
constexpr LPCWSTR kAvailable = L"[DTM CORE][FDTXMLMsg::FDTXMLMsg] FDT1.2.1-specific extensions available";
// The word "not" stands before "available", so neither text is contained in the other and a
// substring search can tell the two reports apart.
constexpr LPCWSTR kNotAvailable = L"[DTM CORE][FDTXMLMsg::FDTXMLMsg] FDT1.2.1-specific extensions not available";

std::wstring Received(const std::wstring& body)
{
    return L"<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" "
           L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">" +
           body + L"</FDT>";
}

std::unique_ptr<FDTXMLMsg> ControlDocument(const CComBSTR& folder)
{
    return std::make_unique<FDTXMLMsg>(folder, FDTXMLMsg::AddressControlOptions());
}

// Whether any captured line holds the text.
bool Logged(const zv7::win::CDebugOutputCapture& capture, const std::wstring& text)
{
    for (const std::wstring& line : capture.Texts())
        if (line.find(text) != std::wstring::npos)
            return true;
    return false;
}

// The two builders are joined by a short-circuit or: a true result may come from the first one
// alone, while false means that both refused. The callers here expect false.
bool BuildsIdentifications(FDTXMLMsg& document)
{
    CComBSTR text;
    T_SCAN_MODULE_INFO module{};
    return document.CreateProfibusDeviceTypeIdent(1, L"p", XmlDeviceIdentificationList(), text) ||
           document.CreateProfibusScanIdent(L"p", 0, module, text);
}

}  // namespace

TEST(FDTXMLMsgAddressControl, SchemaSetsAndTheirReports)
{
    {
        zv7::win::CDebugOutputCapture capture;
        const auto document = ControlDocument(fdttest::SchemaFolderText());
        EXPECT_TRUE(document->SchemasLoaded());
        EXPECT_EQ(document->LoadedSchemaCount(), 30);
        // The scan identification schema is one of those this variant leaves out, which is why the
        // builders in the next check have nothing to validate against.
        EXPECT_FALSE(document->HasSchema(L"x-schema:FDTProfibusScanIdentSchema.xml"));
        EXPECT_FALSE(BuildsIdentifications(*document)) << "their schemas are not in the cache";
        EXPECT_TRUE(Logged(capture, kAvailable));
        EXPECT_FALSE(Logged(capture, kNotAvailable));
    }
    {
        fdttest::SchemaFolderCopy folder;
        // Losing this schema is tolerated: construction goes through, SchemasLoaded() turns false
        // and the count drops from 30 to 29.
        folder.Remove("FdtFFH1ManagementSchema.xml");
        zv7::win::CDebugOutputCapture capture;
        const auto document = ControlDocument(folder.Text());
        EXPECT_FALSE(document->SchemasLoaded());
        EXPECT_EQ(document->LoadedSchemaCount(), 29) << "those added before the missing one stay";
        EXPECT_TRUE(Logged(capture, kNotAvailable));
        EXPECT_FALSE(BuildsIdentifications(*document));
    }
    {
        fdttest::SchemaFolderCopy folder;
        // This schema is not optional. Without it the constructor throws, and it does so before
        // either report is written; the text searched for below is the part both reports share.
        folder.Remove("DTMParameterSchema.xml");
        zv7::win::CDebugOutputCapture capture;
        EXPECT_ANY_THROW(ControlDocument(folder.Text()));
        EXPECT_FALSE(Logged(capture, L"FDT1.2.1-specific"));
    }
    {
        zv7::win::CDebugOutputCapture capture;
        FDTXMLMsg dtmDocument(fdttest::SchemaFolderText());
        EXPECT_EQ(dtmDocument.LoadedSchemaCount(), FDTXMLMsg::SchemaCount);
        EXPECT_FALSE(Logged(capture, L"FDT1.2.1-specific")) << "the DTMs keep silent about it";
    }
}

TEST(FDTXMLMsgAddressControl, ReceivedDocumentsMustValidate)
{
    const auto control = ControlDocument(fdttest::SchemaFolderText());
    FDTXMLMsg dtm(fdttest::SchemaFolderText());

    // The same text goes to both objects, so the opposite results below come from the way the
    // objects were constructed and not from the input.
    const std::wstring unknownAttribute =
        Received(L"<ReadResponse slot=\"9\" index=\"200\" communicationReference=\"r\" errorCode=\"000000\" "
                 L"vendorExtra=\"1\"><fdt:CommunicationData byteArray=\"01\"/></ReadResponse>");
    ReadResponseElement response;
    CommunicationDataElement data;
    EXPECT_TRUE(dtm.ReadReadResponse(CComBSTR(unknownAttribute), response, data));
    EXPECT_FALSE(control->ReadReadResponse(CComBSTR(unknownAttribute), response, data));

    LONG kind = -1;
    WriteResponseElement writeResponse;
    CommunicationErrorElement error;
    EXPECT_FALSE(
        control->ParseTransactionResponse(CComBSTR(unknownAttribute), kind, response, data, writeResponse, error));
    // A refused document still sets the kind, so a caller finds NONE there and not the -1 it put
    // in.
    EXPECT_EQ(kind, DPV1_ANSWER_NONE);

    // The error reader of any document kind never validates.
    const std::wstring errorAnswer = Received(L"<fdt:CommunicationError communicationError=\"busy\" tag=\"t\" "
                                              L"errorCode=\"000001\" descriptor=\"d\" vendorExtra=\"1\"/>");
    EXPECT_TRUE(control->ParseTransactionResponse(CComBSTR(errorAnswer), kind, response, data, writeResponse, error));
    EXPECT_EQ(kind, DPV1_ANSWER_COMMUNICATION_ERROR);

    CComBSTR connect;
    // A correct document has to pass the validating object too. ASSERT is used because the text is
    // parsed next and then altered below.
    ASSERT_TRUE(dtm.CreateConnectResponse(0, 4, L"c", 0, connect));
    ConnectResponseElement connectResponse;
    EXPECT_TRUE(control->ParseConnectResponse(connect, kind, connectResponse, error));
    EXPECT_EQ(kind, DPV1_ANSWER_CONNECT_RESPONSE);

    // A connect response that breaks its schema gets no address added.
    std::wstring broken(connect.m_str);
    // The searched text is 17 characters long, so the insertion lands right after the blank that
    // follows the element name. The inserted text ends in a blank of its own, which keeps it apart
    // from the first real attribute.
    broken.insert(broken.find(L"<ConnectResponse ") + 17, L"vendorExtra=\"1\" ");
    CComBSTR text(broken.c_str());
    EXPECT_FALSE(control->AddDestNetworkAddress(NetworkAddressElement(0, 1, L"m"), text));
    // The text is both input and output; a refused addition must hand it back exactly as it came.
    EXPECT_EQ(std::wstring(text.m_str), broken);

    // HART documents follow the same rule as the DP-V1 ones: the unknown attribute is accepted by
    // one object and refused by the other.
    const std::wstring hartRequest =
        L"<FDT xmlns=\"x-schema:FDTHARTCommunicationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">"
        L"<DataExchangeRequest commandNumber=\"3\" communicationReference=\"c\" vendorExtra=\"1\"/></FDT>";
    DataExchangeRequestElement request;
    EXPECT_TRUE(dtm.ReadHartDataExchangeRequest(CComBSTR(hartRequest), request, data));
    EXPECT_FALSE(control->ReadHartDataExchangeRequest(CComBSTR(hartRequest), request, data));
}

TEST(FDTXMLMsgAddressControl, ConstructionJoinsTheMultithreadedApartmentOnlyWithoutOne)
{
    bool fresh = false;
    bool freshAfter = false;
    std::thread([&] {
        {
            const auto document = ControlDocument(fdttest::SchemaFolderText());
            fresh = document->SchemasLoaded();
        }
        // Asked after the inner scope has destroyed the document, so the answer shows what remains
        // on the thread. The join below makes the captured flags readable without a lock.
        freshAfter = zv7::com::IsThreadInMultithreadedApartment();
    }).join();
    EXPECT_TRUE(fresh);
    EXPECT_TRUE(freshAfter) << "the apartment belongs to the thread, not to the object";

    bool single = false;
    std::thread([&] {
        // The thread picks a single-threaded apartment before the document exists, and the
        // constructor must leave that choice alone.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        const auto document = ControlDocument(fdttest::SchemaFolderText());
        // Both questions are needed: the second alone would also hold on a thread with no COM at
        // all.
        single = zv7::com::IsComInitializedOnThread() && !zv7::com::IsThreadInMultithreadedApartment();
        CoUninitialize();
    }).join();
    EXPECT_TRUE(single);

    bool untouched = false;
    std::thread([&] {
        FDTXMLMsg dtm(fdttest::SchemaFolderText());
        untouched = !zv7::com::IsComInitializedOnThread();
    }).join();
    EXPECT_TRUE(untouched) << "the DTMs' document object leaves the thread alone";
}
