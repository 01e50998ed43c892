/*
 * Turns planes, buffers and block counts into launch grids and element offsets, then launches the
 * kernels of the calling thread's current kernel set. Most launchers go the same way: return on an
 * empty input, look up set and limits, compute the grid in a separate function without device
 * access, check the offsets, launch. Kernels hand data on through device buffers, so the launch
 * order within and between functions matters. Near the end, two drivers chain the launchers, one
 * over the levels of the block noise and one over the levels of the detail pyramid.
 */
#include "engine/gpu/gpu_support_launchers.h"

#include "engine/gpu/gpu_filter_kernels.h"
#include "engine/gpu/gpu_kernel_limits.h"
#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/gpu_support_kernels.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace brelka {
namespace {

// Division rounded up, so a partly filled last group still gets launched: 100 items in groups of
// 32 give 4. The divisor must not be zero.
int32_t groups32(uint64_t n, uint64_t t) { return static_cast<int32_t>((n + t - 1) / t); }

// The calling thread's set D and kernel limits.
struct Launch {
    // Raises when there is no manager or no limits, so that limit() can use the pointer without a
    // check of its own.
    explicit Launch(const char* name) : operation(name), set(supportKernelSets().current(name)) {
        GPUManager* manager = gpuLayerManager();
        limits = manager ? manager->currentKernelLimits() : nullptr;
        if (!limits) raiseGPUInvariant("No kernel limits for the calling thread", name, 0x6A0C7801, 0);
    }
    // A zero entry counts as unset and raises here, because the dimension functions use the value
    // as a group size and divide by it.
    uint64_t limit(int entry) const {
        const uint64_t value = limits->entry(entry);
        if (value == 0) raiseGPUInvariant("Support kernel limit not set", operation, 0x6A0C7802, entry);
        return value;
    }
    // Holds just the pointer, so the name has to outlive the object; the launchers pass string
    // literals.
    const char* operation;
    GPUSupportKernels& set;
    const GPUKernelLimits* limits = nullptr;
};

// Planes of an empty picture launch nothing.
bool empty(const GPULumaPlane& plane) { return plane.width == 0 || plane.height == 0; }

// The element offsets of three sample planes (their log2 element size as the kernel reads them).
std::array<int64_t, 3> planeOffsets(const std::array<GPUBuffer, 3>& planes, uint8_t log2, const char* operation) {
    std::array<int64_t, 3> offsets{};
    for (size_t p = 0; p < 3; ++p) {
        const uint64_t bytes = planes[p].byteOffset();
        // The mask keeps the bits below one element. With log2 = 1 a byte offset of 6 becomes
        // element 3, while 7 raises, since the shift below would silently drop the odd byte.
        if (bytes & ((uint64_t{1} << log2) - 1))
            raiseGPUInvariant("Sample plane at an offset that is not a whole sample", operation, 0x6A0C7803, bytes);
        offsets[p] = static_cast<int64_t>(bytes >> log2);
    }
    return offsets;
}

using LumaFill = void (GPUFilterKernels::*)(const GPULaunchSize&, const GPULaunchSize&,
                                            const std::array<GPUBufferHandle, 3>&, const std::array<int64_t, 3>&,
                                            GPUBufferHandle, int64_t, uint32_t, uint32_t, uint32_t);

// Common body of the three fills. It looks up the limits itself instead of through Launch because
// its kernels belong to the filter set, not to set D. `log2` must match the sample type that
// `fill` reads, as it converts the byte offsets into that kernel's elements.
void launchLumaFill(LumaFill fill, uint8_t log2, const char* operation, const std::array<GPUBuffer, 3>& planes,
                    const GPULumaPlane& luma) {
    if (empty(luma)) return;
    GPUFilterKernels& set = filterKernelSets().current(operation);
    GPUManager* manager = gpuLayerManager();
    const GPUKernelLimits* limits = manager ? manager->currentKernelLimits() : nullptr;
    if (!limits) raiseGPUInvariant("No kernel limits for the calling thread", operation, 0x6A0C7801, 0);
    const uint64_t limit = limits->entry(GPUKernelLimits::kLumaFillEntry);
    if (limit == 0) raiseGPUInvariant("Luma fill limit not set", operation, 0x6A0C7802, 0);
    GPULaunchDimensions d = launchDimensions(luma.width, limit);
    // As many groups in y as picture rows; the limit bears on the width alone.
    d.groups.y = static_cast<int32_t>(luma.height);
    const std::array<int64_t, 3> offsets = planeOffsets(planes, log2, operation);
    (set.*fill)(d.groups, d.local, {planes[0].buffer, planes[1].buffer, planes[2].buffer}, offsets, luma.buffer,
                luma.origin, luma.width, luma.height, luma.stride);
}

}  // namespace

