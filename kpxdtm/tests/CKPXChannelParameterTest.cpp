// The central module's slot channels: fixed names, refused renames and
// their record in the DTM's stream, old ANSI records included. Its process
// channels over a module's signals from the bundled catalogue: the channel
// documents with address, data type, alarms or range, and the rename under
// the data-set lock at the planning engineer's level. Its marshalled
// channels, named and described by the I/O-module DTMs in the slots.
#include "common/xmlhelperclass/ChannelParameterElements.h"
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtDocumentProbe.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "dtmcore/CDataSetFunctions.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CMarshalledChannel.h"
#include "dtmcore/IProtectedByChannelChanged.h"
#include "dtmcore/tests/support/SlotChildrenFrame.h"
#include "frame/core/CFrameCore.h"
#include "kpxdtm/CKPXChannelParameter.h"
#include "kpxdtm/CKPXMarshalledChannelParameter.h"
#include "platform/com/CComPtr.h"
#include "platform/com/Stream.h"
#include "servicebus/CKPXGRTProcessChannelParameter.h"
#include "servicebus/CZV7ValueCollection.h"
#include "servicebus/tests/support/CatalogueServer.h"
#include "servicebus/tests/support/FakeValueOwner.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// A stream that cannot be made is recorded as a failure but still returned, so the caller's Load
// then runs on a null pointer rather than the test stopping here.
CComPtr<IStream> StreamOf(const std::string& bytes)
{
    CComPtr<IStream> stream;
    EXPECT_EQ(S_OK, zv7::com::CreateMemoryStream(bytes.data(), bytes.size(), &stream));
    return stream;
}

// An empty CComBSTR may hold a null pointer, which must not reach the std::wstring constructor, so
// it is turned into an empty text. std::addressof hands over the CComBSTR object itself, whatever
// its operator& would give.
std::wstring NameOf(CKPXChannelParameter& channel)
{
    CComBSTR name;
    channel.GetChannelText(std::addressof(name));
    return name.m_str ? name.m_str : L"";
}

// The slot channels get a CDataSetFunctions without environment or user information: naming, the
// refused rename and the stream record are all tested without either.
class CKPXChannelParameterTest : public ::testing::Test {
protected:
    CDataSetFunctions functions;
};

TEST_F(CKPXChannelParameterTest, SlotsAreNamedFromOneAndThereAreSixteen)
{
    CKPXChannelParameter first(0, &functions);
    CKPXChannelParameter last(15, &functions);
    // The index counts from zero and the shown number from one: index 0 gives "Slot 01", index 15
    // gives "Slot 16".
    EXPECT_EQ(L"Slot 01", NameOf(first));
    EXPECT_EQ(L"Slot 16", NameOf(last));
    // The name and the text of a slot channel are the same string, so both getters are asked.
    CComBSTR name;
    last.GetChannelName(std::addressof(name));
    EXPECT_STREQ(L"Slot 16", name.m_str);
    LONG kind = 0;
    LONG detail = 0;
    first.GetProtocol(&kind, &detail);
    EXPECT_EQ(CFDTChannelParameter::ProtocolStationBus, kind);
    EXPECT_EQ(1, detail);
    // 16 is the first index past the last slot; the constructor throws, so no channel with a
    // seventeenth name can exist.
    EXPECT_THROW(CKPXChannelParameter(16, &functions), std::out_of_range);
}

TEST_F(CKPXChannelParameterTest, RenameIsRefusedAndTheNameStays)
{
    CKPXChannelParameter channel(3, &functions);
    EXPECT_FALSE(channel.SetChannelParameter(CComBSTR(L"Pumpe")));
    EXPECT_EQ(L"Slot 04", NameOf(channel));
    // The refusal must not leave the data-set lock behind, or later changes through the same
    // functions object would find it taken.
    EXPECT_FALSE(functions.IsLocked());
}

