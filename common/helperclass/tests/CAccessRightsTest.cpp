/*
 * Checks the access rules against a settable user level, then the message a denial sends. The
 * first test walks a table of level and access kind and expects CheckAccess and HasAccess to agree
 * on each row. The second denies access once per language and reads the error messages back from a
 * frame core. Messages reach the frame with a delay, so that test waits for one and destroys the
 * language object before it compares the list.
 */
#include "common/helperclass/CAccessRights.h"

#include "support/DtmDoubles.h"
#include "support/WaitUntil.h"

#include "platform/com/ComRuntime.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace helperclass_test;

class FakeUserLevel : public IDataSetUserLevel {
public:
    explicit FakeUserLevel(LONG level) : current(level) { }
    bool HasUserLevel(LONG level) override
    {
        // With fails set, the level cannot be read at all; CheckAccess has to turn the exception
        // into a refusal.
        if (fails)
            throw std::runtime_error("user information unreadable");
        return current >= level;
    }
    LONG current;
    bool fails = false;
};

struct AccessCase {
    LONG userLevel;
    ULONG accessKind;
    bool allowed;
};

TEST(AccessRights, KindsUpToTwoNeedAnOperatorKindThreeAPlanningEngineerOthersNobody)
{
    // The limits lie between neighbouring rows: kind 2 passes at level 1, kind 3 fails at level 2
    // and passes at level 3, and kind 4 fails even at level 3.
    const AccessCase cases[] = {
        {0, 0, false}, {1, 0, true}, {1, 2, true}, {2, 3, false}, {3, 3, true}, {3, 4, false}, {3, 0xFFFFFFFFu, false},
    };
    for (const auto& c : cases) {
        FakeUserLevel user(c.userLevel);
        CAccessRights rights(&user, nullptr, CAccessRights::CentralModuleDenialTextId);
        EXPECT_EQ(c.allowed, rights.CheckAccess(c.accessKind, false)) << c.userLevel << "/" << c.accessKind;
        EXPECT_EQ(c.allowed, rights.HasAccess(static_cast<LONG>(c.accessKind))) << c.userLevel << "/" << c.accessKind;
    }
    FakeUserLevel planner(3);
    EXPECT_FALSE(CAccessRights(&planner, nullptr, 304).HasAccess(-1));
    planner.fails = true;
    EXPECT_FALSE(CAccessRights(&planner, nullptr, 304).CheckAccess(0, false));
}

struct DenialCase {
    BYTE language;
    std::wstring message;
};

TEST(AccessRights, DenialWithMessageSendsExactlyOneErrorMessageInTheCurrentLanguage)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const DenialCase cases[] = {
        {ILanguageResources::English, L"KPX1: Current user has no access rights"},
        {ILanguageResources::German, L"KPX1: Fehlende Nutzerrechte f\u00fcr diese Aktion"},
    };
    for (const auto& c : cases) {
        auto frame = zv7::frame::CFrameCore::Create();
        frame->AddFakeNode(L"KPX1", nullptr);
        FakeDtmProperties properties(frame->Container(L"KPX1"));
        {
            FakeLanguageResources language(properties, c.language);
            FakeUserLevel maintenance(IDataSetUserLevel::Maintenance);
            CAccessRights rights(&maintenance, &language, CAccessRights::CentralModuleDenialTextId);

            // Only the first of these calls may send: the second is allowed, and the third is
            // denied with its message flag off.
            EXPECT_FALSE(rights.CheckAccess(3, true));
            EXPECT_TRUE(rights.CheckAccess(1, true));
            EXPECT_FALSE(rights.CheckAccess(3, false));
            ASSERT_TRUE(WaitUntil([&] { return !ErrorMessages(*frame).empty(); }));
        }  // the language object waits for its message workers
        // Comparing the whole list after the scope has ended also catches a second message that
        // arrives late.
        EXPECT_EQ(std::vector<std::wstring>{c.message}, ErrorMessages(*frame));
    }
    CoUninitialize();
}

}  // namespace
