/*
 * Measures, on each pyramid level of one frame, how much the best position of a small search beats
 * its starting position when the two blocks are unrelated. The estimate first builds the pyramid,
 * then turns each large enough level into one shared rotated plane and lets meanGain sample block
 * pairs from it. Levels are visited from 0 downwards because each one hands its two floors on: a
 * level that cannot be measured takes half of the floors before it.
 */
#include "engine/filter/motion/motion_noise_floor.h"

#include "engine/runtime/memory_stack.h"
#include "engine/kernels/motion_kernels.h"
#include "engine/filter/motion/motion_analysis.h"
#include "engine/filter/motion/motion_geometry.h"

#include <algorithm>
#include <array>
#include <vector>

namespace brelka {
namespace {

constexpr uint32_t kFloorTag = 0x4D4E4631;  // "MNF1": the levels of the estimate
constexpr int kTrials = 2000;
constexpr int kCountedTrials = 1000;
// A side of 21 leaves origins 0 to 5 for a 16-pixel block, and a side of 37 leaves the same six
// for a 32-pixel block.
constexpr int64_t kSmallest16 = 21;  // levels below this get no 16 x 16 estimate
constexpr int64_t kSmallest32 = 37;  // nor below this a 32 x 32 one

// xorshift32; positions in [0, n) by a multiply-shift of the 32-bit output.
class PositionGenerator {
public:
    // A zero state would stay zero under the shifts and return position 0 for ever, so seed 0
    // becomes 1.
    explicit PositionGenerator(uint32_t seed) : state_(seed != 0 ? seed : 1u) {}
    int64_t below(int64_t n) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // The upper half of the 64-bit product is below n for a positive n: state 0x80000000 with
        // n = 6 gives 3.
        return static_cast<int64_t>((uint64_t{state_} * static_cast<uint64_t>(n)) >> 32);
    }

private:
    uint32_t state_;
};

// Mean improvement c0 - c of a search within `reach` pixels over up to 2000 random pairs of
// a block of the level and a block of the rotated copy; false unless 1000 pairs had at
// least 4 positions to try.
template <int Size>
bool meanGain(const PaddedPlane& level, const PaddedPlane& rotated, int reach, float& mean) {
    const MotionKernelTable& k = motionKernels();
    // One stride serves both blocks, so the rotated plane must share the level's row layout; the
    // caller gives it the same width, border and alignment.
    const auto sad = [&](const uint8_t* a, const uint8_t* b) {
        return Size == 16 ? k.sad16(a, b, level.stride) : k.sad32(a, b, level.stride);
    };
    const int64_t w = level.width, h = level.height;
    PositionGenerator generator(kMotionFloorSeed);
    double sum = 0.0;
    int counted = 0;
    for (int trial = 0; trial < kTrials && counted < kCountedTrials; ++trial) {
        // The order of the four draws is part of the repeatable sequence, so swapping them changes
        // the estimate. The + 1 makes the last origin, h - Size, reachable.
        const int64_t ry = generator.below(h - Size + 1);
        const int64_t rx = generator.below(w - Size + 1);
        const int64_t qy = generator.below(h - Size + 1);
        const int64_t qx = generator.below(w - Size + 1);
        const uint8_t* block = level.at<uint8_t>(rx, ry);
        const uint32_t c0 = sad(block, rotated.at<uint8_t>(qx, qy));
        // Starting from c0 keeps c at or below it, so the unsigned difference added to the sum
        // cannot wrap.
        uint32_t c = c0;
        int evaluated = 0;
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                const int64_t x = qx + dx, y = qy + dy;
                if (x < 0 || x > w - Size || y < 0 || y > h - Size) continue;
                c = std::min(c, sad(block, rotated.at<uint8_t>(x, y)));
                ++evaluated;
            }
        // A start in a corner still has 3 x 3 positions within reach 2 and 2 x 2 within reach 1,
        // which just passes.
        if (evaluated < 4) continue;
        sum += static_cast<double>(c0 - c);
        ++counted;
    }
    // On failure mean is left untouched, so the caller's inherited value survives.
    if (counted < kCountedTrials) return false;
    mean = static_cast<float>(sum / counted);
    return true;
}

}  // namespace