TEST_F(CKPXChannelParameterTest, SavedRecordIsVersionTwoAndTheWideNameAndLoadsBack)
{
    CKPXChannelParameter channel(1, &functions);
    CComPtr<IStream> stream;
    // With a null handle the stream allocates its own memory, and TRUE frees that memory with the
    // last reference.
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ASSERT_TRUE(channel.Save(stream, true));
    std::string bytes;
    ASSERT_TRUE(zv7::com::GetMemoryStreamBytes(stream, bytes));
    // Four bytes of version, then a fixed field of 260 UTF-16 characters at two bytes each, 520 in
    // all, however short the name is.
    ASSERT_EQ(4u + 520u, bytes.size());
    // The version is little-endian, and so is each character. The explicit length 8 is needed
    // because a std::string made from the literal alone would end at the first zero byte.
    EXPECT_EQ(std::string("\x02\x00\x00\x00S\x00l\x00", 8), bytes.substr(0, 8));

    // A wide name is copied as it is, whatever the slot.
    std::string other = bytes;
    // Byte 10 of the name is the low byte of character 5, the tens digit. "Slot 02" thus becomes
    // "Slot 92", a name no slot would get from its index, so it can only have come from the
    // record.
    other[4 + 10] = '9';
    CKPXChannelParameter loaded(7, &functions);
    ASSERT_TRUE(loaded.Load(StreamOf(other), 0));
    EXPECT_EQ(L"Slot 92", NameOf(loaded));
}

// The older layout has the same four-byte version in front, but a field of 260 single bytes that
// must be converted to wide text on loading.
TEST_F(CKPXChannelParameterTest, VersionOneRecordIsWindows1252Text)
{
    std::string record("\x01\x00\x00\x00", 4);
    // Thirteen characters and the literal's own terminator make 14. Byte 0x80 is the euro sign in
    // Windows-1252 but a control character in Latin-1, so it tells the two code pages apart; 0xE4
    // alone would not.
    std::string name("Steckpl\xE4tze \x80", 14);
    // The field has a fixed size, so the rest is filled with zeros up to 260 bytes.
    name.resize(260, '\0');
    CKPXChannelParameter channel(0, &functions);
    ASSERT_TRUE(channel.Load(StreamOf(record + name), 0));
    EXPECT_EQ(L"Steckpl\u00E4tze \u20AC", NameOf(channel));

    // A record that fills all 260 bytes has no terminator; the name is cut
    // to what a channel holds.
    ASSERT_TRUE(channel.Load(StreamOf(record + std::string(260, 'A')), 0));
    EXPECT_EQ(std::wstring(CFDTChannelParameter::NameLength, L'A'), NameOf(channel));
}

TEST_F(CKPXChannelParameterTest, CutRecordsDoNotLoad)
{
    // The first record ends inside the version, the second is one byte short of the 520-byte wide
    // name, and the third has 100 of the 260 bytes of an old name.
    const std::string cut[] = {
        std::string("\x02\x00", 2),
        std::string("\x02\x00\x00\x00", 4) + std::string(519, '\0'),
        std::string("\x01\x00\x00\x00", 4) + std::string(100, 'A'),
    };
    for (const std::string& bytes : cut) {
        // Each record meets a fresh channel, so a name changed by one failed load cannot carry
        // over to the next.
        CKPXChannelParameter channel(2, &functions);
        EXPECT_FALSE(channel.Load(StreamOf(bytes), 0)) << bytes.size();
        // A failed load must not leave half a name: the one given by the constructor stays, index
        // 2 as "Slot 03".
        EXPECT_EQ(L"Slot 03", NameOf(channel));
    }
    // A version of the future reads nothing more and keeps the name.
    CKPXChannelParameter channel(2, &functions);
    EXPECT_TRUE(channel.Load(StreamOf(std::string("\x03\x00\x00\x00", 4)), 0));
    EXPECT_EQ(L"Slot 03", NameOf(channel));
}

// --- process channels ---------------------------------------------------------

// From the bundled catalogue: an analog input module with signals.
constexpr int AnalogInput = 1;
// XPath 1.0 matches names without a prefix only outside any namespace, so elements in the
// document's default namespace need one; the paths below use def: for them.
constexpr const wchar_t* ChannelNamespace = L"x-schema:FDTProfibusChannelParameterSchema.xml";

// Only the user level varies between tests. It goes into the attribute as it is, so it must not
// contain characters that XML would need escaped.
std::wstring UserInformation(const wchar_t* level)
{
    return std::wstring(L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><FDTUserInformation projectName='P' "
                        L"userName='U' userLevel='") +
           level + L"' oemService='false' administrator='false'/></FDT>";
}

