// Launchers of set B's buffer kernels and element-wise passes: clearing and filling device
// buffers on the calling thread's device, and the one-dimensional launch-size rule every launcher follows.
#pragma once

#include "engine/gpu/gpu_kernel_limits.h"
#include "engine/gpu/gpu_kernel_sets.h"
#include "engine/gpu/gpu_types.h"

#include <array>
#include <cstdint>
#include <functional>

namespace brelka {

struct GPULaunchDimensions {
    GPULaunchSize groups;
    GPULaunchSize local;
};

// n work items under a thread limit: t = min(n, limit) threads per group, ceil(n / t)
// groups. n must be at least 1 and the limit at least 1.
GPULaunchDimensions launchDimensions(uint64_t n, uint64_t limit);

// A one-dimensional grid of `count` groups of `group` threads, rebalanced when count reaches
// 65,536: the groups get a multiplier m in their second component and the grid becomes
// ceil(count / m). The candidates are the powers of two up to the count's band (2 below
// 131,072, 4 below 262,144, ... up to 256), and at least the smallest that brings the grid
// to 65,535 or fewer; among those that do, the one with the least padding wins (the smaller
// on a tie). A count beyond 256 x 65,535 takes 256. Kernels launched over such a grid take
// their index from both group components and guard their count.
GPULaunchDimensions balanceLargeGrid(uint64_t count, const GPULaunchSize& group);

// Zeroes ceil(bytes / 16) 16-byte words from the buffer's byte offset with set B slot 22 of
// the calling thread's device; the words past `bytes` lie in the 16-byte rounding of every
// device allocation. An offset that is not a multiple of 16 is reported and raised as
// GPUError; nothing is cleared then.
void launchBufferKernel(const GPUKernelLimits& limits, const GPUBuffer& buffer, uint64_t bytes);

// Zeroes `bytes` of the buffer (rounded up to 16-byte words; to 4-byte words when the offset
// is not 16-byte aligned, which is reported).
void clearGPUBuffer(const GPUBuffer& buffer, uint64_t bytes);

// Writes `value` into n floats from the buffer's offset, in groups of four (n rounded up to
// a multiple of 4, so callers fill whole buffers or multiples of 4). A buffer whose byte
// offset is not 16-byte aligned is reported and filled one float at a time, exactly n.
void fillGPUBuffer(const GPUBuffer& buffer, uint64_t n, float value);

// d = sqrt(max(x, 0)) over n floats (set B slot 11, limit entry 23).
void launchFilterKernel11(const GPUBuffer& d, const GPUBuffer& x, uint64_t n);
// d = x x over n floats (set B slot 20, limit entry 18).
void launchFilterKernel20(const GPUBuffer& d, const GPUBuffer& x, uint64_t n);
// Nearest-neighbour 2x expansion of a coarseWidth x coarseHeight float map into fine, the
// flags adding the extra column (1) and row (2) of an odd finer level (set B slot 39, 256
// threads per group).
void launchFilterKernel39(const GPUBuffer& fine, const GPUBuffer& coarse, uint32_t coarseWidth,
                          uint32_t coarseHeight, uint32_t flags);
// Box mean of `radius` along the lines of one direction over a width x height plane, zero
// outside (set B slot 4, 256 threads per group): kind 0 rows, 1 columns, 2 one sample per
// column, 3 one sample per row, + 4 mirrored; `slope` the line's step per sample.
void launchFilterKernel4(const GPUBuffer& d, const GPUBuffer& x, uint32_t width, uint32_t height, uint32_t radius,
                         uint32_t kind, float slope);
// Direction k's energy E and estimate e into the largest energy emax, its direction index
// (floats) and estimate e1 (ties to the later direction, k = 0 starts them); with a
// non-empty `direction` map (floats), Ej and ej take E and e where it equals k (set B slot
// 51, 256 threads per group).
void launchFilterKernel51(const GPUBuffer& emax, const GPUBuffer& index, const GPUBuffer& e1, const GPUBuffer& Ej,
                          const GPUBuffer& ej, const GPUBuffer& E, const GPUBuffer& e, const GPUBuffer& direction,
                          uint64_t n, uint32_t k);
// Where (c w + 1) Ej > emax: emax takes it and e1 takes ej (set B slot 67, 256 threads).
void launchFilterKernel67(const GPUBuffer& emax, const GPUBuffer& e1, const GPUBuffer& c, const GPUBuffer& w,
                          const GPUBuffer& Ej, const GPUBuffer& ej, uint64_t n);
// The coarser levels' structure mask (floats 0 or 1) over n values (set B slot 64, 256
// threads): with `zeroComplement`, comp = 0 where the carried mask is 0; with `update`, the
// mask becomes 1 where it was carried as 1 or s >= 0.5, else 0. `carried`: the mask holds a
// coarser level's values. comp may be empty without `zeroComplement`.
void launchFilterKernel64(const GPUBuffer& mask, const GPUBuffer& comp, const GPUBuffer& s, uint64_t n,
                          bool zeroComplement, bool update, bool carried);

// The tile pass's colour transform of three planes of n floats into three (slot 56, limit
// entry 3): mode 1 RGB to weighted YCrCb, 2 to equal-weight YCrCb, 5 and 6 back from them,
// any other mode a copy. Outputs may be the inputs.
void launchFilterKernel56(const std::array<GPUBuffer, 3>& out, const std::array<GPUBuffer, 3>& in, uint64_t n,
                          uint32_t mode);
// The noise guide of one pyramid level of a tile (slot 34, limit entry 3): n values of the
// level's planes `levels` (1 or 3 planes; plane 0's buffer stands in for absent ones) and the
// scrambled table block `tables` (BRELKA_GUIDE_WORDS words, table_masks.h) into `guides`.
void launchFilterKernel34(const std::array<GPUBuffer, 3>& guides, const std::array<GPUBuffer, 3>& levels,
                          const GPUBuffer& tables, uint64_t n, uint32_t band, uint32_t planes);

// The colour mix of a tile over n floats per plane, for each plane c of `planes` whose amount
// R_c differs from 1: filtered_c = (1 - R_c) unfiltered_c + R_c filtered_c; with a noise
// buffer for the plane (not empty) its first component becomes working_c - filtered_c and,
// with three components (laid out n apart), its third the mixed filtered_c.
struct GPUFrameBlendPlanes {
    std::array<GPUBuffer, 3> filtered{};
    std::array<GPUBuffer, 3> unfiltered{};
    std::array<GPUBuffer, 3> working{};
    std::array<GPUBuffer, 3> noise{};
};
void launchFrameBlend(const GPUFrameBlendPlanes& planes, const std::array<float, 3>& amounts, uint64_t n, int planeCount,
                      int noiseComponents);

// Element-wise passes over n floats (the buffers at whole-float offsets; any may alias d):
// d = a + b (slot 2, limit entry 6);
void launchFilterKernel2(const GPUBuffer& d, const GPUBuffer& a, const GPUBuffer& b, uint64_t n);
// d = a - b (slot 50, limit entry 20);
void launchFilterKernel50(const GPUBuffer& d, const GPUBuffer& a, const GPUBuffer& b, uint64_t n);
// d = p a + q b (slot 32, limit entry 7);
void launchFilterKernel32(const GPUBuffer& d, const GPUBuffer& a, const GPUBuffer& b, uint64_t n, float p,
                          float q);
// d = a / (b + k) (slot 48, limit entry 8).
void launchFilterKernel48(const GPUBuffer& d, const GPUBuffer& a, const GPUBuffer& b, uint64_t n, float k);

// The clamped linear remap through (x0, y0) and (x1, y1), times a weight: d = w remap(v) over
// n floats (slot 74, limit entry 19). Ends that lie too close (x1 1e-5 >= x1 - x0) are first
// widened to 0.99999 x0 - 1e-5 and 1.00001 x1 + 1e-5, so no division by zero occurs; the
// clamp is always (lower, upper) of y0 and y1.
void launchLinearRemapWeighted(const GPUBuffer& d, const GPUBuffer& v, const GPUBuffer& w, uint64_t n, float x0,
                               float x1, float y0, float y1);

// The minimum and maximum of n floats into record[0] and record[1] (floats) in two launches:
// slot 41 with t = min(n, 256) threads in g = min(ceil(n / t), 256) groups writes g partial
// minima at `partials` and g partial maxima behind them (2 g floats, at most 512), then slot
// 9 reduces them in one group.
void launchTwoStageReduction(const GPUBuffer& input, const GPUBuffer& partials, const GPUBuffer& record,
                             uint64_t n);

// The 8-bit normalisation of a width x height float picture (rows `stride` floats apart) with
// the minimum and maximum at record[0], record[1], into the 8-bit plane at `plane` (pixel
// (0, 0), `pitch` bytes per row) with `border` rows and columns mirrored around it (slot 65,
// one work item per pixel of the bordered rectangle, groups of min(width + 2 border, 256)).
// A border not below the picture's sides, or a plane reaching before its buffer, is refused.
void launchFilterKernel65(const GPUBuffer& plane, const GPUBuffer& picture, const GPUBuffer& record,
                          uint64_t width, uint32_t height, uint32_t stride, uint32_t pitch, uint32_t border);

// The clamped linear remap through (x0, y0) and (x1, y1): d = remap(x) over n floats (slot 21,
// limit entry 19), the ends widened as for launchLinearRemapWeighted.
void launchLinearRemap(const GPUBuffer& d, const GPUBuffer& x, uint64_t n, float x0, float x1, float y0, float y1);
// The level kernel: the mean of the 3 x 3 samples `step` apart (edges replicated) around each
// pixel of a width x height plane, of |x| when `absolute` (slot 6, limit entry 25).
void launchFilterKernel6(const GPUBuffer& d, const GPUBuffer& x, uint32_t width, uint32_t height, uint32_t step,
                         bool absolute);
// The downsampling of the temporal levels: the 2 x 2 mean of a fineWidth x fineHeight plane
// into floor(fineWidth / 2) x floor(fineHeight / 2), the last column and row of an odd plane
// joining the last block (slot 52, limit entry 24).
void launchFilterKernel52(const GPUBuffer& coarse, const GPUBuffer& fine, uint32_t fineWidth, uint32_t fineHeight);
// The finishing kernel: d = x sqrt(pi) / 2 over n floats (slot 5, limit entry 5).
void launchFilterKernel5(const GPUBuffer& d, const GPUBuffer& x, uint64_t n);

// The exponent of a weight plane: d = max(x, 0) ^ e over n floats, a NaN giving 0 (slot 58,
// limit entry 12).
void launchFilterKernel58(const GPUBuffer& d, const GPUBuffer& x, uint64_t n, float e);
// The accumulation of one frame into a temporal average over n pixels: with t = k w,
// accumulators[c] += t planes[c] for the three planes and sum += t (slot 36, limit entry 15).
void launchFilterKernel36(const std::array<GPUBuffer, 3>& accumulators, const GPUBuffer& sum,
                          const std::array<GPUBuffer, 3>& planes, const GPUBuffer& w, uint64_t n, float k);

// The difference kernels (limit entry 3) over n pixels of a job: `first` is shifted by
// (motion[0], motion[1]) within the motion[2] x motion[3] job and corrected by gain and offset
// (corrections 0 to 5: gain and offset of planes 0, 1, 2; 6 and 7 reserved) before it is
// compared with `second`. Pair differences into `out`: slot 3 the mean of the three planes'
// absolute differences, slot 14 the first plane's.
struct GPUDifferenceInputs {
    std::array<GPUBuffer, 3> first;
    std::array<GPUBuffer, 3> second;
    std::array<int32_t, 4> motion{};
    std::array<float, 8> corrections{};
};
void launchFilterKernel3(const GPUDifferenceInputs& inputs, const GPUBuffer& out, uint64_t n);
void launchFilterKernel14(const GPUDifferenceInputs& inputs, const GPUBuffer& out, uint64_t n);
// Frame differences (first: the side frame, second: the central frame) into the difference and
// the colour weight planes A and B: slot 8 (the mean of the three planes; A, B the second
// and third planes'), 16 (the first plane's; A, B the same) and 47 (the first plane's; A and B
// both the mean of the second and third planes').
void launchFilterKernel8(const GPUDifferenceInputs& inputs, const GPUBuffer& difference, const GPUBuffer& weightA,
                         const GPUBuffer& weightB, uint64_t n);
void launchFilterKernel16(const GPUDifferenceInputs& inputs, const GPUBuffer& difference, const GPUBuffer& weightA,
                          const GPUBuffer& weightB, uint64_t n);
void launchFilterKernel47(const GPUDifferenceInputs& inputs, const GPUBuffer& difference, const GPUBuffer& weightA,
                          const GPUBuffer& weightB, uint64_t n);

// For tests: observes every launch of these launchers (the set B slot and its dimensions).
using GPULaunchObserver =
    std::function<void(int slot, const GPULaunchSize& groups, const GPULaunchSize& local)>;
GPULaunchObserver setGPULaunchObserver(GPULaunchObserver observer);

}  // namespace brelka
