// The FF H1 management data in a parameter document and the FF H1
// communication documents. Nothing in the station calls them yet, so only
// their main paths are covered.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtDocumentProbe.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "platform/win/DebugOutput.h"

using ::testing::ElementsAre;

namespace {

// The requests, chains and single elements live in this namespace; the management data belong to a
// parameter document and are probed with that one.
constexpr const wchar_t* kCommunicationNamespace = L"x-schema:FdtFFH1CommunicationSchema.xml";

// Records of an FF H1 request as a caller would make them.
struct RequestElement : XmlElement<1> {
    // The tag and the attribute name are fixed here because the readers look records up by them.
    // The same type therefore serves to write a request and, made with an empty text, to receive
    // one.
    explicit RequestElement(const wchar_t* reference) : XmlElement(L"FFRequest")
    {
        attributes[0].Named(L"communicationReference").SetText(reference);
    }
};

struct ItemElement : XmlElement<1> {
    // The tag is an argument, so one type can stand for Middle, Bottom, Extra and the others. The
    // number is set as a number but comes back from ReadFFH1Pair as text.
    ItemElement(const wchar_t* tag, LONG number) : XmlElement(tag) { attributes[0].Named(L"number").SetNumber(number); }
};

// A caller's element record of four attributes.
struct SettingElement : XmlElement<4> {
    // Each attribute gets its name and an empty text, so the record can be filled by name when
    // read. After a read, a type other than text comes from the reader.
    SettingElement() : XmlElement(L"Setting")
    {
        attributes[0].Named(L"name").SetText(L"");
        attributes[1].Named(L"first").SetText(L"");
        attributes[2].Named(L"second").SetText(L"");
        attributes[3].Named(L"third").SetText(L"");
    }
};

class FFDocumentsTest : public ::testing::Test {
protected:
    CComBSTR Parameter()
    {
        T_DEVICE_TYPE_INFO type;
        type.subDeviceType = L"1";
        CComBSTR text;
        // Only subDeviceType is set in the device type, which is enough for a valid document. It
        // has no management data, and the second test depends on that.
        EXPECT_TRUE(m_xmlMsg.CreateDtmParameter(L"FF_1", type, 0, 0, text));
        return text;
    }

    zv7::win::CDebugOutputCapture m_debugOutput;
    FDTXMLMsg m_xmlMsg{fdttest::SchemaFolderText()};
};

}  // namespace

TEST_F(FFDocumentsTest, ManagementDataReadBackTheirFourValues)
{
    CComBSTR text = Parameter();
    ASSERT_TRUE(m_xmlMsg.AddFFH1Management(L"0011223344", L"TT-101", 5, 20, text));
    fdttest::DocumentProbe doc(text, L"x-schema:DTMParameterSchema.xml");
    // The two steps of * skip the single elements by name: the first is the wrapper below
    // UserDefinedBus, the second gives its children, SMIB before NMIB.
    EXPECT_THAT(doc.Children(L"//def:UserDefinedBus/*/*"), ElementsAre(L"SMIB", L"NMIB"));
    // The caller gives four values in all, yet NMIB has seven children, so the call writes
    // elements beyond those values.
    EXPECT_EQ(doc.Count(L"//ffm:NMIB/*"), 7);

    CComBSTR deviceId;
    CComBSTR pdTag;
    ULONG link = 0;
    ULONG node = 0;
    ASSERT_TRUE(m_xmlMsg.ReadFFH1Addresses(text, deviceId, pdTag, link, node));
    EXPECT_EQ(deviceId, L"0011223344");
    EXPECT_EQ(pdTag, L"TT-101");
    EXPECT_EQ(link, 5u);
    EXPECT_EQ(node, 20u);

    // Changes the node from 20 to 31 in the text. The link and the tag are read again below to
    // show that they stay.
    ASSERT_TRUE(m_xmlMsg.SetFFH1ThisNode(31, text));
    ASSERT_TRUE(m_xmlMsg.ReadFFH1Addresses(text, deviceId, pdTag, link, node));
    EXPECT_EQ(node, 31u);
    EXPECT_EQ(link, 5u);
    EXPECT_EQ(pdTag, L"TT-101");
}

TEST_F(FFDocumentsTest, ParameterWithoutManagementDataHasNoAddresses)
{
    CComBSTR text = Parameter();
    CComBSTR deviceId;
    // Preset, so that the check after the failed read shows that the output was left alone.
    CComBSTR pdTag(L"unset");
    ULONG link = 0;
    ULONG node = 0;
    EXPECT_FALSE(m_xmlMsg.ReadFFH1Addresses(text, deviceId, pdTag, link, node));
    EXPECT_EQ(pdTag, L"unset");
    const CComBSTR before = text;
    // The node can be changed only where management data exist. The call does not create them, and
    // the text stays as it was.
    EXPECT_FALSE(m_xmlMsg.SetFFH1ThisNode(31, text));
    EXPECT_EQ(text, before);
}

