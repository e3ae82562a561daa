// The change-id keeper: the ids it hands out and their byte order, commit
// and roll-back, the station's id against the project's, the two bytes in
// the data set's stream, and callers on two threads.
#include "kpxdtm/CChangeID.h"
#include "kpxdtm/IKPXDiagnosisSource.h"
#include "platform/com/CComPtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

constexpr SHORT Yes = -1;
constexpr SHORT No = 0;
// Neither Yes nor No, so an out parameter that IsChanged leaves alone can be told from one it
// sets.
constexpr SHORT Unwritten = 7;

// The station's diagnosis as the keeper reads it.
class FakeDiagnosis final : public IKPXDiagnosisSource {
public:
    bool GetDiagnosis(T_KPX_DIAGNOSIS* diagnosis, LONG* status) override
    {
        // A refusal returns before any out parameter is touched, so the keeper gets nothing but
        // the false.
        if (refuse)
            return false;
        diagnosis->cyclic = cyclic;
        diagnosis->valid = valid;
        diagnosis->changeId = changeId;
        *status = this->status;
        return true;
    }
    // A decoded status answer whose change-id bytes were b0 b1.
    void Answer(BYTE b0, BYTE b1)
    {
        cyclic = 1;
        valid = 1;
        status = 1;
        // The first byte becomes the high one: 12 34 gives 0x1234. A refusal set earlier stays in
        // force, as this method leaves that flag alone.
        changeId = static_cast<USHORT>(b0 << 8 | b1);
    }
    bool refuse = false;
    BYTE cyclic = 0;
    BYTE valid = 0;
    LONG status = 1;
    USHORT changeId = 0;
};

struct Outcome {
    SHORT consistent = Unwritten;
    SHORT reading = Unwritten;
};

// Both results start as Unwritten, and the call has to return S_OK even where it leaves one of
// them unset.
Outcome Ask(CChangeID& id)
{
    Outcome out;
    EXPECT_EQ(S_OK, id.IsChanged(&out.consistent, &out.reading));
    return out;
}

// Returns the id as handed out, bytes exchanged: an inner id of 1 reads as 0x0100. While an id is
// pending, this is the pending one.
USHORT Current(const CChangeID& id)
{
    USHORT out = 0;
    EXPECT_TRUE(id.GetChangeId(&out));
    return out;
}

TEST(CChangeID, HandsOutOddIdsByteExchangedAndRollsBack)
{
    FakeDiagnosis diagnosis;
    CChangeID id(&diagnosis);
    EXPECT_EQ(0x0100, Current(id)) << "1, bytes exchanged";

    USHORT next = 0;
    ASSERT_EQ(S_OK, id.GetNewChangeId(0, &next));
    EXPECT_EQ(0x0300, next) << "1 is odd and grows by 2";
    EXPECT_EQ(E_FAIL, id.GetNewChangeId(0, &next)) << "the first is still pending";
    EXPECT_EQ(0x0300, Current(id));
    // Zero rolls the pending id back and -1 keeps it. Either way the pending state ends, which is
    // why the next Commit fails.
    ASSERT_EQ(S_OK, id.Commit(0));
    EXPECT_EQ(0x0100, Current(id)) << "rolled back to the id before";
    EXPECT_EQ(E_FAIL, id.Commit(-1)) << "nothing pending";
    EXPECT_EQ(E_POINTER, id.GetNewChangeId(0, nullptr));

    // The rolled-back 3 is not used up: counting starts again from 1, and this call hands out
    // 0x0300 once more.
    ASSERT_EQ(S_OK, id.GetNewChangeId(0, &next));
    ASSERT_EQ(S_OK, id.Commit(-1));
    EXPECT_EQ(0x0300, Current(id)) << "committed";
}

