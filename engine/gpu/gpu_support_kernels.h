// Kernel set D (`GPUSupportKernels`): the support kernels of the luma cache slots and the
// denoising core. Slots are numbered as the set defines them (2 to 29); the slots that exist
// so far are the cache-stage kernels of the luma pyramid and the kernels of the motion
// analysis (block means, block search, compensated planes, the reductions of the result
// record). docs/gpu-kernels.md is the catalogue with each kernel's role.
//
// Every buffer goes as (handle, element offset); the pyramid planes hold 8-bit samples, so
// their offsets and strides count bytes. Scalars are 4 bytes.
#pragma once

#include "engine/gpu/gpu_kernel_sets.h"
#include "engine/gpu/gpu_types.h"

#include <array>
#include <cstdint>

namespace brelka {

struct GPUSupportKernelSlot {
    int slot;
    const char* kernelName;  // name in the programs
    const char* operation;   // ten-character identifier of the launch operation
    uint8_t argumentCount;   // kernel arguments the launch sets (a buffer counts two)
    int8_t limitEntry;       // the GPUKernelLimits entry it feeds, 0 for none
    uint16_t limitCap;       // the entry's cap, 0 for none

    // Kernel handles and work-group sizes are kept in slot order.
    constexpr size_t position() const { return static_cast<size_t>(slot - 2); }
};

inline constexpr size_t kGPUSupportKernelCount = 28;

// The slots that exist, in creation order.
inline constexpr std::array<GPUSupportKernelSlot, 23> kGPUSupportKernelSlots = {{
    {9, "luma_halve", "vdLuav4Qze", 8, 40, 0},
    {18, "luma_row_mean", "vvcf4HwG06", 8, 41, 512},
    {19, "luma_mirror_rows", "vVagqKdoCi", 6, 42, 0},
    {24, "luma_mirror_columns", "v73Vo6WO2J", 6, 43, 0},
    {26, "luma_detail_tiles", "vjN2jUfl3T", 9, 44, 128},
    {21, "block_means", "ve9lS45Y99", 16, 0, 0},
    {4, "level_block_noise", "v896W5jLP7", 14, 0, 0},
    {6, "motion_level_search_a", "vlxjll0qBj", 29, 0, 0},
    {23, "motion_level_search_b", "vmfzXLTi1y", 29, 0, 0},
    {27, "motion_refine_a", "vCDFM5TiTa", 29, 0, 0},
    {29, "motion_refine_b", "vc2yEsmwER", 29, 0, 0},
    {2, "motion_smooth", "vmfuZ_urKs", 24, 0, 0},
    {20, "compensate_plane", "vReBVPrm3G", 27, 0, 0},
    {22, "compensated_means", "vz2pIpwiLA", 24, 0, 0},
    {13, "blend_weights", "vTx155CUfG", 11, 0, 0},
    {28, "blend_reciprocals", "vwTIXWUAQD", 5, 0, 0},
    {11, "normalise_plane", "vqlrGXt39H", 6, 0, 0},
    {15, "reliability_sums", "vb5UzkExyf", 7, 0, 0},
    {25, "reliability_marks", "v6tejo4Fpr", 7, 0, 0},
    {14, "fit_sums", "vLoBW5w0T_", 43, 0, 0},
    {8, "fit_record", "vN0HDbVQt0", 52, 0, 0},
    {17, "temporal_block_sads", "vx5yhRYIL6", 37, 0, 0},
    {5, "temporal_difference", "vpIVchpwMB", 27, 0, 0},
}};

// The words of a neighbour's result record on the device: per plane five (reliable share,
// gain, offset, the errors before and after the fit), three cleared words, and the temporal
// difference in word 18.
inline constexpr uint32_t kGPUMotionResultWords = 19;
// The partials of the two-step reductions: at most this many groups, nine 64-bit values each.
inline constexpr uint32_t kGPUReductionGroups = 256;
inline constexpr uint32_t kGPUReductionPartialWords = 9;

// The level-0 compensated means (-1: no mean) and the central frame's means of the three
// planes (floats), and the 64-bit partials of the fit's first step.
struct GPUBrightnessFit {
    std::array<GPUBufferHandle, 3> compensated{};
    std::array<int64_t, 3> compensatedOffsets{};
    std::array<GPUBufferHandle, 3> central{};
    std::array<int64_t, 3> centralOffsets{};
    GPUBufferHandle partials = nullptr;
    int64_t partialsOffset = 0;
    uint32_t count = 0;  // blocks
};

// One plane of a compensated neighbour on the device: the neighbour's and the output's dense
// planes (element offsets in samples of the precision: 0 bytes, 1 16-bit words, 2 floats),
// the blend plane (2 x width x height words from word `blendOffset`: the windowed sums of
// the samples, then the window weights, which become their reciprocals), the level-0 block
// records (words) and the central frame's block means of the plane (floats), the plane's
// size and block grid, and whether blocks moved wholly outside fill with the central mean.
struct GPUCompensatedPlane {
    GPUBufferHandle neighbour = nullptr;
    int64_t neighbourOffset = 0;
    GPUBufferHandle output = nullptr;
    int64_t outputOffset = 0;
    GPUBufferHandle blend = nullptr;
    int64_t blendOffset = 0;
    GPUBufferHandle records = nullptr;
    int64_t recordsOffset = 0;
    GPUBufferHandle centralMeans = nullptr;
    int64_t centralMeansOffset = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t blocksX = 0;
    uint32_t blocksY = 0;
    uint32_t precision = 0;
    bool fillOutside = false;
};

// One level of the motion search on the device: the central and the neighbour frame's
// detail planes of the level (both with the same stride and size), and the level's block
// records (17 words each, the layout of the CPU's MotionBlock) from element `recordsOffset`.
struct GPUMotionLevel {
    GPUBufferHandle central = nullptr;
    int64_t centralOrigin = 0;
    GPUBufferHandle neighbour = nullptr;
    int64_t neighbourOrigin = 0;
    uint32_t stride = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t blocksX = 0;
    uint32_t blocksY = 0;
    GPUBufferHandle records = nullptr;
    int64_t recordsOffset = 0;  // in words
};
inline constexpr uint32_t kGPUMotionRecordWords = 17;
// The words of one level's noise tables: three tables of 257 variances and the three plane
// weights, each scrambled on its own.
inline constexpr uint32_t kGPUMotionNoiseTableEntries = 257;
inline constexpr uint32_t kGPUMotionNoiseLevelWords = 3 * kGPUMotionNoiseTableEntries + 3;

constexpr const GPUSupportKernelSlot* gpuSupportKernelSlot(int slot) {
    for (const GPUSupportKernelSlot& entry : kGPUSupportKernelSlots) {
        if (entry.slot == slot) return &entry;
    }
    return nullptr;
}

// Kernel set D. Planes are 8-bit padded planes addressed by the offset of their first
// picture sample and their stride; 2-D kernels take x from the first and y from the second
// launch dimension and guard both.
class GPUSupportKernels : public GPUKernelSet {
public:
    using Size = GPULaunchSize;
    using Handle = GPUBufferHandle;

