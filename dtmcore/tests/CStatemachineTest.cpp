// The DTM's state machine over its whole table: every state against every
// operation number around the used range, and concurrent transitions.
#include "dtmcore/CStatemachine.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>
#include <vector>

namespace {

// The operations that lead a fresh DTM into each state.
const std::map<LONG, std::vector<LONG>> RoadTo = {
    {0, {}},
    {1, {0}},
    {2, {1}},
    {3, {0, 3}},
    {4, {1, 3}},
    {5, {0, 3, 9}},
    {6, {1, 3, 5, 8}},
    {7, {1, 3, 5}},
    {8, {1, 3, 5, 6}},
    {9, {1, 3, 5, 6, 35}},
    {10, {1, 3, 5, 6, 35, 43, 36}},
    {11, {1, 3, 5, 6, 35, 43}},
};

// Expects a fresh machine in state 0 and checks every step. For state 10 the road 1, 3, 5, 6, 35,
// 43, 36 passes through 2, 4, 7, 8, 9 and 11.
void Drive(CStatemachine& machine, LONG state)
{
    for (LONG operation : RoadTo.at(state))
        ASSERT_TRUE(machine.Transition(operation)) << "operation " << operation;
    ASSERT_EQ(state, machine.GetState());
}

// Both ends belong to the range: Range(10, 20) holds eleven operations.
std::set<LONG> Range(LONG first, LONG last)
{
    std::set<LONG> range;
    for (LONG operation = first; operation <= last; ++operation)
        range.insert(operation);
    return range;
}

std::set<LONG> Join(std::initializer_list<std::set<LONG>> parts)
{
    std::set<LONG> joined;
    for (const auto& part : parts)
        joined.insert(part.begin(), part.end());
    return joined;
}

TEST(Statemachine, AllowedPairsOfEveryStateAndOperation)
{
    // Being allowed and moving the state are two separate questions. Operation 10 is allowed in
    // state 8 but moves nothing, while 43 to 47 move the state and are allowed nowhere. State 5
    // allows nothing, and no transition leads out of it.
    const std::map<LONG, std::set<LONG>> allowed = {
        {0, {0, 1}},
        {1, {3}},
        {2, {3}},
        {3, {4, 9, 15, 20, 28}},
        {4, {5, 10, 14, 15, 17, 20, 26, 27, 28, 29, 30, 32, 33}},
        {5, {}},
        {6, {9}},
        {7, {2, 6, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 24, 26, 27, 28, 29, 30, 32, 33, 38, 42}},
        {8, Join({{2, 7}, Range(10, 20), Range(22, 42)})},
        {9, Join({{2}, Range(11, 20), Range(22, 42)})},
        {10, Join({{2}, Range(11, 20), Range(24, 30), Range(32, 42)})},
        {11, Join({{2}, Range(11, 20), Range(22, 42)})},
    };
    size_t pairs = 0;
    for (LONG state = 0; state <= 11; ++state) {
        // One machine is enough for all operations of a state, because asking must not move it;
        // the check after the loop confirms that.
        CStatemachine machine;
        Drive(machine, state);
        std::set<LONG> found;
        // Reaches past both ends of the used numbers, so that negative and too large operations
        // are seen to be refused.
        for (LONG operation = -2; operation <= 49; ++operation)
            if (machine.IsAllowed(operation))
                found.insert(operation);
        EXPECT_EQ(allowed.at(state), found) << "state " << state;
        EXPECT_EQ(state, machine.GetState()) << "asking moved the state";
        pairs += found.size();
    }
    EXPECT_EQ(CStatemachine::AllowedPairCount, pairs);
}

TEST(Statemachine, TransitionsOfEveryStateAndOperation)
{
    // {operation, from} -> to
    const std::map<std::pair<LONG, LONG>, LONG> transitions = {
        {{0, 0}, 1},   {{1, 0}, 2},  {{3, 1}, 3},   {{3, 2}, 4},    {{4, 3}, 4},  {{5, 4}, 7},   {{6, 7}, 8},
        {{7, 8}, 7},   {{8, 7}, 6},  {{9, 3}, 5},   {{9, 6}, 5},    {{9, 7}, 5},  {{35, 8}, 9},  {{36, 11}, 10},
        {{43, 9}, 11}, {{44, 9}, 8}, {{45, 10}, 8}, {{46, 10}, 11}, {{47, 9}, 8}, {{47, 10}, 8}, {{47, 11}, 8},
    };
    size_t taken = 0;
    for (LONG state = 0; state <= 11; ++state) {
        for (LONG operation = -2; operation <= 49; ++operation) {
            // A transition that is taken moves the machine, so each of the 12 x 52 pairs needs a
            // new one driven to its state.
            CStatemachine machine;
            Drive(machine, state);
            const bool moved = machine.Transition(operation);
            // The key has the operation first and the state second, the reverse of the loops.
            const auto entry = transitions.find({operation, state});
            if (entry == transitions.end()) {
                EXPECT_FALSE(moved) << operation << " in " << state;
                EXPECT_EQ(state, machine.GetState()) << operation << " in " << state;
            } else {
                EXPECT_TRUE(moved) << operation << " in " << state;
                EXPECT_EQ(entry->second, machine.GetState()) << operation << " in " << state;
                // Only pairs found in the map count, 21 in all, and the sum has to match the
                // class's own number.
                ++taken;
            }
        }
    }
    EXPECT_EQ(CStatemachine::TransitionCount, taken);
}

// Both threads walk the online cycle 8 -> 9 -> 11 -> 10 -> 8 with every
// step offered at once: each step can be taken by one thread only, so the
// successes of both together say where the machine must stand.
TEST(Statemachine, ConcurrentTransitionsLoseNone)
{
    CStatemachine machine;
    Drive(machine, 8);
    constexpr int Calls = 10000;
    // Each of these operations leads out of one state only: 35 from 8, 43 from 9, 36 from 11 and
    // 45 from 10. Successes can therefore only happen in cycle order, whichever thread has them.
    const LONG cycle[] = {35, 43, 36, 45};
    // A refused step is normal here: the machine stands elsewhere in the cycle, and the thread
    // simply offers its next one. Each thread counts in its own variable, which is read only after
    // the join, so the counters need no lock.
    auto walk = [&](long* successes) {
        for (int call = 0; call < Calls; ++call)
            if (machine.Transition(cycle[call % 4]))
                ++*successes;
    };
    long first = 0;
    long second = 0;
    std::thread a(walk, &first);
    std::thread b(walk, &second);
    a.join();
    b.join();

    const E_STATE stateAfter[] = {STATE_COMMUNICATION_SET, STATE_GOING_ONLINE, STATE_ONLINE, STATE_GOING_OFFLINE};
    // Without any success the next check would pass trivially, as the machine would still stand in
    // state 8.
    EXPECT_GT(first + second, 0);
    // After five successes, for example, 5 % 4 is 1 and the machine must be going online. A step
    // lost or taken twice would shift the remainder against the state.
    EXPECT_EQ(stateAfter[(first + second) % 4], machine.GetState());
}

}  // namespace
