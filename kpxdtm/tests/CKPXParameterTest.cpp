// The central module's data set over the bundled catalogue through the real
// database server and the frame core as its frame: its own data in the
// persisted stream (both versions, cut and failing streams), the
// DTMParameter document with the bus-master configuration record built from
// fake I/O-module DTMs below its slot channels, the parameter document
// applied under the frame's one lock, its answers without the station, and
// its change id following the simulated station's diagnosis.
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtDocumentProbe.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/CDataSetFunctions.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CFdtChannelCollection.h"
#include "dtmcore/CLanguageResources.h"
#include "dtmcore/CZV7InterfaceConverter.h"
#include "frame/core/CFrameCore.h"
#include "hwdb/CExeModule.h"
#include "dtmcore/CFDTMarshalledChannelParameter.h"
#include "dtmcore/CMarshalledChannel.h"
#include "kpxdtm/CChangeID.h"
#include "kpxdtm/CKPXBMCP.h"
#include "kpxdtm/CKPXCommunicationEthernet.h"
#include "kpxdtm/CKPXParameter.h"
#include "kpxdtm/KPXStringTable.h"
#include "servicebus/CZV7ServiceBusDiagnose.h"
#include "sim/CSimulator.h"
#include "sim/RecordingExchangeLog.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Stream.h"
#include "platform/com/Utf8.h"
#include "platform/com/tests/support/LocalServerSandbox.h"
#include "platform/fdt/IDtmChannel.h"

#include "dtmcore/tests/support/FakeIOModuleDtm.h"
#include "dtmcore/tests/support/FullStream.h"
#include "kpxdtm/tests/support/PageSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

using zv7::frame::CFrameCore;

constexpr LONG ProfibusModule = 29;
constexpr LONG EthernetModule = 30;
const wchar_t* const Tag = L"KPX1";
constexpr const wchar_t* ParameterNamespace = L"x-schema:DTMParameterSchema.xml";

// Offsets of the own data behind the stream's 4-byte version.
constexpr std::size_t OwnData = 4;
// The own data opens with its own 4-byte version, so the name starts at 8. Its 520 bytes are 260
// UTF-16 characters, which puts the bus address at 528 and the module id at 532.
constexpr std::size_t NameAt = OwnData + 4;
constexpr std::size_t BusAddressAt = NameAt + 520;
constexpr std::size_t ModuleIdAt = BusAddressAt + 4;
// Between the module id and the state lie the first comment with 1000 bytes and two more texts
// with 520 each: 532 + 4 + 1000 + 520 + 520 = 2576.
constexpr std::size_t StateAt = ModuleIdAt + 4 + 1000 + 520 + 520;
// The slot markers: their version, then one byte per slot.
constexpr std::size_t MarkersAt = StateAt + 4;
constexpr std::size_t LabelsAt = MarkersAt + 4 + 16;
// From LabelsAt, 2600, follow two label texts, three 4-byte numbers and 17 further bytes, so the
// process channels start at 3669 and the collections at 3769. These offsets hold for version 2 of
// the own data; version 1 has shorter texts.
constexpr std::size_t ProcessChannelsAt = LabelsAt + 520 + 520 + 12 + 17;
constexpr std::size_t CollectionsAt = ProcessChannelsAt + 100;
// Behind the own data: two sets of the sixteen slot channels, each record
// its version and name.
constexpr std::size_t SlotChannelSet = 16 * (4 + 520);
// One set has 16 * 524 = 8384 bytes, both have 16768. As they close the stream, the tests find
// them, and the change id just before them, by counting from the end.
constexpr std::size_t SlotChannelRecords = 2 * SlotChannelSet;

// The level decides what the data set permits: in the tests below SetParameters works for
// planningEngineer and is refused for maintenance.
CComBSTR UserInformation(const wchar_t* level)
{
    return CComBSTR((std::wstring(L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><FDTUserInformation "
                                  L"projectName='Plant' userName='Ann' userLevel='") +
                     level + L"' oemService='false' administrator='false'/></FDT>")
                        .c_str());
}

// The central-module DTM as the frame lends it to find the children below
// its channels: its sixteen slot channels and their paths "KPX1/Slot NN".
class SlotChannel final : public zv7::com::ComObject<SlotChannel, zv7::com::DispatchImpl<IFdtChannel>> {
public:
    std::wstring path;
    HRESULT GetChannelPath(BSTR* out) override
    {
        *out = SysAllocString(path.c_str());
        return S_OK;
    }
    HRESULT GetChannelParameters(BSTR, BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT SetChannelParameters(BSTR, BSTR, BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
};

class CentralModuleDtm final : public zv7::com::ComObject<CentralModuleDtm, zv7::com::DispatchImpl<IDtmChannel>> {
public:
    // Slot 1 gets the name "Slot 01" and the path "KPX1/Slot 01", and so on up to 16. Place builds
    // its parent paths in the same form; if the two differed, the children would not be found
    // below their channels.
    CentralModuleDtm()
    {
        for (int slot = 1; slot <= 16; ++slot) {
            wchar_t name[16] = {};
            std::swprintf(name, 16, L"Slot %02d", slot);
            CComPtr<SlotChannel> channel(new SlotChannel);
            channel->path = Tag + std::wstring(L"/") + name;
            channels->Add(channel, CComBSTR(name));
        }
    }
    // The same collection is handed out each time, with a reference added for the caller to
    // release, as COM asks of out pointers.
    HRESULT GetChannels(IFdtChannelCollection** out) override
    {
        *out = channels.p;
        (*out)->AddRef();
        return S_OK;
    }
    CComPtr<CFdtChannelCollection> channels{new CFdtChannelCollection};
};

// Fixture without a data set of its own: the tests build data sets with Make, save and load them
// as byte strings, and put fake modules into slots with Place. No communication holder is set, so
// a data set has no station unless the test attaches one itself.
class KPXDataSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv(CExeModule::IdleTimeoutVariable, "300", 1);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ASSERT_EQ(0, LocalServerSandbox::WaitFor(LocalServerSandbox::Spawn({ZV7_BRENKHWDB_PATH, "-RegServer"})));
        database = std::make_shared<CBrenkHWDBProxy>();
        ASSERT_TRUE(database->setXMLSchemaPath(CComBSTR(zv7::com::Utf8ToWide(ZV7_HWDB_CATALOGUE_DIR).c_str())));
        // The node is given the DTM with the slot channels, through which the frame finds the
        // children that Place adds below it.
        ASSERT_TRUE(core->AddFakeNode(Tag, static_cast<IDtmChannel*>(ownDtm.p)));
        properties = std::make_unique<CDtmProperties>(core->Container(Tag), CComBSTR(Tag));
        functions.SetEnvironment(&xmlMsg, properties.get());
        ASSERT_TRUE(functions.SetUserInformation(UserInformation(L"planningEngineer")));
        language.SetProperties(properties.get());
    }
    void TearDown() override
    {
        // The data sets are locals of the tests and already gone, so the proxy can be dropped here
        // before COM is shut down.
        database.reset();
        CoUninitialize();
        ::unsetenv(CExeModule::IdleTimeoutVariable);
    }