// Keeps the notifications in order of arrival, so a test can compare channel number, flag and
// number of calls in one go.
class RecordingOwner : public IProtectedByChannelChanged {
public:
    void OnProtectedByChannelChanged(ULONG channel, bool isProtected) override
    {
        calls.emplace_back(channel, isProtected);
    }
    std::vector<std::pair<ULONG, bool>> calls;
};

// Builds process channels over one real signal from the catalogue. A test first reshapes that
// signal with Shape, then creates the channel with Make and reads it back through Document or
// Name.
class ProcessChannelTest : public ::testing::Test {
protected:
    ProcessChannelTest()
    {
        functions.SetEnvironment(&xmlMsg, &properties);
        functions.SetUserInformation(UserInformation(L"planningEngineer").c_str());
        signals.SetLanguageResources(&language);
        EXPECT_TRUE(signals.LoadDescriptions(AnalogInput));
        T_ZV7_VALUE value;
        // The first pass starts the enumeration and the later ones continue it. Leaving the loop
        // at the first valid signal keeps its handle, which Shape and Make use from then on.
        for (bool first = true; signals.GetNextValue(first, &handle, &value); first = false)
            if (value.signal.bValid == 1)
                break;
        deviceType.name = L"ZV7 AI 8";
        deviceType.vendor = L"Brenk";
        deviceType.version = L"1.0";
        deviceType.date = L"2026-12-17";
    }

    // The signal as the test needs it, stored back in the collection.
    void Shape(bool output, PQ_IF_ZV7VALUE_DATATYP type, BYTE dpByte, BYTE bit, ULONG bits, bool valid = true)
    {
        T_ZV7_VALUE value;
        // Fields not set below keep their catalogue values. A failed ASSERT leaves only this
        // helper, not the calling test, which goes on with the signal as it was.
        ASSERT_TRUE(signals.GetValue(handle, &value));
        value.signal.bValid = valid ? 1 : 0;
        value.signal.output = output ? 1 : 0;
        value.signal.tag = L"AI_1";
        value.signal.typestring = L"Druck";
        value.mapping.eDatatyp = type;
        value.mapping.uoffsetByteDP = dpByte;
        value.mapping.uoffsetBit = bit;
        value.mapping.ubitLen = bits;
        // The two limits deliberately have different variant types, SHORT and float, so both have
        // to pass through the conversion to an alarm value. In the document they appear as "4" and
        // "27648".
        value.signal.digi0.vValue = CComVariant(static_cast<SHORT>(4));
        value.signal.digi100.vValue = CComVariant(27648.0f);
        ASSERT_TRUE(signals.SetValue(handle, value));
    }

    std::unique_ptr<CKPXGRTProcessChannelParameter> Make(bool isProtected = false)
    {
        // The channel number is 2. The channel receives addresses of the fixture's members, so it
        // must not outlive the fixture.
        return std::make_unique<CKPXGRTProcessChannelParameter>(2, deviceType, &functions, &holder, &moduleNumber,
                                                                &signals, handle, &inputStart, &outputStart, &owner,
                                                                isProtected);
    }

    // The document, checked against the schema set on the way.
    CComBSTR Document(CKPXGRTProcessChannelParameter& channel)
    {
        CComBSTR document;
        EXPECT_TRUE(channel.GetChannelParameter(CGUID(), std::addressof(document)));
        // The element read here is thrown away; reading serves only to prove that the document is
        // accepted. If no document came, the failure is recorded and an empty one is returned.
        FDTChannelElement read;
        EXPECT_TRUE(xmlMsg.ReadProfibusChannel(document, read));
        return document;
    }

    std::wstring Name(CKPXGRTProcessChannelParameter& channel)
    {
        // The preset text separates two outcomes: a getter that clears the name yields an empty
        // string, one that does not write yields "unchanged".
        CComBSTR name(L"unchanged");
        channel.GetChannelName(std::addressof(name));
        return name.m_str ? name.m_str : L"";
    }

    // Members are built in the order they are declared, which matters here: the collection takes
    // the server's proxy and the change id, the properties take the frame's container, and the
    // holder takes the address of the XML object. Destruction runs the other way round, so users
    // go before what they use.
    CatalogueServer server;
    FakeChangeId changeId;
    FakeLanguageResources language;
    CZV7ValueCollection signals{server.proxy.get(), CZV7ValueCollection::KindSignals, false, &changeId};
    LONG handle = 0;
    // Static because it runs in a member initializer, while the fixture object is still being
    // built.
    static std::shared_ptr<zv7::frame::CFrameCore> MakeFrame()
    {
        auto frame = zv7::frame::CFrameCore::Create();
        EXPECT_TRUE(frame->AddFakeNode(L"KPX_1", nullptr));
        return frame;
    }