TEST(CChangeID, NextIdWrapsAndEvenIdsBecomeOdd)
{
    // An odd id grows by 2 and an even one by 1, in 16 bits. FF FF loads as 0xFFFF and wraps to 1,
    // handed out as 0x0100; 04 00 is 4 and becomes 5, or 0x0500; FD FF is 0xFFFD and becomes
    // 0xFFFF, which reads the same exchanged.
    struct Case {
        BYTE low, high;
        USHORT next;
    } cases[] = {{0xFF, 0xFF, 0x0100}, {0x04, 0x00, 0x0500}, {0xFD, 0xFF, 0xFFFF}};
    for (const Case& c : cases) {
        // Each case needs its own keeper, since the id taken below stays pending and would block a
        // second one. Loading and counting work without a diagnosis source.
        CChangeID id(nullptr);
        const std::string stored{static_cast<char>(c.low), static_cast<char>(c.high)};
        CComPtr<IStream> input;
        ASSERT_EQ(S_OK, zv7::com::CreateMemoryStream(stored.data(), stored.size(), &input));
        ASSERT_TRUE(id.Load(input));
        USHORT next = 0;
        ASSERT_EQ(S_OK, id.GetNewChangeId(0, &next));
        EXPECT_EQ(c.next, next) << int(c.low) << " " << int(c.high);
    }
}

TEST(CChangeID, StreamHoldsCurrentLowByteFirstAndFailsWithItsStream)
{
    CChangeID id(nullptr);
    CComPtr<IStream> input;
    // The length is passed explicitly because the second byte is a zero, which would end a plain C
    // string.
    ASSERT_EQ(S_OK, zv7::com::CreateMemoryStream("\x07\x00", 2, &input));
    ASSERT_TRUE(id.Load(input));
    EXPECT_EQ(0x0700, Current(id)) << "07 00 loads as 7";
    USHORT next = 0;
    ASSERT_EQ(S_OK, id.GetNewChangeId(0, &next));
    EXPECT_EQ(0x0900, next) << "committed is 7 too, so the next id is made";
    ASSERT_EQ(S_OK, id.Commit(-1));

    CComPtr<IStream> saved;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &saved));
    ASSERT_TRUE(id.Save(saved));
    std::string bytes;
    ASSERT_TRUE(zv7::com::GetMemoryStreamBytes(saved, bytes));
    EXPECT_EQ(std::string("\x09\x00", 2), bytes);

    CComPtr<IStream> cut;
    ASSERT_EQ(S_OK, zv7::com::CreateMemoryStream("\x05", 1, &cut));
    // One byte is too short for an id. Load reports false and the 9 committed above stays current.
    EXPECT_FALSE(id.Load(cut));
    EXPECT_EQ(0x0900, Current(id)) << "a short read changes nothing";
    EXPECT_FALSE(id.Save(nullptr));
}

TEST(CChangeID, UploadAndAdoptedIdsMatchTheStationsBytes)
{
    FakeDiagnosis diagnosis;
    diagnosis.Answer(0x12, 0x34);

    CChangeID uploaded(&diagnosis);
    uploaded.SetChangeId(0x3412);  // the upload's bytes 12 34, low byte first
    EXPECT_EQ(0x3412, Current(uploaded)) << "current 0x1234, handed out exchanged";
    Outcome out = Ask(uploaded);
    EXPECT_EQ(Yes, out.consistent);
    EXPECT_EQ(No, out.reading);

    CChangeID adopted(&diagnosis);
    adopted.AdoptStationChangeId();
    EXPECT_EQ(0x3412, Current(adopted)) << "current 0x1234: a download writes 12 34 back";
    EXPECT_EQ(Yes, Ask(adopted).consistent);

    // A project kept under the other byte order still matches its station.
    CChangeID older(&diagnosis);
    // The station reports 0x1234, which equals 0x3412 only after a byte exchange, so the
    // comparison has to accept both orders.
    older.SetChangeId(0x1234);  // current 0x3412
    EXPECT_EQ(Yes, Ask(older).consistent);

    // 0x1235 matches 0x3412 in neither order, as its exchanged form is 0x3512.
    diagnosis.Answer(0x12, 0x35);
    EXPECT_EQ(No, Ask(older).consistent);
    // The diagnosis still answers 0x1235, so the Yes that follows comes from the id reported here.
    older.SetStationChangeId(0x1234);  // the station's report of 34 12
    EXPECT_EQ(Yes, Ask(older).consistent);
}

TEST(CChangeID, AdoptNeedsAValidCyclicDiagnosis)
{
    FakeDiagnosis diagnosis;
    diagnosis.Answer(0x12, 0x34);
    diagnosis.valid = 0;
    CChangeID id(&diagnosis);
    id.AdoptStationChangeId();
    EXPECT_EQ(0x0100, Current(id));
    // Valid data alone is not enough: with status 3, the state of a running read in the table of
    // the next test, the id stays at 1.
    diagnosis.valid = 1;
    diagnosis.status = 3;
    id.AdoptStationChangeId();
    EXPECT_EQ(0x0100, Current(id));
    diagnosis.refuse = true;
    id.AdoptStationChangeId();
    EXPECT_EQ(0x0100, Current(id));
}