    std::unique_ptr<CKPXParameter> Make(LONG moduleId)
    {
        auto made = std::make_unique<CKPXParameter>(&functions, &language, database);
        made->SetEnvironment(&xmlMsg, properties.get());
        EXPECT_EQ(S_OK, made->InitNew());
        EXPECT_TRUE(made->InitNewDeviceType(DTMDeviceTypeElement(moduleId)));
        return made;
    }
    // Saves into a growing memory stream and copies the content out, so that the tests can
    // compare, cut and patch the bytes. TRUE lets the stream free its memory with its last
    // reference.
    static std::string Saved(CKPXParameter& dataSet)
    {
        CComPtr<IStream> stream;
        EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
        EXPECT_EQ(S_OK, dataSet.Save(stream, true));
        std::string bytes;
        EXPECT_TRUE(zv7::com::GetMemoryStreamBytes(stream, bytes));
        return bytes;
    }
    HRESULT Load(CKPXParameter& dataSet, const std::string& bytes)
    {
        CComPtr<IStream> input;
        EXPECT_EQ(S_OK, zv7::com::CreateMemoryStream(bytes.data(), bytes.size(), &input));
        return dataSet.Load(input);
    }
    // The document as the DTM object hands it to the frame.
    bool Document(CKPXParameter& dataSet, CComBSTR* document)
    {
        // The document is built in two steps: the XML helper creates it from name, type and state,
        // and GetParameters then extends the same text. A failure of either makes the result
        // false.
        T_DEVICE_TYPE_INFO type;
        if (!dataSet.GetDeviceTypeInfo(&type))
            return false;
        CComBSTR name;
        dataSet.GetName(std::addressof(name));
        LONG modified = 0;
        LONG state = 0;
        dataSet.GetState(&modified, &state);
        return xmlMsg.CreateDtmParameter(name, type, modified, state, *document) && dataSet.GetParameters(document);
    }
    // The record's hexadecimal text of a PROFIBUS document.
    std::wstring Record(const CComBSTR& document)
    {
        fdttest::DocumentProbe probe(document, ParameterNamespace);
        return probe.Attribute(L"//def:MasterSlaveBus", L"busMasterConfigurationPart");
    }
    // Both arguments go into the XML as they are, so the tag must not contain markup characters,
    // and bus is either empty or a complete BusInformation element.
    CComBSTR ParameterDocument(const wchar_t* tag, const wchar_t* bus)
    {
        std::wstring text = std::wstring(L"<FDT xmlns='x-schema:DTMParameterSchema.xml' "
                                         L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'><DtmDevice fdt:tag='") +
                            tag + L"'>" + bus + L"</DtmDevice></FDT>";
        return CComBSTR(text.c_str());
    }
    long FrameLocks() const { return core->Node(Tag)->locks; }
    // A fake I/O-module DTM below the slot's channel, its block the slot
    // number in every byte, kept by the data set's slot markers.
    CComPtr<dtmcore_test::FakeIOModuleDtm> Place(CKPXParameter& dataSet, ULONG slot, std::vector<BYTE> config)
    {
        // For slot 3 this makes the node "IO3" below the channel path "KPX1/Slot 03", with a
        // parameter block of bytes 03. That lets a test recognise in the finished record which
        // slot a byte came from.
        wchar_t channel[16] = {};
        std::swprintf(channel, 16, L"/Slot %02lu", static_cast<unsigned long>(slot));
        const std::wstring tag = L"IO" + std::to_wstring(slot);
        CComPtr<dtmcore_test::FakeIOModuleDtm> child(new dtmcore_test::FakeIOModuleDtm);
        std::memset(child->parameterBlock, static_cast<int>(slot), sizeof(child->parameterBlock));
        std::copy(config.begin(), config.end(), child->bmcp.bytes);
        child->bmcp.count = static_cast<LONG>(config.size());
        EXPECT_TRUE(core->AddFakeNode(tag, static_cast<IBRENK_Properties*>(child.p), Tag, Tag + std::wstring(channel)));
        // The frame's node alone is not enough: the tag stored here tells the data set that the
        // slot is occupied. The fake is returned so that a test can change its answers later.
        EXPECT_TRUE(dataSet.GetMarshalledChannel()->StoreChildSystemTag(slot, 0, CComBSTR(tag.c_str())));
        return child;
    }

    LocalServerSandbox sandbox{{CLSID_CBrenkHWDB}};
    std::shared_ptr<CBrenkHWDBProxy> database;
    CComPtr<CentralModuleDtm> ownDtm{new CentralModuleDtm};
    std::shared_ptr<CFrameCore> core = CFrameCore::Create();
    FDTXMLMsg xmlMsg{fdttest::SchemaFolderText()};
    std::unique_ptr<CDtmProperties> properties;
    CDataSetFunctions functions;
    CLanguageResources language{&KPXStrings};
};

std::string Utf16(const std::wstring& text, std::size_t bytes)
{
    // Two bytes per character, low byte first, the rest zero: "Z" becomes 5A 00. The text has to
    // fit into the given size, and its characters must lie below 0x10000, as no surrogate pairs
    // are made.
    std::string out(bytes, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        out[2 * i] = static_cast<char>(text[i] & 0xFF);
        out[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return out;
}

TEST_F(KPXDataSet, NewDataSetSavesItsOwnDataAndLoadsBackAsLoaded)
{
    auto dataSet = Make(ProfibusModule);
    const std::string bytes = Saved(*dataSet);
    ASSERT_GT(bytes.size(), CollectionsAt + 2);
    // Numbers are stored low byte first, so 0x2000000 appears as 00 00 00 02. The length is passed
    // to std::string because the literals contain zero bytes.
    EXPECT_EQ(std::string("\x00\x00\x00\x02", 4), bytes.substr(0, 4)) << "stream version 0x2000000";
    EXPECT_EQ(std::string("\x02\x00\x00\x00", 4), bytes.substr(OwnData, 4)) << "own data version 2";
    EXPECT_EQ(Utf16(L"ZV7 KPX", 520), bytes.substr(NameAt, 520));
    EXPECT_EQ(std::string("\x7E\x00\x00\x00", 4), bytes.substr(BusAddressAt, 4)) << "bus address 126";
    EXPECT_EQ(std::string("\x1D\x00\x00\x00", 4), bytes.substr(ModuleIdAt, 4)) << "module 29";
    EXPECT_EQ(std::string("\x00\x00\x00\x01", 4) + std::string(16, '\0'), bytes.substr(MarkersAt, 20))
        << "no slot holds a child";
    EXPECT_EQ(std::string("\x01\x00", 2), bytes.substr(bytes.size() - SlotChannelRecords - 2, 2))
        << "change id 1, low byte first";
    EXPECT_EQ(std::string("\x02\x00\x00\x00", 4) + Utf16(L"Slot 01", 520),
              bytes.substr(bytes.size() - SlotChannelRecords, 524))
        << "the first slot channel's record";
    EXPECT_EQ(bytes.substr(bytes.size() - SlotChannelRecords, SlotChannelSet),
              bytes.substr(bytes.size() - SlotChannelSet))
        << "the second set names the same slots";

    CKPXParameter loaded(&functions, &language, database);
    ASSERT_EQ(S_OK, Load(loaded, bytes));
    EXPECT_EQ(ProfibusModule, loaded.GetModuleId());
    std::string again = Saved(loaded);
    EXPECT_EQ(std::string("\x03\x00\x00\x00", 4), again.substr(StateAt, 4)) << "a loaded data set";
    // The state is the one expected difference between the two streams, as it is 3 after loading.
    // Putting the original state back lets all the rest be compared byte for byte.
    again.replace(StateAt, 4, bytes.substr(StateAt, 4));
    EXPECT_EQ(bytes, again);
}

TEST_F(KPXDataSet, OlderOwnDataReadsItsTextsAsWindows1252AndSavesAsVersion2)
{
    auto dataSet = Make(ProfibusModule);
    const std::string current = Saved(*dataSet);
    auto ansi = [](const std::string& text, std::size_t bytes) {
        std::string out(bytes, '\0');
        out.replace(0, text.size(), text);
        return out;
    };
    // Builds a version 1 stream from the current one. The texts shrink to one byte per character
    // (260 for the name, 500 for the first comment), the numbers and markers are copied, and what
    // lies behind the two label texts, 1040 bytes after LabelsAt, is taken over unchanged. The
    // literal is split after E4 because a following "e" would be read as another hexadecimal
    // digit.
    std::string older = current.substr(0, OwnData) + std::string("\x01\x00\x00\x00", 4) +
                        ansi("Stra\xE4"
                             "e",
                             260) +
                        current.substr(BusAddressAt, 8) + ansi("Kommentar", 500) + ansi("", 260) + ansi("", 260) +
                        current.substr(StateAt, 4 + 20) + ansi("Etikett \xE4", 260) + ansi("", 260) +
                        current.substr(LabelsAt + 1040);
    CKPXParameter loaded(&functions, &language, database);
    ASSERT_EQ(S_OK, Load(loaded, older));
    CComBSTR name;
    loaded.GetName(std::addressof(name));
    EXPECT_STREQ(L"Stra\u00E4e", name.m_str);
    const std::string saved = Saved(loaded);
    EXPECT_EQ(std::string("\x02\x00\x00\x00", 4), saved.substr(OwnData, 4));
    EXPECT_EQ(Utf16(L"Stra\u00E4e", 520), saved.substr(NameAt, 520));
    EXPECT_EQ(Utf16(L"Etikett \u00E4", 520), saved.substr(LabelsAt, 520));
    // Saving writes version 2, so the texts are back at their longer lengths and the size equals
    // that of the current stream.
    EXPECT_EQ(current.size(), saved.size());
}

TEST_F(KPXDataSet, AnotherOwnDataVersionOrAStreamCutAtAnyItemDoesNotLoad)
{
    auto dataSet = Make(ProfibusModule);
    dataSet->SetName(CComBSTR(L"before"));
    const std::string bytes = Saved(*dataSet);
    std::string third = bytes;
    third[OwnData] = 3;
    EXPECT_EQ(E_FAIL, Load(*dataSet, third));
    std::string marker = bytes;
    marker[MarkersAt + 4] = 2;
    EXPECT_EQ(E_FAIL, Load(*dataSet, marker)) << "a slot marker is 0 or 1";
    // The cuts fall into different items: inside a number (OwnData + 2), inside a text (NameAt +
    // 100), one byte before the state begins, and inside the slot-channel records at the end. A
    // short read at any of these places has to fail the load.
    const std::size_t cuts[] = {2,
                                OwnData + 2,
                                NameAt + 100,
                                BusAddressAt + 2,
                                ModuleIdAt + 2,
                                StateAt - 1,
                                StateAt + 2,
                                MarkersAt + 10,
                                LabelsAt + 700,
                                ProcessChannelsAt - 1,
                                ProcessChannelsAt + 50,
                                CollectionsAt + 6,
                                bytes.size() - 30,
                                bytes.size() - 1};
    for (std::size_t cut : cuts) {
        // Each cut gets a fresh data set, so one failed load cannot influence the next.
        CKPXParameter loaded(&functions, &language, database);
        loaded.SetName(CComBSTR(L"kept"));
        EXPECT_EQ(E_FAIL, Load(loaded, bytes.substr(0, cut))) << "cut at " << cut;
    }
}

TEST_F(KPXDataSet, CommentsAndLabelSettingsStandAtTheirPlacesAndOneSetOfSlotChannelsStillLoads)
{
    auto dataSet = Make(EthernetModule);
    CZV7InterfaceConverter converter;
    kpx_page_test::StorePageSettings(*dataSet);

    const std::string bytes = Saved(*dataSet);
    const std::size_t comments = ModuleIdAt + 4;
    EXPECT_EQ(Utf16(L"one", 1000), bytes.substr(comments, 1000)) << "comment 1";
    EXPECT_EQ(Utf16(L"two", 520), bytes.substr(comments + 1000, 520)) << "comment 3, the page's second text";
    EXPECT_EQ(Utf16(L"three", 520), bytes.substr(comments + 1520, 520)) << "comment 2, the page's third text";
    EXPECT_EQ(Utf16(L"PDF", 520) + Utf16(L"Arial", 520), bytes.substr(LabelsAt, 1040));
    EXPECT_EQ(std::string("\x08\0\0\0\x0A\0\0\0\x0F\0\0\0", 12), bytes.substr(LabelsAt + 1040, 12))
        << "label numbers 1, 2 and 3: font size, top and left margin";

    // A stream with the first set of slot channels only (as written before
    // the second set was stored) loads, and saves again with both.
    CKPXParameter loaded(&functions, &language, database);
    loaded.SetEnvironment(&xmlMsg, properties.get());
    // An end exactly at the border between the two sets is accepted, and the save below writes
    // both sets again. Four bytes into the second set is no longer a border, so that stream is
    // refused at the end of the test.
    ASSERT_EQ(S_OK, Load(loaded, bytes.substr(0, bytes.size() - SlotChannelSet)));
    T_COMMENT back;
    ASSERT_TRUE(loaded.GetComment(&back));
    T_IF_COMMENT shown{};
    ASSERT_TRUE(converter.Convert(back, &shown));
    EXPECT_STREQ(L"two", shown.text2);
    EXPECT_STREQ(L"three", shown.text3);
    // Convert fills the record with texts of its own, so the record is given back with Free once
    // the checks are done.
    CZV7InterfaceConverter::Free(&shown);
    T_LABEL_PRINT_SETTINGS backLabels;
    ASSERT_TRUE(loaded.GetLabelSettings(&backLabels));
    T_IF_LABEL_SETTINGS shownLabels{};
    ASSERT_TRUE(converter.Convert(backLabels, &shownLabels));
    EXPECT_EQ(8, shownLabels.fontSize);
    EXPECT_EQ(15, shownLabels.leftMargin);
    EXPECT_EQ(10, shownLabels.topMargin);
    CZV7InterfaceConverter::Free(&shownLabels);
    std::string again = Saved(loaded);
    again.replace(StateAt, 4, bytes.substr(StateAt, 4));
    EXPECT_EQ(bytes, again);
    // A cut inside the second set still fails.
    CKPXParameter cut(&functions, &language, database);
    EXPECT_EQ(E_FAIL, Load(cut, bytes.substr(0, bytes.size() - SlotChannelSet + 4)));
}

TEST_F(KPXDataSet, SlotsOpenTheirModuleTellTheirRecordAndGetRegisterAndCoilStartsInSlotOrder)
{
    auto dataSet = Make(EthernetModule);
    auto first = Place(*dataSet, 1, {0x10});
    first->moduleId = 4;
    first->typeNumber = L"ZV7-DI16";
    auto third = Place(*dataSet, 3, {0x30});
    third->ranges = {5, 2};
    auto fourth = Place(*dataSet, 4, {0x40});
    ASSERT_TRUE(dataSet->AssignRegisterCoilStarts());
    // A start is the sum of the lengths before it, kept as a pair. Slot 1 starts at 0 and 0 and
    // takes 8 and 4, the empty slot 2 takes nothing, so slot 3 starts at 8 and 4. With its own 5
    // and 2, slot 4 starts at 13 and 6.
    EXPECT_EQ((std::vector<LONG>{0, 0}), first->lastStarts);
    EXPECT_EQ((std::vector<LONG>{8, 4}), third->lastStarts);
    EXPECT_EQ((std::vector<LONG>{13, 6}), fourth->lastStarts);
    // Cleared so that a call reaching slot 4 in the second run would show up; slot 3 fails before
    // it and the run stops there.
    fourth->lastStarts.clear();
    third->failing["setRegisterCoilStart"] = E_FAIL;
    EXPECT_FALSE(dataSet->AssignRegisterCoilStarts());
    EXPECT_TRUE(fourth->lastStarts.empty()) << "the first failure ends the numbering";

    EXPECT_TRUE(dataSet->OpenSlotFunction(3));
    EXPECT_EQ(1u, third->Count("openFunction"));
    third->failing["openFunction"] = E_FAIL;
    EXPECT_FALSE(dataSet->OpenSlotFunction(3));
    for (LONG slot : {0L, 17L})
        EXPECT_FALSE(dataSet->OpenSlotFunction(slot)) << slot;

    T_MODUL_RECORD module;
    LONG status = 0;
    ASSERT_TRUE(dataSet->GetModulInfo(1, &module, &status));
    EXPECT_EQ(1, status);
    EXPECT_EQ(4, module.moduleId);
    EXPECT_STREQ(L"ZV7-DI16", module.typeNumber.m_str);
    ASSERT_TRUE(dataSet->GetModulInfo(2, &module, &status));
    EXPECT_EQ(2, status) << "a slot without a module";
    // Slot 0 is the central module itself, so it answers with status 1 although no child was
    // placed there.
    ASSERT_TRUE(dataSet->GetModulInfo(0, &module, &status));
    EXPECT_EQ(1, status);
    EXPECT_STREQ(L"4180-KPX-ETH", module.typeNumber.m_str);
}

TEST_F(KPXDataSet, AFailingStreamFailsTheSave)
{
    auto dataSet = Make(ProfibusModule);
    const std::size_t whole = Saved(*dataSet).size();
    // The stream takes the given number of bytes and then refuses. The values stop the save at its
    // very start, inside different items and one byte before the end, where a lost byte would be
    // easiest to overlook.
    for (std::size_t room :
         {std::size_t(0), NameAt + 10, StateAt + 1, ProcessChannelsAt + 3, CollectionsAt + 1, whole - 1}) {
        CComPtr<dtmcore_test::FullStream> full(new dtmcore_test::FullStream(static_cast<ULONG>(room)));
        EXPECT_EQ(E_FAIL, dataSet->Save(full, true)) << "room for " << room;
    }
}

TEST_F(KPXDataSet, ParameterDocumentOfEachVariantValidates)
{
    auto ethernet = Make(EthernetModule);
    CComBSTR document;
    ASSERT_TRUE(Document(*ethernet, std::addressof(document)));
    fdttest::DocumentProbe probe(document, ParameterNamespace);
    ASSERT_TRUE(probe.Loaded());
    // The Ethernet variant has no bus section in its document, but the slot channels from the
    // first to the last are listed.
    EXPECT_EQ(0, probe.Count(L"//def:BusInformation"));
    EXPECT_EQ(1, probe.Count(L"//fdt:ChannelReference[@idref='Slot 01']"));
    EXPECT_EQ(1, probe.Count(L"//fdt:ChannelReference[@idref='Slot 16']"));
    EXPECT_EQ(L"FSName", probe.Attribute(L"//fdt:DtmVariables[@name='BrenkDtmVariables']/fdt:DtmVariable[1]", L"name"));

    auto profibus = Make(ProfibusModule);
    CComBSTR record;
    ASSERT_TRUE(Document(*profibus, std::addressof(record)));
    fdttest::DocumentProbe master(record, ParameterNamespace);
    EXPECT_EQ(L"126", master.Attribute(L"//def:MasterSlaveBus", L"busAddress"));
    const std::wstring hex = Record(record);
    // The record has 31 + U + K bytes. Without children U is 10 and K is 3, which gives 44, the
    // 002C at its start. The text has two characters per byte, hence the factor 2 in the offsets
    // below.
    ASSERT_EQ(88u, hex.size()) << "44 bytes: K = 3";
    EXPECT_EQ(L"002C80007A00F00000000000000000000013B802030B049A00", hex.substr(0, 50));
    EXPECT_EQ(L"0001", hex.substr(2 * 29, 4)) << "the change id at record offset 29";
    // The configuration part opens with a length that counts its own two bytes: 3 + 2 = 5. The
    // central module's bytes 0F 2F 1F follow, then the closing 00020002.
    EXPECT_EQ(L"00050F2F1F00020002", hex.substr(hex.size() - 18));
}

TEST_F(KPXDataSet, RecordCarriesTheChildrensBlocksAndTheChangeId)
{
    auto dataSet = Make(ProfibusModule);
    Place(*dataSet, 1, {0x10, 0x11});
    auto third = Place(*dataSet, 3, {0x30});
    LONG id = 0;
    ASSERT_EQ(S_OK, dataSet->GetNewChangeID(0, &id));
    ASSERT_EQ(S_OK, dataSet->CommitChangeID(0));  // rolled back: 1 again
    // The number given up by the rollback is not used again: the id that stands afterwards is 3,
    // not 2.
    ASSERT_EQ(S_OK, dataSet->GetNewChangeID(0, &id));
    ASSERT_EQ(S_OK, dataSet->CommitChangeID(0xFFFF));  // 3 stands

    CComBSTR document;
    ASSERT_TRUE(Document(*dataSet, std::addressof(document)));
    const std::wstring hex = Record(document);
    // U = 10 + 14 * 3 = 52; K = 3 + 2 + 1 (slot 2 empty: 00) + 1 = 7: 31 + 52 + 7 = 90 bytes.
    ASSERT_EQ(2u * 90, hex.size());
    EXPECT_EQ(L"005A", hex.substr(0, 4));
    EXPECT_EQ(L"003D", hex.substr(2 * 16, 4)) << "U + 9";
    EXPECT_EQ(L"0003", hex.substr(2 * 29, 4)) << "change id 3, high byte first";
    auto block = [](const wchar_t* byte) {
        std::wstring text;
        for (int i = 0; i < 14; ++i)
            text += byte;
        return text;
    };
    // Blocks have 14 bytes and start at offset 35, so slots 1, 2 and 3 lie at 35, 49 and 63 and
    // the configuration part begins at 77. An empty slot below the highest used one keeps its
    // place, filled with zeros.
    EXPECT_EQ(block(L"01"), hex.substr(2 * 35, 28)) << "slot 1's block";
    EXPECT_EQ(std::wstring(28, L'0'), hex.substr(2 * 49, 28)) << "slot 2 without a child";
    EXPECT_EQ(block(L"03"), hex.substr(2 * 63, 28)) << "slot 3's block";
    // The length 0009 is K = 7 plus its own 2 bytes. Then come 0F 2F 1F for the central module, 10
    // 11 for slot 1, a single 00 for the empty slot 2 and 30 for slot 3.
    EXPECT_EQ(L"00090F2F1F10110030", hex.substr(2 * 77, 18)) << "central module, slots 1, 2 and 3";
    EXPECT_EQ(L"00020002", hex.substr(hex.size() - 8));

    // The child's answers are kept until the data set hears of its change.
    third->bmcp.count = 19;
    ASSERT_TRUE(Document(*dataSet, std::addressof(document)));
    EXPECT_EQ(2u * 90, Record(document).size());
    dataSet->OnChildParameterChanged(CComBSTR(L"IO3"));
    EXPECT_FALSE(Document(*dataSet, std::addressof(document))) << "19 configuration bytes";
    third->bmcp.count = 1;
    third->failing["getParameterBlock"] = E_FAIL;
    dataSet->OnChildRemoved(3);
    EXPECT_FALSE(Document(*dataSet, std::addressof(document))) << "a child without its block";
    third->failing.clear();
    dataSet->ResetSlotCache(2);
    EXPECT_TRUE(Document(*dataSet, std::addressof(document)));

    // The markers travel with the own data.
    CKPXParameter loaded(&functions, &language, database);
    // The loaded data set needs the environment, because it has to find the children through the
    // frame again from its stored markers.
    loaded.SetEnvironment(&xmlMsg, properties.get());
    ASSERT_EQ(S_OK, Load(loaded, Saved(*dataSet)));
    ULONG highest = 0;
    ASSERT_TRUE(loaded.GetMarshalledChannel()->GetHighestSlot(&highest));
    EXPECT_EQ(3u, highest);
    CComBSTR again;
    ASSERT_TRUE(Document(loaded, std::addressof(again)));
    EXPECT_EQ(hex, Record(again));
}

TEST_F(KPXDataSet, ChildrensChannelsBecomeMarshalledChannelsAtTheirPlaceInTheCyclicData)
{
    auto dataSet = Make(ProfibusModule);
    auto first = Place(*dataSet, 1, {0x10});
    first->channelNames = {L"AI 1", L"AI 2"};
    first->inputLength = 4;
    auto second = Place(*dataSet, 2, {0x20});
    second->channelNames = {L"DO 1"};

    std::vector<CComBSTR> names;
    // A name is built from the slot and the child's own name: slot 1 and "AI 1" give "M01_AI 1".
    // The order is by slot and, within a slot, by the child's list.
    ASSERT_TRUE(dataSet->BuildMarshalledChannels(&names));
    ASSERT_EQ(3u, names.size());
    EXPECT_STREQ(L"M01_AI 1", names[0].m_str);
    EXPECT_STREQ(L"M01_AI 2", names[1].m_str);
    EXPECT_STREQ(L"M02_DO 1", names[2].m_str);
    // The central module's own data first, then the lower slots' children.
    ASSERT_EQ(3u, first->lastOffsets.size());
    ASSERT_EQ(3u, second->lastOffsets.size());
    // Slot 1 has an input length of 4, and offsets count eight per unit of it, so slot 2 begins 32
    // further on.
    EXPECT_EQ(first->lastOffsets[0] + 4 * 8, second->lastOffsets[0]);

    // One marshalled channel per name, asked of its child by its place in
    // the slot's own list: slot 2's only channel is its child's channel 0.
    second->channelDocuments = {L"<DO1/>"};
    ASSERT_EQ(3u, dataSet->GetMarshalledChannelCount());
    CFDTMarshalledChannelParameter* channel = nullptr;
    ASSERT_TRUE(dataSet->GetMarshalledChannelParameter(2, &channel));
    CComBSTR name;
    channel->GetChannelName(std::addressof(name));
    EXPECT_STREQ(L"M02_DO 1", name.m_str);
    CComBSTR description;
    ASSERT_TRUE(channel->GetChannelParameter(CGUID(), std::addressof(description)));
    EXPECT_STREQ(L"<DO1/>", description.m_str);
    EXPECT_FALSE(dataSet->GetMarshalledChannelParameter(3, &channel));

    // Built again (as every parameter document does) with a third channel
    // in slot 1: only the new name gets a channel, the others keep theirs.
    first->channelNames.push_back(L"AI 3");
    names.clear();
    ASSERT_TRUE(dataSet->BuildMarshalledChannels(&names));
    ASSERT_EQ(4u, dataSet->GetMarshalledChannelCount());
    CFDTMarshalledChannelParameter* again = nullptr;
    ASSERT_TRUE(dataSet->GetMarshalledChannelParameter(2, &again));
    EXPECT_EQ(channel, again);
    // The new channel is added at the end, so pointers and indexes handed out before stay good:
    // index 2 is still slot 2's channel. Slot 1's third channel has index 3 in the data set but
    // number 2 within its slot, counted from 0.
    ASSERT_TRUE(dataSet->GetMarshalledChannelParameter(3, &again));
    EXPECT_EQ(2, again->GetChannelNumber());

    std::map<ULONG, CComBSTR> children;
    ASSERT_TRUE(dataSet->GetChildSlotMap(&children));
    ASSERT_EQ(2u, children.size());
    EXPECT_STREQ(L"IO1", children[1].m_str);
    EXPECT_STREQ(L"IO2", children[2].m_str);

    CComBSTR document;
    ASSERT_TRUE(Document(*dataSet, std::addressof(document)));
    fdttest::DocumentProbe probe(document, ParameterNamespace);
    EXPECT_EQ(1, probe.Count(L"//fdt:ChannelReference[@idref='M01_AI 2']"));
    EXPECT_EQ(1, probe.Count(L"//fdt:ChannelReference[@idref='M02_DO 1']"));
}

TEST(KPXRecordText, HexTextOfTheRecord)
{
    CComBSTR text(L"old");
    const BYTE bytes[] = {0x00, 0x2B, 0x80, 0x0F};
    ASSERT_TRUE(CKPXBMCP::ToHexText(bytes, 4, std::addressof(text)));
    EXPECT_STREQ(L"002B800F", text.m_str);
    // No bytes give a single blank and not an empty text, the same form the parameter documents in
    // these tests use for an empty configuration attribute. More than MaxLength bytes (571) give
    // FALSE and an empty text.
    ASSERT_TRUE(CKPXBMCP::ToHexText(bytes, 0, std::addressof(text)));
    EXPECT_STREQ(L" ", text.m_str);
    static const BYTE big[CKPXBMCP::MaxLength + 1] = {};
    EXPECT_FALSE(CKPXBMCP::ToHexText(big, CKPXBMCP::MaxLength + 1, std::addressof(text)));
    EXPECT_EQ(0u, text.Length());
    ASSERT_TRUE(CKPXBMCP::ToHexText(big, CKPXBMCP::MaxLength, std::addressof(text)));
    EXPECT_EQ(2u * 571, text.Length());
}

// SetParameters answers 0 when the values are stored and the lock is given back, 1 when nothing
// was stored, and 2 when the values were stored but the frame refused the unlock.
TEST_F(KPXDataSet, ParameterDocumentChangesNameAndAddressUnderTheFramesLock)
{
    auto dataSet = Make(ProfibusModule);
    auto name = [&] {
        CComBSTR text;
        dataSet->GetName(std::addressof(text));
        return std::wstring(text.m_str);
    };
    // No bus address: only the name.
    EXPECT_EQ(0, dataSet->SetParameters(ParameterDocument(L"Nord", L"")));
    EXPECT_EQ(L"Nord", name());
    EXPECT_EQ(126, dataSet->GetBusAddress());
    EXPECT_EQ(0, FrameLocks()) << "given back";

    const wchar_t* master = L"<BusInformation><MasterSlaveBus busAddress='5' busMasterConfigurationPart=' '/>"
                            L"</BusInformation>";
    core->Answers().Refuse("LockDataSet");
    EXPECT_EQ(1, dataSet->SetParameters(ParameterDocument(L"Sued", master)));
    EXPECT_EQ(L"Nord", name());
    EXPECT_EQ(126, dataSet->GetBusAddress());
    core->Answers().Grant("LockDataSet");

    core->Answers().Refuse("UnlockDataSet");
    EXPECT_EQ(2, dataSet->SetParameters(ParameterDocument(L"Sued", master)));
    EXPECT_EQ(L"Sued", name());
    EXPECT_EQ(5, dataSet->GetBusAddress());
    core->Answers().Grant("UnlockDataSet");
    // The refused unlock left the frame's count raised, so it is set back by hand; otherwise the
    // lock count checked at the end would be wrong.
    core->UpdateNode(Tag, [](zv7::frame::FrameNode& node) { node.locks = 0; });

    const wchar_t* tooHigh = L"<BusInformation><MasterSlaveBus busAddress='127' busMasterConfigurationPart=' '/>"
                             L"</BusInformation>";
    // Name and address stand or fall together: the address 127 is refused, and the valid name in
    // the same document is not taken either.
    EXPECT_EQ(1, dataSet->SetParameters(ParameterDocument(L"West", tooHigh)));
    EXPECT_EQ(L"Sued", name()) << "nothing stored";
    EXPECT_EQ(5, dataSet->GetBusAddress());

    EXPECT_EQ(0, dataSet->SetParameters(ParameterDocument(std::wstring(300, L'x').c_str(), L"")));
    // The name field holds 260 characters including the terminator, which leaves 259 for the text.
    EXPECT_EQ(std::wstring(259, L'x'), name()) << "a long tag is cut";

    ASSERT_TRUE(functions.SetUserInformation(UserInformation(L"maintenance")));
    EXPECT_EQ(1, dataSet->SetParameters(ParameterDocument(L"Ost", L"")));
    EXPECT_EQ(0, FrameLocks());
}

TEST_F(KPXDataSet, EthernetKeepsItsAddressAndAPagesLockIsShared)
{
    auto dataSet = Make(EthernetModule);
    const wchar_t* master = L"<BusInformation><MasterSlaveBus busAddress='5' busMasterConfigurationPart=' '/>"
                            L"</BusInformation>";
    EXPECT_EQ(0, dataSet->SetParameters(ParameterDocument(L"Hafen", master)));
    EXPECT_EQ(126, dataSet->GetBusAddress()) << "the field holds the station's IPv4 address";

    VARIANT_BOOL granted = VARIANT_FALSE;
    ASSERT_TRUE(dataSet->LockDataSet(&granted));
    ASSERT_EQ(VARIANT_TRUE, granted);
    EXPECT_EQ(1, FrameLocks());
    // SetParameters needs the lock while the page already holds it. The two share the frame's
    // single lock, and SetParameters gives back just its own share.
    EXPECT_EQ(0, dataSet->SetParameters(ParameterDocument(L"Kai", L"")));
    EXPECT_EQ(1, FrameLocks()) << "no second frame lock; the page's lock stays";
    EXPECT_TRUE(dataSet->IsDataSetLocked());
    VARIANT_BOOL done = VARIANT_FALSE;
    ASSERT_TRUE(dataSet->UnlockDataSet(&done));
    EXPECT_EQ(0, FrameLocks()) << "the page's unlock releases the frame";
    EXPECT_FALSE(dataSet->IsDataSetLocked());
}

// No communication holder was set, which counts as offline. The online reads return TRUE and put
// the reason into their status or error argument.
TEST_F(KPXDataSet, WithoutItsStationTheDataSetAnswersNotOnline)
{
    auto dataSet = Make(ProfibusModule);
    LONG status = 0;
    T_ZV7_VALUE value;
    EXPECT_TRUE(dataSet->ReadParameterValue(1, 0, &value, &status));
    EXPECT_EQ(2, status);
    LONG error = 0;
    T_IM_LIST_ENTRY entry;
    EXPECT_TRUE(dataSet->GetIMData(1, 0, &error, &entry));
    EXPECT_EQ(14, error);
    VARIANT_BOOL offline = 0;
    EXPECT_EQ(S_OK, dataSet->IsOffline(&offline));
    EXPECT_EQ(VARIANT_TRUE, offline);
    T_COMPARE_TEXT compare;
    ASSERT_TRUE(dataSet->GetSlotCompareResult(3, &compare));
    EXPECT_EQ(0, compare.bEqual);
    EXPECT_STREQ(L"Device is offline", compare.message.m_str);
    // Without cyclic reading the station diagnosis allows every job and
    // has nothing pending.
    BYTE pending = 1;
    EXPECT_TRUE(dataSet->ReadStationDiagnosis(0xFFFF, &pending));
    EXPECT_EQ(0, pending);
    EXPECT_FALSE(dataSet->SetDeviceType(DTMDeviceTypeElement(1))) << "an I/O module";
}

// Waits (at most 10 s) until the test holds.
bool Eventually(const std::function<bool()>& test)
{
    // The steady clock is not moved by changes of the system time. The last call after the
    // deadline gives a slow machine one more chance.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (test())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return test();
}

TEST_F(KPXDataSet, TheChangeIdFollowsTheStationsDiagnosis)
{
    zv7sim::RecordingExchangeLog log;
    zv7sim::CSimulator simulator{log};
    std::string error;
    ASSERT_TRUE(simulator.LoadFile(ZV7_SOURCE_ROOT "/sim/stations/demo.json", error)) << error;
    ASSERT_EQ(0, simulator.Start(0, 0));
    auto dataSet = Make(EthernetModule);
    *dataSet->GetBusAddressField() = 0x7F000001;
    auto comm = std::make_unique<CKPXCommunicationEthernet>(
        nullptr, dataSet.get(), &xmlMsg, nullptr, nullptr, nullptr, nullptr, dataSet->GetBusAddressField(),
        simulator.GetPort(zv7sim::E_SIM_CHANNEL::Servicebus), simulator.GetPort(zv7sim::E_SIM_CHANNEL::Hart), nullptr);
    CDPV1ClientSocket::T_TIMES noWakePause;
    // The wake delay is taken out to keep the test short. It is set before SetCommunication, so
    // that it already holds when the connection is made.
    noWakePause.wakeDelayMs = 0;
    comm->GetTransport().SetTimes(noWakePause);
    ASSERT_TRUE(comm->SetCommunication());
    CZV7ServiceBusDiagnose* diagnosis = dataSet->GetDiagnosis();
    // The diagnosis is tied to the adapter directly, before cyclic reading starts, because it
    // needs something to read through. This replaces the communication holder, which is not set
    // here.
    diagnosis->SetAdapter(&comm->GetServicebusAdapter(), true);
    ASSERT_TRUE(diagnosis->SetCyclicRead(true));

    auto consistent = [&] {
        // Both start at 7, so that an answer that was not written would not pass as consistent.
        // 0xFFFF is the answer for equal ids.
        USHORT changed = 7;
        USHORT reading = 7;
        EXPECT_EQ(S_OK, dataSet->IsChangeIDChanged(&changed, &reading));
        return changed == 0xFFFF;
    };
    auto stationId = [&] {
        T_KPX_DIAGNOSIS record;
        LONG status = 0;
        diagnosis->GetDiagnosis(&record, &status);
        // 0 stands for no record yet and differs from the ids the test waits for, so Eventually
        // simply goes on asking.
        return status == CZV7ServiceBusDiagnose::StatusDelivered ? record.changeId : 0;
    };
    ASSERT_TRUE(Eventually([&] { return dataSet->IsStationReady() && stationId() == 1; }));
    EXPECT_TRUE(consistent()) << "station and project at change id 1";

    // 4660 is 0x1234. The station changes its id on its own, so the project's id differs from it
    // until the project adopts the new one.
    ASSERT_TRUE(simulator.Apply("set change-id 4660", error)) << error;
    ASSERT_TRUE(Eventually([&] { return stationId() == 0x1234; }));
    EXPECT_FALSE(consistent());
    dataSet->GetChangeIdKeeper()->AdoptStationChangeId();
    EXPECT_TRUE(consistent());
    USHORT handedOut = 0;
    ASSERT_TRUE(dataSet->GetChangeIdKeeper()->GetChangeId(&handedOut));
    EXPECT_EQ(0x3412, handedOut) << "written low byte first: 12 34, as the station sent it";

    // Reading ends first, then the threads and the connection, and the object is destroyed while
    // the data set it points to still exists. The simulator stops last.
    diagnosis->SetCyclicRead(false);
    comm->StopThreads();
    comm->ReleaseCommunication();
    comm.reset();
    simulator.Stop();
}

TEST(KPXStringTable, EveryTextTheDtmReadsIsThereInBothLanguages)
{
    for (LONG id : {124, 186, 187, 188, 190, 191, 192, 200, 201, 202, 212, 213, 214, 215,
                    216, 217, 218, 301, 302, 303, 324, 330, 331, 332, 333, 348, 351}) {
        for (LONG language : {0, 1}) {
            // The English text has the German id plus 10000: 324 is the German one, 10324 its
            // English form.
            const wchar_t* text = KPXStrings.Find(id + 10000 * language);
            // ASSERT and not EXPECT, because the next line reads the first character through the
            // pointer.
            ASSERT_NE(nullptr, text) << id << " " << language;
            EXPECT_NE(L'\0', text[0]) << id << " " << language;
        }
    }
    EXPECT_STREQ(L"Gerät ist offline", KPXStrings.Find(324));
    EXPECT_STREQ(L"\\ZV7_DTM_E.CHM", KPXStrings.Find(10348));
}

}  // namespace