    std::shared_ptr<zv7::frame::CFrameCore> frame = MakeFrame();
    CDtmProperties properties{frame->Container(L"KPX_1"), CComBSTR(L"KPX_1")};
    FDTXMLMsg xmlMsg{fdttest::SchemaFolderText()};
    FDTXMLMsg* holder = &xmlMsg;
    CDataSetFunctions functions;
    T_DEVICE_TYPE_INFO deviceType;
    LONG moduleNumber = 0;
    // Both starts are counted in bits, not bytes, and differ so that a channel using the wrong one
    // shows up in its bit position.
    LONG inputStart = 16;
    LONG outputStart = 8;
    RecordingOwner owner;
};

TEST_F(ProcessChannelTest, InputBooleanHasItsBitAndTwoAlarmsLowFirst)
{
    Shape(false, PQ_IF_ZV7VALUE_DATATYP_BOOLEAN, 2, 3, 1);
    auto channel = Make(true);
    EXPECT_EQ(L"Druck", Name(*channel));
    const CComBSTR document = Document(*channel);
    fdttest::DocumentProbe doc(document, ChannelNamespace);
    // Byte 2 and bit 3 give 2 * 8 + 3 = 19 within the module; the input start of 16 makes it 35.
    EXPECT_EQ(L"35", doc.Attribute(L"//def:DpAddress", L"bitPosition"));
    EXPECT_EQ(L"1", doc.Attribute(L"//def:DpAddress", L"bitLength"));
    EXPECT_EQ(L"binary", doc.Attribute(L"//def:FDTChannel", L"fdt:dataType"));
    EXPECT_EQ(L"input", doc.Attribute(L"//def:FDTChannel", L"fdt:signalType"));
    EXPECT_EQ(L"Druck", doc.Attribute(L"//def:FDTChannel", L"fdt:tag"));
    EXPECT_EQ(L"1", doc.Attribute(L"//def:FDTChannel", L"protectedByChannelAssignment"));
    EXPECT_EQ(L"ZV7 AI 8", doc.Attribute(L"//fdt:VersionInformation", L"name"));
    // The order of the alarms is part of what is checked: the value for 0 % comes first as the low
    // alarm, then the one for 100 % as the high alarm. No range is written beside them.
    ASSERT_EQ(2, doc.Count(L"//fdt:Alarm"));
    EXPECT_EQ(L"lowAlarm", doc.Attribute(L"//fdt:Alarm[1]", L"alarmType"));
    EXPECT_EQ(L"4", doc.Attribute(L"//fdt:Alarm[1]/fdt:StaticValue", L"staticValue"));
    EXPECT_EQ(L"highAlarm", doc.Attribute(L"//fdt:Alarm[2]", L"alarmType"));
    EXPECT_EQ(L"27648", doc.Attribute(L"//fdt:Alarm[2]/fdt:StaticValue", L"staticValue"));
    EXPECT_EQ(0, doc.Count(L"//fdt:Ranges"));
}

TEST_F(ProcessChannelTest, OutputSignalHasOneRangeAndNoAlarm)
{
    Shape(true, PQ_IF_ZV7VALUE_DATATYP_I16, 1, 0, 16);
    auto channel = Make();
    fdttest::DocumentProbe doc(Document(*channel), ChannelNamespace);
    // Byte 1 and bit 0 give 8, and the output start of 8 makes 16. With the input start it would
    // be 24.
    EXPECT_EQ(L"16", doc.Attribute(L"//def:DpAddress", L"bitPosition"));
    EXPECT_EQ(L"int", doc.Attribute(L"//def:FDTChannel", L"fdt:dataType"));
    EXPECT_EQ(L"output", doc.Attribute(L"//def:FDTChannel", L"fdt:signalType"));
    EXPECT_EQ(1, doc.Count(L"//fdt:Range"));
    EXPECT_EQ(0, doc.Count(L"//fdt:Alarm"));
}