TEST(CChangeID, ConsistencyFollowsTheDiagnosisState)
{
    FakeDiagnosis diagnosis;
    CChangeID id(&diagnosis);
    // Each row sets the diagnosis and names the expected pair of answers. A fresh keeper holds id
    // 1, so station 0x0001 is equal and 0x0099 is not. Unwritten in the last column means
    // IsChanged must leave the reading flag untouched.
    struct Case {
        const char* what;
        bool refuse;
        BYTE cyclic;
        BYTE valid;
        LONG status;
        USHORT station;
        bool pending;
        SHORT consistent;
        SHORT reading;
    } cases[] = {
        {"diagnosis refuses", true, 1, 1, 1, 0x0001, false, No, Unwritten},
        {"cyclic reading off", false, 0, 0, 2, 0x0099, false, Yes, No},
        {"equal id", false, 1, 1, 1, 0x0001, false, Yes, No},
        {"other id", false, 1, 1, 1, 0x0099, false, No, No},
        {"other id while an id is pending", false, 1, 1, 1, 0x0099, true, Yes, No},
        {"a read runs", false, 1, 0, 3, 0x0001, false, No, Yes},
        {"the read failed", false, 1, 1, 2, 0x0001, false, No, Unwritten},
        {"no valid data", false, 1, 0, 1, 0x0001, false, No, Unwritten},
    };
    for (const Case& c : cases) {
        CChangeID fresh(&diagnosis);
        diagnosis.refuse = c.refuse;
        diagnosis.cyclic = c.cyclic;
        diagnosis.valid = c.valid;
        diagnosis.status = c.status;
        diagnosis.changeId = c.station;
        USHORT next = 0;
        // Taking an id without committing it leaves it pending. The keeper then holds 3 against
        // the station's 0x0099 and still answers consistent, because a change is under way.
        if (c.pending) {
            ASSERT_EQ(S_OK, fresh.GetNewChangeId(0, &next));
        }
        const Outcome out = Ask(fresh);
        EXPECT_EQ(c.consistent, out.consistent) << c.what;
        EXPECT_EQ(c.reading, out.reading) << c.what;
    }
    // A null out pointer is refused with E_POINTER, even when the other one is good.
    SHORT consistent = 0;
    EXPECT_EQ(E_POINTER, id.IsChanged(&consistent, nullptr));
}

// Two callers taking turns as a parameter write and a child module's
// download would: every id is odd and never two are pending.
TEST(CChangeID, TwoThreadsTakingIdsNeverHoldTwoAtOnce)
{
    FakeDiagnosis diagnosis;
    CChangeID id(&diagnosis);
    // Counts the threads between taking an id and committing it; a thread that finds it above zero
    // on entry has caught two pending ids.
    std::atomic<int> holders{0};
    std::atomic<int> faults{0};
    std::atomic<int> taken{0};
    auto run = [&](SHORT accept) {
        for (int round = 0; round < 10000; ++round) {
            USHORT next = 0;
            // The other thread's id is pending. The round is given up, not retried, so fewer than
            // 20000 ids may be taken in all.
            if (id.GetNewChangeId(0, &next) != S_OK)
                continue;
            // Bytes are exchanged in the handed-out id, so its lowest bit is bit 8: 3 arrives as
            // 0x0300, and 0x0300 & 0x0100 is not zero.
            if (holders.fetch_add(1) != 0 || (next & 0x0100) == 0)
                faults.fetch_add(1);
            ++taken;
            // Must come before Commit. Once Commit ends the pending state, the other thread may
            // take an id at once and would count a holder that has already finished.
            holders.fetch_sub(1);
            if (id.Commit(accept) != S_OK)
                faults.fetch_add(1);
        }
    };
    std::thread confirming(run, SHORT(-1));
    std::thread rollingBack(run, SHORT(0));
    confirming.join();
    rollingBack.join();
    EXPECT_EQ(0, faults.load());
    // Without this check the test would also pass if every request had been refused.
    EXPECT_GT(taken.load(), 0);
    EXPECT_EQ(0x01, Current(id) >> 8 & 1) << "the id standing at the end is odd";
}

}  // namespace
