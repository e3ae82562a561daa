// A module's process channels against the real database server with the
// bundled catalogue, and a value lookup that says which signals are process
// values. Channels numbered 96 and above are not reached: no module of the
// catalogue has that many signals.
#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/CProcessChannel.h"
#include "hwdb/CExeModule.h"
#include "platform/com/Utf8.h"
#include "platform/com/tests/support/LocalServerSandbox.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace zv7::com;

namespace {

const std::string kProgram = ZV7_BRENKHWDB_PATH;
const std::string kCatalogue = ZV7_HWDB_CATALOGUE_DIR;
// An I/O module of the bundled catalogue with at least three signals.
constexpr LONG kIoModule = 1;

// The module's values: the handles the test marks are signals.
class FakeValueList : public IZV7ValueList {
public:
    // Gives three answers: a handle missing from the map returns false, a known one returns true
    // with bValid 1 or 0. Only the handle and that flag are written, so the rest of the caller's
    // structure stays as it was.
    bool GetValue(LONG handle, T_ZV7_VALUE& out) override
    {
        auto found = signals.find(handle);
        if (found == signals.end())
            return false;
        out.handle = handle;
        out.signal.bValid = found->second ? 1 : 0;
        return true;
    }
    int GetValueCount() override { return static_cast<int>(signals.size()); }
    // Finds nothing by position, so channels can come only from lookups by handle.
    bool GetValueAt(ULONG, T_ZV7_VALUE&) override { return false; }

    std::map<LONG, bool> signals;
};

// Keeps a copy of the setup it was made from, so that a test can read afterwards which signal,
// channel number and protection the factory was handed.
class TestProcessChannelParameter : public CFDTProcessChannelParameter {
public:
    explicit TestProcessChannelParameter(const T_PROCESS_CHANNEL_SETUP& setup)
        : CFDTProcessChannelParameter(static_cast<LONG>(setup.channel), nullptr), setup(setup)
    {
    }
    void GetChannelName(CComBSTR* name) override { *name = (L"Signal " + std::to_wstring(setup.signalHandle)).c_str(); }
    bool SetChannelParameter(CComBSTR) override { return true; }
    bool GetChannelParameter(CGUID, CComBSTR*) override { return false; }
    // The new flag goes into the copy and also to the sink under this channel's number, so the
    // owner hears of a change made at the parameter.
    void SetProtectedByChannelAssignment(bool isProtected) override
    {
        setup.isProtected = isProtected;
        setup.sink->OnProtectedByChannelChanged(setup.channel, isProtected);
    }
    bool Save(IStream*, bool) override { return true; }
    bool Load(IStream*, ULONG) override { return true; }

    T_PROCESS_CHANNEL_SETUP setup;
};

// Saves into a fresh memory stream and returns the raw bytes. TRUE lets the stream free its memory
// with its last reference.
std::string BlockOf(CProcessChannel& channels)
{
    CComPtr<IStream> stream;
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    EXPECT_TRUE(channels.Save(stream, false));
    std::string bytes;
    GetMemoryStreamBytes(stream, bytes);
    return bytes;
}

// Hands the result of Load back instead of expecting success, because the tests also feed it
// blocks that must be refused.
bool LoadBlock(CProcessChannel& channels, const std::string& bytes)
{
    CComPtr<IStream> stream;
    CreateMemoryStream(bytes.data(), bytes.size(), &stream);
    return channels.Load(stream);
}

class ProcessChannels : public ::testing::Test {
protected:
    // Runs once before the first SetUp, so the variable is in the environment before the program
    // is spawned.
    static void SetUpTestSuite() { ::setenv(CExeModule::IdleTimeoutVariable, "300", 1); }
    static void TearDownTestSuite() { ::unsetenv(CExeModule::IdleTimeoutVariable); }
    void SetUp() override
    {
        // The registration run must have ended with 0 before the proxy is created. The catalogue
        // path follows, and only then are signal handles asked for.
        ASSERT_EQ(LocalServerSandbox::WaitFor(LocalServerSandbox::Spawn({kProgram, "-RegServer"})), 0);
        database = std::make_unique<CBrenkHWDBProxy>();
        ASSERT_TRUE(database->setXMLSchemaPath(CComBSTR(Utf8ToWide(kCatalogue).c_str())));
        // Positions 0 and 2 of the module's signal list are process values.
        for (ULONG position = 0; position < 3; ++position) {
            LONG handle = 0;
            ASSERT_TRUE(database->getSignalHandle(kIoModule, position, &handle));
            handles.push_back(handle);
            values.signals[handle] = position != 1;
        }
        // The rest of the list is known to the lookup, and no process value.
        LONG handle = 0;
        // The first position without a handle ends the list; 1000 is only an upper bound. Every
        // handle found has to be in the map, because one unknown handle makes CreateChannels
        // return false.
        for (ULONG position = 3; position < 1000 && database->getSignalHandle(kIoModule, position, &handle); ++position)
            values.signals[handle] = false;
    }