TEST_F(ProcessChannelTest, ModuleNumberPrefixesTheChannelId)
{
    Shape(false, PQ_IF_ZV7VALUE_DATATYP_FLOATIEEE, 0, 0, 32);
    // Module number 0 leaves the tag alone as id; other numbers go in front with at least two
    // digits, so 5 gives "M05_" and 12 gives "M12_".
    for (const auto& [module, id] :
         std::vector<std::pair<LONG, std::wstring>>{{0, L"AI_1"}, {5, L"M05_AI_1"}, {12, L"M12_AI_1"}}) {
        moduleNumber = module;
        auto channel = Make();
        fdttest::DocumentProbe doc(Document(*channel), ChannelNamespace);
        EXPECT_EQ(id, doc.Attribute(L"//def:FDTChannel", L"fdt:id")) << module;
        EXPECT_EQ(L"float", doc.Attribute(L"//def:FDTChannel", L"fdt:dataType"));
    }
}

TEST_F(ProcessChannelTest, ProcessChannelsMadeThroughTheFactoryDescribeTheModulesSignals)
{
    const LONG module = AnalogInput;
    // Here the channels are not made by hand but by the factory, from the catalogue signals just
    // as they were loaded; Shape is not called.
    CProcessChannel channels(server.proxy.get(), &module, &signals, &holder,
                             CKPXGRTProcessChannelParameter::MakeFactory(&functions, &holder, &moduleNumber, &signals));
    ASSERT_TRUE(channels.CreateChannels(deviceType));
    ASSERT_GT(channels.GetChannelCount(), 0u);
    // Inputs start at bit 24 and outputs at 0, the two offsets used in the expected position
    // below.
    ASSERT_TRUE(channels.SetContext(24, 0, 0));
    CFDTProcessChannelParameter* first = nullptr;
    ASSERT_TRUE(channels.GetChannelParameter(0, &first));
    T_ZV7_VALUE value;
    // The handle is that of the first valid signal found by the fixture, and channel 0 is expected
    // to stand for the same signal.
    ASSERT_TRUE(signals.GetValue(handle, &value));
    CComBSTR name;
    first->GetChannelName(std::addressof(name));
    EXPECT_STREQ(value.signal.typestring.m_str, name.m_str);
    CComBSTR document;
    ASSERT_TRUE(first->GetChannelParameter(CGUID(), std::addressof(document)));
    fdttest::DocumentProbe doc(document, ChannelNamespace);
    // The catalogue decides the direction, so both cases are covered: byte 2, bit 3 would give 43
    // for an input and 19 for an output.
    const LONG expected = value.mapping.uoffsetByteDP * 8 + value.mapping.uoffsetBit + (value.signal.output ? 0 : 24);
    EXPECT_EQ(std::to_wstring(expected), doc.Attribute(L"//def:DpAddress", L"bitPosition"));
}

TEST(ProcessChannelValues, DataTypesAndAlarmValues)
{
    // Each pair is the station's type number and the FDT number expected for it. Several station
    // types may share one FDT type, as 5, 6 and 7 do with 4.
    const std::pair<int, LONG> types[] = {{1, 17}, {2, 0}, {3, 3}, {4, 3}, {5, 4}, {6, 4}, {7, 4}, {8, 1}, {13, 19}};
    for (const auto& [station, fdt] : types)
        EXPECT_EQ(fdt, CKPXGRTProcessChannelParameter::FdtDataType(station)) << station;
    // A true VARIANT_BOOL is stored as -1, so a plain cast of the stored number would give -1.0
    // instead of 1.0.
    EXPECT_EQ(1.0f, CKPXGRTProcessChannelParameter::ToFloat(CComVariant(true)));
    EXPECT_EQ(-7.0f, CKPXGRTProcessChannelParameter::ToFloat(CComVariant(-7)));
    // 200 does not fit a signed byte; read as one it would come out as -56.
    EXPECT_EQ(200.0f, CKPXGRTProcessChannelParameter::ToFloat(CComVariant(static_cast<BYTE>(200))));
    // A text is no alarm value.
    EXPECT_EQ(0.0f, CKPXGRTProcessChannelParameter::ToFloat(CComVariant(L"12.5")));
}

