/*
 * Builds chains of GPU kernel launches that turn frame differences into per-pixel weights, and
 * prepares the gains and offsets that the difference launches take. A side frame's difference and
 * two colour planes come from launchFrameDifference and are folded into one weight by
 * computeSideFrameWeight, which hands the running product from pass to pass as `previous`. A
 * pair's difference goes through computePairWeight, which multiplies in the weights of its two
 * frames. Passes that need scratch planes open a group on the job's stack; a nested pass opens its
 * own above the caller's, so groups close in reverse order.
 */
#include "engine/filter/temporal/gpu_temporal_weights.h"

#include "engine/filter/temporal/temporal_weight_reference.h"
#include "engine/gpu/gpu_buffer_launchers.h"
#include "engine/gpu/gpu_error.h"
#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/gpu_plane_launchers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brelka {
namespace {

// One tag for each function that opens a group. Two can be open at once, because the side-frame
// pass keeps its group while it calls the other two.
constexpr uint32_t kTagThreshold = 0x7E3A0001;
constexpr uint32_t kTagMultiScale = 0x7E3A0002;
constexpr uint32_t kTagSideFrame = 0x7E3A0003;

// Takes the handle by value, so the caller's plane keeps its own offset. The offset counts
// elements, which are floats because the caller sets log2ElementSize to 2.
GPUBuffer at(GPUBuffer plane, int64_t floats) {
    plane.elementOffset += floats;
    return plane;
}

// One group of the GPU stack for the length of a call.
class StackGroup {
public:
    // The requests carry pointers to the caller's handles, so declare the handles before the
    // group. If push throws, the destructor does not run and nothing is popped.
    StackGroup(GrowingMemoryStackGPU& stack, uint32_t tag, std::initializer_list<GrowingMemoryStackGPU::Request> requests)
        : stack_(stack) {
        stack_.push(tag, requests);
    }
    ~StackGroup() { stack_.pop(); }
    // A copy would pop the same group a second time.
    StackGroup(const StackGroup&) = delete;
    StackGroup& operator=(const StackGroup&) = delete;

private:
    GrowingMemoryStackGPU& stack_;
};

}  // namespace

void computeThresholdWeight(const GPUWeightJob& job, float offset, const GPUBuffer& difference,
                            const GPUBuffer* previous, const GPUBuffer& output, const std::array<float, 5>& bandFactors,
                            const NoiseParameters& luma, const NoiseParameters& channel) {
    const int64_t width = job.width, height = job.height;
    GrowingMemoryStackGPU& stack = job.stack;
    if (width <= 0 || height <= 0) return;
    // With both sides below 2^31 the product stays under 2^62, so neither the int64 multiplication
    // nor the byte count, four times as large, can overflow. The sides also fit the 32-bit kernel
    // arguments.
    if (width > int64_t{2147483647} || height > int64_t{2147483647}) {
        raiseGPUInvariant("Threshold weight of a job too large", "computeThresholdWeight", 0x7E3A0101, 0);
    }
    const uint64_t n = static_cast<uint64_t>(width * height);
    GPUBuffer a, b;
    a.log2ElementSize = b.log2ElementSize = 2;
    StackGroup group(stack, kTagThreshold, {{&a, n * sizeof(float)}, {&b, n * sizeof(float)}});
    const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    const std::array<uint32_t, 3> steps = temporal_reference::levelSteps(width, height);
    // Local means of |difference| at three sizes, then in noise sigmas.
    launchFilterKernel6(a, difference, w, h, steps[0], true);
    // The passes alternate between the two temporaries, each reading what the one before wrote, so
    // their order is fixed. After the sigma scaling the result lies in b, and the caller's
    // difference was read by the first pass alone.
    launchFilterKernel6(b, a, w, h, steps[1], false);
    launchFilterKernel6(a, b, w, h, steps[2], false);
    launchFilterKernel5(b, a, n);
    const float t = temporal_reference::thresholdOf(temporal_reference::thresholdLevel(luma, channel),
                                                    bandFactors[3], offset);
    if (previous) {
        // The ramp falls between T and 2T: with T = 1.5, a local mean of 2.25 sigmas lies halfway
        // and gives 0.5, which is then multiplied by the previous weight at that pixel.
        launchLinearRemapWeighted(output, b, *previous, n, t, 2.0f * t, 1.0f, 0.0f);
    } else {
        launchLinearRemap(output, b, n, t, 2.0f * t, 1.0f, 0.0f);
    }
}

