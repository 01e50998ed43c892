// Kernel set C (`GPUPlaneKernels`): the plane and vector kernels of the GPU filter (element-
// wise passes, box means, pyramid resampling and reductions over float planes), with the
// description of each slot that the implementations and the kernel limits read. Slots are
// numbered as the set defines them (2 to 41 are launch operations; 23, 29 and 34 have no
// kernel yet); docs/gpu-kernels.md is the catalogue with each kernel's role.
//
// Every buffer goes as (handle, element offset); the element is a float unless a kernel
// says bytes. Scalars are 4 bytes: the floats first, then the integers, the count last.
// "reserved" scalars are set (to 0 by the launchers) and ignored by the kernel.
#pragma once

#include "engine/gpu/gpu_kernel_sets.h"
#include "engine/gpu/gpu_types.h"

#include <array>
#include <cstdint>

namespace brelka {

struct GPUPlaneKernelSlot {
    int slot;
    const char* kernelName;   // name in the programs
    const char* operation;    // ten-character identifier of the launch operation
    uint8_t argumentCount;    // kernel arguments the launch sets (a buffer counts two)
    int8_t limitEntry;        // the GPUKernelLimits entry it feeds, 0 for none
    uint16_t limitCap;        // the entry's cap

    // Kernel handles and work-group sizes are kept in slot order.
    constexpr size_t position() const { return static_cast<size_t>(slot - 2); }
};

inline constexpr size_t kGPUPlaneKernelCount = 40;

// The slots that exist, in creation order.
inline constexpr std::array<GPUPlaneKernelSlot, 37> kGPUPlaneKernelSlots = {{
    {2, "plane_add", "vKOGZTZe5T", 6, 33, 256},
    {3, "plane_to_bytes", "vkhqQ6Ir72", 10, 33, 256},
    {4, "row_box_mean_pass", "vpITnwk3SN", 7, 28, 128},
    {5, "scaled_product_add", "v9e4WxjtMb", 11, 35, 256},
    {6, "row_mean3", "vvFASEKeGF", 6, 31, 256},
    {7, "row_box_mean_deviation", "vJYNrTOIIq", 8, 28, 128},
    {8, "reduce2x2", "vkGTklHC5A", 8, 28, 128},
    {9, "column_box_mean", "v1V9C2Sxny", 7, 32, 512},
    {10, "fill_bytes", "vEafs4Pus4", 8, 33, 256},
    {11, "affine_product_add", "v3gh7uPpjC", 11, 35, 256},
    {12, "weighted_sum3", "vp_HcswcGy", 12, 36, 256},
    {13, "vector_statistics", "vopPMqnAZo", 24, 37, 256},
    {14, "attenuate_by_ratio3", "v3cadRwXol", 14, 38, 256},
    {15, "row_box_mean", "vcqWFL_EAf", 7, 28, 128},
    {16, "plane_multiply", "vYAndqZwJ2", 6, 33, 256},
    {17, "column_box_mean_strips", "vun9cOG4Wz", 8, 28, 128},
    {18, "column_mean3", "vVLKcRYX_A", 6, 31, 256},
    {19, "linear_combination", "vnmochdQ0d", 9, 33, 256},
    {20, "plane_subtract", "vt0aakvCGo", 6, 33, 256},
    {21, "copy_bytes", "v1LWWOf3hq", 11, 33, 256},
    {22, "plane_max", "vcsyW6vMHX", 6, 33, 256},
    {24, "reduce3x3", "vuIoAQ8rmY", 9, 28, 128},
    {25, "positive_part_times", "vGwfvIp2Pg", 12, 36, 256},
    {26, "row_box_mean_abs", "vTdnGSzUhX", 8, 28, 128},
    {27, "row_box_mean_2d", "vpNd9V57Uj", 7, 32, 512},
    {28, "block_statistics32", "vItPWS_t9l", 24, 37, 256},
    {30, "clamped_affine_times", "vzqb9NN7RW", 11, 33, 256},
    {31, "copy_region", "v21elGBwHz", 7, 0, 0},
    {32, "plane_scale", "vgiVa5vSW3", 7, 33, 256},
    {33, "local_rms3x3", "v8T8ecEHqA", 7, 31, 256},
    {35, "rms_about_values", "vvp02qSCCv", 28, 39, 256},
    {36, "reciprocal_offset", "vgZ63Pongh", 7, 33, 256},
    {37, "ramp_times", "vRIcGQ6rrs", 11, 33, 256},
    {38, "plane_ramp", "vKu0uwnCUc", 10, 33, 256},
    {39, "divide_offset", "vz3jepx8ap", 8, 33, 256},
    {40, "expand_add", "v3Q0h_3Sei", 9, 28, 128},
    {41, "expand_mask", "vezdGTy753", 7, 0, 0},
}};

// The description of a slot that exists, or null.
constexpr const GPUPlaneKernelSlot* gpuPlaneKernelSlot(int slot) {
    for (const GPUPlaneKernelSlot& entry : kGPUPlaneKernelSlots) {
        if (entry.slot == slot) return &entry;
    }
    return nullptr;
}

// Kernel set C. Names of the form a, b, c are input planes; x the source of a unary pass.
// Work items guard their range; 2-D kernels take x from the first and y from the second
// launch dimension; the strip kernels (17, 8, 24, 40) cover `rows` rows per work item.
class GPUPlaneKernels : public GPUKernelSet {
public:
    using Size = GPULaunchSize;
    using Handle = GPUBufferHandle;

