// Language texts of a DTM object from a test string table, and its error
// messages as the frame receives them.
#include "common/helperclass/tests/support/WaitUntil.h"
#include "dtmcore/CDtmProperties.h"
#include "dtmcore/CLanguageResources.h"

#include "support/FrameCalls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using dtmcore_test::FrameCalls;
using dtmcore_test::FrameCallsOf;
using helperclass_test::WaitUntil;

// Longer than the text buffer, to show the cut. It must stay above the table, which takes its
// character pointer during initialisation and would otherwise read a string not yet constructed.
const std::wstring LongText(1500, L'x');
// The English text of a number stands 10000 above the German one: 324 is found under 10324. 325
// has no English entry, and that of 326 is empty.
const T_STRING_ENTRY TestEntries[] = {
    {324, L"Ger\u00e4t ist offline"}, {10324, L"Device is offline"}, {325, L"Nur deutsch"}, {10326, L""},
    {327, LongText.c_str()},
};
const T_STRING_TABLE TestStrings = {TestEntries, sizeof(TestEntries) / sizeof(TestEntries[0])};

TEST(LanguageResources, TextsOfTheCurrentLanguage)
{
    CLanguageResources texts(&TestStrings);
    CComBSTR text(L"before");
    EXPECT_EQ(ILanguageResources::English, texts.GetLanguage());
    // CComBSTR overloads the address operator to give its inner BSTR, so std::addressof is needed
    // to pass the object itself.
    ASSERT_TRUE(texts.LoadText(324, std::addressof(text)));
    EXPECT_EQ(CComBSTR(L"Device is offline"), text);
    // No English text, an empty one: the out text stays.
    EXPECT_FALSE(texts.LoadText(325, std::addressof(text)));
    EXPECT_FALSE(texts.LoadText(326, std::addressof(text)));
    EXPECT_EQ(CComBSTR(L"Device is offline"), text);

    texts.SetLanguage(ILanguageResources::German);
    ASSERT_TRUE(texts.LoadText(324, std::addressof(text)));
    EXPECT_EQ(CComBSTR(L"Ger\u00e4t ist offline"), text);
    ASSERT_TRUE(texts.LoadText(327, std::addressof(text)));
    // The 1500 characters are cut to the buffer size less one, the last place being kept for the
    // terminating zero.
    EXPECT_EQ(static_cast<unsigned>(CLanguageResources::TextBufferSize - 1), text.Length());
}

TEST(LanguageResources, DefaultObjectReadsTheLibrarysTable)
{
    SetModuleStringTable(&TestStrings);
    CLanguageResources texts;
    CComBSTR text;
    EXPECT_TRUE(texts.LoadText(324, std::addressof(text)));
    // The table belongs to the module and not to this test, so it is taken back; otherwise later
    // objects built without a table would still read the test's texts.
    SetModuleStringTable(nullptr);
}

TEST(LanguageResources, ErrorMessageReachesTheFrameUnderTheDtmsTag)
{
    const auto frame = dtmcore_test::MakeFrame({L"KPX_1"});
    CDtmProperties properties(frame->Container(L"KPX_1"), CComBSTR(L"KPX_1"));
    {
        // The inner block ends the texts before the frame is examined. Their destructor waits for
        // the messages under way, so the list below is complete without a separate wait.
        CLanguageResources texts(&TestStrings);
        texts.SetProperties(&properties);
        EXPECT_TRUE(texts.sendOnErrorMessage(324));
        // A missing text sends nothing and still answers true.
        EXPECT_TRUE(texts.sendOnErrorMessage(999));
    }
    EXPECT_EQ(std::vector<std::wstring>{L"OnErrorMessage KPX_1 Device is offline"}, FrameCalls(*frame));
}

TEST(LanguageResources, TwoDtmsKeepTheirOwnLanguageAndTag)
{
    const auto frame = dtmcore_test::MakeFrame({L"KPX_1", L"GRT_1"});
    CDtmProperties firstProperties(frame->Container(L"KPX_1"), CComBSTR(L"KPX_1"));
    CDtmProperties secondProperties(frame->Container(L"GRT_1"), CComBSTR(L"GRT_1"));
    auto first = std::make_unique<CLanguageResources>(&TestStrings);
    auto second = std::make_unique<CLanguageResources>(&TestStrings);
    first->SetProperties(&firstProperties);
    second->SetProperties(&secondProperties);
    // Set on one object alone; the other must keep English, which shows that the language is not
    // shared between DTMs.
    first->SetLanguage(ILanguageResources::German);

    first->sendOnErrorMessage(324);
    second->sendOnErrorMessage(324);
    // Both objects are still alive, so no destructor has waited for the messages yet. They may
    // arrive in either order, which is why the checks below look at one tag at a time.
    ASSERT_TRUE(WaitUntil([&] { return FrameCalls(*frame).size() == 2; }));

    EXPECT_EQ(ILanguageResources::German, first->GetLanguage());
    EXPECT_EQ(ILanguageResources::English, second->GetLanguage());
    EXPECT_EQ(std::vector<std::wstring>{L"OnErrorMessage KPX_1 Ger\u00e4t ist offline"},
              FrameCallsOf(*frame, L"OnErrorMessage KPX_1"));
    EXPECT_EQ(std::vector<std::wstring>{L"OnErrorMessage GRT_1 Device is offline"},
              FrameCallsOf(*frame, L"OnErrorMessage GRT_1"));
}

// The DTM object goes, its frame properties first, while its messages are
// still on their way: nothing of the DTM may be touched afterwards.
TEST(LanguageResources, DtmReleasedRightAfterSendingLeavesNothingBehind)
{
    const auto frame = dtmcore_test::MakeFrame({L"KPX_1"});
    for (int round = 0; round < 20; ++round) {
        auto properties = std::make_unique<CDtmProperties>(frame->Container(L"KPX_1"), CComBSTR(L"KPX_1"));
        auto texts = std::make_unique<CLanguageResources>(&TestStrings);
        texts->SetProperties(properties.get());
        texts->sendOnErrorMessage(324);
        texts->sendOnErrorMessageText(CComBSTR(L"Own text"));
        // The properties go while the texts still exist and may have messages on their way, so a
        // message must already carry whatever it needs from them.
        properties.reset();
        texts.reset();
    }
    // 20 rounds with two messages each: releasing the DTM early loses none of them.
    EXPECT_EQ(40u, FrameCallsOf(*frame, L"OnErrorMessage").size());
}

TEST(LanguageResources, WithoutFramePropertiesNothingIsSent)
{
    CLanguageResources texts(&TestStrings);
    // The answer is true even with nowhere to send, so it does not tell the caller that a message
    // was delivered.
    EXPECT_TRUE(texts.sendOnErrorMessage(324));
}

}  // namespace
