// The station data objects that read on request, against the simulated
// demonstration station over the central module's communication object:
// the HART live list, the I&M data, the online compare; and the connection
// picture's file name. The type numbers come
// from the database server with the bundled catalogue or a fixture copy.
#include "servicebus/CZV7ModulConnection.h"
#include "servicebus/CZV7ServiceBusHLL.h"
#include "servicebus/CZV7ServiceBusIM.h"
#include "servicebus/CZV7ServiceBusOnlineCompare.h"
#include "servicebus/IOnlineCompareChecks.h"
#include "servicebus/tests/support/CatalogueServer.h"
#include "servicebus/tests/support/StationLink.h"

#include "dtmcore/CLanguageResources.h"
#include "dtmcore/ModuleFileInformation.h"
#include "kpxdtm/KPXStringTable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <regex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A null BSTR counts as empty text. The length is taken from the BSTR itself, so that a zero
// character inside it does not cut the text short.
std::wstring Text(const CComBSTR& text)
{
    return text.m_str ? std::wstring(text.m_str, text.Length()) : std::wstring();
}

// Repeats a step while it reports status 3 (reading); the statuses seen,
// a run of 3s counted once.
std::vector<LONG> Steps(const std::function<void(LONG*)>& step)
{
    std::vector<LONG> seen;
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
        LONG status = 0;
        step(&status);
        // Adds a status unless it repeats a 3: the calls 3, 3, 3, 1 give {3, 1} however long the
        // station took, and an answer already at hand gives just {1}.
        if (seen.empty() || seen.back() != status || status != 3)
            seen.push_back(status);
        if (status != 3)
            return seen;
        std::this_thread::sleep_for(2ms);
    }
    ADD_FAILURE() << "still reading after 10 s";
    return seen;
}

// ------------------------------------------------------------ HART live list

class HartLiveListTest : public ::testing::Test {
protected:
    // The station is a local of each test and the live list a fixture member, so the station goes
    // first. The I&M tests reach the same order by declaring their object ahead of the station.
    void Use(SimulatedStation& at) { liveList.SetAdapter(&at.Adapter()); }
    // The expected statuses tell where the record came from: {3, 1} is a read of the station, {1}
    // an answer already held, {3, 2} a failed read. The argument counts from 0, so 0 asks for the
    // station's slot 1.
    T_IF_HLL_DATA Slot(unsigned int slot, std::vector<LONG> expected = {3, 1})
    {
        T_IF_HLL_DATA record{};
        EXPECT_EQ(Steps([&](LONG* status) { liveList.GetHLL(slot, &record, status); }), expected) << slot;
        return record;
    }

    CZV7ServiceBusHLL liveList;
};

TEST_F(HartLiveListTest, EachSlotOfTheDemonstrationStation)
{
    SimulatedStation station;
    Use(station);
    // Slot 1: HART module, scan on, devices on channels 0 and 2.
    T_IF_HLL_DATA slot1 = Slot(0);
    EXPECT_EQ(slot1.valid, 1);
    for (int channel = 0; channel < 8; ++channel) {
        EXPECT_EQ(slot1.channel[channel].state, E_ZV7_HLL_OK) << channel;
        EXPECT_EQ(slot1.channel[channel].present, channel == 0 || channel == 2 ? 1 : 0) << channel;
    }
    // Slot 3: digital inputs without HART, from the same answer.
    T_IF_HLL_DATA slot3 = Slot(2, {1});
    for (const T_IF_CHANNEL_DATA& channel : slot3.channel) {
        EXPECT_EQ(channel.state, E_ZV7_HLL_NO_HART_SUPPORT);
        EXPECT_EQ(channel.present, 1);
    }
    // Both slots came out of a single request, because one answer holds the records of more than
    // one slot.
    EXPECT_EQ(station.Received(), (std::vector<std::string>{"00 06"}));

    // Slot 1's record is used up: the next request reads anew.
    Slot(0);
    EXPECT_EQ(station.Received(), (std::vector<std::string>{"00 06", "00 06"}));

    LONG status = 0;
    // Slot 16 is out of range for GetHLL and for GetSlotRecord alike. The record at index 1 was
    // never asked for through GetHLL here, yet it is available from the stored answer.
    liveList.GetHLL(16, nullptr, &status);
    EXPECT_EQ(status, CZV7ServiceBusHLL::StatusFailed);
    T_IF_HLL_DATA stored{};
    EXPECT_TRUE(liveList.GetSlotRecord(1, &stored));
    EXPECT_FALSE(liveList.GetSlotRecord(16, &stored));
}

