// The stub HART device DTM driven through zv7frame in process: created with
// each device type below a channel of the frame's test gateway (a HART
// device has no place at the top), its parameter document as "params"
// shows it, kept in the project between runs, and an unknown type refused;
// a changed document is taken, except by the refusing type.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>

#include "frame/CFrameApplication.h"
#include "platform/com/CComBSTR.h"
#include "platform/com/CComPtr.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/tests/support/PrivateRegistry.h"
#include "platform/fdt/IDtm.h"
#include "platform/fdt/IDtmParameter.h"

using namespace zv7::frame;
namespace fs = std::filesystem;

namespace {

// The two libraries are registered once for the suite, while folder and project are new for each
// test, so instances created by one test never appear in the project of another.
class HartDeviceDtmTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The registry comes first because both register runs below are meant to write into it;
        // TearDownTestSuite drops it after the last test.
        registry = std::make_unique<PrivateRegistry>();
        std::ostringstream out, err;
        ASSERT_EQ(RunFrame({"register", ZV7_HART_DEVICE_DTM}, out, err), EXIT_DONE) << err.str();
        ASSERT_EQ(RunFrame({"register", ZV7_FRAME_TEST_DTM}, out, err), EXIT_DONE) << err.str();
    }
    static void TearDownTestSuite() { registry.reset(); }

    void SetUp() override
    {
        std::random_device random;
        // Two random draws in the name keep the folders of test processes running at the same time
        // apart.
        folder = fs::temp_directory_path() / ("zv7hart-test-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(folder);
        project = folder / "plant.zv7p";
        std::ostringstream out, err;
        // The later runs name this same project file with -p, so it must exist before a test
        // creates an instance in it.
        ASSERT_EQ(RunFrame({"-p", project.string(), "new"}, out, err), EXIT_DONE) << err.str();
    }
    void TearDown() override { fs::remove_all(folder); }

    // Runs one command with the shared options put in front of it and the frame's waits shortened.
    // The error text is kept in lastError even when the run succeeds, so a test can also look for
    // warnings; the next run overwrites it.
    int Run(std::vector<std::string> arguments, std::string* output = nullptr)
    {
        FrameSeams seams;
        seams.second = std::chrono::milliseconds(100);
        seams.releaseWait = std::chrono::milliseconds(500);
        std::vector<std::string> all = {"--schemas",      ZV7_FRAME_SCHEMA_FOLDER, "-p",
                                        project.string(), "--check-documents",     "--out",
                                        folder.string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::ostringstream out, err;
        const int code = RunFrame(all, out, err, seams);
        lastError = err.str();
        if (output)
            *output = out.str();
        return code;
    }

    static inline std::unique_ptr<PrivateRegistry> registry;
    fs::path folder, project;
    std::string lastError;
};

}  // namespace

TEST_F(HartDeviceDtmTest, EachTypeHandsOutItsKindOfAddress)
{
    // A row holds a device type, a text its parameter document must contain and one it must not.
    // Type 4 carries no address at all, so its row expects a DtmDevice element with nothing but
    // the tag.
    struct Case {
        const char* type;
        const char* shows;
        const char* lacks;
    } cases[] = {
        {"1", "busAddress=\"3\"", "SlaveAddress"},   {"2", "slaveAddress=\"5\"", "MasterSlaveBus"},
        {"3", "thisNode=\"291\"", "MasterSlaveBus"}, {"4", "<DtmDevice fdt:tag=\"DEV4\"/>", "BusInformation"},
        {"5", "busAddress=\"3\"", "SlaveAddress"},
    };
    // Type "2", for example, makes gateway GW2 and device DEV2; the document must then hold
    // slaveAddress="5" and no MasterSlaveBus.
    for (const Case& c : cases) {
        const std::string tag = std::string("DEV") + c.type;
        const std::string gateway = std::string("GW") + c.type;
        // A port of the test gateway takes a single child, so every type gets a gateway of its own
        // and finds "Port 2" free.
        ASSERT_EQ(Run({"create", "ZV7Test.FrameDtm", gateway, "--type", "1"}), EXIT_DONE) << lastError;
        ASSERT_EQ(Run({"create", "ZV7Test.HartDeviceDtm", tag, "--type", c.type, "--parent", gateway, "--channel",
                       "Port 2"}),
                  EXIT_DONE)
            << c.type << lastError;
        std::string output;
        // This is a separate run from the create above, so the document shown has gone through the
        // project file.
        ASSERT_EQ(Run({"params", tag}, &output), EXIT_DONE) << c.type << lastError;
        EXPECT_NE(output.find(c.shows), std::string::npos) << c.type << output;
        EXPECT_EQ(output.find(c.lacks), std::string::npos) << c.type;
        EXPECT_NE(output.find("fdt:tag=\"" + tag + "\""), std::string::npos) << c.type;
        EXPECT_NE(output.find(std::string("subDeviceType=\"") + c.type + "\""), std::string::npos) << c.type;
        // lastError holds the params run alone here; the output of the create runs has been
        // overwritten.
        EXPECT_EQ(lastError.find("warning"), std::string::npos) << c.type << lastError;
    }
}