    // Slot 9: coarse(x, y) = (the four fine samples below it) >> 2.
    virtual void lumaHalve(const Size& g, const Size& l, Handle coarse, int64_t co, Handle fine,
                           int64_t fo, uint32_t fineStride, uint32_t coarseStride,
                           uint32_t coarseWidth, uint32_t coarseHeight) = 0;
    // Slot 18: the horizontal box mean of radius r (window sum x floor(65536 / (2r + 1)),
    // shifted right by 16) of each picture sample; the source's side borders are read.
    virtual void lumaRowMean(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x,
                             int64_t xo, uint32_t stride, uint32_t width, uint32_t height,
                             uint32_t radius) = 0;
    // Slot 19: rows -c..-1 and h..h+c-1 copied from rows c..1 and h-2..h-1-c, picture
    // columns only; one work item per column.
    virtual void lumaMirrorRows(const Size& g, const Size& l, Handle plane, int64_t po,
                                uint32_t stride, uint32_t width, uint32_t height, uint32_t c) = 0;
    // Slot 24: columns -c..-1 and w..w+c-1 of rows -c..h+c-1 from columns c..1 and
    // w-2..w-1-c; the grid covers (2c, h + 2c).
    virtual void lumaMirrorColumns(const Size& g, const Size& l, Handle plane, int64_t po,
                                   uint32_t stride, uint32_t width, uint32_t height,
                                   uint32_t c) = 0;
    // Slot 26: each picture sample p of the level becomes clamp(128 + m - p, 0, 255), m the
    // vertical box mean of radius r of the row means; work groups span `tileRows` rows.
    virtual void lumaDetailTiles(const Size& g, const Size& l, Handle level, int64_t lo,
                                 Handle rowMeans, int64_t ro, uint32_t stride, uint32_t width,
                                 uint32_t height, uint32_t radius, uint32_t tileRows) = 0;