TEST_F(HartLiveListTest, AResetInProgressShowsEveryChannelPresent)
{
    SimulatedStation station(SimulatedStation::EditedStation("demo.json", "\"hart\": {", " \"resetInProgress\": true,"),
                             QuickStationTimes(), true);
    Use(station);
    // The record returned by Slot is a temporary. Naming its channel member directly in the range
    // extends the life of the whole record; passing it through another function first would not.
    for (const T_IF_CHANNEL_DATA& channel : Slot(0).channel) {
        EXPECT_EQ(channel.state, E_ZV7_HLL_RESET_IN_PROGRESS);
        EXPECT_EQ(channel.present, 1);
    }
}

TEST_F(HartLiveListTest, AScanSwitchedOffKeepsTheLiveBitsButDeactivatesEveryChannel)
{
    // Slot 1 answers flag byte 00 with live bits 05.
    std::string text = SimulatedStation::EditedStation("demo.json", "", "");
    const std::string scanOn = "\"scanActive\": true";
    // Guards the replacement: with the text missing, replace would get npos and throw. Only the
    // first occurrence is changed, and the test relies on that being slot 1's.
    ASSERT_NE(text.find(scanOn), std::string::npos);
    text.replace(text.find(scanOn), scanOn.size(), "\"scanActive\": false");
    SimulatedStation station(text, QuickStationTimes(), true);
    Use(station);
    const T_IF_HLL_DATA slot1 = Slot(0);
    for (int channel = 0; channel < 8; ++channel) {
        EXPECT_EQ(slot1.channel[channel].state, E_ZV7_HLL_SCAN_DEACTIVATED) << channel;
        // The live bits 05 are 00000101 in binary, so bits 0 and 2 mark channels 0 and 2 as
        // present; only the state follows the switched-off scan.
        EXPECT_EQ(slot1.channel[channel].present, channel == 0 || channel == 2 ? 1 : 0) << channel;
    }
}

TEST_F(HartLiveListTest, AFailedReadIsReportedOnceThenReadAgain)
{
    SimulatedStation station;
    Use(station);
    station.Apply("sb error 5");
    // The failure ends this request only: once the error is cleared, the next call starts a read
    // again and does not repeat the old failure.
    Slot(0, {3, 2});
    station.Apply("sb clear");
    Slot(0, {3, 1});

    // Without an adapter the very first call reports the failure, with no status 3 before it.
    CZV7ServiceBusHLL unconnected;
    LONG status = 0;
    unconnected.GetHLL(0, nullptr, &status);
    EXPECT_EQ(status, CZV7ServiceBusHLL::StatusFailed) << "no adapter";
}

// -------------------------------------------------------------- I&M data

