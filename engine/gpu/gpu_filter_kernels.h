// Kernel set B (`GPUFilterKernels`): its slots with their kernels, and the description of
// each slot that both implementations and the kernel limits read. Slots are numbered as
// the set defines them (2 to 74 are launch operations); docs/gpu-kernels.md is the
// catalogue.
#pragma once

#include "engine/gpu/gpu_kernel_sets.h"
#include "engine/gpu/gpu_types.h"

#include <array>
#include <cstdint>

namespace brelka {

struct GPUFilterKernelSlot {
    int slot;
    const char* kernelName;     // name in the programs
    const char* operation;      // ten-character identifier of the launch operation
    uint16_t kernelPosition;    // position in the object's kernel-handle array
    uint16_t sizePosition;      // position in the work-group-size array
    uint8_t argumentCount;      // kernel arguments the launch sets
    int8_t limitEntry;          // the GPUKernelLimits entry it feeds, 0 for none
    bool limitCapped;           // capped at GPUKernelLimits::kFilterCap
};

inline constexpr size_t kGPUFilterKernelCount = 73;

// The slots that exist, in creation order.
inline constexpr std::array<GPUFilterKernelSlot, 43> kGPUFilterKernelSlots = {{
    {11, "clamped_root", "clampSqrt0", 27, 9, 5, 23, true},
    {20, "square_values", "squarePln0", 32, 18, 5, 18, true},
    {22, "zero_words16", "zero16Word", 25, 20, 3, 1, false},
    {24, "fill_floats", "fillFloats", 43, 22, 4, 1, false},
    {28, "zero_words4", "zero4Words", 51, 26, 3, 1, false},
    {43, "fill_float4", "fillFloat4", 23, 41, 4, 1, false},
    {61, "bytes_to_floats", "bytesToFlt", 67, 59, 5, 0, false},
    {59, "words_to_floats", "wordsToFlt", 11, 57, 5, 0, false},
    {35, "copy_floats_in", "floatsInCp", 72, 33, 5, 0, false},
    {10, "floats_to_bytes", "fltToBytes", 6, 8, 5, 0, false},
    {29, "floats_to_words", "fltToWords", 71, 27, 5, 0, false},
    {57, "copy_floats_out", "floatsOtCp", 37, 55, 5, 0, false},
    {18, "copy_rect_words", "rectWords4", 63, 16, 8, 0, false},
    {30, "copy_rect_bytes", "rectBytes1", 49, 28, 8, 0, false},
    {33, "luma_fill_bytes", "lumaFill08", 12, 31, 11, 3, true},
    {26, "luma_fill_words", "lumaFill16", 34, 24, 11, 3, true},
    {62, "luma_fill_floats", "lumaFillFl", 16, 60, 11, 3, true},
    {2, "add_planes", "addPlanes0", 4, 0, 9, 6, true},
    {50, "subtract_planes", "subPlanes0", 41, 48, 7, 20, true},
    {32, "blend_planes", "blendPlns2", 42, 30, 9, 7, true},
    {48, "divide_offset_planes", "divOffset1", 30, 46, 8, 8, true},
    {74, "remap_weighted", "remapWght4", 39, 72, 11, 19, true},
    {41, "minmax_partial", "minMaxPar1", 61, 39, 5, 0, false},
    {9, "minmax_final", "minMaxFin2", 10, 7, 7, 0, false},
    {65, "normalise_bytes", "normBytes8", 20, 63, 10, 0, false},
    {39, "expand_weights", "expandWtsF", 3, 37, 7, 0, false},
    {21, "linear_remap", "linRemap04", 57, 19, 9, 19, true},
    {6, "level_mean", "levelMean3", 50, 4, 8, 25, true},
    {5, "level_finish", "levelFinsh", 35, 3, 5, 5, true},
    {3, "pair_difference3", "pairDiff03", 48, 1, 27, 3, true},
    {14, "pair_difference1", "pairDiff01", 69, 12, 27, 3, true},
    {8, "frame_difference3", "frameDif03", 33, 6, 31, 3, true},
    {16, "frame_difference1", "frameDif01", 22, 14, 31, 3, true},
    {47, "frame_difference_equal", "frameDifEq", 17, 45, 31, 3, true},
    {52, "reduce_mean2", "reduceMn2x", 2, 50, 6, 24, true},
    {4, "box_lines", "boxAlongLn", 5, 2, 9, 0, false},
    {51, "direction_max", "dirMaxEnrg", 7, 49, 19, 0, false},
    {67, "memory_select", "memorySelc", 8, 65, 13, 0, false},
    {64, "structure_mask", "structMask", 13, 62, 8, 0, false},
    {58, "power_weights", "powWeights", 44, 56, 5, 12, true},
    {36, "accumulate_weighted", "accumWght3", 45, 34, 18, 15, true},
    {56, "colour_transform", "colourTrf3", 70, 71, 14, 3, true},
    {34, "tile_noise_guide", "tileGuideN", 68, 70, 17, 3, true},
}};

// The arguments every difference kernel shares: the three planes of the first frame (shifted
// by the motion values dx, dy and brightness-corrected: gain x sample + offset per plane),
// the three planes of the second, the four motion values (dx, dy, job width, job height) and
// eight floats (gain and offset of planes 0, 1, 2, then two reserved).
struct GPUDifferenceArguments {
    std::array<GPUBufferHandle, 6> planes{};
    std::array<int64_t, 6> offsets{};
    std::array<int32_t, 4> motion{};
    std::array<float, 8> corrections{};
};


// Every slot, kernel position and size position is used once.
static_assert([] {
    for (size_t i = 0; i < kGPUFilterKernelSlots.size(); ++i)
        for (size_t j = i + 1; j < kGPUFilterKernelSlots.size(); ++j) {
            const GPUFilterKernelSlot &a = kGPUFilterKernelSlots[i], &b = kGPUFilterKernelSlots[j];
            if (a.slot == b.slot || a.kernelPosition == b.kernelPosition || a.sizePosition == b.sizePosition)
                return false;
        }
    return true;
}(), "kernel set B's slots and positions");

// Kernel set B: the filter pipeline's kernels and buffer operations. Buffers go as
// (handle, element offset); the count comes last.
class GPUFilterKernels : public GPUKernelSet {
public:
    // Slot 11: d = sqrt(max(x, 0)) over n floats.
    virtual void clampedRoot(const GPULaunchSize& groups, const GPULaunchSize& local,
                             GPUBufferHandle d, int64_t dOff, GPUBufferHandle x, int64_t xo,
                             uint32_t n) = 0;
    // Slot 20: d = x x over n floats.
    virtual void squareValues(const GPULaunchSize& groups, const GPULaunchSize& local,
                              GPUBufferHandle d, int64_t dOff, GPUBufferHandle x, int64_t xo,
                              uint32_t n) = 0;
    // Slot 22: zeroes `count` 16-byte words from the element offset (in 16-byte words).
    virtual void zeroWords16(const GPULaunchSize& groups, const GPULaunchSize& local,
                             GPUBufferHandle buffer, int64_t offset, uint32_t count) = 0;
    // Slot 24: writes `value` into `count` floats from the element offset (in floats).
    virtual void fillFloats(const GPULaunchSize& groups, const GPULaunchSize& local,
                            GPUBufferHandle buffer, int64_t offset, float value,
                            uint32_t count) = 0;
    // Slot 28: zeroes `count` 4-byte words from the element offset (in 4-byte words).
    virtual void zeroWords4(const GPULaunchSize& groups, const GPULaunchSize& local,
                            GPUBufferHandle buffer, int64_t offset, uint32_t count) = 0;
    // Slot 43: writes `value` into `count` groups of four floats from the element offset
    // (in groups of four).
    virtual void fillFloat4(const GPULaunchSize& groups, const GPULaunchSize& local,
                            GPUBufferHandle buffer, int64_t offset, float value,
                            uint32_t count) = 0;