    // Slot 21: the mean of every 16 x 16 block of three planes of width x height samples
    // (precision 0 bytes, 1 16-bit words, 2 floats; rows `stride` samples apart) in 8-bit
    // units, into three arrays of ceil(width / 16) x ceil(height / 16) floats; the blocks of
    // the last column and row are moved inside the picture. Sixteen work items per block (x),
    // the plane in y; a float block's column sums are folded as the CPU folds them.
    virtual void blockMeans(const Size& g, const Size& l, const std::array<Handle, 3>& planes,
                            const std::array<int64_t, 3>& offsets, uint32_t width, uint32_t height,
                            const std::array<Handle, 3>& means, const std::array<int64_t, 3>& meanOffsets,
                            uint32_t precision, uint32_t stride) = 0;
    // Slot 4: the per-level kernel: in three whole-pyramid arrays of block means and the
    // block-noise array (each at the level's first element), the level's means from the finer
    // level's before it when fineX > 0 (2 x 2 mean, clamped children), then each block's noise
    // sigma from the level's scrambled noise tables at word tableOffset (three tables of 257
    // variances, then the three plane weights). Two-dimensional over the level's blocks.
    virtual void levelBlockNoise(const Size& g, const Size& l, const std::array<Handle, 3>& means,
                                 const std::array<int64_t, 3>& offsets, Handle noise, int64_t noiseOffset,
                                 Handle tables, uint32_t fineX, uint32_t fineY, uint64_t tableOffset,
                                 uint32_t blocksX, uint32_t blocksY) = 0;

