// The data set's generic part with the test flavour: the persisted stream
// byte for byte, cut and refused streams, the language choice, the channel
// sets and the channel rename under the data-set lock.
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "dtmcore/CDataSetFunctions.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CLanguageResources.h"

#include "support/FullStream.h"
#include "support/FrameCalls.h"
#include "support/TestFlavourParameter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace dtmcore_test;

// Returns the checked-in stream as raw bytes. If the file can't be opened, the result is an empty
// string, so the byte comparison in the test fails instead of this helper throwing.
std::string GoldenNewDataSet()
{
    // Binary mode is needed because a text-mode read on Windows would turn CR LF pairs into LF and
    // stop at byte 0x1A, and the stream holds arbitrary bytes.
    std::ifstream file(std::filesystem::path(ZV7_SOURCE_ROOT) / "dtmcore" / "tests" / "data" / "new-data-set.stream",
                       std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The length is passed along with the data, so zero bytes inside a stream survive. The cut-stream
// tests depend on that.
CComPtr<IStream> StreamOf(const std::string& bytes)
{
    CComPtr<IStream> stream;
    zv7::com::CreateMemoryStream(bytes.data(), bytes.size(), &stream);
    return stream;
}

std::wstring ChannelText(const CDtmParameter& dataSet, ULONG key)
{
    CFDTChannelParameter* parameter = nullptr;
    if (!dataSet.GetChannelParameter(key, &parameter))
        return L"<none>";
    CComBSTR text;
    // std::addressof yields the address of the CComBSTR object itself, whatever an operator& of
    // that class would do.
    parameter->GetChannelText(std::addressof(text));
    return text.m_str ? text.m_str : L"";
}

// Both numbers that GetState reports, compared in one expectation. The defaulted operator== checks
// modified and state together.
struct State {
    LONG modified;
    LONG state;
    bool operator==(const State&) const = default;
};

State StateOf(const CDtmParameter& dataSet)
{
    // Starts at -1, which no expectation here uses, so a GetState that writes nothing can't pass
    // for the state {0, 0}.
    State state{-1, -1};
    dataSet.GetState(&state.modified, &state.state);
    return state;
}

class DataSet : public ::testing::Test {
protected:
    // A new data set as IPersistStreamInit::InitNew and IDtm::InitNew leave it.
    std::string SavedNewDataSet()
    {
        // The device type comes first because it makes the channels whose records belong in the
        // stream; InitNew then initialises the data set's own part and leaves it modified. After
        // the successful save the modified number is expected to be back at 0, although false is
        // passed as the second argument.
        CTestParameter dataSet(&functions, &language);
        EXPECT_TRUE(dataSet.InitNewDeviceType(DTMDeviceTypeElement()));
        EXPECT_EQ(S_OK, dataSet.InitNew());
        CComPtr<IStream> stream;
        // A null handle lets the stream allocate its own memory and grow with the writes. TRUE
        // frees that memory with the last reference, so the bytes are copied out before the stream
        // goes.
        CreateStreamOnHGlobal(nullptr, TRUE, &stream);
        EXPECT_EQ(S_OK, dataSet.Save(stream, false));
        EXPECT_EQ((State{0, 0}), StateOf(dataSet));
        std::string bytes;
        zv7::com::GetMemoryStreamBytes(stream, bytes);
        return bytes;
    }

    // Every data set of a test gets the addresses of these two objects, so they have to outlive
    // it. The data sets are locals of the test body and the fixture goes after them.
    CDataSetFunctions functions;
    CLanguageResources language;
};

TEST_F(DataSet, NewDataSetWritesVersionOwnDataAndOneRecordPerChannelAndLoadsBack)
{
    const std::string bytes = SavedNewDataSet();
    EXPECT_EQ(GoldenNewDataSet(), bytes);

    CTestParameter loaded(&functions, &language);
    EXPECT_EQ(S_OK, loaded.Load(StreamOf(bytes)));
    EXPECT_EQ((State{0, CDtmParameter::StateLoaded}), StateOf(loaded));
    EXPECT_EQ(L"Slot 01", ChannelText(loaded, 0));
    EXPECT_EQ(L"Slot 02", ChannelText(loaded, 1));
    // Device type 0 has two channels, so key 2 is the first one past the end.
    EXPECT_EQ(L"<none>", ChannelText(loaded, 2));
    // A change after loading moves the state from StateLoaded to StateChanged as well as setting
    // the modified number. A new data set that is modified stays at state 0 instead.
    loaded.SetModified();
    EXPECT_EQ((State{1, CDtmParameter::StateChanged}), StateOf(loaded));
}

TEST_F(DataSet, EveryCutStreamFailsToLoadAndLeavesTheDataSetAsItWas)
{
    const std::string bytes = SavedNewDataSet();
    // Tries each prefix from 0 bytes up to one byte short of the whole stream. A fresh data set
    // per round keeps the remains of one failed load from hiding the next failure, and the
    // streamed length tells which cut broke.
    for (size_t length = 0; length < bytes.size(); ++length) {
        CTestParameter dataSet(&functions, &language);
        ASSERT_EQ(E_FAIL, dataSet.Load(StreamOf(bytes.substr(0, length)))) << length;
        ASSERT_EQ((State{0, 0}), StateOf(dataSet)) << length;
        ASSERT_EQ(L"<none>", ChannelText(dataSet, 0)) << length;
    }
    // Not even the version is whole: also a data set with nothing else to read fails.
    CTestParameter empty(&functions, &language, 0, false);
    // The explicit length is needed because a std::string built from the literal alone would end
    // at the first zero byte. Two bytes are half of the four-byte version; the four bytes 0, 0, 0,
    // 2 further down are a whole one, and enough for a data set with no channels.
    EXPECT_EQ(E_FAIL, empty.Load(StreamOf(std::string("\0\0", 2))));
    EXPECT_EQ((State{0, 0}), StateOf(empty));
    EXPECT_EQ(S_OK, empty.Load(StreamOf(std::string("\0\0\0\2", 4))));
}

TEST_F(DataSet, StreamThatRefusesWritesFailsTheSaveAndKeepsTheDataSetModified)
{
    // The capacities stop the save at different depths: 0 before the first byte, 2 inside the
    // four-byte version, 4 right behind it, and 600 and 1575 further into the records.
    for (ULONG capacity : {0u, 2u, 4u, 600u, 1575u}) {
        CTestParameter dataSet(&functions, &language);
        ASSERT_TRUE(dataSet.InitNewDeviceType(DTMDeviceTypeElement()));
        ASSERT_EQ(S_OK, dataSet.InitNew());
        CComPtr<FullStream> full(new FullStream(capacity));
        EXPECT_EQ(E_FAIL, dataSet.Save(full, true)) << capacity;
        // Save was told to clear the modified mark, but must not do so after a failed write, or
        // the change would count as stored and be lost.
        EXPECT_EQ((State{1, 0}), StateOf(dataSet)) << capacity;
    }
}

TEST_F(DataSet, ChannelSetThatCannotBeMadeWholeIsDropped)
{
    CTestParameter dataSet(&functions, &language);
    // The second channel fails after the first was already made. Key 0 must then be empty too, as
    // half a set would not match the records of a stream.
    dataSet.failingIndex = 1;
    EXPECT_FALSE(dataSet.InitNewDeviceType(DTMDeviceTypeElement()));
    EXPECT_EQ(L"<none>", ChannelText(dataSet, 0));
    // SavedNewDataSet builds a data set of its own without the failing index, so the stream is
    // complete and the failure comes from making the channels while loading.
    EXPECT_EQ(E_FAIL, dataSet.Load(StreamOf(SavedNewDataSet())));
    EXPECT_EQ((State{0, 0}), StateOf(dataSet));

    // Each set comes behind the present ones.
    dataSet.failingIndex = -1;
    ASSERT_TRUE(dataSet.CreateChannelParameters());
    ASSERT_TRUE(dataSet.CreateChannelParameters());
    CFDTChannelParameter* fourth = nullptr;
    ASSERT_TRUE(dataSet.GetChannelParameter(3, &fourth));
    // Two sets of two channels take the keys 0, 1 and 2, 3. Key 3 is thus the second channel of
    // the second set, and its channel number is 1 because numbers count within a set.
    EXPECT_EQ(1, fourth->GetChannelNumber());
}

TEST_F(DataSet, LanguageIdsAndName)
{
    CTestParameter dataSet(&functions, &language);
    const struct {
        LONG id;
        VARIANT_BOOL answer;
        LONG language;
    } cases[] = {{1031, VARIANT_TRUE, 0}, {1036, VARIANT_FALSE, 0}, {1033, VARIANT_TRUE, 1}, {0, VARIANT_FALSE, 1}};
    // The rows build on one another, as they run on one data set. A refused id has to leave the
    // language of the row before: 1036 keeps 0 from 1031, and 0 keeps 1 from 1033.
    for (const auto& change : cases) {
        // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an answer that was not written
        // shows up.
        VARIANT_BOOL result = 7;
        EXPECT_EQ(change.answer, dataSet.SetLanguage(change.id, &result)) << change.id;
        EXPECT_EQ(change.answer, result) << change.id;
        LONG current = -1;
        dataSet.GetLanguage(&current);
        EXPECT_EQ(change.language, current) << change.id;
    }

    dataSet.SetName(CComBSTR(std::wstring(300, L'n')));
    CComBSTR name;
    ASSERT_TRUE(dataSet.GetName(std::addressof(name)));
    // A name of 300 characters is accepted and comes back with exactly NameLength characters.
    EXPECT_EQ(static_cast<unsigned>(CDtmParameter::NameLength), name.Length());
}

TEST_F(DataSet, InitNewWithoutChannelsOnlyInitialisesTheOwnData)
{
    CTestParameter dataSet(&functions, &language);
    EXPECT_EQ(S_OK, dataSet.InitNew());
    // No device type was set, so there are no channels, yet InitNew succeeds and marks the data
    // set as modified.
    EXPECT_EQ((State{1, 0}), StateOf(dataSet));
}

// The channel's rename against a recording frame.
class ChannelRename : public ::testing::Test {
protected:
    ChannelRename()
    {
        // The body runs after the members are built, so the addresses handed over are valid. The
        // user level given next is one that may rename; a later test swaps it for one that may
        // not.
        functions.SetEnvironment(&xmlMsg, &properties);
        functions.SetUserInformation(
            L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><FDTUserInformation projectName='P' userName='U' "
            L"userLevel='planningEngineer' oemService='false' administrator='false'/></FDT>");
    }
    std::wstring Name()
    {
        CComBSTR text;
        channel.GetChannelText(std::addressof(text));
        return text.m_str ? text.m_str : L"";
    }

    // The order of these members matters: properties is built from frame, and channel keeps a
    // pointer to functions. Destruction runs backwards, so the channel goes before the objects it
    // uses.
    FDTXMLMsg xmlMsg{fdttest::SchemaFolderText()};
    std::shared_ptr<zv7::frame::CFrameCore> frame = dtmcore_test::MakeFrame({L"KPX_1"});
    CDtmProperties properties{frame->Container(L"KPX_1"), CComBSTR(L"KPX_1")};
    CDataSetFunctions functions;
    CTestChannelParameter channel{0, &functions};
};

TEST_F(ChannelRename, LocksRenamesSavesAndUnlocks)
{
    EXPECT_TRUE(channel.SetChannelParameter(CComBSTR(L"Pump A")));
    EXPECT_EQ(L"Pump A", Name());
    // The save request and the change report have to reach the frame while the lock is still held.
    // The blank at the end of the OnParameterChanged entry is part of the recorded text.
    EXPECT_EQ((std::vector<std::wstring>{L"LockDataSet KPX_1", L"SaveRequest KPX_1", L"OnParameterChanged KPX_1 ",
                                         L"UnlockDataSet KPX_1"}),
              FrameCalls(*frame));
    EXPECT_FALSE(functions.IsLocked());
}

TEST_F(ChannelRename, RefusedLockKeepsTheOldName)
{
    channel.InitChannel();
    // The frame call itself succeeds with S_OK and the refusal stands only in the result value, so
    // looking at the HRESULT alone would take this for a lock.
    dtmcore_test::Answer(*frame, "LockDataSet", S_OK, VARIANT_FALSE);
    EXPECT_FALSE(channel.Rename(CComBSTR(L"Pump A")));
    EXPECT_EQ(L"Slot 01", Name());
    EXPECT_TRUE(FrameCallsOf(*frame, L"SaveRequest").empty());
}

TEST_F(ChannelRename, DataSetAlreadyLockedRenamesUnderThatLock)
{
    BYTE request = 1;
    // A null GUID would mean that the lock was refused. The GUID is the key that UnlockDataSet
    // needs later.
    const CGUID pageLock = functions.LockDataSet(0, &request);
    ASSERT_FALSE(pageLock.IsNull());

    EXPECT_TRUE(channel.Rename(CComBSTR(L"Pump A")));
    EXPECT_EQ(L"Pump A", Name());
    // The one lock call is the page's own from above. The rename takes no second lock and must not
    // give back the one it found.
    EXPECT_EQ(1u, FrameCallsOf(*frame, L"LockDataSet").size());
    EXPECT_TRUE(FrameCallsOf(*frame, L"UnlockDataSet").empty());
    // The page still owns its lock and can give it back.
    EXPECT_TRUE(functions.UnlockDataSet(pageLock));

    // The level is still checked under a held lock.
    functions.SetUserInformation(
        L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><FDTUserInformation projectName='P' userName='U' "
        L"userLevel='operator' oemService='false' administrator='false'/></FDT>");
    request = 1;
    // The operator still gets the lock, so the refusal of the rename that follows comes from the
    // user level and not from the locking.
    ASSERT_FALSE(functions.LockDataSet(0, &request).IsNull());
    EXPECT_FALSE(channel.Rename(CComBSTR(L"Pump B")));
    EXPECT_EQ(L"Pump A", Name());
}

TEST(ChannelProtocol, StationBusHasItsIdAndAKindWithoutOneAFreshGuidEachTime)
{
    CTestChannelParameter channel(0, nullptr);
    CGUID id;
    channel.GetProtocolId(&id);
    EXPECT_EQ(CGUID(L"3B0709A4-037D-4d97-AA7F-29145B95CEC2"), id);
    EXPECT_NE(CGUID(L"036D1498-387B-11D4-86E1-00E0987270B9"), id);

    // This kind has no fixed id, and two calls on the same channel give different GUIDs. A caller
    // therefore can't recognise such a protocol by comparing ids.
    channel.SetProtocol(7, 0);
    CGUID first;
    CGUID second;
    channel.GetProtocolId(&first);
    channel.GetProtocolId(&second);
    EXPECT_NE(first, second);
}

}  // namespace