    // Element-wise passes over n floats (offsets in floats).
    // Slot 2: d = a + b; the spare buffer and its word count are those of the four-float form
    // and are not read by this one.
    virtual void addPlanes(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d,
                           int64_t dOff, GPUBufferHandle a, int64_t ao, GPUBufferHandle b, int64_t bo,
                           GPUBufferHandle spare, uint64_t spareWords, uint32_t n) = 0;
    // Slot 50: d = a - b.
    virtual void subtractPlanes(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d,
                                int64_t dOff, GPUBufferHandle a, int64_t ao, GPUBufferHandle b, int64_t bo,
                                uint32_t n) = 0;
    // Slot 32: d = p a + q b.
    virtual void blendPlanes(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d,
                             int64_t dOff, GPUBufferHandle a, int64_t ao, GPUBufferHandle b, int64_t bo, float p,
                             float q, uint32_t n) = 0;
    // Slot 48: d = a / (b + k).
    virtual void divideOffsetPlanes(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d,
                                    int64_t dOff, GPUBufferHandle a, int64_t ao, GPUBufferHandle b, int64_t bo,
                                    float k, uint32_t n) = 0;
    // Slot 74: d = w clamp(start + slope (v - x0), lo, hi), start = hi for a negative slope,
    // else lo; a NaN gives lo.
    virtual void remapWeighted(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d,
                               int64_t dOff, GPUBufferHandle v, int64_t vo, GPUBufferHandle w, int64_t wo, float x0,
                               float slope, float lo, float hi, uint32_t n) = 0;
    // Slot 41: the partial minima and maxima of n floats: group k of g writes its minimum to
    // partials[k] and its maximum to partials[g + k] (at most 256 work items per group).
    virtual void minMaxPartial(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle x,
                               int64_t xo, GPUBufferHandle partials, int64_t po, uint32_t n) = 0;
    // Slot 9: record[0] = the minimum of n partial minima, record[1] = the maximum of n
    // partial maxima (one group of at most 256).
    virtual void minMaxFinal(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle lows,
                             int64_t lo, GPUBufferHandle highs, int64_t ho, GPUBufferHandle record, int64_t ro,
                             uint32_t n) = 0;
    // Slot 65: a width x height float picture (rows `stride` floats apart) into a padded
    // 8-bit plane (offset at pixel (0, 0)) with its border of k mirrored, one work item per
    // pixel of the (width + 2k) x (height + 2k) rectangle: (v - min) 255 / (max - min) rounded
    // (min and max from record[0] and record[1]), 128 for a constant picture.
    // geometry = pitch (bytes) | k << 24.
    virtual void normaliseBytes(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d,
                                int64_t dOff, GPUBufferHandle x, int64_t xo, uint32_t stride, GPUBufferHandle record,
                                int64_t ro, uint32_t width, uint32_t height, uint32_t geometry) = 0;