TEST_F(FFDocumentsTest, AbortIsTheCommonFFCommunicationDocument)
{
    CComBSTR abort;
    ASSERT_TRUE(m_xmlMsg.CreateFFH1Abort(L"1", abort));
    CComBSTR common;
    FFAbortElement element(L"1");
    // The special call and the general one must give the same text, so CreateFFH1Abort adds
    // nothing of its own to the common way of building.
    ASSERT_TRUE(m_xmlMsg.BuildCommunicationDocument(element, common, FDT_COMMUNICATION_FF_H1));
    EXPECT_EQ(abort, common);
}

TEST_F(FFDocumentsTest, ChainWithDataAddsTheExtraRecordOnlyForFlagOne)
{
    for (BYTE flag : {0, 1}) {
        CComBSTR text;
        RequestElement request(L"ref");
        ItemElement middle(L"Middle", 1);
        ItemElement bottom(L"Bottom", 2);
        ItemElement extra(L"Extra", 3);
        // With flag 1 the extra record goes between Middle and the communication data. With flag 0
        // it is passed all the same but left out.
        ASSERT_TRUE(m_xmlMsg.CreateFFH1ChainWithData(request, middle, bottom, flag, extra,
                                                     CommunicationDataElement(L"0102"), text));
        fdttest::DocumentProbe doc(text, kCommunicationNamespace);
        if (flag == 1)
            EXPECT_THAT(doc.Children(L"//def:FFRequest"), ElementsAre(L"Middle", L"Extra", L"fdt:CommunicationData"));
        else
            EXPECT_THAT(doc.Children(L"//def:FFRequest"), ElementsAre(L"Middle", L"fdt:CommunicationData"));
        // Bottom hangs below Middle and not below the request, whatever the flag is.
        EXPECT_EQ(doc.Count(L"//def:FFRequest/def:Middle/def:Bottom"), 1);
    }
}

TEST_F(FFDocumentsTest, ReadersFindTheRecordsByTheirTags)
{
    CComBSTR text;
    RequestElement parent(L"ref");
    ItemElement first(L"First", 1);
    ItemElement written(L"Second", 2);
    ASSERT_TRUE(m_xmlMsg.CreateFFH1Fork(parent, first, written, text));
    // The records to be filled carry just the tag and attribute names, with an empty text and a 0
    // that the read has to replace.
    RequestElement request(L"");
    ItemElement second(L"Second", 0);
    ASSERT_TRUE(m_xmlMsg.ReadFFH1Pair(text, request, second));
    EXPECT_EQ(CComBSTR(request.attributes[0].value.bstrVal), L"ref");
    // The number 2 was written from a numeric record but comes back as a text, so bstrVal is the
    // member to look at.
    EXPECT_EQ(CComBSTR(second.attributes[0].value.bstrVal), L"2");
    ItemElement missing(L"Missing", 0);
    // FFRequest is there, but one missing record makes the whole call fail.
    EXPECT_FALSE(m_xmlMsg.ReadFFH1Pair(text, request, missing));
}

TEST_F(FFDocumentsTest, ElementReadersGiveTheTypedRecordsTheirTypes)
{
    SettingElement written;
    written.attributes[0].SetText(L"Mode");
    written.attributes[1].SetText(L"1");
    written.attributes[2].SetText(L"-7");
    // 200 fits an unsigned byte but not a signed one, so the fourth attribute shows that VT_UI1 is
    // really used.
    written.attributes[3].SetText(L"200");
    CComBSTR text;
    ASSERT_TRUE(m_xmlMsg.CreateFFH1Element(written, text));
    struct Case {
        FDTXMLMsg::FFH1ElementTypes types;
        VARTYPE expected[4];
    };
    // The names of the choices count attributes from one: second and third are the indexes 1 and
    // 2, and fourth is index 3.
    const Case cases[] = {
        {FDTXMLMsg::FFH1ElementTypes::Texts, {VT_BSTR, VT_BSTR, VT_BSTR, VT_BSTR}},
        {FDTXMLMsg::FFH1ElementTypes::SecondAndThirdInt16, {VT_BSTR, VT_I2, VT_I2, VT_BSTR}},
        {FDTXMLMsg::FFH1ElementTypes::SecondFlagFourthByte, {VT_BSTR, VT_BOOL, VT_BSTR, VT_UI1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.types));
        // A new record for each case, so that types set by the case before cannot hide a missing
        // conversion.
        SettingElement read;
        ASSERT_TRUE(m_xmlMsg.ReadFFH1Element(text, read, c.types));
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(read.attributes[i].value.vt, c.expected[i]) << "attribute " << i;
        if (c.types == FDTXMLMsg::FFH1ElementTypes::SecondAndThirdInt16) {
            // The member iVal is valid because the loop above has checked for VT_I2. The minus
            // sign shows that the conversion is signed.
            EXPECT_EQ(read.attributes[2].value.iVal, -7);
        }
        if (c.types == FDTXMLMsg::FFH1ElementTypes::SecondFlagFourthByte) {
            // VARIANT_TRUE is -1 and not 1, so the text 1 has to be turned into a flag and not
            // merely copied as a number.
            EXPECT_EQ(read.attributes[1].value.boolVal, VARIANT_TRUE);
            EXPECT_EQ(read.attributes[3].value.bVal, 200);
        }
    }
}