// The three entry points differ in the kernel and the log2 sample size that goes with it: 0 for
// bytes, 1 for 16-bit words, 2 for floats. The two must be changed together.
void launchLumaFillA(const std::array<GPUBuffer, 3>& planes, const GPULumaPlane& luma) {
    launchLumaFill(&GPUFilterKernels::lumaFillBytes, 0, "launchLumaFillA", planes, luma);
}
void launchLumaFillB(const std::array<GPUBuffer, 3>& planes, const GPULumaPlane& luma) {
    launchLumaFill(&GPUFilterKernels::lumaFillWords, 1, "launchLumaFillB", planes, luma);
}
void launchLumaFillC(const std::array<GPUBuffer, 3>& planes, const GPULumaPlane& luma) {
    launchLumaFill(&GPUFilterKernels::lumaFillFloats, 2, "launchLumaFillC", planes, luma);
}

// The grid covers the coarse plane, not the fine one: one work item per sample written.
GPULaunchDimensions lumaHalveDimensions(uint64_t coarseWidth, uint64_t coarseHeight, uint64_t limit) {
    GPULaunchDimensions d = launchDimensions(coarseWidth, limit);
    d.groups.y = static_cast<int32_t>(coarseHeight);
    return d;
}

GPULaunchDimensions lumaBlurDimensions(uint64_t width, uint64_t height, uint64_t limit, uint32_t radius) {
    uint64_t t = std::min(width, limit);
    // Raises the group to at least radius + ceil(t / 2) items, which matters for t below twice the
    // radius. Width 10 with radius 8 gives t = 10, then (16 + 10 + 1) / 2 = 13, so one group of 13
    // covers the row; width 100 under a limit of 512 stays at 100.
    t = std::max<uint64_t>(t, (2 * uint64_t{radius} + t + 1) / 2);
    GPULaunchDimensions d;
    d.local.x = static_cast<int32_t>(t);
    d.groups.x = groups32(width, t);
    d.groups.y = static_cast<int32_t>(height);
    return d;
}

GPULaunchDimensions lumaMirrorColumnsDimensions(uint64_t height, uint32_t c, uint64_t limit) {
    const uint64_t columns = 2 * uint64_t{c};
    const uint64_t rows = height + 2 * uint64_t{c};
    const uint64_t tx = std::max<uint64_t>(1, std::min(columns, limit));
    // Rows share what the columns leave of the limit, so tx x ty stays within it. Height 100, c =
    // 8 and limit 256 give 16 columns by 116 rows: a group of 16 x 16 and 1 x 8 groups.
    const uint64_t ty = std::max<uint64_t>(1, std::min(rows, limit / tx));
    GPULaunchDimensions d;
    d.local = {static_cast<int32_t>(tx), static_cast<int32_t>(ty), 1};
    d.groups = {groups32(columns, tx), groups32(rows, ty), 1};
    return d;
}

GPULaunchDimensions lumaTileDimensions(uint64_t width, uint64_t height, uint64_t limit, uint64_t tileRows) {
    GPULaunchDimensions d = launchDimensions(width, limit);
    // One group in y spans `tileRows` picture rows: 100 rows in tiles of 32 make 4 groups, the
    // last with 4 rows of picture.
    d.groups.y = groups32(height, tileRows);
    return d;
}

void launchLumaHalve(const GPULumaPlane& coarse, const GPULumaPlane& fine) {
    if (empty(coarse)) return;
    const Launch launch("launchLumaHalve");
    const GPULaunchDimensions d =
        lumaHalveDimensions(coarse.width, coarse.height, launch.limit(GPUKernelLimits::kLumaHalveEntry));
    launch.set.lumaHalve(d.groups, d.local, coarse.buffer, coarse.origin, fine.buffer, fine.origin, fine.stride,
                         coarse.stride, coarse.width, coarse.height);
}