    // The temporal weight passes and frame differences.
    // Slot 21: d = clamp(start + slope (x - x0), lo, hi), start = hi for a negative slope, else
    // lo; a NaN gives lo.
    virtual void linearRemap(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d,
                             int64_t dOff, GPUBufferHandle x, int64_t xo, float x0, float slope, float lo, float hi,
                             uint32_t n) = 0;
    // Slot 6: the mean of the 3 x 3 samples `step` apart around each pixel of a width x height
    // plane (edges replicated), of |x| when `absolute` is non-zero.
    virtual void levelMean(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d,
                           int64_t dOff, GPUBufferHandle x, int64_t xo, uint32_t width, uint32_t height,
                           uint32_t step, uint32_t absolute) = 0;
    // Slot 52: the 2 x 2 mean of a fineWidth x fineHeight plane into floor(fineWidth / 2) x
    // floor(fineHeight / 2), the last column and row of an odd plane joining the last block.
    virtual void reduceMean2(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle coarse,
                             int64_t co, GPUBufferHandle fine, int64_t fo, uint32_t fineWidth,
                             uint32_t fineHeight) = 0;
    // Slot 5: d = x sqrt(pi) / 2 (a mean absolute difference of two frames in noise sigmas).
    virtual void levelFinish(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d,
                             int64_t dOff, GPUBufferHandle x, int64_t xo, uint32_t n) = 0;
    // Slots 3 (mode 0: the mean of the three planes' absolute differences) and 14 (the other
    // modes: the first plane's): the pair difference of the arguments' two frames into `out`.
    virtual void pairDifference3(const GPULaunchSize& groups, const GPULaunchSize& local,
                                 const GPUDifferenceArguments& a, GPUBufferHandle out, int64_t oo, uint32_t n) = 0;
    virtual void pairDifference1(const GPULaunchSize& groups, const GPULaunchSize& local,
                                 const GPUDifferenceArguments& a, GPUBufferHandle out, int64_t oo, uint32_t n) = 0;
    // Slots 8 (mode 0), 16 (mode 1) and 47 (any other mode): the difference plane and the two
    // colour weight planes of a side frame (first) against the central frame (second): 8 the
    // mean of the three planes, 16 and 47 the first plane's; A and B the second and third
    // planes' (16 and 8), both their mean (47).
    virtual void frameDifference3(const GPULaunchSize& groups, const GPULaunchSize& local,
                                  const GPUDifferenceArguments& a, GPUBufferHandle difference, int64_t dOff,
                                  GPUBufferHandle weightA, int64_t ao, GPUBufferHandle weightB, int64_t bo,
                                  uint32_t n) = 0;
    virtual void frameDifference1(const GPULaunchSize& groups, const GPULaunchSize& local,
                                  const GPUDifferenceArguments& a, GPUBufferHandle difference, int64_t dOff,
                                  GPUBufferHandle weightA, int64_t ao, GPUBufferHandle weightB, int64_t bo,
                                  uint32_t n) = 0;
    virtual void frameDifferenceEqual(const GPULaunchSize& groups, const GPULaunchSize& local,
                                      const GPUDifferenceArguments& a, GPUBufferHandle difference, int64_t dOff,
                                      GPUBufferHandle weightA, int64_t ao, GPUBufferHandle weightB, int64_t bo,
                                      uint32_t n) = 0;

