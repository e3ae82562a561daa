// The station scan of the central module's channels against the simulated
// demonstration station: the identification list read over the service
// bus, the module type from the database server, the result and the
// progress as a recording frame receives them.
#include "kpxdtm/CKPXScanEvents.h"

#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtDocumentProbe.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "dtmcore/CLanguageResources.h"
#include "kpxdtm/KPXStringTable.h"
#include "platform/win/DebugOutput.h"
#include "servicebus/tests/support/CatalogueServer.h"
#include "servicebus/tests/support/StationFrame.h"
#include "servicebus/tests/support/StationLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr const wchar_t* ScanId = L"6B1E0C52-3A57-4C4B-9A63-0F0E5D2C1A01";
constexpr const wchar_t* ScanNamespace = L"x-schema:FDTProfibusScanIdentSchema.xml";

// Puts the scan between a simulated station, a catalogue server and a recording frame. A test
// starts a scan by channel number and then compares what the frame recorded and which telegrams
// the station received.
class ScanEventsTest : public ::testing::Test {
protected:
    void SetUp() override { language.SetProperties(&properties); }
    // TearDown runs before the members are destroyed, so the station is closed while the scan and
    // the objects it points to still exist.
    void TearDown() override { station.Close(); }

    // The flag starts as 7, which is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0). A test that
    // compares the return value thus also proves that ScanRequest set it, on failure too.
    VARIANT_BOOL Scan(LONG channel, HRESULT expected = S_OK, const wchar_t* invokeId = ScanId)
    {
        VARIANT_BOOL started = 7;
        EXPECT_EQ(scan.ScanRequest(CComBSTR(invokeId), CComBSTR(L""), channel, &started), expected);
        return started;
    }
    // The one scan result, once it is reported and the progress hidden.
    StationFrame::ScanResult Result()
    {
        // The report and the hiding of the progress reach the frame as separate calls, so both are
        // awaited. Otherwise a test could read the progress list before its last entry.
        EXPECT_TRUE(frame->WaitFor([](const auto& calls) {
            const bool reported =
                std::any_of(calls.begin(), calls.end(), [](const auto& c) { return c.rfind(L"Scan ", 0) == 0; });
            // " 100 0" is the last progress call, with the visible flag off. The one before it
            // ends in " 100 -1" and does not match.
            const bool hidden = std::any_of(calls.begin(), calls.end(),
                                            [](const auto& c) { return c.find(L" 100 0") != std::wstring::npos; });
            return reported && hidden;
        }));
        const auto results = frame->ScanResults();
        EXPECT_EQ(results.size(), 1u);
        // front() on an empty vector is undefined, so a missing result, already counted as a
        // failure above, gives an empty one instead.
        return results.empty() ? StationFrame::ScanResult() : results.front();
    }
    // XPath does not match unprefixed names to elements in a default namespace, so the element
    // name gets the def: prefix. The attribute name is passed as it stands, with a prefix of its
    // own where it has one.
    static std::wstring Attribute(const fdttest::DocumentProbe& document, const wchar_t* element,
                                  const wchar_t* attribute)
    {
        return document.Attribute((std::wstring(L"//def:") + element).c_str(), attribute);
    }

    zv7::win::CDebugOutputCapture debugOutput;
    CatalogueServer server;
    // A pointer variable of its own, because the scan is given the address of the pointer and not
    // the pointer itself.
    CBrenkHWDBProxy* database = server.proxy.get();
    std::shared_ptr<StationFrame> frame = std::make_shared<StationFrame>();
    StationFrameProperties properties{frame->Container()};
    CLanguageResources language{&KPXStrings};
    FDTXMLMsg document{fdttest::SchemaFolderText()};
    SimulatedStation station;
    // Declared last because it takes the addresses of the members above: they are constructed
    // before it and destroyed after it.
    CKPXScanEvents scan{&properties, &document, &station.Adapter(), &database, &language};
};