// Fills the border of width c around the picture by mirroring. The mirrored samples lie inside the
// picture when width and height are both greater than c.
void launchLumaPyramidPass(const GPULumaPlane& plane, uint32_t c) {
    if (empty(plane) || c == 0) return;
    const Launch launch("launchLumaPyramidPass");
    const GPULaunchDimensions rows =
        launchDimensions(plane.width, launch.limit(GPUKernelLimits::kLumaMirrorRowsEntry));
    // Rows go first: the column kernel also covers the border rows, so it fills the corners from
    // them. Sample (-1, -1) is taken from (1, -1), which this launch has copied from (1, 1).
    launch.set.lumaMirrorRows(rows.groups, rows.local, plane.buffer, plane.origin, plane.stride, plane.width,
                              plane.height, c);
    const GPULaunchDimensions columns =
        lumaMirrorColumnsDimensions(plane.height, c, launch.limit(GPUKernelLimits::kLumaMirrorColumnsEntry));
    launch.set.lumaMirrorColumns(columns.groups, columns.local, plane.buffer, plane.origin, plane.stride,
                                 plane.width, plane.height, c);
}

// The plane's side borders must be filled to at least `radius` before this, as the window reads
// across the picture edge. The kernel takes a single stride, so `means` needs the stride of
// `plane`. The reciprocal is rounded down: at radius 8 a flat row of 100 gives 1700 x 3855 >> 16 =
// 99.
void launchLumaBlur(const GPULumaPlane& means, const GPULumaPlane& plane, uint32_t radius) {
    if (empty(plane)) return;
    const Launch launch("launchLumaBlur");
    const GPULaunchDimensions d =
        lumaBlurDimensions(plane.width, plane.height, launch.limit(GPUKernelLimits::kLumaBlurEntry), radius);
    launch.set.lumaRowMean(d.groups, d.local, means.buffer, means.origin, plane.buffer, plane.origin, plane.stride,
                           plane.width, plane.height, radius);
}

// Overwrites the level in place, so whatever still needs its luma has to run earlier. The vertical
// mean reads `means` above and below the picture, so the border rows of that plane must be filled
// first. Both planes share the level's stride.
void launchLumaTile(const GPULumaPlane& level, const GPULumaPlane& means, uint32_t radius) {
    if (empty(level)) return;
    const Launch launch("launchLumaTile");
    // The same value shapes the grid and goes to the kernel; the two must agree, or groups and
    // tiles would no longer line up.
    const uint64_t tileRows = launch.limit(GPUKernelLimits::kLumaTileRowsEntry);
    const GPULaunchDimensions d =
        lumaTileDimensions(level.width, level.height, launch.limit(GPUKernelLimits::kLumaTileEntry), tileRows);
    launch.set.lumaDetailTiles(d.groups, d.local, level.buffer, level.origin, means.buffer, means.origin,
                               level.stride, level.width, level.height, radius,
                               static_cast<uint32_t>(tileRows));
}

namespace {

// The element offsets of three float arrays.
std::array<int64_t, 3> floatOffsets(const std::array<GPUBuffer, 3>& arrays, const char* operation) {
    std::array<int64_t, 3> offsets{};
    for (size_t p = 0; p < 3; ++p) {
        const uint64_t bytes = arrays[p].byteOffset();
        // The kernels index whole floats, so byte offset 64 becomes element 16 and byte offset 66
        // raises.
        if (bytes % sizeof(float))
            raiseGPUInvariant("Float array at an offset that is not a whole float", operation, 0x6A0C7804, bytes);
        offsets[p] = static_cast<int64_t>(bytes / sizeof(float));
    }
    return offsets;
}

// Drops the offsets, so the caller has to pass those next to the handles.
std::array<GPUBufferHandle, 3> handles(const std::array<GPUBuffer, 3>& buffers) {
    return {buffers[0].buffer, buffers[1].buffer, buffers[2].buffer};
}

}  // namespace

GPULaunchDimensions coreKernelADimensions(uint64_t blocks) {
    GPULaunchDimensions d;
    // Sixteen items per block and at most 16 blocks per group. 40 blocks make 640 items in 3
    // groups of 256, 5 blocks a single group of 80. The 3 in y stands for the three planes.
    const uint64_t group = std::max<uint64_t>(1, std::min<uint64_t>(blocks, 16)) * 16;
    d.local.x = static_cast<int32_t>(group);
    d.groups = {groups32(16 * std::max<uint64_t>(blocks, 1), group), 3, 1};
    return d;
}

