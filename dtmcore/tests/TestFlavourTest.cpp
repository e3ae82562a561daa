// The seam between the core and a DTM library, over the test flavour: what
// its factory makes and what its records carry.
#include "common/helperclass/CCommunication.h"
#include "dtmcore/CDataSetFunctions.h"
#include "dtmcore/CDtmParameter.h"
#include "dtmcore/CLanguageResources.h"

#include "support/TestFlavour.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace dtmcore_test;

// Follows the core's own path: the flavour record makes the constructors object, and that makes
// data set, information and communication. Each result goes into a unique_ptr, as the caller owns
// it.
TEST(TestFlavour, FactoryMakesTheDataSetAndTheInformation)
{
    for (const T_DTM_FLAVOUR* flavour : {&StrictTestFlavour, &LenientTestFlavour}) {
        std::unique_ptr<CDtmSpeficConstructors> constructors(flavour->createConstructors(nullptr, nullptr));
        ASSERT_TRUE(constructors);
        // Declared before the data set that receives its address, so it is destroyed after it.
        CDataSetFunctions functions;
        std::unique_ptr<CDtmParameter> dataSet(constructors->createParameter(&functions));
        ASSERT_TRUE(dataSet);
        EXPECT_EQ(2u, dataSet->GetChannelCount());
        // The base answers of the data set that the core asks.
        EXPECT_TRUE(dataSet->InstallSchemaFiles(CComBSTR(L"schemas")));
        EXPECT_EQ(0u, dataSet->GetProcessChannelCount());
        EXPECT_EQ(E_FAIL, dataSet->GetDeviceStatusDocument(nullptr));

        std::unique_ptr<CDtmInformation> information(
            constructors->createInformation(CComBSTR(L"1.2.3.4"), CComBSTR(L"2009-03-05")));
        T_VERSION_INFO version;
        ASSERT_TRUE(information->GetVersionInformation(&version));
        EXPECT_EQ(CComBSTR(L"Test DTM"), version.name);
        EXPECT_EQ(CComBSTR(L"1.2.3.4"), version.version);
        EXPECT_EQ(CComBSTR(L"2009-03-05"), version.date);
        T_DEVICE_TYPE_INFO type;
        ULONG types = 0;
        // The argument 1 starts the listing and 0 continues it, so the calls run 1, 0, 0 and so on
        // until one returns false. The count therefore leaves out the last, failing call.
        for (BYTE first = 1; information->GetDeviceTypeInfo(first, &type); first = 0)
            ++types;
        EXPECT_EQ(CTestInformation::DeviceTypes, types);
        // After the listing has run out, 1 must start it afresh.
        EXPECT_TRUE(information->GetDeviceTypeInfo(1, &type));

        std::unique_ptr<CCommunication> communication(
            constructors->createCommunication(nullptr, nullptr, nullptr, nullptr));
        // Starts as true, so the false below has to be written by the call.
        bool viaParent = true;
        ASSERT_TRUE(communication && communication->UsesParentChannel(&viaParent));
        EXPECT_FALSE(viaParent);
    }
}

// The two flavours must differ in each of these policies; if they agreed, tests run over both
// would leave one setting untried.
TEST(TestFlavour, RecordsCarryBothSettingsOfEveryPolicy)
{
    EXPECT_NE(StrictTestFlavour.releasedBeforeGate, LenientTestFlavour.releasedBeforeGate);
    EXPECT_NE(StrictTestFlavour.privateDialogGatesInvoke, LenientTestFlavour.privateDialogGatesInvoke);
    EXPECT_NE(StrictTestFlavour.strictGuiInvokeId, LenientTestFlavour.strictGuiInvokeId);
    EXPECT_EQ(-1, LenientTestFlavour.defaultSubDeviceType);
    EXPECT_EQ(0, LenientTestFlavour.abortMessageId);
    // The library's texts come from its record.
    SetModuleStringTable(StrictTestFlavour.strings);
    CLanguageResources texts;
    CComBSTR text;
    EXPECT_TRUE(texts.LoadText(StrictTestFlavour.abortMessageId, std::addressof(text)));
    EXPECT_EQ(CComBSTR(L"Connection aborted"), text);
    // The string table was set for the module as a whole, so it is removed again for the tests
    // that follow.
    SetModuleStringTable(nullptr);
}

}  // namespace
