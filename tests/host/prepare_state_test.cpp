#include "host/prepare_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace brelka {
namespace {

// The generator written out step by step: 16-bit values, v(n + 1) = (v(n) + v(n - 1)) * 257 +
// (v(n) >> 8) mod 65,536, starting from v(-1) = low half and v(0) = high half of the seed.
std::vector<uint32_t> sequenceFrom(uint32_t seed, int count) {
    std::vector<uint32_t> v = {seed & 0xFFFF, seed >> 16};
    while (int(v.size()) < count + 2) {
        const uint32_t n = v[v.size() - 1], m = v[v.size() - 2];
        v.push_back(((n + m) * 257 + (n >> 8)) & 0xFFFF);
    }
    return v;  // v[0] is v(-1), v[k + 1] is v(k)
}

TEST(StampGenerator, SeedingRunsTenStepsFromStatePlusSeconds) {
    for (const uint32_t seconds : {0u, 1u, 1700000000u, 0xFFFFFFFFu}) {
        const uint32_t x = kInitialStampState + seconds;
        const std::vector<uint32_t> v = sequenceFrom(x == 0 ? kZeroStampSeed : x, 10);
        EXPECT_EQ(seededStampState(kInitialStampState, seconds), (v[11] << 16) | v[10]) << seconds;
    }
}

TEST(StampGenerator, AZeroSumSeedsWithTheFixedValue) {
    const uint32_t seconds = 0u - kInitialStampState;  // the 32-bit sum wraps to 0
    const std::vector<uint32_t> v = sequenceFrom(kZeroStampSeed, 10);
    EXPECT_EQ(seededStampState(kInitialStampState, seconds), (v[11] << 16) | v[10]);
}

TEST(StampGenerator, EachStampIsThreeStepsOn) {
    uint32_t state = 0x12345678;
    const std::vector<uint32_t> v = sequenceFrom(state, 9);
    for (int draw = 1; draw <= 3; ++draw) {
        const uint32_t stamp = drawStamp(state);
        EXPECT_EQ(stamp, (v[size_t(3 * draw + 1)] << 16) | v[size_t(3 * draw)]) << draw;
        EXPECT_EQ(state, stamp);
    }
}

TEST(StampGenerator, StampsDiffer) {
    uint32_t state = seededStampState(kInitialStampState, 1234);
    const uint32_t a = drawStamp(state);
    const uint32_t b = drawStamp(state);
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace brelka