TEST_F(ProcessChannelTest, SignalThatIsNotValidHasNoDocumentAndNoName)
{
    Shape(false, PQ_IF_ZV7VALUE_DATATYP_BOOLEAN, 0, 0, 1, false);
    auto channel = Make();
    // The two getters fail differently: without a valid signal the document parameter keeps its
    // content, while the name is overwritten with an empty text.
    CComBSTR document(L"kept");
    EXPECT_FALSE(channel->GetChannelParameter(CGUID(), std::addressof(document)));
    EXPECT_STREQ(L"kept", document.m_str);
    EXPECT_EQ(L"", Name(*channel));

    // A handle that the collection does not know is accepted by the constructor and shows only
    // when the channel is asked.
    auto unknown = std::make_unique<CKPXGRTProcessChannelParameter>(
        0, deviceType, &functions, &holder, &moduleNumber, &signals, 987654, &inputStart, &outputStart, &owner, false);
    EXPECT_FALSE(unknown->GetChannelParameter(CGUID(), std::addressof(document)));
    EXPECT_EQ(L"", Name(*unknown));
}

TEST_F(ProcessChannelTest, RenameNeedsThePlanningEngineerAndLeavesTheDataSetUnlocked)
{
    Shape(false, PQ_IF_ZV7VALUE_DATATYP_BOOLEAN, 0, 0, 1);
    auto channel = Make();
    // The level is changed after the channel was made, so the rename has to go by the user
    // information of the moment, not by that of its construction.
    functions.SetUserInformation(UserInformation(L"maintenance").c_str());
    EXPECT_FALSE(channel->SetChannelParameter(CComBSTR(L"Temperatur")));
    EXPECT_EQ(L"Druck", Name(*channel));
    EXPECT_FALSE(functions.IsLocked());

    functions.SetUserInformation(UserInformation(L"planningEngineer").c_str());
    // The right level alone is not enough: when the frame refuses the lock, the rename fails and
    // the old name stays.
    frame->Answers().Refuse("LockDataSet");
    EXPECT_FALSE(channel->SetChannelParameter(CComBSTR(L"Temperatur")));
    EXPECT_EQ(L"Druck", Name(*channel));

    frame->Answers().Grant("LockDataSet");
    EXPECT_TRUE(channel->SetChannelParameter(CComBSTR(L"Temperatur")));
    EXPECT_EQ(L"Temperatur", Name(*channel));
    // A successful rename has taken the lock, so this shows that it was also given back.
    EXPECT_FALSE(functions.IsLocked());
}

TEST_F(ProcessChannelTest, ProtectedFlagReachesTheOwnerAndTheRecordIsItsVersion)
{
    Shape(false, PQ_IF_ZV7VALUE_DATATYP_BOOLEAN, 0, 0, 1);
    auto channel = Make();
    channel->SetProtectedByChannelAssignment(true);
    EXPECT_TRUE(channel->IsProtected());
    // The owner hears exactly one call, with the channel's number 2 from Make rather than the
    // signal's handle.
    EXPECT_EQ((std::vector<std::pair<ULONG, bool>>{{2, true}}), owner.calls);

    CComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ASSERT_TRUE(channel->Save(stream, true));
    std::string bytes;
    ASSERT_TRUE(zv7::com::GetMemoryStreamBytes(stream, bytes));
    // Unlike a slot channel's record, this one carries no name: four bytes of version 1 and
    // nothing after them.
    EXPECT_EQ(std::string("\x01\x00\x00\x00", 4), bytes);
    EXPECT_TRUE(channel->Load(StreamOf(bytes), 0));
}

// An I/O module in slot 3 with two channels, as the central module offers them.
class KPXMarshalledChannelTest : public dtmcore_test::SlotChildrenFrame {
protected:
    KPXMarshalledChannelTest()
    {
        // The fixture only puts an address into the functions object; XML object and properties
        // belong to the base fixture and are built before this body runs.
        functions.SetEnvironment(&m_xmlMsg, m_properties.get());
        child = Place(3, L"GRT_3");
        child->channelNames = {L"Temperatur", L"Druck"};
        child->channelDocuments = {ChannelDocument(L"Temperatur", 0), ChannelDocument(L"Druck", 1)};
        // Placing the child puts it into the frame only. The marshalled channels reach it through
        // this record, which ties slot 3 to the child's tag.
        EXPECT_TRUE(record.StoreChildSystemTag(3, 0, CComBSTR(L"GRT_3")));
    }
    std::wstring Name(CKPXMarshalledChannelParameter& channel)
    {
        CComBSTR name(L"untouched");
        channel.GetChannelName(std::addressof(name));
        return name.m_str ? name.m_str : L"";
    }

