// The device-independent pieces of the GPU motion passes: the priority boost, the noise-table
// scrambling and the result-record conversion.
#include "engine/filter/motion/gpu_motion_pass.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <numeric>
#include <pthread.h>
#include <vector>

namespace brelka {
namespace {

TEST(GpuPriorityBoost, UnderTheDefaultPolicyNothingIsRaisedOrUndone) {
    sched_param before{};
    int policy = 0;
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &policy, &before), 0);
    {
        GpuPriorityBoost boost;
        boost.on();
        // The process may have been started under another scheduling policy, and for that case the
        // test claims nothing about boosted().
        if (policy == SCHED_OTHER) {
            EXPECT_FALSE(boost.boosted());
        }
        boost.on();  // a second call changes nothing
        boost.off();
        EXPECT_FALSE(boost.boosted());
        boost.off();
    }
    // Read after the boost has gone out of scope, so its destruction is covered as well as the
    // off() calls.
    sched_param after{};
    int policyAfter = 0;
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &policyAfter, &after), 0);
    EXPECT_EQ(policyAfter, policy);
    EXPECT_EQ(after.sched_priority, before.sched_priority);
}

TEST(MotionNoiseTable, ScramblingHidesTheWordsAndUndoesExactly) {
    std::vector<uint32_t> table(257);
    for (size_t i = 0; i < table.size(); ++i) table[i] = std::bit_cast<uint32_t>(0.5f * static_cast<float>(i) + 1.0f);
    std::vector<uint32_t> words = table;
    scrambleMotionNoiseTable(words);
    size_t same = 0;
    for (size_t i = 0; i < words.size(); ++i) same += words[i] == table[i];
    // Up to two of the 257 words may come out unchanged; the exact comparison after unscrambling
    // has no such allowance.
    EXPECT_LT(same, 3u);
    unscrambleMotionNoiseTable(words);
    EXPECT_EQ(words, table);
    // Too short to scramble: left alone.
    std::vector<uint32_t> two = {1, 2};
    scrambleMotionNoiseTable(two);
    EXPECT_EQ(two, (std::vector<uint32_t>{1, 2}));
}

TEST(DeviceMotionRecord, ConvertsByTheTableOfTheHostRecord) {
    std::array<uint32_t, kDeviceMotionRecordWords> device{};
    // Three groups of five floats, one group per plane: word i holds i + 0.25, so plane 2 starts
    // at word 10 with 10.25 and ends with 14.25. These values are exact in a float, so the checks
    // can use equality.
    for (int i = 0; i < 15; ++i) device[static_cast<size_t>(i)] = std::bit_cast<uint32_t>(static_cast<float>(i) + 0.25f);
    // The top bit is set on purpose: the word must widen as unsigned to 4294967280, where sign
    // extension would give -16.
    device[18] = 0xFFFFFFF0u;
    NeighbourMotionResult host;
    host.wantTemporalDifference = 1;
    host.equaliseFits = 1;
    convertDeviceMotionRecord(device, host);
    for (int p = 0; p < 3; ++p) {
        const float base = 5.0f * static_cast<float>(p) + 0.25f;
        EXPECT_EQ(host.fit[p].reliablePercent, base);
        EXPECT_EQ(host.fit[p].gain, base + 1.0f);
        EXPECT_EQ(host.fit[p].offset, base + 2.0f);
        EXPECT_EQ(host.fit[p].errorBefore, base + 3.0f);
        EXPECT_EQ(host.fit[p].errorAfter, base + 4.0f);
    }
    // Apart from word 18, the words from 15 on are zero, and the mean SAD is then 2^31, not 0.
    EXPECT_EQ(host.meanSad, 2147483648.0f);
    EXPECT_EQ(host.meanVectorX, 0.0f);
    EXPECT_EQ(host.meanVectorY, 0.0f);
    EXPECT_EQ(host.temporalDifference, int64_t{0xFFFFFFF0});
    EXPECT_EQ(host.wantTemporalDifference, 1);
    EXPECT_EQ(host.equaliseFits, 1);
    // The flag is an input kept in the host record. With it cleared, the same device words must
    // overwrite the earlier difference with -1.
    host.wantTemporalDifference = 0;
    convertDeviceMotionRecord(device, host);
    EXPECT_EQ(host.temporalDifference, -1);
}

}  // namespace
}  // namespace brelka