// Builds a product in two launches. With thresholds 2 and 3, a detail of 3 and a carried weight of
// 0.8, the first gives 0.5 x 0.8 = 0.4; the second still gives 1 at 3, so 0.4 remains.
void computeScaleWeight(float scale, int level, const GPUBuffer& detail, const GPUBuffer* carried,
                        const GPUBuffer& weight, uint64_t count, float noise) {
    if (level < 0 || level > 3) raiseGPUInvariant("Temporal level out of range", "computeScaleWeight", 0x7E3A0102, 0);
    const std::array<float, 2> t = temporal_reference::scaleThresholds(scale, level, noise);
    if (carried) {
        launchLinearRemapWeighted(weight, detail, *carried, count, t[0], 2.0f * t[0], 1.0f, 0.0f);
    } else {
        launchLinearRemap(weight, detail, count, t[0], 2.0f * t[0], 1.0f, 0.0f);
    }
    // Works in place: `weight` is both the factor read and the plane written, so one of the
    // launches above must have filled it first.
    launchLinearRemapWeighted(weight, detail, weight, count, t[1], 2.0f * t[1], 1.0f, 0.0f);
}

void computeMultiScaleWeight(const GPUWeightJob& job, const GPUBuffer& difference, const GPUBuffer* previous,
                             const GPUBuffer& output, const std::array<float, 5>& bandFactors,
                             const NoiseParameters& luma) {
    const int64_t width = job.width, height = job.height;
    const int quality = job.quality;
    GrowingMemoryStackGPU& stack = job.stack;
    const char* name = "computeMultiScaleWeight";
    if (width <= 0 || height <= 0) return;
    // Dividing instead of multiplying keeps the test itself from overflowing, and the return above
    // rules out a zero height. At height 1080 the widest job allowed is 1988410.
    if (width > int64_t{2147483647} / height) raiseGPUInvariant("Multi-scale weight of a job too large", name, 0x7E3A0103, 0);
    using temporal_reference::LevelSize;
    const std::array<LevelSize, 4> sizes = temporal_reference::levelSizes(width, height);
    const int levels = temporal_reference::levelCount(width, height, quality);
    const uint64_t n = static_cast<uint64_t>(width * height);
    GPUBuffer levelPlanes, carried, weight;
    for (GPUBuffer* b : {&levelPlanes, &carried, &weight}) b->log2ElementSize = 2;
    // The coarse levels lie one after another in levelPlanes, at the offsets from levelOffset. The
    // other two planes have the size of level 0 and are reused by each level in turn.
    StackGroup group(stack, kTagMultiScale,
                     {{&levelPlanes, 2 * n * sizeof(float)}, {&carried, n * sizeof(float)},
                      {&weight, n * sizeof(float)}});
    // Captures levelPlanes by reference and is called after the group is opened, so it sees the
    // handle as it stands then. Level 0 is the caller's difference itself, not a copy.
    auto detail = [&](int k) { return k == 0 ? difference : at(levelPlanes, temporal_reference::levelOffset(sizes, k)); };
    // Runs from fine to coarse because level k is reduced from level k - 1; the sizes passed are
    // those of the finer plane being read.
    for (int k = 1; k <= levels; ++k) {
        const LevelSize& fine = sizes[static_cast<size_t>(k - 1)];
        launchFilterKernel52(detail(k), detail(k - 1), static_cast<uint32_t>(fine.width),
                             static_cast<uint32_t>(fine.height));
    }
    const float noise = temporal_reference::levelNoise(luma);
    // Runs from coarse to fine because a level's weight takes in the weight carried down from the
    // level above it.
    for (int k = levels; k >= 0; --k) {
        const float scale = k == 3 ? bandFactors[3] * 1.3f : bandFactors[static_cast<size_t>(k)];
        const LevelSize& size = sizes[static_cast<size_t>(k)];
        // Level 0 without a previous weight writes the output itself.
        const GPUBuffer& target = k == 0 && !previous ? output : weight;
        // The coarsest level gets no carried plane, since nothing has been written there yet. For
        // the others it holds the weight of level k + 1, already expanded to this level's size.
        computeScaleWeight(scale, k, detail(k), k < levels ? &carried : nullptr, target,
                           static_cast<uint64_t>(size.count()), noise);
        if (k > 0) {
            const LevelSize& fine = sizes[static_cast<size_t>(k - 1)];
            // Bit 0 tells that the finer width is odd, bit 1 that the finer height is: 5 x 4 gives
            // 1, 5 x 3 gives 3. The coarse size alone cannot tell an odd finer side from an even
            // one.
            const uint32_t flags = static_cast<uint32_t>((fine.width & 1) | (fine.height & 1) << 1);
            launchFilterKernel39(carried, weight, static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height),
                                 flags);
        }
    }
    if (previous) {
        // Level 0 went into `weight` in this case, so a previous weight that shares the output's
        // memory is still intact here. The copy is skipped when both handles name the same place.
        // Its length is in bytes, while the multiplication counts floats.
        if (previous->buffer != output.buffer || previous->byteOffset() != output.byteOffset()) {
            launchPlaneComposite(GPUPlaneOperation::CopyBytes, output, *previous, n * sizeof(float));
        }
        launchPlaneComposite(GPUPlaneOperation::Multiply, output, weight, n);
    }
}