class IMDataTest : public ::testing::Test {
protected:
    // Every entry of one pair of reads, in order.
    std::vector<T_IM_LIST_ENTRY> All(CZV7ServiceBusIM& im)
    {
        std::vector<T_IM_LIST_ENTRY> entries;
        T_IM_LIST_ENTRY entry;
        // The first call starts the reads and is repeated until they are answered. The others pass
        // false and must be delivered at once, because the whole list is then held; a 3 among them
        // would mean that the station was being asked again.
        EXPECT_EQ(Steps([&](LONG* status) { im.GetIMData(true, &entry, status); }),
                  (std::vector<LONG>{3, CZV7ServiceBusIM::StatusDelivered}));
        entries.push_back(entry);
        for (int i = 1; i < ZV7_IM_ENTRY_COUNT; ++i) {
            LONG status = 0;
            im.GetIMData(false, &entry, &status);
            EXPECT_EQ(status, CZV7ServiceBusIM::StatusDelivered) << i;
            entries.push_back(entry);
        }
        return entries;
    }
    static std::vector<std::wstring> Texts(const T_IM_LIST_ENTRY& entry)
    {
        return {Text(entry.orderNumber), Text(entry.serialNumber), Text(entry.softwareRevision),
                Text(entry.hardwareRevision)};
    }

    CatalogueServer server;
    CLanguageResources language{&KPXStrings};
    // Handed over by address, so a test can set it before it reads: at 0 the object serves the
    // central module and gives out the whole list, at 3 it serves the I/O module in that slot.
    LONG position = 0;
};

TEST_F(IMDataTest, TheCentralModuleGetsAllEighteenEntriesFromOnePairOfReads)
{
    // Declared ahead of the station: its link answers every read before it goes.
    CZV7ServiceBusIM im(&position, server.proxy.get(), &language);
    SimulatedStation station;
    im.SetAdapter(&station.Adapter());
    const std::vector<T_IM_LIST_ENTRY> entries = All(im);
    EXPECT_EQ(station.Received(), (std::vector<std::string>{"00 02", "00 07"}));

    // The station's order number keeps its 13 characters.
    EXPECT_EQ(Texts(entries[0]), (std::vector<std::wstring>{L"4180-KPX-ETH ", L"123456 - 0042", L"V12-05", L"A"}));
    EXPECT_EQ(entries[0].hardwareId, 0xA3);
    // Entry 1 is a placeholder, and the slots follow from entry 2: slot 1 is entry 2, slot 5 is
    // entry 6. With five slots in use, the entries from 7 on are placeholders as well, yet still
    // valid and numbered.
    EXPECT_EQ(Texts(entries[1]), (std::vector<std::wstring>(4, L"-")));
    EXPECT_EQ(Texts(entries[2]), (std::vector<std::wstring>{L"ZV7-AI8-H    ", L"123457 - 0007", L"V11-02", L"B"}));
    for (int i = 7; i < ZV7_IM_ENTRY_COUNT; ++i) {
        EXPECT_EQ(Texts(entries[i]), (std::vector<std::wstring>(4, L"-"))) << i;
        EXPECT_EQ(entries[i].index, i);
        EXPECT_EQ(entries[i].valid, 1);
    }

    // After entry 17 the next call reads the station again.
    T_IM_LIST_ENTRY entry;
    LONG status = 0;
    im.GetIMData(false, &entry, &status);
    EXPECT_EQ(status, CZV7ServiceBusIM::StatusPending);
}

TEST_F(IMDataTest, EntriesAfterTheOrderNumbersEndKeepTheDatabasesTypeNumbers)
{
    CZV7ServiceBusIM im(&position, server.proxy.get(), &language);
    SimulatedStation station(
        SimulatedStation::EditedStation("demo.json", "\"centralModule\": {", "\"orderNumberEnd\": 5,"),
        QuickStationTimes(), true);
    im.SetAdapter(&station.Adapter());
    const std::vector<T_IM_LIST_ENTRY> entries = All(im);
    // The padding tells the source: the station's text fills 13 characters, here 8 and five
    // spaces, while the database's type numbers come without spaces. An end of 5 leaves entries 0
    // to 4 to the station.
    EXPECT_EQ(Text(entries[4].orderNumber), L"ZV7-DI16     ") << "before the end: the station's";
    // Entry 5 (slot 4) and 6 (slot 5) from the identification list and the database.
    EXPECT_EQ(Text(entries[5].orderNumber), L"ZV7-DO8");
    EXPECT_EQ(Text(entries[6].orderNumber), L"ZV7-TI4");
    for (int i = 7; i < ZV7_IM_ENTRY_COUNT; ++i)
        EXPECT_EQ(Text(entries[i].orderNumber), L"-") << i;
}