    // Slots 6 and 23 (the same kernel; the launcher chooses): the block search of one level,
    // from the parents' records (parentsX = 0 at the top level: no prediction), with the
    // level's block noise (floats from element noiseOffset) and search scale; `refine`
    // marks kept predictions for slot 27 / 29.
    virtual void levelSearchA(const Size& g, const Size& l, const GPUMotionLevel& level, Handle parents,
                              int64_t parentsOffset, uint32_t parentsX, uint32_t parentsY, Handle noise,
                              int64_t noiseOffset, bool refine, float searchScale) = 0;
    virtual void levelSearchB(const Size& g, const Size& l, const GPUMotionLevel& level, Handle parents,
                              int64_t parentsOffset, uint32_t parentsX, uint32_t parentsY, Handle noise,
                              int64_t noiseOffset, bool refine, float searchScale) = 0;
    // Slots 27 and 29 (the same kernel): the sub-pixel refinement of the marked blocks with
    // tolerance noise x refineScale.
    virtual void refineA(const Size& g, const Size& l, const GPUMotionLevel& level, Handle noise,
                         int64_t noiseOffset, float refineScale) = 0;
    virtual void refineB(const Size& g, const Size& l, const GPUMotionLevel& level, Handle noise,
                         int64_t noiseOffset, float refineScale) = 0;
    // Slot 2: one phase of the level-0 smoothing, factor 1 (vectors into the smoothed
    // vectors) or 2 (smoothed vectors into the vectors).
    virtual void smoothPhase(const Size& g, const Size& l, const GPUMotionLevel& level, float factor) = 0;
    // Slot 20: the windowed sums of the plane's compensated samples into the first half of
    // the blend plane, one work item per sample (the windows that cover it, in block order).
    virtual void compensatePlane(const Size& g, const Size& l, const GPUCompensatedPlane& plane) = 0;
    // Slot 13: the window weights of the block grid (zero vectors) into the second half of
    // the blend plane, summed as slot 20 sums the samples; one work item per sample.
    virtual void blendWeights(const Size& g, const Size& l, const GPUCompensatedPlane& plane) = 0;
    // Slot 28: the weights of the second half of the blend plane replaced by their
    // reciprocals, in the precision's form.
    virtual void blendReciprocals(const Size& g, const Size& l, const GPUCompensatedPlane& plane) = 0;
    // Slot 11: output = the sums times the reciprocals, in the precision's form.
    virtual void normalisePlane(const Size& g, const Size& l, const GPUCompensatedPlane& plane) = 0;
    // Slot 22: per block the 16 x 16 core mean of its window (8-bit units) when reliable and
    // inside the plane, else -1; sixteen work items per block.
    virtual void compensatedMeans(const Size& g, const Size& l, const GPUCompensatedPlane& plane, Handle means,
                                  int64_t meansOffset) = 0;

    // The two-step reductions: the first kernel of a pair leaves one partial per group of its
    // grid (at most kGPUReductionGroups; 64-bit elements), the second folds them.
    // Slot 15: per group the sum and number of the valid costs of `count` level-0 blocks.
    virtual void reliabilitySums(const Size& g, const Size& l, Handle blocks, int64_t blocksOffset, Handle partials,
                                 int64_t partialsOffset, uint32_t count) = 0;
    // Slot 25: the reliable byte of every block from the mean valid cost c of `groups`
    // partials: valid and (long)(0.1 c) < cost < (long)(1.66 c).
    virtual void reliabilityMarks(const Size& g, const Size& l, Handle blocks, int64_t blocksOffset,
                                  Handle partials, int64_t partialsOffset, uint64_t groups, uint32_t count) = 0;
    // Slot 14: per group and plane the number and sums of the compensated and central means
    // of the blocks with a compensated mean.
    virtual void fitSums(const Size& g, const Size& l, const GPUBrightnessFit& fit) = 0;
    // Slot 8, one group: the three planes' brightness fits into words 0 to 14 of the record
    // (words 15 to 17 cleared) from `groups` partials of slot 14.
    virtual void fitRecord(const Size& g, const Size& l, const GPUBrightnessFit& fit, Handle record,
                           int64_t recordOffset, uint32_t groups) = 0;
    // Slot 17: per group the sum of the 16 x 16 zero-motion costs of two 8-bit planes (the
    // same stride) over the level-0 blocks.
    virtual void temporalBlockSads(const Size& g, const Size& l, Handle a, int64_t aOffset, Handle b,
                                   int64_t bOffset, Handle partials, int64_t partialsOffset, uint64_t stride,
                                   uint64_t width, uint64_t height, uint64_t blocksX, uint32_t count) = 0;
    // Slot 5: record word 18, the partials' total over `count` blocks (integer division).
    virtual void temporalDifference(const Size& g, const Size& l, Handle partials, int64_t partialsOffset,
                                    Handle record, int64_t recordOffset, uint64_t count, uint32_t groups) = 0;
};

}  // namespace brelka