// Both colour planes are used up before the last pass first writes `output`, which is what lets
// the output share memory with either of them.
void computeSideFrameWeight(const GPUWeightJob& job, const GPUBuffer& difference, const GPUBuffer& weightA,
                            const GPUBuffer& weightB, const GPUBuffer& output, const std::array<float, 5>& bandFactors,
                            const std::array<NoiseParameters, 3>& channels) {
    const int64_t width = job.width, height = job.height;
    if (width <= 0 || height <= 0) return;
    if (width > int64_t{2147483647} / height) {
        raiseGPUInvariant("Side-frame weight of a job too large", "computeSideFrameWeight", 0x7E3A0104, 0);
    }
    const uint64_t n = static_cast<uint64_t>(width * height);
    GPUBuffer colour;
    colour.log2ElementSize = 2;
    StackGroup group(job.stack, kTagSideFrame, {{&colour, n * sizeof(float)}});
    // Plane B is read after A's weight is written, so A's weight goes to a temporary.
    computeThresholdWeight(job, 0.0f, weightA, nullptr, colour, bandFactors, channels[0], channels[1]);
    // Here `colour` is the previous weight and the output at once, so B's weight is multiplied
    // into A's in place.
    computeThresholdWeight(job, 0.0f, weightB, &colour, colour, bandFactors, channels[0], channels[2]);
    computeMultiScaleWeight(job, difference, &colour, output, bandFactors, channels[0]);
}

void computePairWeight(const GPUWeightJob& job, const GPUBuffer& pairDifference, const GPUBuffer& firstSlice,
                       const GPUBuffer& secondSlice, const GPUBuffer& output, const std::array<float, 5>& bandFactors,
                       const NoiseParameters& luma) {
    const int64_t width = job.width, height = job.height;
    if (width <= 0 || height <= 0) return;
    if (width > int64_t{2147483647} / height) {
        raiseGPUInvariant("Pair weight of a job too large", "computePairWeight", 0x7E3A0105, 0);
    }
    const uint64_t n = static_cast<uint64_t>(width * height);
    // Overwrites `output` before the slices are read, so a slice sharing its memory would be lost.
    // The factors then simply multiply: 0.5 with slices of 0.8 and 0.5 gives 0.2.
    computeMultiScaleWeight(job, pairDifference, nullptr, output, bandFactors, luma);
    launchPlaneComposite(GPUPlaneOperation::Multiply, output, firstSlice, n);
    launchPlaneComposite(GPUPlaneOperation::Multiply, output, secondSlice, n);
}