void launchCoreKernelA(const std::array<GPUBuffer, 3>& planes, uint32_t width, uint32_t height, uint32_t stride,
                       const std::array<GPUBuffer, 3>& means) {
    constexpr const char* kOperation = "launchCoreKernelA";
    // The means stay unwritten in this case.
    if (width < 16 || height < 16) return;  // no whole block
    const uint8_t log2 = planes[0].log2ElementSize;
    // One precision argument serves all three planes, so they must agree, and a log2 size above 2
    // has no matching kernel form.
    if (log2 > 2 || planes[1].log2ElementSize != log2 || planes[2].log2ElementSize != log2)
        raiseGPUInvariant("Block-mean planes of different or unknown precision", kOperation, 0x6A0C7805, log2);
    GPUSupportKernels& set = supportKernelSets().current(kOperation);
    // Partial blocks at the right and bottom count as whole ones: 100 x 50 samples give 7 x 4 = 28
    // blocks.
    const uint64_t blocks = ((uint64_t{width} + 15) / 16) * ((uint64_t{height} + 15) / 16);
    const GPULaunchDimensions d = coreKernelADimensions(blocks);
    set.blockMeans(d.groups, d.local, handles(planes), planeOffsets(planes, log2, kOperation), width, height,
                   handles(means), floatOffsets(means, kOperation), log2, stride);
}

// Fills the group along x first and gives y the rest of the limit. 30 x 17 blocks with limit 64
// give tx = 30 and ty = 64 / 30 = 2, hence 1 x 9 groups. The clamps to 1 keep both divisors above
// zero.
GPULaunchDimensions coreKernelFDimensions(uint64_t columns, uint64_t rows, uint64_t limit) {
    const uint64_t tx = std::max<uint64_t>(1, std::min(columns, limit));
    const uint64_t ty = std::max<uint64_t>(1, std::min(rows, std::max<uint64_t>(1, limit / tx)));
    GPULaunchDimensions d;
    d.local = {static_cast<int32_t>(tx), static_cast<int32_t>(ty), 1};
    d.groups = {groups32(columns, tx), groups32(rows, ty), 1};
    return d;
}

void launchCoreKernelF(const std::array<GPUBuffer, 3>& means, const GPUBuffer& noise, const GPUBuffer& tables,
                       uint32_t fineX, uint32_t fineY, uint32_t blocksX, uint32_t blocksY) {
    constexpr const char* kOperation = "launchCoreKernelF";
    if (blocksX == 0 || blocksY == 0) return;
    GPUSupportKernels& set = supportKernelSets().current(kOperation);
    const GPUSupportKernelSlot* slot = gpuSupportKernelSlot(4);
    // The sizes are indexed by slot number, not by place in the creation-order table: slot 4 has
    // position 2.
    const uint64_t limit = set.workGroupSizes()[slot->position()];
    if (limit == 0) raiseGPUInvariant("Support kernel limit not set", kOperation, 0x6A0C7802, 4);
    const GPULaunchDimensions d = coreKernelFDimensions(blocksX, blocksY, limit);
    const uint64_t tableBytes = tables.byteOffset();
    // Raised here because the division by 4 in the call would otherwise round down to a wrong
    // table word.
    if (tableBytes % 4) raiseGPUInvariant("Noise tables at an offset that is not a whole word", kOperation, 0x6A0C7807, tableBytes);
    set.levelBlockNoise(d.groups, d.local, handles(means), floatOffsets(means, kOperation), noise.buffer,
                        floatOffsets({noise, noise, noise}, kOperation)[0], tables.buffer, fineX, fineY,
                        tableBytes / 4, blocksX, blocksY);
}

GPULaunchDimensions coreBlockDimensions(uint64_t blocks, uint64_t perGroup, uint64_t itemsPerBlock) {
    const uint64_t m = std::max<uint64_t>(blocks, 1);
    // A group takes up to `perGroup` whole blocks, fewer when the level is smaller. 45 blocks at 2
    // per group and 32 items each give groups of 64 and 1440 / 64 rounded up = 23, the last one
    // half used. Both factors must be at least 1.
    const uint64_t group = std::min(m, perGroup) * itemsPerBlock;
    return balanceLargeGrid((itemsPerBlock * m + group - 1) / group,
                            GPULaunchSize{static_cast<int32_t>(group), 1, 1});
}

namespace {

// Chooses between the A and B slots of the search and the refinement. Both slots of a pair take
// the same arguments and grid, so the flag changes nothing else in the launch.
bool firstLimitFlag(const char* operation) {
    GPUManager* manager = gpuLayerManager();
    const GPUKernelLimits* limits = manager ? manager->currentKernelLimits() : nullptr;
    if (!limits) raiseGPUInvariant("No kernel limits for the calling thread", operation, 0x6A0C7801, 0);
    return limits->flags[0] != 0;
}

int64_t wordOffset(const GPUBuffer& buffer, const char* operation) {
    const uint64_t bytes = buffer.byteOffset();
    if (bytes % 4) raiseGPUInvariant("Word array at an offset that is not a whole word", operation, 0x6A0C7806, bytes);
    return static_cast<int64_t>(bytes / 4);
}

// Widened before multiplying: 70000 x 70000 blocks would overflow 32 bits.
uint64_t levelBlocks(const GPUMotionLevel& level) { return uint64_t{level.blocksX} * level.blocksY; }

}  // namespace