    // The temporal average of the pass driver.
    // Slot 58: d = max(x, 0) ^ e over n floats (a NaN gives 0).
    virtual void powerWeights(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d,
                              int64_t dOff, GPUBufferHandle x, int64_t xo, float e, uint32_t n) = 0;
    // Slot 36: with t = k w: acc_c += t x_c for the three planes and sum += t, over n floats.
    // Buffers in the order acc0, acc1, acc2, sum, x0, x1, x2, w.
    virtual void accumulateWeighted(const GPULaunchSize& groups, const GPULaunchSize& local,
                                    const std::array<GPUBufferHandle, 8>& buffers,
                                    const std::array<int64_t, 8>& offsets, float k, uint32_t n) = 0;

    // Sample conversions between an image plane's raw samples and a float plane on the
    // engine's 0..255 scale: `count` samples, offsets in the source's and the destination's
    // elements.
    // Slot 61: 8-bit samples to floats.
    virtual void bytesToFloats(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle source,
                        int64_t sourceOffset, GPUBufferHandle destination, int64_t destinationOffset,
                        uint32_t count) = 0;
    // Slot 59: 16-bit samples to floats (x 1/257 in single precision).
    virtual void wordsToFloats(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle source,
                        int64_t sourceOffset, GPUBufferHandle destination, int64_t destinationOffset,
                        uint32_t count) = 0;
    // Slot 35: float samples copied.
    virtual void copyFloatsIn(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle source,
                        int64_t sourceOffset, GPUBufferHandle destination, int64_t destinationOffset,
                        uint32_t count) = 0;
    // Slot 10: floats to 8-bit: clamped to 0..255, rounded to nearest, ties to even; NaN gives 0.
    virtual void floatsToBytes(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle source,
                        int64_t sourceOffset, GPUBufferHandle destination, int64_t destinationOffset,
                        uint32_t count) = 0;
    // Slot 29: floats to 16-bit: rint(v x 257) clamped to 0..65535; NaN gives 0.
    virtual void floatsToWords(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle source,
                        int64_t sourceOffset, GPUBufferHandle destination, int64_t destinationOffset,
                        uint32_t count) = 0;
    // Slot 57: floats copied out.
    virtual void copyFloatsOut(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle source,
                        int64_t sourceOffset, GPUBufferHandle destination, int64_t destinationOffset,
                        uint32_t count) = 0;
    // Copies a width x height rectangle between two pitched planes (offsets and pitches in
    // elements), one work item per element. Slot 18: 4-byte elements; slot 30: bytes.
    virtual void copyRectWords(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle source,
                        int64_t sourceOffset, uint32_t sourcePitch, GPUBufferHandle destination,
                        int64_t destinationOffset, uint32_t destinationPitch, uint32_t width,
                        uint32_t height) = 0;
    virtual void copyRectBytes(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle source,
                        int64_t sourceOffset, uint32_t sourcePitch, GPUBufferHandle destination,
                        int64_t destinationOffset, uint32_t destinationPitch, uint32_t width,
                        uint32_t height) = 0;

    // Slot 39: nearest-neighbour 2x expansion of a coarseWidth x coarseHeight float map into
    // (2 coarseWidth + (flags & 1)) x (2 coarseHeight + (flags >> 1 & 1)) values, the extra
    // column and row repeating the ones before them; one work item per fine value.
    virtual void expandWeights(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle fine,
                               int64_t fineOffset, GPUBufferHandle coarse, int64_t coarseOffset,
                               uint32_t coarseWidth, uint32_t coarseHeight, uint32_t flags) = 0;