TEST_F(HartDeviceDtmTest, UnknownTypeIsRefused)
{
    // No parent is given either, so the text check below matters: a refusal for the missing parent
    // would not name device type 6.
    EXPECT_EQ(Run({"create", "ZV7Test.HartDeviceDtm", "DEV6", "--type", "6"}), EXIT_USAGE);
    EXPECT_NE(lastError.find("has no device type 6"), std::string::npos) << lastError;
}

TEST_F(HartDeviceDtmTest, ChangedDocumentsAreTakenExceptByTheRefusingType)
{
    // This test calls the DTM directly instead of through RunFrame, so it has to initialise COM on
    // its own thread.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    // Types 1 and 5 both start with bus address 3, so the same edit serves the accepting and the
    // refusing type.
    for (const wchar_t* type : {L"1", L"5"}) {
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(L"ZV7Test.HartDeviceDtm", &clsid), S_OK);
        // The interface pointers live inside the loop body and are therefore released before
        // CoUninitialize is reached.
        CComPtr<IDtm> dtm;
        ASSERT_EQ(dtm.CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER), S_OK);
        VARIANT_BOOL result = VARIANT_FALSE;
        const std::wstring init = std::wstring(L"<FDT xmlns=\"x-schema:DTMInitSchema.xml\" "
                                               L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">"
                                               L"<fdt:DtmDeviceType subDeviceType=\"") +
                                  type + L"\"/></FDT>";
        // The subDeviceType in this document tells the DTM which type to be, so the call comes
        // before the first GetParameters.
        ASSERT_EQ(dtm->InitNew(CComBSTR(init.c_str()), &result), S_OK);
        ASSERT_EQ(result, VARIANT_TRUE) << type;
        CComQIPtr<IDtmParameter> parameter(dtm);
        ASSERT_TRUE(parameter);
        CComBSTR path(L"FDT"), before, after;
        ASSERT_EQ(parameter->GetParameters(path, &before), S_OK);
        std::wstring changed = before.ToWString();
        const std::wstring old = L"busAddress=\"3\"";
        const std::size_t at = changed.find(old);
        // Without this stop, replace would throw std::out_of_range for a position of npos.
        ASSERT_NE(at, std::wstring::npos) << type;
        changed.replace(at, old.size(), L"busAddress=\"7\"");
        // A refusal is reported through result, not through the return code: both types must
        // return S_OK.
        EXPECT_EQ(parameter->SetParameters(path, CComBSTR(changed.c_str()), &result), S_OK);
        const bool refusing = std::wstring(type) == L"5";
        EXPECT_EQ(result, refusing ? VARIANT_FALSE : VARIANT_TRUE) << type;
        ASSERT_EQ(parameter->GetParameters(path, &after), S_OK);
        // Type 1 must give back the edited text character for character, now with address 7; type
        // 5 must still give the first text with address 3.
        EXPECT_EQ(after.ToWString(), refusing ? before.ToWString() : changed) << type;
    }
    CoUninitialize();
}