    // Slot 2: a = a + b.
    virtual void add(const Size& g, const Size& l, Handle a, int64_t ao, Handle b, int64_t bo,
                     uint32_t reserved, uint32_t n) = 0;
    // Slot 3: bytes = clamp(round(s x + t), 0, 255), NaN to 0; bytes counted in bytes.
    virtual void toBytes(const Size& g, const Size& l, Handle bytes, int64_t bo, Handle x,
                         int64_t xo, float s, float t, uint32_t r0, uint32_t r1, uint32_t r2,
                         uint32_t n) = 0;
    // Slot 4: row box mean (radius, zero outside) over rows of `width`; n = w h (the row
    // pass of the local RMS chain).
    virtual void rowBoxMeanPass(const Size& g, const Size& l, Handle d, int64_t dOff,
                                     Handle x, int64_t xo, uint32_t radius, uint32_t width,
                                     uint32_t n) = 0;
    // Slot 5: d = k a b + c.
    virtual void scaledProductAdd(const Size& g, const Size& l, Handle d, int64_t dOff, Handle a,
                                  int64_t ao, Handle b, int64_t bo, Handle c, int64_t co,
                                  float k, uint32_t reserved, uint32_t n) = 0;
    // Slot 6: row mean of radius 1, zero outside (2-D: width x height).
    virtual void rowMean3(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x,
                          int64_t xo, uint32_t width, uint32_t height) = 0;
    // Slot 7: row box mean of (x - k)^2; n = w h.
    virtual void rowBoxMeanOfDeviation(const Size& g, const Size& l, Handle d, int64_t dOff,
                                       Handle x, int64_t xo, float k, uint32_t radius,
                                       uint32_t width, uint32_t n) = 0;
    // Slot 8: 2 x 2 mean decimation of a fineWidth x fineHeight plane.
    virtual void reduce2x2(const Size& g, const Size& l, Handle coarse, int64_t co, Handle fine,
                           int64_t fo, uint32_t fineWidth, uint32_t fineHeight,
                           uint32_t reserved, uint32_t rows) = 0;
    // Slot 9: column box mean (radius, zero outside), 2-D.
    virtual void columnBoxMean(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x,
                               int64_t xo, uint32_t radius, uint32_t width,
                               uint32_t height) = 0;
    // Slot 10: writes the 4-byte pattern of `value` over n bytes (offset in bytes).
    virtual void fillBytes(const Size& g, const Size& l, Handle d, int64_t dOff, Handle unused,
                           int64_t uo, float value, uint32_t r0, uint32_t r1, uint32_t n) = 0;
    // Slot 11: d = (s a + t) b + c.
    virtual void affineProductAdd(const Size& g, const Size& l, Handle d, int64_t dOff, Handle a,
                                  int64_t ao, Handle b, int64_t bo, Handle c, int64_t co,
                                  float s, float t, uint32_t n) = 0;
    // Slot 12: d = w0 a + w1 b + w2 c.
    virtual void weightedSum3(const Size& g, const Size& l, Handle d, int64_t dOff, Handle a,
                              int64_t ao, Handle b, int64_t bo, Handle c, int64_t co, float w0,
                              float w1, float w2, uint32_t n) = 0;
    // Slot 13: per vector k < count (one work group each): record k = {mean, RMS deviation
    // about m, minimum, maximum} of the n values of vector k.
    virtual void vectorStatistics(const Size& g, const Size& l, const std::array<Handle, 5>& x,
                                  const std::array<int64_t, 5>& xo,
                                  const std::array<Handle, 5>& records,
                                  const std::array<int64_t, 5>& ro, float m, uint32_t count,
                                  uint32_t reserved, uint32_t n) = 0;
    // Slot 14: three planes in place: x_i = x_i / max(1, |m_i| / k).
    virtual void attenuateByRatio3(const Size& g, const Size& l, const std::array<Handle, 6>& p,
                                   const std::array<int64_t, 6>& po, float k, uint32_t n) = 0;
    // Slot 15: row box mean (radius, zero outside) over rows of `width`; n = w h.
    virtual void rowBoxMean(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x,
                            int64_t xo, uint32_t radius, uint32_t width, uint32_t n) = 0;
    // Slot 16: a = a b.
    virtual void multiply(const Size& g, const Size& l, Handle a, int64_t ao, Handle b,
                          int64_t bo, uint32_t reserved, uint32_t n) = 0;
    // Slot 17: column box mean (radius, zero outside) in strips of `rows` rows.
    virtual void columnBoxMeanStrips(const Size& g, const Size& l, Handle d, int64_t dOff,
                                     Handle x, int64_t xo, uint32_t radius, uint32_t width,
                                     uint32_t height, uint32_t rows) = 0;
    // Slot 18: column mean of radius 1, zero outside (2-D).
    virtual void columnMean3(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x,
                             int64_t xo, uint32_t width, uint32_t height) = 0;
    // Slot 19: a = p a + q b.
    virtual void linearCombination(const Size& g, const Size& l, Handle a, int64_t ao, Handle b,
                                   int64_t bo, float p, float q, uint32_t r0, uint32_t r1,
                                   uint32_t n) = 0;
    // Slot 20: a = a - b.
    virtual void subtract(const Size& g, const Size& l, Handle a, int64_t ao, Handle b,
                          int64_t bo, uint32_t reserved, uint32_t n) = 0;
    // Slot 21: copies n bytes (offsets in bytes).
    virtual void copyBytes(const Size& g, const Size& l, Handle d, int64_t dOff, Handle s,
                           int64_t so, const std::array<uint32_t, 6>& reserved, uint32_t n) = 0;
    // Slot 22: a = max(a, b).
    virtual void max(const Size& g, const Size& l, Handle a, int64_t ao, Handle b, int64_t bo,
                     uint32_t reserved, uint32_t n) = 0;
    // Slot 24: 3 x 3 box mean with replicated borders, then 2 x 2 decimation.
    virtual void reduce3x3(const Size& g, const Size& l, Handle coarse, int64_t co, Handle fine,
                           int64_t fo, float reservedF, uint32_t fineWidth, uint32_t fineHeight,
                           uint32_t reserved, uint32_t rows) = 0;
    // Slot 25: d = (max(a, b) - b) c.
    virtual void positivePartTimes(const Size& g, const Size& l, Handle d, int64_t dOff,
                                   Handle a, int64_t ao, Handle b, int64_t bo, Handle c,
                                   int64_t co, uint32_t r0, uint32_t r1, uint32_t r2,
                                   uint32_t n) = 0;
    // Slot 26: row box mean of k |x|; n = w h.
    virtual void rowBoxMeanOfAbs(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x,
                                 int64_t xo, float k, uint32_t radius, uint32_t width,
                                 uint32_t n) = 0;
    // Slot 27: row box mean (radius, zero outside), 2-D.
    virtual void rowBoxMean2D(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x,
                              int64_t xo, uint32_t radius, uint32_t width, uint32_t height) = 0;
    // Slot 28: per 32 x 32 block of plane k < count (blocks per plane, blocksPerRow across,
    // pitch in floats): record {mean in, sum out, standard deviation about the mean out, -}.
    virtual void blockStatistics32(const Size& g, const Size& l, const std::array<Handle, 5>& x,
                                   const std::array<int64_t, 5>& xo,
                                   const std::array<Handle, 5>& records,
                                   const std::array<int64_t, 5>& ro, uint32_t count,
                                   uint32_t pitch, uint32_t blocksPerRow, uint32_t blocks) = 0;
    // Slot 30: b = min(max(s a + t, lo), hi) b.
    virtual void clampedAffineTimes(const Size& g, const Size& l, Handle b, int64_t bo,
                                    Handle a, int64_t ao, float s, float t, float lo, float hi,
                                    uint32_t r0, uint32_t r1, uint32_t n) = 0;
    // Slot 31: the width-wide rows of a plane of pitch `pitch` into a packed plane; n = w h.
    virtual void copyRegion(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x,
                            int64_t xo, uint32_t width, uint32_t pitch, uint32_t n) = 0;
    // Slot 32: d = k x.
    virtual void scale(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x,
                       int64_t xo, float k, uint32_t reserved, uint32_t n) = 0;
    // Slot 33: |k| times the 3 x 3 root mean square, zero outside (2-D).
    virtual void localRms3x3(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x,
                             int64_t xo, float k, uint32_t width, uint32_t height) = 0;
    // Slot 35: out_j = RMS deviation of the n values about m_j, j < 8 (one work group).
    virtual void rmsAboutValues(const Size& g, const Size& l, Handle x, int64_t xo,
                                const std::array<Handle, 8>& out,
                                const std::array<int64_t, 8>& oo,
                                const std::array<float, 8>& m, uint32_t reserved,
                                uint32_t n) = 0;
    // Slot 36: d = 1 / (k + x).
    virtual void reciprocalOffset(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x,
                                  int64_t xo, float k, uint32_t reserved, uint32_t n) = 0;
    // Slot 37: b = b clamp(gain a + offset, lo, hi).
    virtual void rampTimes(const Size& g, const Size& l, Handle b, int64_t bo, Handle a,
                           int64_t ao, float gain, float offset, float lo, float hi,
                           uint32_t r0, uint32_t r1, uint32_t n) = 0;
    // Slot 38: d = clamp(gain x + offset, lo, hi).
    virtual void ramp(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo,
                      float gain, float offset, float lo, float hi, uint32_t reserved,
                      uint32_t n) = 0;
    // Slot 39: a = a / (k + b).
    virtual void divideOffset(const Size& g, const Size& l, Handle a, int64_t ao, Handle b,
                              int64_t bo, float k, uint32_t r0, uint32_t r1, uint32_t n) = 0;
    // Slot 40: fine = fine + k expand(coarse) (bilinear 2x; flags: 1 extra column, 2 extra
    // row), in strips of `rows` rows.
    virtual void expandAdd(const Size& g, const Size& l, Handle fine, int64_t fo, Handle coarse,
                           int64_t co, float k, uint32_t coarseWidth, uint32_t coarseHeight,
                           uint32_t flags, uint32_t rows) = 0;
    // Slot 41: nearest-neighbour 2x expansion of a byte mask (flags as slot 40).
    virtual void expandMask(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x,
                            int64_t xo, uint32_t width, uint32_t height, uint32_t flags) = 0;
};

}  // namespace brelka