TEST_F(IMDataTest, AnIOModuleGetsTheEntryOfItsOwnSlot)
{
    position = 3;
    CZV7ServiceBusIM im(&position, server.proxy.get(), &language);
    SimulatedStation station;
    im.SetAdapter(&station.Adapter());
    // An I/O module is given a single entry per pair of reads, so the second round cannot be
    // served from what is held and asks the station for both parts again.
    for (int pair = 0; pair < 2; ++pair) {
        T_IM_LIST_ENTRY entry;
        EXPECT_EQ(Steps([&](LONG* status) { im.GetIMData(true, &entry, status); }),
                  (std::vector<LONG>{3, CZV7ServiceBusIM::StatusDelivered}));
        // The index is the slot, although the central module's list has the same module as entry
        // 4, one place further on.
        EXPECT_EQ(entry.index, 3);
        EXPECT_EQ(Texts(entry), (std::vector<std::wstring>{L"ZV7-DI16     ", L"123459 - 0017", L"V10-01", L"A"}));
    }
    EXPECT_EQ(station.Received(), (std::vector<std::string>{"00 02", "00 07", "00 02", "00 07"}));
}

TEST_F(IMDataTest, WithoutOrderNumbersTheListStillGoesOut)
{
    // Declared ahead of the station: its link answers every read before it goes.
    CZV7ServiceBusIM im(&position, server.proxy.get(), &language);
    SimulatedStation station;
    im.SetAdapter(&station.Adapter());
    // Only request 07, the order numbers, is refused; the list from 02 is still answered. So the
    // read ends as delivered, and the first entry falls back to the unpadded type number.
    station.Apply("sb error 5 07");
    const std::vector<T_IM_LIST_ENTRY> entries = All(im);
    EXPECT_EQ(Text(entries[0].orderNumber), L"4180-KPX-ETH") << "the database's type number";

    // A failed list: reported once, then read anew.
    station.Apply("sb error 5");
    T_IM_LIST_ENTRY entry;
    // The error now applies to the list read as well. All has used up the earlier entries, so this
    // call starts a new read.
    EXPECT_EQ(Steps([&](LONG* status) { im.GetIMData(true, &entry, status); }),
              (std::vector<LONG>{3, CZV7ServiceBusIM::StatusFailed}));
    LONG status = 0;
    im.GetIMData(true, &entry, &status);
    EXPECT_EQ(status, CZV7ServiceBusIM::StatusPending);
}

// ---------------------------------------------------------- online compare

// The data set's checks: record what they were given, answer as told.
class FakeCompareChecks : public IOnlineCompareChecks {
public:
    // The slot stays 0 for checks that are given none, and the second length stays 0 for checks
    // that get one block only.
    struct Call {
        std::string check;
        LONG slot = 0;
        ULONG configurationLength = 0;
        ULONG parameterLength = 0;
    };

    bool answer = true;
    LONG text = 0;

    bool CheckExtendedParameterSupport(const BYTE*, ULONG length, LONG* textId) override
    {
        return Answer({"extended", 0, length, 0}, textId);
    }
    bool CheckSlotExtendedSupport(LONG slot, const BYTE*, ULONG length, LONG* textId) override
    {
        return Answer({"slot extended", slot, length, 0}, textId);
    }
    bool CheckModulesMatchProject(const BYTE*, ULONG length, LONG* textId) override
    {
        return Answer({"modules", 0, length, 0}, textId);
    }
    bool CompareModuleParameters(const BYTE*, ULONG configurationLength, const BYTE*, ULONG parameterLength,
                                 LONG* textId) override
    {
        return Answer({"parameters", 0, configurationLength, parameterLength}, textId);
    }
    bool CompareSlotParameters(LONG slot, const BYTE*, ULONG configurationLength, const BYTE*, ULONG parameterLength,
                               LONG* textId) override
    {
        return Answer({"slot parameters", slot, configurationLength, parameterLength}, textId);
    }
    std::vector<std::string> Checks() const
    {
        std::vector<std::string> names;
        for (const Call& call : calls)
            names.push_back(call.check);
        return names;
    }

