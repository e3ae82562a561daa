// The central module's data set as far as it stands without its station:
// its own data in the persisted stream, its answers without communication,
// and the library's texts it and the DTM core read.
#include "dtmcore/CDataSetFunctions.h"
#include "dtmcore/CLanguageResources.h"
#include "kpxdtm/CKPXParameter.h"
#include "kpxdtm/KPXStringTable.h"
#include "platform/com/CComPtr.h"
#include "platform/com/Stream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class CKPXParameterTest : public ::testing::Test {
protected:
    CDataSetFunctions functions;
    CLanguageResources language{&KPXStrings};
    CKPXParameter parameter{&functions, &language};
};

TEST_F(CKPXParameterTest, OwnDataIsItsVersionAndTheNameBuffer)
{
    EXPECT_EQ(0x02000000u, parameter.GetVersion());
    parameter.SetName(CComBSTR(L"Station Nord"));
    CComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ASSERT_TRUE(parameter.SaveOwnData(stream, true));
    std::string bytes;
    ASSERT_TRUE(zv7::com::GetMemoryStreamBytes(stream, bytes));
    ASSERT_EQ(4u + 520u, bytes.size());
    // Version 2, little-endian, then "S" as the first UTF-16 unit.
    EXPECT_EQ(std::string("\x02\x00\x00\x00S\x00", 6), bytes.substr(0, 6));

    CKPXParameter loaded(&functions, &language);
    CComPtr<IStream> input;
    ASSERT_EQ(S_OK, zv7::com::CreateMemoryStream(bytes.data(), bytes.size(), &input));
    ASSERT_TRUE(loaded.LoadOwnData(input, 0));
    CComBSTR name;
    loaded.GetName(std::addressof(name));
    EXPECT_STREQ(L"Station Nord", name.m_str);
}

TEST_F(CKPXParameterTest, OwnDataOfAnotherVersionOrCutShortDoesNotLoad)
{
    for (const std::string& bytes : {std::string("\x03\x00\x00\x00", 4) + std::string(520, '\0'),
                                     std::string("\x02\x00\x00\x00", 4) + std::string(100, '\0')}) {
        CComPtr<IStream> input;
        ASSERT_EQ(S_OK, zv7::com::CreateMemoryStream(bytes.data(), bytes.size(), &input));
        EXPECT_FALSE(parameter.LoadOwnData(input, 0));
    }
}

TEST_F(CKPXParameterTest, WithoutItsStationTheDataSetAnswersNotOnline)
{
    LONG status = 0;
    T_ZV7_VALUE value;
    EXPECT_TRUE(parameter.ReadParameterValue(1, 0, &value, &status));
    EXPECT_EQ(2, status);
    LONG error = 0;
    T_IM_LIST_ENTRY entry;
    EXPECT_TRUE(parameter.GetIMData(1, 0, &error, &entry));
    EXPECT_EQ(14, error);
    VARIANT_BOOL offline = 0;
    EXPECT_EQ(S_OK, parameter.IsOffline(&offline));
    EXPECT_EQ(VARIANT_TRUE, offline);
    T_COMPARE_TEXT compare;
    ASSERT_TRUE(parameter.GetSlotCompareResult(3, &compare));
    EXPECT_EQ(0, compare.bEqual);
    EXPECT_STREQ(L"Device is offline", compare.message.m_str);
    BYTE pending = 1;
    EXPECT_FALSE(parameter.ReadStationDiagnosis(0xFFFF, &pending));
    EXPECT_EQ(0, pending);
    // No catalogue: no device type is taken.
    EXPECT_FALSE(parameter.SetDeviceType(DTMDeviceTypeElement(30)));
}

TEST(KPXStringTable, EveryTextTheDtmReadsIsThereInBothLanguages)
{
    for (LONG id : {124, 186, 187, 188, 190, 191, 192, 200, 201, 202, 212, 213, 214,
                    215, 216, 217, 218, 301, 324, 330, 331, 332, 333, 348, 351}) {
        for (LONG language : {0, 1}) {
            const wchar_t* text = KPXStrings.Find(id + 10000 * language);
            ASSERT_NE(nullptr, text) << id << " " << language;
            EXPECT_NE(L'\0', text[0]) << id << " " << language;
        }
    }
    EXPECT_STREQ(L"Gerät ist offline", KPXStrings.Find(324));
    EXPECT_STREQ(L"\\ZV7_DTM_E.CHM", KPXStrings.Find(10348));
}

}  // namespace