// Levels run from the top down, since each search reads the records of its parents. At the top
// parentsX is 0, yet the offset of `parents` is still checked and must be a whole word.
void launchCoreKernelC(const GPUMotionLevel& level, const GPUBuffer& parents, uint32_t parentsX, uint32_t parentsY,
                       const GPUBuffer& noise, bool refine, float searchScale) {
    constexpr const char* kOperation = "launchCoreKernelC";
    if (levelBlocks(level) == 0) return;
    GPUSupportKernels& set = supportKernelSets().current(kOperation);
    const GPULaunchDimensions d = coreBlockDimensions(levelBlocks(level), 2, 32);
    const int64_t po = wordOffset(parents, kOperation), no = wordOffset(noise, kOperation);
    if (firstLimitFlag(kOperation))
        set.levelSearchB(d.groups, d.local, level, parents.buffer, po, parentsX, parentsY, noise.buffer, no, refine,
                         searchScale);
    else
        set.levelSearchA(d.groups, d.local, level, parents.buffer, po, parentsX, parentsY, noise.buffer, no, refine,
                         searchScale);
}

// Works on the blocks that the search of the same level has marked, so it follows
// launchCoreKernelC with `refine` set. It uses 64 items per block, twice as many as the search.
void launchCoreKernelD(const GPUMotionLevel& level, const GPUBuffer& noise, float refineScale) {
    constexpr const char* kOperation = "launchCoreKernelD";
    if (levelBlocks(level) == 0) return;
    GPUSupportKernels& set = supportKernelSets().current(kOperation);
    const GPULaunchDimensions d = coreBlockDimensions(levelBlocks(level), 2, 64);
    const int64_t no = wordOffset(noise, kOperation);
    if (firstLimitFlag(kOperation))
        set.refineB(d.groups, d.local, level, noise.buffer, no, refineScale);
    else
        set.refineA(d.groups, d.local, level, noise.buffer, no, refineScale);
}

// Smoothing takes two calls, factor 1 and then 2: the first leaves its result in the smoothed
// vectors, the second reads those and writes back to the vectors.
void launchCoreKernelG(const GPUMotionLevel& level, float factor) {
    constexpr const char* kOperation = "launchCoreKernelG";
    if (levelBlocks(level) == 0) return;
    GPUSupportKernels& set = supportKernelSets().current(kOperation);
    const GPULaunchDimensions d = coreBlockDimensions(levelBlocks(level), 8, 32);
    set.smoothPhase(d.groups, d.local, level, factor);
}

// The same memory seen as 4-byte elements, so that later additions to elementOffset count words:
// byte offset 64 becomes element 16 whatever the element size was.
GPUBuffer asWordBuffer(const GPUBuffer& buffer) {
    const uint64_t bytes = buffer.byteOffset();
    if (bytes % 4) raiseGPUInvariant("Word buffer at an offset that is not a whole word", "asWordBuffer", 0x6A0C7808, bytes);
    return GPUBuffer{buffer.buffer, static_cast<int64_t>(bytes / 4), 2};
}

GPULaunchDimensions coreKernelHDimensions(uint64_t samples) {
    const uint64_t n = std::max<uint64_t>(samples, 1);
    // Samples are numbered in one dimension. 100 x 50 = 5000 samples in groups of 128 need 40
    // groups, which leaves 120 items of the last group past the end of the plane.
    const uint64_t t = std::min<uint64_t>(n, 128);
    return balanceLargeGrid((n + t - 1) / t, GPULaunchSize{static_cast<int32_t>(t), 1, 1});
}

// Leaves unnormalised sums in the blend plane; launchCoreKernelK must follow to produce the
// output.
void launchCoreKernelH(const GPUCompensatedPlane& plane) {
    constexpr const char* kOperation = "launchCoreKernelH";
    if (plane.width < 16 || plane.height < 16) return;
    GPUSupportKernels& set = supportKernelSets().current(kOperation);
    const GPULaunchDimensions d = coreKernelHDimensions(uint64_t{plane.width} * plane.height);
    set.compensatePlane(d.groups, d.local, plane);
}