    std::vector<Call> calls;

private:
    // The call is recorded whatever the answer. The text goes out only with a refusal, so a passed
    // check leaves the caller's value untouched, which the tests see as an unchanged -1.
    bool Answer(const Call& call, LONG* textId)
    {
        calls.push_back(call);
        if (!answer && textId)
            *textId = text;
        return answer;
    }
};

class OnlineCompareTest : public ::testing::Test {
protected:
    void SetUp() override { compare.SetAdapter(&station.Adapter()); }
    // Refresh, then wait for both answers to be kept.
    void RefreshAndWait()
    {
        compare.Refresh();
        WaitKept();
    }
    // The configuration answer ends the pair: waits until a comparison runs.
    void WaitKept()
    {
        // A comparison reaches the checks only once the answers are held, so a growing call count
        // is the sign to stop. The successful poll leaves its own call in the list; tests that
        // look at the calls afterwards clear it first.
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            const std::size_t calls = checks.calls.size();
            LONG text = -1;
            compare.CompareConfiguration(&text);
            if (checks.calls.size() > calls)
                return;
            std::this_thread::sleep_for(2ms);
        }
        FAIL() << "the answers never came";
    }

    // The order matters: members are destroyed in reverse, so the station with its link ends
    // before the compare object, and that one before the checks it reaches through holder.
    FakeCompareChecks checks;
    IOnlineCompareChecks* holder = &checks;
    CZV7ServiceBusOnlineCompare compare{&holder};
    SimulatedStation station;
};

TEST_F(OnlineCompareTest, AFreshObjectReadsNothingAndComparesNothing)
{
    ASSERT_TRUE(compare.SetActive(true));
    LONG text = -1;
    EXPECT_FALSE(compare.CompareModuleParameters(&text));
    EXPECT_FALSE(compare.CompareSlotParameters(1, &text));
    EXPECT_FALSE(compare.CompareConfiguration(&text));
    EXPECT_EQ(text, -1) << "no text while the answers are missing";
    // Gives an unwanted request time to reach the station before its absence is checked.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(station.Received().empty());
    EXPECT_TRUE(checks.calls.empty());
}

TEST_F(OnlineCompareTest, ARefreshReadsParametersThenConfigurationOnce)
{
    ASSERT_TRUE(compare.SetActive(true));
    compare.Refresh();
    compare.Refresh();  // still stale: no second pair
    WaitKept();
    EXPECT_EQ(station.Received(), (std::vector<std::string>{"00 04", "00 02"}));

    checks.calls.clear();
    LONG text = -1;
    EXPECT_TRUE(compare.CompareModuleParameters(&text));
    EXPECT_TRUE(compare.CompareSlotParameters(3, &text));
    EXPECT_EQ(text, -1);
    // Two comparisons give four calls, as each runs a support check and then a parameter check.
    // Calls 1 and 3 are therefore the ones that were given both blocks.
    ASSERT_EQ(checks.calls.size(), 4u);
    EXPECT_EQ(checks.Checks(),
              (std::vector<std::string>{"extended", "parameters", "slot extended", "slot parameters"}));
    // The demonstration station's five slots: 22 + 5 x 11 and 10 + 5 x 14 bytes.
    EXPECT_EQ(checks.calls[1].configurationLength, 77u);
    EXPECT_EQ(checks.calls[1].parameterLength, 80u);
    EXPECT_EQ(checks.calls[3].slot, 3);

    checks.answer = false;
    checks.text = 253;
    EXPECT_FALSE(compare.CompareConfiguration(&text));
    EXPECT_EQ(text, 253) << "the checks' text goes out";

    text = -1;
    // A slot out of range gets the object's own text; the -1 set before keeps the 253 of the
    // previous call from lingering.
    EXPECT_FALSE(compare.CompareSlotParameters(17, &text));
    EXPECT_EQ(text, CZV7ServiceBusOnlineCompare::TextIndexError);
}

