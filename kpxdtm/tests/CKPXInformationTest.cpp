// The central module's device types from the bundled catalogue through the
// real database server: every central module, PROFIBUS first, and the data
// set takes only those as its device type.
#include "dtmcore/CBrenkHWDBProxy.h"
#include "dtmcore/CDataSetFunctions.h"
#include "dtmcore/CLanguageResources.h"
#include "hwdb/CExeModule.h"
#include "kpxdtm/CKPXInformation.h"
#include "kpxdtm/CKPXParameter.h"
#include "kpxdtm/KPXStringTable.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/Utf8.h"
#include "platform/com/tests/support/LocalServerSandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using zv7::com::Utf8ToWide;

// From the bundled catalogue: central modules on PROFIBUS and on Ethernet,
// and an I/O module.
constexpr LONG ProfibusModule = 29;
constexpr LONG EthernetModule = 30;
constexpr LONG IoModule = 1;

// Each test runs against its own catalogue server: SetUp registers the server executable inside
// the sandbox, then opens a proxy on the bundled catalogue. If an ASSERT in SetUp fails, the test
// body is skipped but TearDown still runs.
class CKPXInformationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv(CExeModule::IdleTimeoutVariable, "300", 1);
        // COM must be up on this thread before the proxy is made, and the registration has to end
        // with 0 before anything asks for the server's class.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ASSERT_EQ(0, LocalServerSandbox::WaitFor(LocalServerSandbox::Spawn({ZV7_BRENKHWDB_PATH, "-RegServer"})));
        database = std::make_shared<CBrenkHWDBProxy>();
        ASSERT_TRUE(database->setXMLSchemaPath(CComBSTR(Utf8ToWide(ZV7_HWDB_CATALOGUE_DIR).c_str())));
    }
    void TearDown() override
    {
        // The proxy has to let go of its COM objects before CoUninitialize ends COM on this
        // thread.
        database.reset();
        CoUninitialize();
        ::unsetenv(CExeModule::IdleTimeoutVariable);
    }

    // Declared first, so it is destroyed last, after the proxy.
    LocalServerSandbox sandbox{{CLSID_CBrenkHWDB}};
    std::shared_ptr<CBrenkHWDBProxy> database;
    CLanguageResources language{&KPXStrings};
};

TEST_F(CKPXInformationTest, DeviceTypesAreTheCatalogueCentralModulesKindAfterKind)
{
    CKPXInformation information(CComBSTR(L"3.0.0.1"), CComBSTR(L"2026-12-17"), database, &language);
    std::vector<std::wstring> subDeviceTypes;
    T_DEVICE_TYPE_INFO info;
    // An argument of 1 starts the enumeration and 0 continues it, so the first pass calls with 1
    // and the later ones with 0 until the call answers false. The limit of 100 ends the loop
    // should the enumeration never do so.
    for (BYTE first = 1; subDeviceTypes.size() < 100 && information.GetDeviceTypeInfo(first, &info); first = 0) {
        subDeviceTypes.emplace_back(info.subDeviceType.m_str);
        EXPECT_EQ(158u, info.manufacturerId);
        EXPECT_EQ(1178u, info.deviceTypeId);
        EXPECT_STREQ(L"BRENK", info.vendor.m_str);
        EXPECT_STREQ(L"3.0.0.1", info.version.m_str);
    }
    const auto profibus = std::find(subDeviceTypes.begin(), subDeviceTypes.end(), L"29");
    const auto ethernet = std::find(subDeviceTypes.begin(), subDeviceTypes.end(), L"30");
    ASSERT_NE(subDeviceTypes.end(), profibus);
    ASSERT_NE(subDeviceTypes.end(), ethernet);
    // Compares positions in the list: the PROFIBUS module comes before the Ethernet one. The two
    // ASSERTs above make sure that neither iterator is the end.
    EXPECT_LT(profibus, ethernet);
    EXPECT_EQ(subDeviceTypes.end(), std::find(subDeviceTypes.begin(), subDeviceTypes.end(), L"1"));
    // A first call starts again.
    ASSERT_TRUE(information.GetDeviceTypeInfo(1, &info));
    // The enumeration had run to its end, so getting the first entry again shows that 1 resets it.
    EXPECT_EQ(subDeviceTypes.front(), std::wstring(info.subDeviceType.m_str));

    T_VERSION_INFO version;
    information.GetVersionInformation(&version);
    EXPECT_STREQ(L"GatewayDTM ZV7 KPX", version.name.m_str);
}

TEST_F(CKPXInformationTest, DataSetTakesOnlyACentralModule)
{
    CDataSetFunctions functions;
    CKPXParameter parameter(&functions, &language, database);
    EXPECT_FALSE(parameter.SetDeviceType(DTMDeviceTypeElement(IoModule)));
    // The refused type leaves the module id at 0, which is no partial takeover.
    EXPECT_EQ(0, parameter.GetModuleId());
    // The second pass also shows that an accepted module can be replaced by another.
    for (LONG module : {ProfibusModule, EthernetModule}) {
        EXPECT_TRUE(parameter.SetDeviceType(DTMDeviceTypeElement(module)));
        EXPECT_EQ(module, parameter.GetModuleId());
    }
    // Starts as true so that the false expected below has to come from the call; the last module
    // set was 30, the Ethernet one.
    bool profibus = true;
    ASSERT_TRUE(parameter.IsProfibusModule(&profibus));
    EXPECT_FALSE(profibus);
}

}  // namespace