namespace {

// The smallest work-group limit of a few kernels of the set.
uint64_t smallestLimit(GPUSupportKernels& set, std::initializer_list<int> slots, const char* operation) {
    uint64_t smallest = UINT64_MAX;
    for (int slot : slots) {
        // Every slot passed in must be in the slot table, because the lookup returns null for
        // others. One common minimum is enough since the kernels listed are launched on the same
        // grid.
        const uint64_t limit = set.workGroupSizes()[gpuSupportKernelSlot(slot)->position()];
        if (limit == 0) raiseGPUInvariant("Support kernel limit not set", operation, 0x6A0C7802, slot);
        smallest = std::min(smallest, limit);
    }
    return smallest;
}

}  // namespace

GPULaunchDimensions coreKernelKDimensions(uint64_t samples, uint64_t limit) {
    const uint64_t n = std::max<uint64_t>(samples, 1);
    // The upper bound n is at least 1, so the clamp is well formed even for an empty plane. 5000
    // samples with limit 1024 give t = 256 and 20 groups.
    const uint64_t t = std::clamp<uint64_t>(std::min<uint64_t>(limit, 256), 1, n);
    return balanceLargeGrid((n + t - 1) / t, GPULaunchSize{static_cast<int32_t>(t), 1, 1});
}

void launchCoreKernelK(const GPUCompensatedPlane& plane, bool reciprocalsReady) {
    constexpr const char* kOperation = "launchCoreKernelK";
    if (plane.width < 16 || plane.height < 16) return;
    GPUSupportKernels& set = supportKernelSets().current(kOperation);
    const GPULaunchDimensions d =
        coreKernelKDimensions(uint64_t{plane.width} * plane.height, smallestLimit(set, {13, 28, 11}, kOperation));
    // The weights come from the block grid with zero vectors, not from the motion, so they can be
    // kept between calls. Pass true when the second half of this blend plane already holds the
    // reciprocals for the same size and precision. The second kernel replaces the weights in
    // place, so it has to run exactly once after the first.
    if (!reciprocalsReady) {
        set.blendWeights(d.groups, d.local, plane);
        set.blendReciprocals(d.groups, d.local, plane);
    }
    set.normalisePlane(d.groups, d.local, plane);
}

void launchCoreKernelB(const GPUCompensatedPlane& plane, const GPUBuffer& means) {
    constexpr const char* kOperation = "launchCoreKernelB";
    if (plane.width < 16 || plane.height < 16) return;
    GPUSupportKernels& set = supportKernelSets().current(kOperation);
    const GPULaunchDimensions d = coreKernelADimensions(uint64_t{plane.blocksX} * plane.blocksY);
    GPULaunchDimensions one = d;
    // The borrowed grid has three planes in y; here a launch handles one plane.
    one.groups.y = 1;
    set.compensatedMeans(one.groups, one.local, plane, means.buffer, wordOffset(means, kOperation));
}

GPULaunchDimensions coreReductionDimensions(uint64_t n, uint64_t limit) {
    GPULaunchDimensions d;
    d.local.x = static_cast<int32_t>(std::clamp<uint64_t>(limit, 1, kGPUReductionGroups));
    // One group per 512 blocks, whatever the local size: 1000 blocks give 2 groups. The cap equals
    // the number of partials there is room for, so above 131072 blocks each group takes on more
    // than 512.
    d.groups.x = static_cast<int32_t>(std::clamp<uint64_t>((n + 511) / 512, 1, kGPUReductionGroups));
    return d;
}

GPULaunchDimensions coreKernelJDimensions(uint64_t n, uint64_t limit) {
    GPULaunchDimensions d;
    const uint64_t local = std::clamp<uint64_t>(limit, 1, kGPUReductionGroups);
    d.local.x = static_cast<int32_t>(local);
    // Here the group count follows the local size, one item per block: 1000 blocks at 256 give 4
    // groups. Once 256 groups are reached the count stops growing and items must take several
    // blocks.
    d.groups.x = static_cast<int32_t>(std::clamp<uint64_t>((n + local - 1) / local, 1, kGPUReductionGroups));
    return d;
}

namespace {

// The smaller work-group limit of the two kernels of a pair.
uint64_t pairLimit(GPUSupportKernels& set, int first, int second, const char* operation) {
    return smallestLimit(set, {first, second}, operation);
}

int64_t wideOffset(const GPUBuffer& buffer, const char* operation) {
    const uint64_t bytes = buffer.byteOffset();
    // Partials are 64-bit elements, so the word check is not strict enough: byte offset 12 passes
    // there but raises here.
    if (bytes % 8) raiseGPUInvariant("Partials at an offset that is not a whole 64-bit word", operation, 0x6A0C780A, bytes);
    return static_cast<int64_t>(bytes / 8);
}

GPULaunchDimensions oneGroup(uint64_t local) {
    GPULaunchDimensions d;
    // Sets the local size alone; the group counts keep the defaults of GPULaunchDimensions.
    d.local.x = static_cast<int32_t>(std::clamp<uint64_t>(local, 1, kGPUReductionGroups));
    return d;
}

}  // namespace