TEST_F(OnlineCompareTest, AStationErrorIsReportedOfflineOnceThenNothing)
{
    ASSERT_TRUE(compare.SetActive(true));
    RefreshAndWait();
    station.Apply("sb error 5");
    compare.Refresh();
    // The two reads of the first pair and the refused one make 3. The pause that follows lets the
    // error be taken in and would let a fourth request show.
    ASSERT_TRUE(station.WaitReceived([](const auto& t) { return t.size() == 3; }));
    std::this_thread::sleep_for(100ms);
    LONG text = -1;
    EXPECT_FALSE(compare.CompareModuleParameters(&text));
    EXPECT_EQ(text, CZV7ServiceBusOnlineCompare::TextOffline);
    text = -1;
    EXPECT_FALSE(compare.CompareModuleParameters(&text));
    EXPECT_EQ(text, -1);
    EXPECT_EQ(station.Received().size(), 3u) << "the pair stopped at the refused read";
}

TEST_F(OnlineCompareTest, SwitchingOnAgainReadsAFreshPair)
{
    ASSERT_TRUE(compare.SetActive(true));
    RefreshAndWait();
    ASSERT_TRUE(compare.SetActive(false));
    checks.calls.clear();
    LONG text = -1;
    EXPECT_TRUE(compare.CompareConfiguration(&text)) << "while off the comparisons use what was stored";
    ASSERT_TRUE(compare.SetActive(true));
    // Switching on is enough here, without Refresh, because the object has read before; a fresh
    // object reads nothing when switched on. The second pair brings the requests to 4.
    ASSERT_TRUE(station.WaitReceived([](const auto& t) { return t.size() == 4; }));
    EXPECT_EQ(station.Received(), (std::vector<std::string>{"00 04", "00 02", "00 04", "00 02"}));
}

