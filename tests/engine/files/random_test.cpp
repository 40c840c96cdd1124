/*
 * Tests the random number source and the zeroing allocator. The generator has one state for the
 * whole process, which seed_random resets, so a test that expects given values has to seed first
 * and let no other thread draw meanwhile.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "mailcore/engine/memory/tracked_alloc.h"
#include "mailcore/engine/memory/zalloc.h"
#include "mailcore/engine/random/core_random.h"

namespace {

TEST(CoreRandom, KnownSequenceAndRange) {
    seed_random(1);
    EXPECT_EQ(next_random(), 346);
    EXPECT_EQ(next_random(), 130);
    for (int i = 0; i < 1000; ++i) {
        // The limit is exclusive, so 1 leaves 0 as the only possible answer.
        EXPECT_EQ(random_below(1), 0u);
        EXPECT_LT(random_below(36), 36u);
        int value = next_random();
        EXPECT_GE(value, 0);
        EXPECT_LE(value, 32767);
    }
}

TEST(CoreRandom, ThreadsDrawFromOneSequence) {
    // Under the lock every draw advances the one state: the threads together
    // see exactly the values of a single-threaded run, none twice.
    seed_random(7);
    std::vector<int> expected;
    for (int i = 0; i < 4000; ++i) expected.push_back(next_random());
    seed_random(7);
    std::vector<int> seen[4];
    std::vector<std::thread> threads;
    for (auto& s : seen) {
        threads.emplace_back([&s] {
            for (int i = 0; i < 1000; ++i) s.push_back(next_random());
        });
    }
    for (auto& t : threads) t.join();
    std::vector<int> all;
    for (auto& s : seen) all.insert(all.end(), s.begin(), s.end());
    // Which thread gets which value is up to the scheduler, so both lists are sorted first. A
    // value lost or drawn twice still shows as a difference.
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
}

TEST(Zalloc, GivesZeroedTrackedBlocks) {
    auto* block = static_cast<unsigned char*>(zalloc(4096));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(block[i], 0) << i;
    tracked_free(block);
}

}  // namespace
