// Launchers of kernel set C (gpu_plane_kernels.h): each finds the calling thread's set C,
// works out the launch dimensions from its element count and its thread-limit entry, and
// calls the kernel. Buffers are GPUBuffer records; float planes must lie on 4-byte offsets
// (anything else is reported and raised as GPUError, nothing launched). A count of 0
// launches nothing. docs/gpu-kernels.md lists the slots, entries and roles.
#pragma once

#include "engine/gpu/gpu_buffer_launchers.h"
#include "engine/gpu/gpu_types.h"

#include <array>
#include <cstdint>

namespace brelka {

// The operation codes of launchPlaneComposite, with the scalars each reads.
enum class GPUPlaneOperation : int {
    Add = 0,                 // a = a + b
    Subtract = 1,            // a = a - b
    Multiply = 2,            // a = a b
    Scale = 3,               // a = p b
    ReciprocalOffset = 4,    // a = 1 / (b + p)
    DivideOffset = 5,        // a = a / (b + p)
    LinearCombination = 6,   // a = p a + q b
    Max = 7,                 // a = max(a, b)
    Ramp = 8,                // a = ramp(b): input range [p, q] to output [r, s], clamped
    RampTimes = 9,           // a = a ramp(b), the ramp as for Ramp
    ToBytes = 10,            // a (bytes) = clamp(round(p b + q), 0, 255), NaN to 0
    CopyBytes = 11,          // n bytes of b to a (byte offsets)
    FillBytes = 12,          // n bytes of a with the 4-byte pattern of p (byte offsets)
    ClampedAffineTimes = 13  // a = min(max(p b + q, r), s) a
};

struct GPUPlaneScalars {
    float p = 0.0f;
    float q = 0.0f;
    float r = 0.0f;
    float s = 0.0f;
};

// The gain, offset and clamp bounds of the ramp through (in0, out0) and (in1, out1), as the
// CPU kernels form them: an empty or tiny input range (in1 - in0 <= |in1| 0.00001) is first
// widened by 0.00001 |v| + 0.00001 at each end.
struct GPUPlaneRamp {
    float gain, offset, lo, hi;
};
GPUPlaneRamp planeRampParameters(float in0, float in1, float out0, float out1);

// The element-wise family (limit entry 33): n elements (bytes for the byte operations).
void launchPlaneComposite(GPUPlaneOperation operation, const GPUBuffer& a, const GPUBuffer& b,
                          uint64_t n, const GPUPlaneScalars& scalars = {});
// Copies n floats from b to a (slot 21, 256 threads per group).
void launchPlaneCompositeDefault(const GPUBuffer& a, const GPUBuffer& b, uint64_t n);

// The strip kernels by type code (limit entry 28, rows per work item from entry 29), over a
// width x height source plane:
//   0 (slot 17): column box mean of radius p, zero outside;
//   1 (slot 8): 2 x 2 mean decimation into (width / 2) x (height / 2);
//   2 (slot 40): destination += k expand(source), the source the coarse plane, p the
//      flags (1 extra column, 2 extra row);
//   3 (slot 24): 3 x 3 box mean with replicated borders, then the 2 x 2 decimation.
// Another code is reported and raised as GPUError and launches nothing.
void launchPlaneKernelByType(const GPUBuffer& destination, const GPUBuffer& source,
                             uint64_t width, uint32_t height, uint32_t p, int type, float k = 0.0f);
void launchPlaneKernel17(const GPUBuffer& destination, const GPUBuffer& source, uint64_t width,
                         uint32_t height, uint32_t radius);
void launchPlaneKernel40(const GPUBuffer& fine, const GPUBuffer& coarse, uint64_t coarseWidth,
                         uint32_t coarseHeight, uint32_t flags, float k);

// The row and column kernels by mode and step over rows of n values, h rows (2-D grid).
// Step 1 (limit entry 31): mode 0 row mean of radius 1 (slot 6), mode 1 column mean of
// radius 1 (slot 18), mode 3 |k| times the 3 x 3 RMS (slot 33). Other steps s (limit entry
// 32, threads raised to at least (2 s + t + 1) / 2): mode 0 row box mean of radius s (slot
// 27), mode 1 column box mean of radius s (slot 9). Any other mode is reported and raised as
// GPUError and launches nothing.
void launchPlaneKernelByMode(const GPUBuffer& destination, const GPUBuffer& source, uint64_t n,
                             uint32_t h, uint32_t step, int mode, float k = 0.0f);
void launchPlaneKernelMode0(const GPUBuffer& destination, const GPUBuffer& source, uint64_t n,
                            uint32_t h, uint32_t step);
void launchPlaneKernelMode1(const GPUBuffer& destination, const GPUBuffer& source, uint64_t n,
                            uint32_t h, uint32_t step);

// Two-pass box means of a width x height plane through `scratch`, the row pass first (limit
// entry 28), zero outside or, with `replicate`, with the edge values repeated outside:
//   launchPlaneSequence15: the box mean of radius r;
//   launchPlaneSequence4: the local RMS, sqrt(max(0, box mean of the squares)) (the squares
//     and the root are set B's slots 20 and 11; destination may be the source);
//   launchPlaneSequence7: the box mean of (x - k)^2;
//   launchPlaneSequence26: the box mean of k |x|.
void launchPlaneSequence15(const GPUBuffer& destination, const GPUBuffer& source,
                           const GPUBuffer& scratch, uint64_t width, uint32_t height,
                           uint32_t radius, bool replicate = false);
void launchPlaneSequence4(const GPUBuffer& destination, const GPUBuffer& source,
                          const GPUBuffer& scratch, uint64_t width, uint32_t height,
                          uint32_t radius, bool replicate = false);
void launchPlaneSequence7(const GPUBuffer& destination, const GPUBuffer& source,
                          const GPUBuffer& scratch, uint64_t width, uint32_t height,
                          uint32_t radius, float k);
void launchPlaneSequence26(const GPUBuffer& destination, const GPUBuffer& source,
                           const GPUBuffer& scratch, uint64_t width, uint32_t height,
                           uint32_t radius, float k);

// Row box mean of radius r over the width-wide rows of n values (slot 15, 256 threads).
void launchPlaneKernel15(const GPUBuffer& destination, const GPUBuffer& source, uint64_t n,
                         uint32_t radius, uint32_t width);
// 2x nearest-neighbour expansion of a width x height byte mask (slot 41, 256 threads).
void launchPlaneKernel41(const GPUBuffer& destination, const GPUBuffer& source, uint64_t width,
                         uint32_t height, uint32_t flags);
// The width x height window of a plane of `pitch` floats into a packed plane (slot 31, 256
// threads).
void launchPlaneKernel31(const GPUBuffer& destination, const GPUBuffer& source, uint64_t width,
                         uint32_t height, uint32_t pitch);
// d = (max(a, b) - b) c (slot 25, entry 36).
void launchPlaneKernel25(const GPUBuffer& d, const GPUBuffer& a, const GPUBuffer& b,
                         const GPUBuffer& c, uint64_t n);
// d = w0 a + w1 b + w2 c (slot 12, entry 36).
void launchPlaneKernel12(const GPUBuffer& d, const GPUBuffer& a, const GPUBuffer& b,
                         const GPUBuffer& c, uint64_t n, float w0, float w1, float w2);
// d = k a b + c (slot 5, entry 35).
void launchPlaneKernel5(const GPUBuffer& d, const GPUBuffer& a, const GPUBuffer& b,
                        const GPUBuffer& c, uint64_t n, float k);
// d = (s a + t) b + c (slot 11, entry 35).
void launchPlaneKernel11(const GPUBuffer& d, const GPUBuffer& a, const GPUBuffer& b,
                         const GPUBuffer& c, uint64_t n, float s, float t);
// Statistics of `count` (1 to 5) vectors of n floats, one work group each (slot 13, entry
// 37): records[k] receives {mean, RMS deviation about m, minimum, maximum}.
void launchPlaneKernel13(const std::array<GPUBuffer, 5>& vectors,
                         const std::array<GPUBuffer, 5>& records, uint32_t count, uint64_t n,
                         float m);
// Per 32 x 32 block of `count` (1 to 5) planes of `pitch` floats, `blocks` blocks each,
// blocksPerRow across (slot 28, entry 37): records[k] holds 4 floats per block, {mean (in),
// sum, standard deviation about the mean, -}.
void launchPlaneKernel28(const std::array<GPUBuffer, 5>& planes,
                         const std::array<GPUBuffer, 5>& records, uint32_t count,
                         uint64_t blocks, uint32_t pitch, uint32_t blocksPerRow);
// Three planes in place, x_i = x_i / max(1, |m_i| / k) for the pairs (x0, m0, x1, m1, x2,
// m2) (slot 14, entry 38).
void launchPlaneKernel14(const std::array<GPUBuffer, 6>& planes, uint64_t n, float k);
// out[j] = RMS deviation of the n floats about m[j] (slot 35, entry 39, one work group).
void launchPlaneKernel35(const GPUBuffer& x, const std::array<GPUBuffer, 8>& out, uint64_t n,
                         const std::array<float, 8>& m);

// For tests: observes every launch of these launchers (the set C slot and its dimensions).
GPULaunchObserver setGPUPlaneLaunchObserver(GPULaunchObserver observer);

}  // namespace brelka