void setTemporalNoiseLevel(NoiseParameters& record, std::span<const std::span<const float, 257>, 5> bands) {
    const float held = temporal_reference::noiseLevel(record);
    // A second call on the same record therefore changes nothing, as the level written below is
    // positive.
    if (std::isfinite(held) && held > 0.0f) return;
    double variance = 0.0;
    // Negative table entries count as zero. Variances of 1, 1, 1, 1 and 0 add up to 4 and give a
    // level of 2; five zeros give the floor of 0.01.
    for (const std::span<const float, 257>& band : bands) variance += std::max(band[128], 0.0f);
    // A channel without measured noise still gets a small level, so that a weight never
    // divides by zero and a frame that differs at all falls away.
    const float level = std::max(static_cast<float>(std::sqrt(variance)), 0.01f);
    // Copies the bytes rather than writing through a float pointer; the record must span at least
    // 36 bytes.
    std::memcpy(reinterpret_cast<unsigned char*>(&record) + 32, &level, sizeof level);
}

std::array<float, 8> differenceCorrections(const NeighbourMotionResult* record) {
    // The neutral correction, which leaves plane values as they are. Entries 6 and 7 keep their
    // zeros in the loop below.
    std::array<float, 8> c = {1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
    if (!record) return c;
    for (size_t p = 0; p < 3; ++p) {
        c[2 * p] = record->fit[p].gain;
        c[2 * p + 1] = record->fit[p].offset;
    }
    return c;
}

// Either record may be null and then counts as gain 1, offset 0. Example: gains 1.2 and 1.5 with
// offsets 5 and 2 give gain 0.8 and offset 2. A value of 100 in A becomes 82, and both sides then
// predict 125 for the central frame.
std::array<float, 8> pairCorrections(const NeighbourMotionResult* recordA, const NeighbourMotionResult* recordB) {
    const std::array<float, 8> a = differenceCorrections(recordA), b = differenceCorrections(recordB);
    std::array<float, 8> c{};
    for (size_t p = 0; p < 3; ++p) {
        // central ~ gA A + oA ~ gB B + oB, so B ~ (gA / gB) A + (oA - oB) / gB.
        const float gain = b[2 * p] != 0.0f ? b[2 * p] : 1.0f;
        // A zero gain in B's record is replaced by 1 above, so neither quotient divides by zero.
        c[2 * p] = a[2 * p] / gain;
        c[2 * p + 1] = (a[2 * p + 1] - b[2 * p + 1]) / gain;
    }
    return c;
}

void GPUTemporalPassDriver::launchPairDifference(const std::array<GPUBuffer, 3>& a, const std::array<GPUBuffer, 3>& b,
                                                 const NeighbourMotionResult* recordA,
                                                 const NeighbourMotionResult* recordB,
                                                 const std::array<int32_t, 4>& motion, const GPUBuffer& out,
                                                 uint64_t n) const {
    // A goes first because the corrections map A into B's brightness; swapping the frames would
    // need the inverse gains and offsets.
    const GPUDifferenceInputs inputs{a, b, motion, pairCorrections(recordA, recordB)};
    if (mode_ == 0) {
        launchFilterKernel3(inputs, out, n);
    } else {
        launchFilterKernel14(inputs, out, n);
    }
}

void GPUTemporalPassDriver::launchFrameDifference(const std::array<GPUBuffer, 3>& central,
                                                  const std::array<GPUBuffer, 3>& side,
                                                  const NeighbourMotionResult* sideRecord,
                                                  const std::array<int32_t, 4>& motion, const GPUBuffer& difference,
                                                  const GPUBuffer& weightA, const GPUBuffer& weightB,
                                                  uint64_t n) const {
    // The side frame takes the first place, as frame A does for a pair, since its own record
    // supplies the corrections.
    const GPUDifferenceInputs inputs{side, central, motion, differenceCorrections(sideRecord)};
    switch (mode_) {
        case 0: launchFilterKernel8(inputs, difference, weightA, weightB, n); break;
        case 1: launchFilterKernel16(inputs, difference, weightA, weightB, n); break;
        default: launchFilterKernel47(inputs, difference, weightA, weightB, n); break;
    }
}

}  // namespace brelka