    // Declared before the proxy, so it is constructed first and destroyed last: the proxy is gone
    // before the sandbox is taken down.
    LocalServerSandbox sandbox{{CLSID_CBrenkHWDB}};
    std::unique_ptr<CBrenkHWDBProxy> database;
    std::vector<LONG> handles;
    FakeValueList values;
    LONG moduleId = kIoModule;
    FDTXMLMsg* xmlMsg = nullptr;
    // Holds the parameters in order of creation, across all CProcessChannel objects of a test. The
    // pointers are for looking only: the factory returns the same pointer to its caller, and the
    // fixture deletes none.
    std::vector<TestProcessChannelParameter*> made;
    CProcessChannel::Factory factory = [this](const T_PROCESS_CHANNEL_SETUP& setup) {
        made.push_back(new TestProcessChannelParameter(setup));
        return made.back();
    };
};

TEST_F(ProcessChannels, OneChannelPerProcessValueInSignalOrder)
{
    CProcessChannel channels(database.get(), &moduleId, &values, &xmlMsg, factory);
    ASSERT_TRUE(channels.CreateChannels(T_DEVICE_TYPE_INFO()));
    ASSERT_EQ(2u, channels.GetChannelCount());
    EXPECT_EQ(handles[0], made[0]->setup.signalHandle);
    EXPECT_EQ(handles[2], made[1]->setup.signalHandle);
    // Channel numbers count process values, not signal positions: position 1 is skipped, so the
    // signal at position 2 becomes channel 1.
    EXPECT_EQ(1u, made[1]->setup.channel);

    CComBSTR name;
    VARIANT_BOOL more = VARIANT_FALSE;
    // VARIANT_TRUE starts again at the first channel and VARIANT_FALSE goes on from there.
    // std::addressof is needed because a plain & on a CComBSTR gives a BSTR*.
    EXPECT_TRUE(channels.GetNextChannelName(VARIANT_TRUE, std::addressof(name), &more));
    EXPECT_EQ(CComBSTR((L"Signal " + std::to_wstring(handles[0])).c_str()), name);
    EXPECT_TRUE(channels.GetNextChannelName(VARIANT_FALSE, std::addressof(name), &more));
    // Still true at the last of the two names: it says that this call delivered a name, not that
    // another one follows.
    EXPECT_EQ(VARIANT_TRUE, more);
    // Asking twice shows that the end is stable and does not wrap round to the first name. The
    // flag is set to true beforehand, so the false must come from the call.
    for (int call = 0; call < 2; ++call) {
        more = VARIANT_TRUE;
        EXPECT_FALSE(channels.GetNextChannelName(VARIANT_FALSE, std::addressof(name), &more));
        EXPECT_EQ(VARIANT_FALSE, more);
    }
    EXPECT_FALSE(channels.GetChannelName(2, std::addressof(name)));

    // A value the lookup does not know ends the creation with false.
    values.signals.erase(handles[2]);
    EXPECT_FALSE(channels.CreateChannels(T_DEVICE_TYPE_INFO()));
    // The channel made before the failure stays. A count of 1 also shows that the two channels of
    // the first creation were dropped, otherwise it would be 3.
    EXPECT_EQ(1u, channels.GetChannelCount());
}

TEST_F(ProcessChannels, ModuleWithoutSignalsHasNoChannels)
{
    // The module has no signals in the catalogue. An empty list counts as success, unlike a signal
    // the lookup does not know.
    moduleId = 987654;
    CProcessChannel channels(database.get(), &moduleId, &values, &xmlMsg, factory);
    EXPECT_TRUE(channels.CreateChannels(T_DEVICE_TYPE_INFO()));
    EXPECT_EQ(0u, channels.GetChannelCount());
    VARIANT_BOOL more = VARIANT_TRUE;
    CComBSTR name;
    EXPECT_FALSE(channels.GetNextChannelName(VARIANT_TRUE, std::addressof(name), &more));
    EXPECT_EQ(VARIANT_FALSE, more);
}

TEST_F(ProcessChannels, ProtectedFlagsArePersistedAndComeBackAtTheNextCreation)
{
    CProcessChannel channels(database.get(), &moduleId, &values, &xmlMsg, factory);
    ASSERT_TRUE(channels.CreateChannels(T_DEVICE_TYPE_INFO()));
    channels.SetProtectedByChannelAssignment(1, VARIANT_TRUE);
    std::string bytes = BlockOf(channels);
    // Four bytes of version and one byte for each of 96 channels, so the flag of channel n is at
    // offset 4 + n, whether or not the channel exists.
    ASSERT_EQ(100u, bytes.size());
    // The length is given because the literal begins with zero bytes and would otherwise make an
    // empty string. The version has its lowest byte last, which is why index 3 is changed below.
    EXPECT_EQ(std::string("\0\0\0\1", 4), bytes.substr(0, 4));  // version
    EXPECT_EQ(0, bytes[4]);  // channel 0
    EXPECT_EQ(1, bytes[5]);  // channel 1 protected

    // The value 1 is no -1: it unprotects.
    channels.SetProtectedByChannelAssignment(1, 1);
    EXPECT_EQ(0, BlockOf(channels)[5]);

    CProcessChannel loaded(database.get(), &moduleId, &values, &xmlMsg, factory);
    std::string wrongVersion = bytes;
    wrongVersion[3] = 2;
    EXPECT_FALSE(LoadBlock(loaded, wrongVersion));
    EXPECT_FALSE(LoadBlock(loaded, bytes.substr(0, 99)));
    // Both refused blocks carry a 1 for channel 1, so a 0 here shows that a refused block leaves
    // the flags untouched, even one that is short by just its last byte.
    EXPECT_EQ(0, BlockOf(loaded)[5]);
    // Loading comes before any channel exists. The flags wait in the object until CreateChannels
    // passes them on in each setup.
    ASSERT_TRUE(LoadBlock(loaded, bytes));
    // Without this, indexes 0 and 1 would still be the parameters of the first object.
    made.clear();
    ASSERT_TRUE(loaded.CreateChannels(T_DEVICE_TYPE_INFO()));
    EXPECT_FALSE(made[0]->setup.isProtected);
    EXPECT_TRUE(made[1]->setup.isProtected);
}

}  // namespace
