// The user's level, the data-set lock and the save request against a
// recording frame.
#include "common/xmlhelperclass/FDTXMLMsg.h"
#include "common/xmlhelperclass/tests/support/FdtSchemaFolder.h"
#include "dtmcore/CDataSetFunctions.h"
#include "dtmcore/CDtmProperties.h"

#include "support/FrameCalls.h"

#include <gtest/gtest.h>

namespace {

using dtmcore_test::FrameCalls;
using dtmcore_test::FrameCallsOf;

// The level is pasted into the attribute as it stands, so it must not contain an apostrophe or
// markup characters.
CComBSTR UserInformation(const wchar_t* level)
{
    return CComBSTR((std::wstring(L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><FDTUserInformation "
                                  L"projectName='Plant' userName='Ann' userLevel='") +
                     level + L"' oemService='false' administrator='false'/></FDT>")
                        .c_str());
}

// The order of the members matters: the frame must exist before the properties take a container
// from it, and the functions, which work with the addresses of the message object and the
// properties, come last and are destroyed first.
class DataSetFunctions : public ::testing::Test {
protected:
    DataSetFunctions() { functions.SetEnvironment(&xmlMsg, &properties); }

    FDTXMLMsg xmlMsg{fdttest::SchemaFolderText()};
    std::shared_ptr<zv7::frame::CFrameCore> frame = dtmcore_test::MakeFrame({L"KPX_1"});
    CDtmProperties properties{frame->Container(L"KPX_1"), CComBSTR(L"KPX_1")};
    CDataSetFunctions functions;
};

// A text that is unknown or written in another case gives level 0, the same as "observer", and the
// document still counts as read.
TEST_F(DataSetFunctions, UserLevelTextsAreCaseSensitive)
{
    const struct {
        const wchar_t* text;
        LONG level;
    } cases[] = {
        {L"observer", 0},         {L"operator", 1}, {L"maintenance", 2}, {L"planningEngineer", 3}, {L"Operator", 0},
        {L"PlanningEngineer", 0}, {L"", 0}};
    for (const auto& user : cases) {
        ASSERT_TRUE(functions.SetUserInformation(UserInformation(user.text)));
        EXPECT_EQ(user.level, functions.GetUserLevel()) << std::wstring(user.text).size();
        // A level includes the ones below it but not the next: "maintenance" gives 2, which
        // satisfies 2 and fails 3.
        EXPECT_TRUE(functions.HasUserLevel(user.level));
        EXPECT_FALSE(functions.HasUserLevel(user.level + 1));
    }
    // A document that does not read keeps the user.
    ASSERT_TRUE(functions.SetUserInformation(UserInformation(L"maintenance")));
    EXPECT_FALSE(functions.SetUserInformation(CComBSTR(L"<FDT/>")));
    EXPECT_EQ(2, functions.GetUserLevel());
}

TEST_F(DataSetFunctions, GrantedLockIsHeldUntilItsOwnUnlock)
{
    // The byte goes both ways: 1 asks for the lock, and afterwards it tells whether the lock was
    // granted.
    BYTE request = 1;
    const CGUID lockId = functions.LockDataSet(0, &request);
    ASSERT_FALSE(lockId.IsNull());
    EXPECT_EQ(1, request);
    EXPECT_TRUE(functions.IsLockOwner(lockId));

    // A foreign id is refused without asking the frame.
    EXPECT_FALSE(functions.UnlockDataSet(CGUID()));
    EXPECT_TRUE(FrameCallsOf(*frame, L"UnlockDataSet").empty());
    EXPECT_TRUE(functions.IsLockOwner(lockId));

    EXPECT_TRUE(functions.UnlockDataSet(lockId));
    EXPECT_EQ(std::vector<std::wstring>{L"UnlockDataSet KPX_1"}, FrameCallsOf(*frame, L"UnlockDataSet"));
    EXPECT_FALSE(functions.IsLockOwner(lockId));
}

// Goes through the ways a lock can be refused while another is held. A refusal must neither return
// an id nor disturb the lock already granted.
TEST_F(DataSetFunctions, RefusedLocksGiveTheNullIdAndKeepTheHeldOne)
{
    BYTE request = 1;
    const CGUID held = functions.LockDataSet(0, &request);
    ASSERT_FALSE(held.IsNull());

    // Granted with out value 0: no lock.
    dtmcore_test::Answer(*frame, "LockDataSet", S_OK, VARIANT_FALSE);
    // Set again before each attempt, because a refusal writes 0 and the next call would then count
    // as no request.
    request = 1;
    EXPECT_TRUE(functions.LockDataSet(0, &request).IsNull());
    EXPECT_EQ(0, request);
    // A failed call.
    dtmcore_test::Answer(*frame, "LockDataSet", E_FAIL, VARIANT_TRUE);
    request = 1;
    EXPECT_TRUE(functions.LockDataSet(0, &request).IsNull());
    // The user lacks the level: the frame is not asked.
    dtmcore_test::Answer(*frame, "LockDataSet", S_OK, VARIANT_TRUE);
    // The frame is back to granting locks here, so a refusal from now on comes from the DTM
    // itself. The number of calls so far is kept and compared after both attempts.
    const size_t asked = FrameCallsOf(*frame, L"LockDataSet").size();
    request = 1;
    EXPECT_TRUE(functions.LockDataSet(3, &request).IsNull());
    EXPECT_EQ(0, request);
    // No request: nothing happens at all.
    request = 0;
    EXPECT_TRUE(functions.LockDataSet(0, &request).IsNull());
    EXPECT_EQ(asked, FrameCallsOf(*frame, L"LockDataSet").size());

    EXPECT_TRUE(functions.IsLockOwner(held));
}

TEST_F(DataSetFunctions, UnlockRefusedByTheFrameKeepsTheLock)
{
    BYTE request = 1;
    const CGUID lockId = functions.LockDataSet(0, &request);
    // The call itself succeeds but the frame answers no, and the answer decides: the id stays
    // valid for a later unlock.
    dtmcore_test::Answer(*frame, "UnlockDataSet", S_OK, VARIANT_FALSE);
    EXPECT_FALSE(functions.UnlockDataSet(lockId));
    EXPECT_TRUE(functions.IsLockOwner(lockId));
}

TEST_F(DataSetFunctions, SaveRequestReportsTheChangeOnlyWhenTheFrameSaves)
{
    EXPECT_TRUE(functions.SaveRequest());
    // The change is reported after the save, never before it. The blank at the end of the second
    // entry precedes an empty argument.
    EXPECT_EQ((std::vector<std::wstring>{L"SaveRequest KPX_1", L"OnParameterChanged KPX_1 "}), FrameCalls(*frame));

    dtmcore_test::Answer(*frame, "SaveRequest", S_OK, VARIANT_FALSE);
    EXPECT_FALSE(functions.SaveRequest());
    dtmcore_test::Answer(*frame, "SaveRequest", E_FAIL, VARIANT_TRUE);
    EXPECT_FALSE(functions.SaveRequest());
    // Still the one report from the first save; the refused and the failed save added none.
    EXPECT_EQ(1u, FrameCallsOf(*frame, L"OnParameterChanged").size());

    // The frame gone: false, nothing asked.
    properties.RevokeContainer();
    EXPECT_FALSE(functions.SaveRequest());
    BYTE request = 1;
    EXPECT_TRUE(functions.LockDataSet(0, &request).IsNull());
    // The three requests made while the container was there; the one after the revocation did not
    // reach the frame.
    EXPECT_EQ(3u, FrameCallsOf(*frame, L"SaveRequest").size());
}

}  // namespace