// Before a comparison the copy is made current: nothing read stays "not
// read" (also while off, where nothing is compared), a stale copy is read
// again while on, and asks to be switched on while off.
TEST_F(OnlineCompareTest, ACompareFindsItsCopyCurrentBeingReadOrNotRead)
{
    using E_COPY = CZV7ServiceBusOnlineCompare::E_COPY;
    LONG text = -1;
    EXPECT_EQ(compare.PrepareCopy(), E_COPY::NotRead);
    EXPECT_FALSE(compare.CompareConfiguration(&text));
    EXPECT_EQ(text, -1);
    EXPECT_TRUE(checks.calls.empty()) << "nothing read is never compared";
    ASSERT_TRUE(compare.SetActive(true));
    EXPECT_EQ(compare.PrepareCopy(), E_COPY::NotRead);

    RefreshAndWait();
    EXPECT_EQ(compare.PrepareCopy(), E_COPY::Current);
    compare.MarkStale();
    EXPECT_EQ(compare.PrepareCopy(), E_COPY::Reading);
    ASSERT_TRUE(station.WaitReceived([](const auto& t) { return t.size() == 4; }));
    const auto end = std::chrono::steady_clock::now() + 10s;
    // The loop calls PrepareCopy again and again while the pair is under way. The final list of
    // four requests shows that this starts no further pair.
    while (compare.PrepareCopy() == E_COPY::Reading && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(2ms);
    EXPECT_EQ(compare.PrepareCopy(), E_COPY::Current);
    EXPECT_EQ(station.Received(), (std::vector<std::string>{"00 04", "00 02", "00 04", "00 02"}));

    ASSERT_TRUE(compare.SetActive(false));
    // Switched off, the copy no longer counts as current, though its contents are kept.
    EXPECT_EQ(compare.PrepareCopy(), E_COPY::NeedsActivation);
    EXPECT_TRUE(compare.CompareConfiguration(&text)) << "what was stored is still compared when asked";
}

// ------------------------------------------------------ connection picture

// A copy of the bundled catalogue with the type numbers of two central
// modules changed, in a temporary folder of its own.
class CatalogueCopy {
public:
    CatalogueCopy()
    {
        // The random part of the name keeps test runs side by side from sharing a folder.
        std::random_device random;
        // Inside a library's folder of its own, whose trust the catalogue's files share.
        m_folder =
            std::filesystem::temp_directory_path() / ("zv7-connection-" + std::to_string(random())) / "XML-Files";
        std::filesystem::create_directories(m_folder);
        std::filesystem::copy(CatalogueServer::BundledCatalogue(), m_folder);
        const std::filesystem::path table = m_folder / "Modul.xml";
        std::ifstream in(table);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        // Modules 30 and 31 are the first two rows named 4180-KPX-ETH and 4170-KPX-EIP.
        text = std::regex_replace(text, std::regex("<TypNr>4180-KPX-ETH</TypNr>"), "<TypNr>1234/56</TypNr>",
                                  std::regex_constants::format_first_only);
        text = std::regex_replace(text, std::regex("<TypNr>4170-KPX-EIP</TypNr>"), "<TypNr>../x</TypNr>",
                                  std::regex_constants::format_first_only);
        // The temporary stream is flushed and closed at the end of this statement, so the table is
        // written out before a server opens it.
        std::ofstream(table, std::ios::trunc) << text;
    }
    ~CatalogueCopy()
    {
        // With an error code, remove_all reports file system errors there instead of throwing, and
        // an exception leaving a destructor would end the program. The parent is removed because
        // it is the randomly named folder, with XML-Files inside it.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder.parent_path(), ignored);
    }
    std::string Folder() const { return m_folder.string() + "/"; }

private:
    std::filesystem::path m_folder;
};

TEST(ConnectionPictureTest, TheTypeNumberNamesTheDrawingBesideTheLibrary)
{
    // Declared ahead of the server, so the folder is removed only after the server has gone.
    CatalogueCopy catalogue;
    CatalogueServer server(catalogue.Folder());
    CLanguageResources language{&KPXStrings};
    LONG moduleId = 30;
    CZV7ModulConnection connection(server.proxy.get(), &moduleId, &language);

    CComBSTR folder;
    // CComBSTR overloads the address operator to give a pointer to its inner BSTR; std::addressof
    // yields the address of the object itself.
    ASSERT_TRUE(GetModuleDirectory(std::addressof(folder)));
    CComBSTR path(L"kept");
    ASSERT_TRUE(connection.GetConnectionPicturePath(std::addressof(path)));
    // The slash of 1234/56 becomes a hyphen; left in place, it would split the name into a folder
    // Conn1234 and a file 56.emf.
    EXPECT_EQ(Text(path), Text(folder) + L"\\Conn1234-56.emf");

    moduleId = 29;  // read at every call
    ASSERT_TRUE(connection.GetConnectionPicturePath(std::addressof(path)));
    EXPECT_EQ(Text(path), Text(folder) + L"\\ConnZV7-KPX-DP.emf") << "a type number without '/' stays as it is";

    for (LONG refused : {9999L, 31L}) {
        moduleId = refused;  // unknown; a type number leading out of the folder
        // Set anew for each case, so that a path written by a refused call would show.
        path = L"kept";
        EXPECT_FALSE(connection.GetConnectionPicturePath(std::addressof(path))) << refused;
        EXPECT_EQ(Text(path), L"kept") << refused;
    }
}

}  // namespace