void estimateMotionNoiseFloor(const Image& frame, std::span<float, 2 * kMotionLevels> out, GrowingMemoryStack& stack) {
    std::fill(out.begin(), out.end(), 0.0f);
    if (frame.plane(0) == nullptr || frame.width() < kMotionMinimumSize || frame.height() < kMotionMinimumSize) return;

    MotionGeometry g;
    setMotionPyramidGeometry(g, frame, 0, 0, false);
    std::array<PaddedPlane, kMotionMaxLevels> levels{};
    setDetailPlaneGeometry(g, levels);
    PaddedPlane rotated;
    // The rotated plane takes the layout of level 0, the largest, so its single buffer also holds
    // every smaller level later.
    rotated.copyGeometry(levels[0]);

    std::array<uint8_t*, kMotionMaxLevels + 1> memory{};
    std::vector<StackBuffer> buffers;
    // The buffers hold the addresses of the memory entries, so planes can be attached only after
    // take has filled them.
    for (int64_t l = 0; l < g.levelCount; ++l) buffers.emplace_back(&memory[l], levels[l].sizeBytes);
    buffers.emplace_back(&memory[kMotionMaxLevels], rotated.sizeBytes);
    MemoryStackScope scratch(stack);
    scratch.take(kFloorTag, buffers);
    for (int64_t l = 0; l < g.levelCount; ++l) levels[l].attach(memory[l]);

    buildLumaPicture(frame, levels[0]);
    buildDetailPyramid(std::span<PaddedPlane>(levels.data(), static_cast<size_t>(g.levelCount)), stack);

    float previous16 = 0.0f, previous32 = 0.0f;
    for (int64_t f = 0; f < g.levelCount; ++f) {
        const PaddedPlane& level = levels[f];
        float f16 = previous16 * 0.5f;
        float f32 = previous32 * 0.5f;
        if (level.width >= kSmallest16 && level.height >= kSmallest16) {
            rotated.setGeometry(level.width, level.height, level.border, 1, level.alignment);
            rotated.attach(memory[kMotionMaxLevels]);
            rotated.copyPictureFrom(level);
            // Flipping in both directions makes the 180 degree rotation.
            rotated.flipVertical();
            rotated.FlipHor();
            if (meanGain<16>(level, rotated, 2, f16)) {
                const bool measured32 = level.width >= kSmallest32 && level.height >= kSmallest32 &&
                                        meanGain<32>(level, rotated, 1, f32);
                // Level 0 has no earlier floor to halve, so its 32 x 32 floor is scaled from the
                // 16 x 16 one: 10 gives 14.
                if (!measured32) f32 = f == 0 ? 1.4f * f16 : previous32 * 0.5f;
            }
        }
        out[f] = f16;
        out[kMotionLevels + f] = f32;
        previous16 = f16;
        previous32 = f32;
    }
    // Starting at 1 or later keeps f - 1 a valid index. A last measured floor of 2 continues as 1,
    // 0.5 and so on.
    for (int64_t f = std::max<int64_t>(g.levelCount, 1); f < kMotionLevels; ++f) {
        out[f] = out[f - 1] * 0.5f;
        out[kMotionLevels + f] = out[kMotionLevels + f - 1] * 0.5f;
    }
}

void estimateMotionNoiseFloor(const Image& frame, MotionNoiseFloors& floors, GrowingMemoryStack& stack) {
    std::array<float, 2 * kMotionLevels> out{};
    estimateMotionNoiseFloor(frame, out, stack);
    std::copy(out.begin(), out.begin() + kMotionLevels, floors.floor16);
    std::copy(out.begin() + kMotionLevels, out.end(), floors.floor32);
}

}  // namespace brelka