void launchCoreKernelE(const GPUBuffer& blocks, const GPUBuffer& partials, uint32_t count) {
    constexpr const char* kOperation = "launchCoreKernelE";
    if (count == 0) return;
    GPUSupportKernels& set = supportKernelSets().current(kOperation);
    const GPULaunchDimensions d = coreReductionDimensions(count, pairLimit(set, 15, 25, kOperation));
    const int64_t bo = wordOffset(blocks, kOperation);
    const int64_t po = wideOffset(partials, kOperation);
    // The sums must be launched first, since the marks are judged against the mean over all
    // partials. The second kernel gets the group count of this grid, which is the number of
    // partials written.
    set.reliabilitySums(d.groups, d.local, blocks.buffer, bo, partials.buffer, po, count);
    set.reliabilityMarks(d.groups, d.local, blocks.buffer, bo, partials.buffer, po,
                         static_cast<uint64_t>(d.groups.x), count);
}

void launchCoreKernelI(const std::array<GPUBuffer, 3>& compensated, const std::array<GPUBuffer, 3>& central,
                       const GPUBuffer& partials, const GPUBuffer& record, uint32_t count) {
    constexpr const char* kOperation = "launchCoreKernelI";
    GPUSupportKernels& set = supportKernelSets().current(kOperation);
    const uint64_t limit = pairLimit(set, 14, 8, kOperation);
    // A count of zero does not return early as in launchCoreKernelE: the grid is clamped to one
    // group and both kernels still run.
    const GPULaunchDimensions d = coreReductionDimensions(count, limit);
    GPUBrightnessFit fit;
    fit.compensated = handles(compensated);
    fit.compensatedOffsets = floatOffsets(compensated, kOperation);
    fit.central = handles(central);
    fit.centralOffsets = floatOffsets(central, kOperation);
    fit.partials = partials.buffer;
    fit.partialsOffset = wideOffset(partials, kOperation);
    fit.count = count;
    set.fitSums(d.groups, d.local, fit);
    // The fold needs a single group, but is told how many groups the first step had, so that it
    // reads just the partials written by this call.
    const GPULaunchDimensions one = oneGroup(limit);
    set.fitRecord(one.groups, one.local, fit, record.buffer, wordOffset(record, kOperation),
                  static_cast<uint32_t>(d.groups.x));
}

void launchCoreKernelJ(const GPULumaPlane& a, const GPULumaPlane& b, uint32_t blocksX, uint32_t blocksY,
                       const GPUBuffer& partials, const GPUBuffer& record) {
    constexpr const char* kOperation = "launchCoreKernelJ";
    // The kernel takes one stride and one size for both planes, so different geometry would pair
    // the wrong samples.
    if (a.stride != b.stride || a.width != b.width || a.height != b.height)
        raiseGPUInvariant("Temporal difference of planes of different geometry", kOperation, 0x6A0C7809, a.width);
    const uint64_t count = uint64_t{blocksX} * blocksY;
    // Word 18 of the record is left as it was in this case.
    if (count == 0 || a.width < 16 || a.height < 16) return;
    GPUSupportKernels& set = supportKernelSets().current(kOperation);
    // The group comes from the two kernels' own limits.
    const GPULaunchDimensions d = coreKernelJDimensions(count, pairLimit(set, 17, 5, kOperation));
    const int64_t po = wideOffset(partials, kOperation);
    set.temporalBlockSads(d.groups, d.local, a.buffer, a.origin, b.buffer, b.origin, partials.buffer, po, a.stride,
                          a.width, a.height, blocksX, static_cast<uint32_t>(count));
    // One work item folds the partials. It also needs the block count, as the divisor of the
    // total.
    const GPULaunchDimensions one = oneGroup(1);
    set.temporalDifference(one.groups, one.local, partials.buffer, po, record.buffer, wordOffset(record, kOperation),
                           count, static_cast<uint32_t>(d.groups.x));
}