    // Slot 4: box mean of `radius` along the lines of one direction over a width x height
    // plane, zero outside: `kind` 0 rows, 1 columns, 2 one sample per column, 3 one per row,
    // + 4 mirrored; `slope` the line's step per sample. One work item per pixel.
    virtual void boxLines(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d, int64_t dOff,
                          GPUBufferHandle x, int64_t xo, uint32_t width, uint32_t height, uint32_t radius,
                          uint32_t kind, float slope) = 0;
    // Slot 51: direction k into the largest energy, its direction and estimate, and (with
    // `carried`) the carried direction's energy and estimate, over n values. Buffers in
    // the order emax, index, e1, Ej, ej, E, e, direction.
    virtual void directionMax(const GPULaunchSize& groups, const GPULaunchSize& local,
                              const std::array<GPUBufferHandle, 8>& buffers, const std::array<int64_t, 8>& offsets,
                              uint32_t k, uint32_t carried, uint32_t n) = 0;
    // Slot 67: where (c w + 1) Ej > emax: emax = that, e1 = ej. Buffers emax, e1, c, w, Ej, ej.
    virtual void memorySelect(const GPULaunchSize& groups, const GPULaunchSize& local,
                              const std::array<GPUBufferHandle, 6>& buffers, const std::array<int64_t, 6>& offsets,
                              uint32_t n) = 0;

    // Slot 64: the coarser levels' structure mask (floats 0 or 1) over n values: flag 1 zeroes
    // comp where the carried mask is 0, flag 2 sets the mask to (carried and 1) or s >= 0.5,
    // flag 4 says the mask is carried from a coarser level.
    virtual void structureMask(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle mask,
                               int64_t maskOffset, GPUBufferHandle comp, int64_t compOffset, GPUBufferHandle s,
                               int64_t sOffset, uint32_t flags, uint32_t n) = 0;

    // Slot 56: the tile pass's colour transform of three planes of n floats (outputs may be
    // the inputs): mode 1 RGB to weighted YCrCb, 2 to equal-weight YCrCb, 5 and 6 back, any
    // other mode a copy.
    virtual void colourTransform(const GPULaunchSize& groups, const GPULaunchSize& local,
                                 const std::array<GPUBufferHandle, 6>& buffers, const std::array<int64_t, 6>& offsets,
                                 uint32_t mode, uint32_t n) = 0;
    // Slot 34: the noise guide of one pyramid level of a tile (n values) from the level's
    // planes and the scrambled table block (table_masks.h): buffers g0, g1, g2, x0, x1, x2,
    // tables.
    virtual void tileNoiseGuide(const GPULaunchSize& groups, const GPULaunchSize& local,
                                const std::array<GPUBufferHandle, 7>& buffers, const std::array<int64_t, 7>& offsets,
                                uint32_t band, uint32_t planes, uint32_t n) = 0;

    // The luma picture of the motion search, (plane0 + 2 plane1 + plane2) / 4 in 8 bits, from
    // three dense width x height planes into an 8-bit plane of `stride` bytes per row (its
    // offset is that of the first picture sample). Slot 33: 8-bit samples (sum >> 2); slot 26:
    // 16-bit samples (sum >> 10, at most 255); slot 62: floats (sum x 0.25 clamped to 0..255,
    // NaN to 0, rounded to nearest even).
    virtual void lumaFillBytes(const GPULaunchSize& groups, const GPULaunchSize& local,
                               const std::array<GPUBufferHandle, 3>& planes,
                               const std::array<int64_t, 3>& offsets, GPUBufferHandle luma,
                               int64_t lumaOffset, uint32_t width, uint32_t height, uint32_t stride) = 0;
    virtual void lumaFillWords(const GPULaunchSize& groups, const GPULaunchSize& local,
                               const std::array<GPUBufferHandle, 3>& planes,
                               const std::array<int64_t, 3>& offsets, GPUBufferHandle luma,
                               int64_t lumaOffset, uint32_t width, uint32_t height, uint32_t stride) = 0;
    virtual void lumaFillFloats(const GPULaunchSize& groups, const GPULaunchSize& local,
                                const std::array<GPUBufferHandle, 3>& planes,
                                const std::array<int64_t, 3>& offsets, GPUBufferHandle luma,
                                int64_t lumaOffset, uint32_t width, uint32_t height, uint32_t stride) = 0;
};

}  // namespace brelka