// Channels count from 0 and slots from 1, so channel 0 is reported as slave address 1 and shown as
// "Slot 1".
TEST_F(ScanEventsTest, TheModuleInTheChannelsSlotIsReported)
{
    EXPECT_EQ(Scan(0), VARIANT_TRUE);
    const StationFrame::ScanResult result = Result();
    // One read of the identification list is all the scan sends; the rest of the report comes from
    // that answer and the database.
    EXPECT_EQ(station.Received(), (std::vector<std::string>{"00 02"}));
    EXPECT_EQ(result.invokeId, ScanId);
    fdttest::DocumentProbe doc(CComBSTR(result.document.c_str()), ScanNamespace);
    ASSERT_TRUE(doc.Loaded());
    EXPECT_EQ(Attribute(doc, L"ScanIdentifications", L"resultState"), L"final");
    EXPECT_EQ(Attribute(doc, L"IdAddress", L"profibusident:slaveAddress"), L"1");
    EXPECT_EQ(Attribute(doc, L"IdTypeID", L"profibusident:identNumber"), L"1");
    EXPECT_EQ(Attribute(doc, L"IdSerialNumber", L"profibusident:serialNumber"), L"123457 - 0007");
    EXPECT_EQ(Attribute(doc, L"IdSoftwareRevision", L"profibusident:softwareRevision"), L"V11-02");
    EXPECT_EQ(Attribute(doc, L"IdHardwareRevision", L"profibusident:hardwareRevision"), L"B");
    EXPECT_EQ(Attribute(doc, L"Manufacturer_id", L"profibusident:manufacturer_id"), L"158");

    // The same record through the document object validates: the report is a valid document.
    T_SCAN_MODULE_INFO module;
    module.slaveAddress = 1;
    module.identNumber = 1;
    module.manufacturerId = 158;
    module.hardwareRevision = L"B";
    module.softwareRevision = L"V11-02";
    module.profileId = 1;
    module.serialNumber = L"123457 - 0007";
    module.imVersion = 1.0f;
    module.orderId = L"";
    module.tagFunction = L"";
    module.tagLocation = L"";
    CComBSTR expected;
    // Building the expected text with the production document object also covers fields not looked
    // at one by one above, such as the profile id and the empty order id and tags.
    ASSERT_TRUE(document.CreateProfibusScanIdent(CComBSTR(CKPXScanEvents::BusCategory), 1, module, expected));
    EXPECT_EQ(result.document, std::wstring(expected.m_str, expected.Length()));

    // The exact list fixes the order as well: 25, 50 and 100 percent with the display visible
    // (-1), then a second 100 that hides it (0).
    EXPECT_EQ(frame->CallsOf(L"Progress "),
              (std::vector<std::wstring>{L"Progress Scanning Slot 1 25 -1", L"Progress Scanning Slot 1 50 -1",
                                         L"Progress Scanning Slot 1 100 -1", L"Progress Scanning Slot 1 100 0"}));
    EXPECT_TRUE(frame->CallsOf(L"Error ").empty());
}

// The scan cannot know the number of modules before the list is read, so it starts normally and
// the error appears only in the report. The address is still filled in, 5 + 1 = 6, while the
// number is 0 and the texts are empty.
TEST_F(ScanEventsTest, AChannelBeyondTheStationsModulesIsAnError)
{
    EXPECT_EQ(Scan(5), VARIANT_TRUE);
    // CComBSTR copies the text within this statement, so the temporary result may go away at its
    // end.
    fdttest::DocumentProbe doc(CComBSTR(Result().document.c_str()), ScanNamespace);
    EXPECT_EQ(Attribute(doc, L"ScanIdentifications", L"resultState"), L"error");
    EXPECT_EQ(Attribute(doc, L"IdAddress", L"profibusident:slaveAddress"), L"6");
    EXPECT_EQ(Attribute(doc, L"IdTypeID", L"profibusident:identNumber"), L"0");
    EXPECT_EQ(Attribute(doc, L"IdSerialNumber", L"profibusident:serialNumber"), L"");
    EXPECT_EQ(Attribute(doc, L"IdSoftwareRevision", L"profibusident:softwareRevision"), L"");
}

// When the station itself reports an error, the frame gets an error report as from a missing
// module and, in addition, a message for the user.
TEST_F(ScanEventsTest, AStationErrorShowsTheScanFailedAndReportsAnError)
{
    station.Apply("sb error 5");
    EXPECT_EQ(Scan(0), VARIANT_TRUE);
    fdttest::DocumentProbe doc(CComBSTR(Result().document.c_str()), ScanNamespace);
    EXPECT_EQ(Attribute(doc, L"ScanIdentifications", L"resultState"), L"error");
    // Result() waits for the report and the hidden progress only. The message is a further call
    // that may come later, so it is awaited separately.
    ASSERT_TRUE(frame->WaitFor([](const auto& calls) {
        for (const auto& call : calls)
            if (call.rfind(L"Error ", 0) == 0)
                return true;
        return false;
    }));
    EXPECT_EQ(frame->CallsOf(L"Error "), (std::vector<std::wstring>{L"Error Scan failed"}));
    // The progress must be hidden after a failure too, or the frame would go on showing a scan
    // that has ended.
    EXPECT_EQ(frame->CallsOf(L"Progress ").back(), L"Progress Scanning Slot 1 100 0");
}

TEST_F(ScanEventsTest, OneScanAtATimeAndOnlyUnderAGuid)
{
    // An id that is no GUID is turned down before anything happens: the flag is false, and neither
    // the station nor the frame hears of the call.
    EXPECT_EQ(Scan(0, E_FAIL, L"not a guid"), VARIANT_FALSE);
    // A request sent by mistake would reach the station on another thread; the pause gives it time
    // to show up.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(station.Received().empty());
    EXPECT_TRUE(frame->Calls().empty());

    // The delay keeps the first scan running while the second is tried. It also means that only
    // the 25 percent step has been shown when the progress is compared below.
    station.Apply("sb delay 300");
    EXPECT_EQ(Scan(0), VARIANT_TRUE);
    EXPECT_EQ(Scan(1, E_FAIL, L"{6B1E0C52-3A57-4C4B-9A63-0F0E5D2C1A02}"), VARIANT_FALSE);
    EXPECT_EQ(frame->CallsOf(L"Progress "), (std::vector<std::wstring>{L"Progress Scanning Slot 1 25 -1"}));
    // Waits for the first scan's end and checks that there is exactly one report, so the refused
    // scan produced none.
    Result();
    EXPECT_EQ(station.Received(), (std::vector<std::string>{"00 02"}));
}