std::vector<uint64_t> blockMeanStarts(std::span<const int64_t> blocksX, std::span<const int64_t> blocksY) {
    const size_t levels = std::min(blocksX.size(), blocksY.size());
    std::vector<uint64_t> starts(levels + 1, 0);
    for (size_t l = 0; l < levels; ++l) {
        const uint64_t count = static_cast<uint64_t>(std::max<int64_t>(blocksX[l], 0) * std::max<int64_t>(blocksY[l], 0));
        // Each level is padded to a multiple of four elements. Levels of 7 x 4, 4 x 2 and 2 x 1
        // blocks give the starts 0, 28, 36 and 40; the last entry is the total length needed.
        // Negative block counts are taken as zero.
        starts[l + 1] = starts[l] + (count + 3) / 4 * 4;
    }
    return starts;
}

void measureDeviceBlockNoise(const std::array<GPUBuffer, 3>& planes, uint32_t width, uint32_t height,
                             uint32_t stride, std::span<const int64_t> blocksX, std::span<const int64_t> blocksY,
                             const std::array<GPUBuffer, 3>& means, const GPUBuffer& noise, const GPUBuffer& tables) {
    const std::vector<uint64_t> starts = blockMeanStarts(blocksX, blocksY);
    // The starts hold one entry more than there are levels, so a single entry means no levels.
    if (starts.size() < 2) return;
    const auto at = [](const GPUBuffer& base, uint64_t elements) {
        // Converted to words before the addition, because `elements` counts 4-byte values and not
        // elements of the base's own size.
        GPUBuffer b = asWordBuffer(base);
        b.elementOffset += static_cast<int64_t>(elements);
        return b;
    };
    // Writes the means of level 0 at the head of the arrays, where starts[0] = 0 points.
    launchCoreKernelA(planes, width, height, stride, means);
    // Must go upwards, as each level's means are made from those of the level before. The kernel
    // is given the finer level's size but not its start, so the padding in blockMeanStarts has to
    // match what the kernel assumes.
    for (size_t l = 0; l + 1 < starts.size(); ++l) {
        const std::array<GPUBuffer, 3> level = {at(means[0], starts[l]), at(means[1], starts[l]), at(means[2], starts[l])};
        // The tables are 32-bit words.
        GPUBuffer levelTables{tables.buffer, static_cast<int64_t>(tables.byteOffset() / 4), 2};
        // Each level has 3 x 257 + 3 = 774 words of tables, so level 2 starts at word 1548.
        levelTables.elementOffset += static_cast<int64_t>(uint64_t{kGPUMotionNoiseLevelWords} * l);
        // A finer size of 0 x 0 at level 0 tells the kernel to keep the means that
        // launchCoreKernelA has just written.
        launchCoreKernelF(level, at(noise, starts[l]), levelTables, l == 0 ? 0 : static_cast<uint32_t>(blocksX[l - 1]),
                          l == 0 ? 0 : static_cast<uint32_t>(blocksY[l - 1]), static_cast<uint32_t>(blocksX[l]),
                          static_cast<uint32_t>(blocksY[l]));
    }
}

}  // namespace brelka

namespace brelka {

void buildDeviceDetailPyramid(std::span<const GPULumaPlane> levels, std::span<const GPULumaPlane> means) {
    constexpr uint32_t kBorder = 8;
    // The box reads 8 samples beyond the picture on each side, exactly the border width; a larger
    // radius needs a larger border.
    constexpr uint32_t kRadius = 8;
    if (means.size() < levels.size())
        raiseGPUInvariant("Fewer row-mean planes than pyramid levels", "buildDeviceDetailPyramid", 0x6A0C4833,
                          means.size());
    for (size_t l = 0; l < levels.size(); ++l) {
        const GPULumaPlane& level = levels[l];
        // The next level has to be taken while this one still holds luma, because launchLumaTile
        // below replaces it with detail values.
        if (l + 1 < levels.size()) launchLumaHalve(levels[l + 1], level);
        launchLumaPyramidPass(level, kBorder);
        launchLumaBlur(means[l], level, kRadius);
        launchLumaPyramidPass(means[l], kBorder);
        launchLumaTile(level, means[l], kRadius);
        // The tiles rewrite picture samples only, so the border still mirrors the old luma and has
        // to be filled again from the detail.
        launchLumaPyramidPass(level, kBorder);
    }
}

void buildDeviceDetailPyramid(std::span<const GPULumaPlane> levels, GPUBufferHandle scratch) {
    std::vector<GPULumaPlane> means(levels.begin(), levels.end());
    // Copies descriptors, not samples: each mean plane keeps its level's origin, stride and size
    // inside the one scratch buffer. That buffer must be laid out as the levels are and be
    // separate from theirs, since the row means are written while the level is read.
    for (GPULumaPlane& m : means) m.buffer = scratch;
    buildDeviceDetailPyramid(levels, means);
}

}  // namespace brelka