    // Declared before the record, which is given its address, so that it is built first and
    // destroyed last.
    CDataSetFunctions functions;
    CMarshalledChannel record{&m_xmlMsgField, &m_propertiesField, &functions};
    CComPtr<dtmcore_test::FakeIOModuleDtm> child;
};

TEST_F(KPXMarshalledChannelTest, NameComesFromTheChildOnceAndIsKept)
{
    // Channel index 1 is the child's second channel, and 3 is the slot. The name is made of both:
    // "M03_" from the slot and "Druck" from the child.
    CKPXMarshalledChannelParameter second(1, &functions, nullptr, 3, &record);
    EXPECT_EQ(L"M03_Druck", Name(second));
    // Kept: the child is not asked again, also once it is gone.
    const size_t asked = child->Count("getProcessChannel");
    // With the slot's entry gone, a fresh lookup could no longer find the child, so the name that
    // still comes back must be the kept one.
    EXPECT_TRUE(record.RemoveChild(3));
    EXPECT_EQ(L"M03_Druck", Name(second));
    EXPECT_EQ(asked, child->Count("getProcessChannel"));

    // A channel the child does not list, or no child at all: no name.
    EXPECT_TRUE(record.StoreChildSystemTag(3, 0, CComBSTR(L"GRT_3")));
    // The child lists two channels, so index 2 is the first one past its end.
    CKPXMarshalledChannelParameter third(2, &functions, nullptr, 3, &record);
    // The caller's text is left alone here, unlike a process channel without a valid signal, which
    // clears it.
    EXPECT_EQ(L"untouched", Name(third));
    CKPXMarshalledChannelParameter empty(0, &functions, nullptr, 4, &record);
    EXPECT_EQ(L"untouched", Name(empty));
    // The data set names it at once; a rename is taken and changes nothing.
    empty.SetName(CComBSTR(L"M04_Strom"));
    // The caller is told true although the name stays, so the return value does not show that a
    // rename took effect.
    EXPECT_TRUE(empty.SetChannelParameter(CComBSTR(L"Spannung")));
    EXPECT_EQ(L"M04_Strom", Name(empty));
}

TEST_F(KPXMarshalledChannelTest, DocumentAndProtectionGoToTheChildsChannel)
{
    CKPXMarshalledChannelParameter second(1, &functions, nullptr, 3, &record);
    CComBSTR document;
    ASSERT_TRUE(second.GetChannelParameter(CGUID(), std::addressof(document)));
    // The child's document is passed on character for character, without the slot prefix that the
    // name gets.
    EXPECT_EQ(child->channelDocuments[1], std::wstring(document.m_str));
    second.SetProtected(true);
    // The child is called with its own channel index, 1, not with the slot number, and the bool
    // arrives as VARIANT_TRUE.
    EXPECT_EQ((std::vector<std::pair<LONG, SHORT>>{{1, VARIANT_TRUE}}), child->protectedCalls);

    CKPXMarshalledChannelParameter third(2, &functions, nullptr, 3, &record);
    EXPECT_FALSE(third.GetChannelParameter(CGUID(), std::addressof(document)));
    CKPXMarshalledChannelParameter empty(0, &functions, nullptr, 4, &record);
    EXPECT_FALSE(empty.GetChannelParameter(CGUID(), std::addressof(document)));
}

TEST_F(KPXMarshalledChannelTest, RecordIsItsVersionOnly)
{
    CKPXMarshalledChannelParameter channel(0, &functions, nullptr, 3, &record);
    CComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ASSERT_TRUE(channel.Save(stream, true));
    std::string bytes;
    ASSERT_TRUE(zv7::com::GetMemoryStreamBytes(stream, bytes));
    EXPECT_EQ(std::string("\x01\x00\x00\x00", 4), bytes);
    EXPECT_TRUE(channel.Load(StreamOf(bytes), 0));
    // Three bytes cannot fill the four-byte version, so even this smallest record is refused when
    // it is cut.
    EXPECT_FALSE(channel.Load(StreamOf(bytes.substr(0, 3)), 0));
}

}  // namespace