TEST_F(ScanEventsTest, ACancelledScansAnswerIsDropped)
{
    station.Apply("sb delay 200");
    EXPECT_EQ(Scan(0), VARIANT_TRUE);
    VARIANT_BOOL cancelled = 7;
    // An unknown id is no error for the call: it returns S_OK, and the flag says that nothing was
    // cancelled. The running scan goes on.
    EXPECT_EQ(scan.CancelScan(CComBSTR(L"{6B1E0C52-3A57-4C4B-9A63-0F0E5D2C1A02}"), &cancelled), S_OK);
    EXPECT_EQ(cancelled, VARIANT_FALSE) << "another scan's id";
    EXPECT_EQ(scan.CancelScan(CComBSTR(ScanId), &cancelled), S_OK);
    EXPECT_EQ(cancelled, VARIANT_TRUE);

    // A new scan while the cancelled one's answer is on its way gets its own.
    EXPECT_EQ(Scan(1), VARIANT_TRUE);
    ASSERT_TRUE(frame->WaitFor([](const auto& calls) { return calls.size() >= 8; }));
    // Leaves time for a second report, which would appear if the cancelled scan's answer were used
    // after all.
    std::this_thread::sleep_for(100ms);
    const auto results = frame->ScanResults();
    ASSERT_EQ(results.size(), 1u);
    fdttest::DocumentProbe doc(CComBSTR(results.front().document.c_str()), ScanNamespace);
    // Address 2 belongs to channel 1, so the one report is the new scan's and was not made for the
    // cancelled scan of channel 0.
    EXPECT_EQ(Attribute(doc, L"IdAddress", L"profibusident:slaveAddress"), L"2");
    // Cancelling does not take back the telegram already sent: the station received both reads,
    // and only the first answer is dropped.
    EXPECT_EQ(station.Received(), (std::vector<std::string>{"00 02", "00 02"}));
}

TEST(ScanModuleDescription, RecordsOfTheIdentificationList)
{
    // Head (two central records), then slot 1 with class 0x0F (no
    // identification) and slot 2 without its hardware id in the database.
    BYTE list[22 + 2 * 11] = {};
    const BYTE slot1[11] = {0x0F, 0x01, 0x00, 0x00, 0x05, 0x00, 0x02, 0x21, 0x03, 0x43, 0x00};
    const BYTE slot2[11] = {0x11, 0x7E, 0x00, 0x00, 0x06, 0x00, 0x03, 0x10, 0x01, 0x41, 0x00};
    // Records are 11 bytes each and follow the 22 bytes of the head, so index 0 starts at 22 and
    // index 1 at 22 + 11 = 33. Together they fill the list exactly, to byte 44.
    std::copy(std::begin(slot1), std::end(slot1), list + 22);
    std::copy(std::begin(slot2), std::end(slot2), list + 33);
    T_SCAN_MODULE_INFO module;
    EXPECT_EQ(CKPXScanEvents::DescribeModule(list, sizeof(list), 0, nullptr, 1, module), CKPXScanEvents::ResultError);
    EXPECT_EQ(std::wstring(module.serialNumber.m_str), L"000005 - 0002") << "texts filled all the same";
    EXPECT_EQ(std::wstring(module.softwareRevision.m_str), L"V21-03");
    EXPECT_EQ(module.slaveAddress, 1);
    EXPECT_EQ(CKPXScanEvents::DescribeModule(list, sizeof(list), 1, nullptr, 1, module), CKPXScanEvents::ResultError);
    EXPECT_EQ(std::wstring(module.serialNumber.m_str), L"000006 - 0003");
    // The last record present, then one beyond, and an answer without slots.
    EXPECT_EQ(CKPXScanEvents::DescribeModule(list, sizeof(list), 2, nullptr, 1, module), CKPXScanEvents::ResultError);
    // Index 2 would start at 22 + 2 * 11 = 44, which is already the end of the list. The same
    // module object is used throughout, so the empty text shows that the values of the previous
    // call were cleared.
    EXPECT_EQ(module.serialNumber.Length(), 0u);
    // 21 bytes are one short of the head, so not even index 0 may be read, although the buffer
    // behind it is longer.
    EXPECT_EQ(CKPXScanEvents::DescribeModule(list, 21, 0, nullptr, 1, module), CKPXScanEvents::ResultError);
    EXPECT_EQ(module.serialNumber.Length(), 0u);
    // Index 16 would start at 22 + 16 * 11 = 198, far behind the 44 bytes, and must be refused by
    // its position without being read.
    EXPECT_EQ(CKPXScanEvents::DescribeModule(list, sizeof(list), 16, nullptr, 1, module), CKPXScanEvents::ResultError);
}

}  // namespace
