#include "engine/gpu/gpu_buffer_launchers.h"

#include "engine/gpu/gpu_launch_observer_p.h"
#include "engine/runtime/fatal_error.h"
#include "engine/gpu/gpu_filter_kernels.h"
#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/gpu_layer.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace brelka {
namespace {

GPULaunchObserverSlot& observers() {
    static GPULaunchObserverSlot* slot = new GPULaunchObserverSlot;  // lives to the end of the process
    return *slot;
}

void observe(int slot, const GPULaunchDimensions& dimensions) { observers().notify(slot, dimensions); }

const GPUKernelLimits& currentLimits(const char* operation) {
    GPUManager* manager = gpuLayerManager();
    const GPUKernelLimits* limits = manager ? manager->currentKernelLimits() : nullptr;
    if (!limits) raiseGPUInvariant("No kernel limits for the calling thread", operation, 0x6A0C7501, 0);
    return *limits;
}

// The count a kernel receives (32 bits).
uint32_t kernelCount(uint64_t n, const char* operation) {
    if (n > std::numeric_limits<int32_t>::max()) {
        raiseGPUInvariant("Buffer launch too large", operation, 0x6A0C7502, n);
    }
    return static_cast<uint32_t>(n);
}

void zeroWords16(const GPUKernelLimits& limits, const GPUBuffer& buffer, uint64_t bytes,
                 const char* operation) {
    const uint64_t words = (bytes + 15) >> 4;
    if (words == 0) return;
    const GPULaunchDimensions d =
        launchDimensions(words, limits.entry(GPUKernelLimits::kBufferKernelEntry));
    observe(22, d);
    filterKernelSets().current(operation).zeroWords16(
        d.groups, d.local, buffer.buffer, static_cast<int64_t>(buffer.byteOffset() >> 4),
        kernelCount(words, operation));
}

void zeroWords4(const GPUKernelLimits& limits, const GPUBuffer& buffer, uint64_t bytes,
                const char* operation) {
    const uint64_t words = (bytes + 3) >> 2;
    if (words == 0) return;
    const GPULaunchDimensions d =
        launchDimensions(words, limits.entry(GPUKernelLimits::kBufferKernelEntry));
    observe(28, d);
    filterKernelSets().current(operation).zeroWords4(
        d.groups, d.local, buffer.buffer, static_cast<int64_t>(buffer.byteOffset() >> 2),
        kernelCount(words, operation));
}

}  // namespace

GPULaunchDimensions launchDimensions(uint64_t n, uint64_t limit) {
    const uint64_t threads = std::max<uint64_t>(1, std::min(n, limit));
    const uint64_t groups = (n + threads - 1) / threads;
    GPULaunchDimensions d;
    d.local.x = static_cast<int32_t>(std::min<uint64_t>(threads, std::numeric_limits<int32_t>::max()));
    d.groups.x = static_cast<int32_t>(std::min<uint64_t>(groups, std::numeric_limits<int32_t>::max()));
    return d;
}

GPULaunchDimensions balanceLargeGrid(uint64_t count, const GPULaunchSize& group) {
    constexpr uint64_t kMaxGroups = 65535;
    constexpr uint64_t kLargest = 256;
    GPULaunchDimensions d;
    d.local = group;
    if (count <= kMaxGroups) {
        d.groups.x = static_cast<int32_t>(count);
        return d;
    }
    // The band's multiplier: 2 below 131,072, 4 below 262,144, ... at most 256.
    uint64_t band = 2;
    while (band < kLargest && count >= (kMaxGroups + 1) * band) band *= 2;
    uint64_t fitting = 2;
    while (fitting < kLargest && (count + fitting - 1) / fitting > kMaxGroups) fitting *= 2;
    const uint64_t limit = std::max(band, fitting);
    uint64_t best = limit, bestPadding = ~uint64_t{0};
    for (uint64_t m = 1; m <= limit; m *= 2) {
        const uint64_t groups = (count + m - 1) / m;
        if (groups > kMaxGroups) continue;
        const uint64_t padding = groups * m - count;
        if (padding < bestPadding) {
            best = m;
            bestPadding = padding;
        }
    }
    d.groups.x = static_cast<int32_t>(std::min<uint64_t>((count + best - 1) / best,
                                                         std::numeric_limits<int32_t>::max()));
    d.local.y = static_cast<int32_t>(best);
    return d;
}

void launchBufferKernel(const GPUKernelLimits& limits, const GPUBuffer& buffer, uint64_t bytes) {
    if (buffer.byteOffset() % 16 != 0) {
        raiseGPUInvariant("Buffer kernel at an offset that is not a multiple of 16",
                          "launchBufferKernel", 0x6A0C7503, buffer.byteOffset());
    }
    zeroWords16(limits, buffer, bytes, "launchBufferKernel");
}

void clearGPUBuffer(const GPUBuffer& buffer, uint64_t bytes) {
    const GPUKernelLimits& limits = currentLimits("clearGPUBuffer");
    const uint64_t offset = buffer.byteOffset();
    if (limits.wordFlag && offset % 16 == 0) {
        zeroWords16(limits, buffer, bytes, "clearGPUBuffer");
        return;
    }
    if (limits.wordFlag) {
        reportFatal(kTitleAssertion, "Clear of a buffer that is not 16-byte aligned",
                    "clearGPUBuffer", __LINE__, 0x6A0C7504, offset);
    }
    if (offset % 4 != 0) {
        raiseGPUInvariant("Clear of a buffer that is not 4-byte aligned", "clearGPUBuffer",
                          0x6A0C7505, offset);
    }
    zeroWords4(limits, buffer, bytes, "clearGPUBuffer");
}

void fillGPUBuffer(const GPUBuffer& buffer, uint64_t n, float value) {
    const GPUKernelLimits& limits = currentLimits("fillGPUBuffer");
    if (n == 0) return;
    const uint64_t limit = limits.entry(GPUKernelLimits::kBufferKernelEntry);
    const uint64_t offset = buffer.byteOffset();
    if (limits.wordFlag && offset % 16 == 0) {
        const uint64_t quads = (n + 3) >> 2;
        const GPULaunchDimensions d = launchDimensions(quads, limit);
        observe(43, d);
        filterKernelSets().current("fillGPUBuffer").fillFloat4(
            d.groups, d.local, buffer.buffer, static_cast<int64_t>(offset >> 4), value,
            kernelCount(quads, "fillGPUBuffer"));
        return;
    }
    if (limits.wordFlag) {
        // A misaligned buffer takes the scalar kernel: the four-float kernel would write at a
        // truncated position.
        reportFatal(kTitleAssertion, "Fill of a buffer that is not 16-byte aligned",
                    "fillGPUBuffer", __LINE__, 0x6A0C7506, offset);
    }
    if (offset % 4 != 0) {
        raiseGPUInvariant("Fill of a buffer that is not 4-byte aligned", "fillGPUBuffer",
                          0x6A0C7507, offset);
    }
    const GPULaunchDimensions d = launchDimensions(n, limit);
    observe(24, d);
    filterKernelSets().current("fillGPUBuffer").fillFloats(
        d.groups, d.local, buffer.buffer, static_cast<int64_t>(offset >> 2), value,
        kernelCount(n, "fillGPUBuffer"));
}

namespace {

int64_t floatOffset(const GPUBuffer& buffer, const char* operation) {
    if (buffer.byteOffset() % 4 != 0) {
        raiseGPUInvariant("Float plane at an offset that is not a whole float", operation, 0x6A0C7508,
                          buffer.byteOffset());
    }
    return static_cast<int64_t>(buffer.byteOffset() >> 2);
}

}  // namespace

void launchFilterKernel11(const GPUBuffer& d, const GPUBuffer& x, uint64_t n) {
    const char* name = "launchFilterKernel11";
    const GPUKernelLimits& limits = currentLimits(name);
    const int64_t dOff = floatOffset(d, name), xo = floatOffset(x, name);
    if (n == 0) return;
    const GPULaunchDimensions dims = launchDimensions(n, limits.entry(23));
    observe(11, dims);
    filterKernelSets().current(name).clampedRoot(dims.groups, dims.local, d.buffer, dOff, x.buffer, xo,
                                                 kernelCount(n, name));
}

void launchFilterKernel20(const GPUBuffer& d, const GPUBuffer& x, uint64_t n) {
    const char* name = "launchFilterKernel20";
    const GPUKernelLimits& limits = currentLimits(name);
    const int64_t dOff = floatOffset(d, name), xo = floatOffset(x, name);
    if (n == 0) return;
    const GPULaunchDimensions dims = launchDimensions(n, limits.entry(18));
    observe(20, dims);
    filterKernelSets().current(name).squareValues(dims.groups, dims.local, d.buffer, dOff, x.buffer, xo,
                                                  kernelCount(n, name));
}

void launchFilterKernel2(const GPUBuffer& d, const GPUBuffer& a, const GPUBuffer& b, uint64_t n) {
    const char* name = "launchFilterKernel2";
    const GPUKernelLimits& limits = currentLimits(name);
    const int64_t dOff = floatOffset(d, name), ao = floatOffset(a, name), bo = floatOffset(b, name);
    if (n == 0) return;
    const GPULaunchDimensions dims = launchDimensions(n, limits.entry(6));
    observe(2, dims);
    // The scalar form has no use for the spare buffer: the destination stands in, with no words.
    filterKernelSets().current(name).addPlanes(dims.groups, dims.local, d.buffer, dOff, a.buffer, ao, b.buffer, bo,
                                               d.buffer, 0, kernelCount(n, name));
}

void launchFilterKernel50(const GPUBuffer& d, const GPUBuffer& a, const GPUBuffer& b, uint64_t n) {
    const char* name = "launchFilterKernel50";
    const GPUKernelLimits& limits = currentLimits(name);
    const int64_t dOff = floatOffset(d, name), ao = floatOffset(a, name), bo = floatOffset(b, name);
    if (n == 0) return;
    const GPULaunchDimensions dims = launchDimensions(n, limits.entry(20));
    observe(50, dims);
    filterKernelSets().current(name).subtractPlanes(dims.groups, dims.local, d.buffer, dOff, a.buffer, ao, b.buffer,
                                                    bo, kernelCount(n, name));
}

void launchFilterKernel32(const GPUBuffer& d, const GPUBuffer& a, const GPUBuffer& b, uint64_t n, float p,
                          float q) {
    const char* name = "launchFilterKernel32";
    const GPUKernelLimits& limits = currentLimits(name);
    const int64_t dOff = floatOffset(d, name), ao = floatOffset(a, name), bo = floatOffset(b, name);
    if (n == 0) return;
    const GPULaunchDimensions dims = launchDimensions(n, limits.entry(7));
    observe(32, dims);
    filterKernelSets().current(name).blendPlanes(dims.groups, dims.local, d.buffer, dOff, a.buffer, ao, b.buffer, bo,
                                                 p, q, kernelCount(n, name));
}

void launchFilterKernel48(const GPUBuffer& d, const GPUBuffer& a, const GPUBuffer& b, uint64_t n, float k) {
    const char* name = "launchFilterKernel48";
    const GPUKernelLimits& limits = currentLimits(name);
    const int64_t dOff = floatOffset(d, name), ao = floatOffset(a, name), bo = floatOffset(b, name);
    if (n == 0) return;
    const GPULaunchDimensions dims = launchDimensions(n, limits.entry(8));
    observe(48, dims);
    filterKernelSets().current(name).divideOffsetPlanes(dims.groups, dims.local, d.buffer, dOff, a.buffer, ao,
                                                        b.buffer, bo, k, kernelCount(n, name));
}

void launchLinearRemapWeighted(const GPUBuffer& d, const GPUBuffer& v, const GPUBuffer& w, uint64_t n, float x0,
                               float x1, float y0, float y1) {
    const char* name = "launchLinearRemapWeighted";
    const GPUKernelLimits& limits = currentLimits(name);
    const int64_t dOff = floatOffset(d, name), vo = floatOffset(v, name), wo = floatOffset(w, name);
    if (n == 0) return;
    if (x1 * 1e-5f >= x1 - x0) {  // the ends lie too close: widen them
        x0 = 0.99999f * x0 - 1e-5f;
        x1 = 1.00001f * x1 + 1e-5f;
    }
    const float slope = (y1 - y0) / (x1 - x0);
    const float lo = y0 < y1 ? y0 : y1, hi = y0 < y1 ? y1 : y0;
    const GPULaunchDimensions dims = launchDimensions(n, limits.entry(19));
    observe(74, dims);
    filterKernelSets().current(name).remapWeighted(dims.groups, dims.local, d.buffer, dOff, v.buffer, vo, w.buffer,
                                                   wo, x0, slope, lo, hi, kernelCount(n, name));
}

void launchTwoStageReduction(const GPUBuffer& input, const GPUBuffer& partials, const GPUBuffer& record,
                             uint64_t n) {
    const char* name = "launchTwoStageReduction";
    const int64_t xo = floatOffset(input, name), po = floatOffset(partials, name), ro = floatOffset(record, name);
    if (n == 0) return;
    GPUFilterKernels& set = filterKernelSets().current(name);
    const uint64_t t = std::min<uint64_t>(n, 256);
    const uint64_t g = std::min<uint64_t>((n + t - 1) / t, 256);
    GPULaunchDimensions first;
    first.groups.x = static_cast<int32_t>(g);
    first.local.x = static_cast<int32_t>(t);
    observe(41, first);
    set.minMaxPartial(first.groups, first.local, input.buffer, xo, partials.buffer, po, kernelCount(n, name));
    GPULaunchDimensions second;
    second.local.x = static_cast<int32_t>(g);
    observe(9, second);
    set.minMaxFinal(second.groups, second.local, partials.buffer, po, partials.buffer, po + static_cast<int64_t>(g),
                    record.buffer, ro, static_cast<uint32_t>(g));
}

void launchFilterKernel65(const GPUBuffer& plane, const GPUBuffer& picture, const GPUBuffer& record,
                          uint64_t width, uint32_t height, uint32_t stride, uint32_t pitch, uint32_t border) {
    const char* name = "launchFilterKernel65";
    const int64_t xo = floatOffset(picture, name), ro = floatOffset(record, name);
    if (width == 0 || height == 0) return;
    const uint64_t reach = uint64_t{border} * (uint64_t{pitch} + 1);
    if (border >= width || border >= height || border > 255 || stride < width || pitch >= (1u << 24) ||
        pitch < width + 2 * uint64_t{border} || plane.byteOffset() < reach) {
        raiseGPUInvariant("8-bit plane without room for its mirrored border", name, 0x6A0C7509, border);
    }
    const uint64_t columns = width + 2 * uint64_t{border};
    GPULaunchDimensions dims;
    dims.local.x = static_cast<int32_t>(std::min<uint64_t>(columns, 256));
    dims.groups.x = static_cast<int32_t>((columns + static_cast<uint64_t>(dims.local.x) - 1) /
                                         static_cast<uint64_t>(dims.local.x));
    dims.groups.y = static_cast<int32_t>(height + 2 * border);
    observe(65, dims);
    filterKernelSets().current(name).normaliseBytes(dims.groups, dims.local, plane.buffer,
                                                    static_cast<int64_t>(plane.byteOffset()), picture.buffer, xo,
                                                    stride, record.buffer, ro, kernelCount(width, name), height,
                                                    pitch | border << 24);
}

void launchFilterKernel39(const GPUBuffer& fine, const GPUBuffer& coarse, uint32_t coarseWidth,
                          uint32_t coarseHeight, uint32_t flags) {
    const char* name = "launchFilterKernel39";
    const int64_t fo = floatOffset(fine, name), co = floatOffset(coarse, name);
    const uint64_t n = (2 * uint64_t{coarseWidth} + (flags & 1u)) * (2 * uint64_t{coarseHeight} + ((flags >> 1) & 1u));
    if (n == 0) return;
    const GPULaunchDimensions dims = launchDimensions(n, 256);
    observe(39, dims);
    (void)kernelCount(n, name);
    filterKernelSets().current(name).expandWeights(dims.groups, dims.local, fine.buffer, fo, coarse.buffer, co,
                                                   coarseWidth, coarseHeight, flags & 3u);
}

void launchLinearRemap(const GPUBuffer& d, const GPUBuffer& x, uint64_t n, float x0, float x1, float y0, float y1) {
    const char* name = "launchLinearRemap";
    const GPUKernelLimits& limits = currentLimits(name);
    const int64_t dOff = floatOffset(d, name), xo = floatOffset(x, name);
    if (n == 0) return;
    if (x1 * 1e-5f >= x1 - x0) {  // the ends lie too close: widen them
        x0 = 0.99999f * x0 - 1e-5f;
        x1 = 1.00001f * x1 + 1e-5f;
    }
    const float slope = (y1 - y0) / (x1 - x0);
    const float lo = y0 < y1 ? y0 : y1, hi = y0 < y1 ? y1 : y0;
    const GPULaunchDimensions dims = launchDimensions(n, limits.entry(19));
    observe(21, dims);
    filterKernelSets().current(name).linearRemap(dims.groups, dims.local, d.buffer, dOff, x.buffer, xo, x0, slope,
                                                 lo, hi, kernelCount(n, name));
}

void launchFilterKernel6(const GPUBuffer& d, const GPUBuffer& x, uint32_t width, uint32_t height, uint32_t step,
                         bool absolute) {
    const char* name = "launchFilterKernel6";
    const GPUKernelLimits& limits = currentLimits(name);
    const int64_t dOff = floatOffset(d, name), xo = floatOffset(x, name);
    const uint64_t n = uint64_t{width} * height;
    if (n == 0) return;
    const GPULaunchDimensions dims = launchDimensions(n, limits.entry(25));
    observe(6, dims);
    (void)kernelCount(n, name);
    filterKernelSets().current(name).levelMean(dims.groups, dims.local, d.buffer, dOff, x.buffer, xo, width, height,
                                               step, absolute ? 1u : 0u);
}

void launchFilterKernel52(const GPUBuffer& coarse, const GPUBuffer& fine, uint32_t fineWidth, uint32_t fineHeight) {
    const char* name = "launchFilterKernel52";
    const GPUKernelLimits& limits = currentLimits(name);
    const int64_t co = floatOffset(coarse, name), fo = floatOffset(fine, name);
    const uint64_t n = uint64_t{fineWidth / 2} * (fineHeight / 2);
    if (n == 0) return;
    const GPULaunchDimensions dims = launchDimensions(n, limits.entry(24));
    observe(52, dims);
    (void)kernelCount(n, name);
    filterKernelSets().current(name).reduceMean2(dims.groups, dims.local, coarse.buffer, co, fine.buffer, fo,
                                                 fineWidth, fineHeight);
}

void launchFilterKernel5(const GPUBuffer& d, const GPUBuffer& x, uint64_t n) {
    const char* name = "launchFilterKernel5";
    const GPUKernelLimits& limits = currentLimits(name);
    const int64_t dOff = floatOffset(d, name), xo = floatOffset(x, name);
    if (n == 0) return;
    const GPULaunchDimensions dims = launchDimensions(n, limits.entry(5));
    observe(5, dims);
    filterKernelSets().current(name).levelFinish(dims.groups, dims.local, d.buffer, dOff, x.buffer, xo,
                                                 kernelCount(n, name));
}

void launchFilterKernel58(const GPUBuffer& d, const GPUBuffer& x, uint64_t n, float e) {
    const char* name = "launchFilterKernel58";
    const GPUKernelLimits& limits = currentLimits(name);
    const int64_t dOff = floatOffset(d, name), xo = floatOffset(x, name);
    if (n == 0) return;
    const GPULaunchDimensions dims = launchDimensions(n, limits.entry(12));
    observe(58, dims);
    filterKernelSets().current(name).powerWeights(dims.groups, dims.local, d.buffer, dOff, x.buffer, xo, e,
                                                  kernelCount(n, name));
}

void launchFilterKernel36(const std::array<GPUBuffer, 3>& accumulators, const GPUBuffer& sum,
                          const std::array<GPUBuffer, 3>& planes, const GPUBuffer& w, uint64_t n, float k) {
    const char* name = "launchFilterKernel36";
    const GPUKernelLimits& limits = currentLimits(name);
    const std::array<const GPUBuffer*, 8> buffers = {&accumulators[0], &accumulators[1], &accumulators[2], &sum,
                                                     &planes[0],       &planes[1],       &planes[2],       &w};
    std::array<GPUBufferHandle, 8> handles{};
    std::array<int64_t, 8> offsets{};
    for (size_t i = 0; i < buffers.size(); ++i) {
        handles[i] = buffers[i]->buffer;
        offsets[i] = floatOffset(*buffers[i], name);
    }
    if (n == 0) return;
    const GPULaunchDimensions dims = launchDimensions(n, limits.entry(15));
    observe(36, dims);
    filterKernelSets().current(name).accumulateWeighted(dims.groups, dims.local, handles, offsets, k,
                                                        kernelCount(n, name));
}

namespace {

// The shared arguments of a difference launch; the job must hold the n pixels.
GPUDifferenceArguments differenceArguments(const GPUDifferenceInputs& inputs, uint64_t n, const char* name) {
    if (inputs.motion[2] <= 0 || inputs.motion[3] <= 0 ||
        static_cast<uint64_t>(inputs.motion[2]) * static_cast<uint64_t>(inputs.motion[3]) != n) {
        raiseGPUInvariant("Difference launch with a job size other than its pixel count", name, 0x6A0C750A, n);
    }
    GPUDifferenceArguments a;
    for (size_t k = 0; k < 3; ++k) {
        a.planes[k] = inputs.first[k].buffer;
        a.offsets[k] = floatOffset(inputs.first[k], name);
        a.planes[3 + k] = inputs.second[k].buffer;
        a.offsets[3 + k] = floatOffset(inputs.second[k], name);
    }
    a.motion = inputs.motion;
    a.corrections = inputs.corrections;
    return a;
}

// The pair and frame difference launchers differ only in their slot and kernel.
using PairDifferenceKernel = void (GPUFilterKernels::*)(const GPULaunchSize&, const GPULaunchSize&,
                                                        const GPUDifferenceArguments&, GPUBufferHandle, int64_t,
                                                        uint32_t);
using FrameDifferenceKernel = void (GPUFilterKernels::*)(const GPULaunchSize&, const GPULaunchSize&,
                                                         const GPUDifferenceArguments&, GPUBufferHandle, int64_t,
                                                         GPUBufferHandle, int64_t, GPUBufferHandle, int64_t,
                                                         uint32_t);

void launchPairDifferenceKernel(int slot, const char* name, PairDifferenceKernel kernel,
                                const GPUDifferenceInputs& inputs, const GPUBuffer& out, uint64_t n) {
    const GPUKernelLimits& limits = currentLimits(name);
    if (n == 0) return;
    const GPUDifferenceArguments a = differenceArguments(inputs, n, name);
    const GPULaunchDimensions dims = launchDimensions(n, limits.entry(3));
    observe(slot, dims);
    (filterKernelSets().current(name).*kernel)(dims.groups, dims.local, a, out.buffer, floatOffset(out, name),
                                               kernelCount(n, name));
}

void launchFrameDifferenceKernel(int slot, const char* name, FrameDifferenceKernel kernel,
                                 const GPUDifferenceInputs& inputs, const GPUBuffer& difference,
                                 const GPUBuffer& weightA, const GPUBuffer& weightB, uint64_t n) {
    const GPUKernelLimits& limits = currentLimits(name);
    if (n == 0) return;
    const GPUDifferenceArguments a = differenceArguments(inputs, n, name);
    const GPULaunchDimensions dims = launchDimensions(n, limits.entry(3));
    observe(slot, dims);
    (filterKernelSets().current(name).*kernel)(dims.groups, dims.local, a, difference.buffer,
                                               floatOffset(difference, name), weightA.buffer,
                                               floatOffset(weightA, name), weightB.buffer,
                                               floatOffset(weightB, name), kernelCount(n, name));
}

}  // namespace

void launchFilterKernel3(const GPUDifferenceInputs& inputs, const GPUBuffer& out, uint64_t n) {
    launchPairDifferenceKernel(3, "launchFilterKernel3", &GPUFilterKernels::pairDifference3, inputs, out, n);
}

void launchFilterKernel14(const GPUDifferenceInputs& inputs, const GPUBuffer& out, uint64_t n) {
    launchPairDifferenceKernel(14, "launchFilterKernel14", &GPUFilterKernels::pairDifference1, inputs, out, n);
}

void launchFilterKernel8(const GPUDifferenceInputs& inputs, const GPUBuffer& difference, const GPUBuffer& weightA,
                         const GPUBuffer& weightB, uint64_t n) {
    launchFrameDifferenceKernel(8, "launchFilterKernel8", &GPUFilterKernels::frameDifference3, inputs, difference,
                                weightA, weightB, n);
}

void launchFilterKernel16(const GPUDifferenceInputs& inputs, const GPUBuffer& difference, const GPUBuffer& weightA,
                          const GPUBuffer& weightB, uint64_t n) {
    launchFrameDifferenceKernel(16, "launchFilterKernel16", &GPUFilterKernels::frameDifference1, inputs, difference,
                                weightA, weightB, n);
}

void launchFilterKernel47(const GPUDifferenceInputs& inputs, const GPUBuffer& difference, const GPUBuffer& weightA,
                          const GPUBuffer& weightB, uint64_t n) {
    launchFrameDifferenceKernel(47, "launchFilterKernel47", &GPUFilterKernels::frameDifferenceEqual, inputs,
                                difference, weightA, weightB, n);
}

void launchFilterKernel4(const GPUBuffer& d, const GPUBuffer& x, uint32_t width, uint32_t height, uint32_t radius,
                         uint32_t kind, float slope) {
    const char* name = "launchFilterKernel4";
    const int64_t dOff = floatOffset(d, name), xo = floatOffset(x, name);
    const uint64_t n = uint64_t{width} * height;
    if (n == 0) return;
    const GPULaunchDimensions dims = launchDimensions(n, 256);
    observe(4, dims);
    (void)kernelCount(n, name);
    filterKernelSets().current(name).boxLines(dims.groups, dims.local, d.buffer, dOff, x.buffer, xo, width, height,
                                              radius, kind & 7u, slope);
}

void launchFilterKernel51(const GPUBuffer& emax, const GPUBuffer& index, const GPUBuffer& e1, const GPUBuffer& Ej,
                          const GPUBuffer& ej, const GPUBuffer& E, const GPUBuffer& e, const GPUBuffer& direction,
                          uint64_t n, uint32_t k) {
    const char* name = "launchFilterKernel51";
    const bool carried = !direction.empty();
    // Without a carried map the kernel writes neither Ej nor ej; the first plane stands in.
    const std::array<const GPUBuffer*, 8> planes = {&emax, &index, &e1, carried ? &Ej : &emax, carried ? &ej : &emax,
                                                    &E,    &e,     carried ? &direction : &E};
    std::array<GPUBufferHandle, 8> handles{};
    std::array<int64_t, 8> offsets{};
    for (size_t i = 0; i < planes.size(); ++i) {
        handles[i] = planes[i]->buffer;
        offsets[i] = floatOffset(*planes[i], name);
    }
    if (n == 0) return;
    const GPULaunchDimensions dims = launchDimensions(n, 256);
    observe(51, dims);
    filterKernelSets().current(name).directionMax(dims.groups, dims.local, handles, offsets, k, carried ? 1u : 0u,
                                                  kernelCount(n, name));
}

void launchFilterKernel67(const GPUBuffer& emax, const GPUBuffer& e1, const GPUBuffer& c, const GPUBuffer& w,
                          const GPUBuffer& Ej, const GPUBuffer& ej, uint64_t n) {
    const char* name = "launchFilterKernel67";
    const std::array<const GPUBuffer*, 6> planes = {&emax, &e1, &c, &w, &Ej, &ej};
    std::array<GPUBufferHandle, 6> handles{};
    std::array<int64_t, 6> offsets{};
    for (size_t i = 0; i < planes.size(); ++i) {
        handles[i] = planes[i]->buffer;
        offsets[i] = floatOffset(*planes[i], name);
    }
    if (n == 0) return;
    const GPULaunchDimensions dims = launchDimensions(n, 256);
    observe(67, dims);
    filterKernelSets().current(name).memorySelect(dims.groups, dims.local, handles, offsets, kernelCount(n, name));
}

void launchFilterKernel64(const GPUBuffer& mask, const GPUBuffer& comp, const GPUBuffer& s, uint64_t n,
                          bool zeroComplement, bool update, bool carried) {
    const char* name = "launchFilterKernel64";
    zeroComplement = zeroComplement && !comp.empty();
    const GPUBuffer& c = comp.empty() ? mask : comp;
    const int64_t mo = floatOffset(mask, name), co = floatOffset(c, name), so = floatOffset(s, name);
    if (n == 0 || (!zeroComplement && !update)) return;
    const uint32_t flags = (zeroComplement ? 1u : 0u) | (update ? 2u : 0u) | (carried ? 4u : 0u);
    const GPULaunchDimensions dims = launchDimensions(n, 256);
    observe(64, dims);
    filterKernelSets().current(name).structureMask(dims.groups, dims.local, mask.buffer, mo, c.buffer, co, s.buffer, so,
                                                   flags, kernelCount(n, name));
}

void launchFilterKernel56(const std::array<GPUBuffer, 3>& out, const std::array<GPUBuffer, 3>& in, uint64_t n,
                          uint32_t mode) {
    const char* name = "launchFilterKernel56";
    const GPUKernelLimits& limits = currentLimits(name);
    std::array<GPUBufferHandle, 6> handles{};
    std::array<int64_t, 6> offsets{};
    for (size_t i = 0; i < 3; ++i) {
        handles[i] = out[i].buffer;
        offsets[i] = floatOffset(out[i], name);
        handles[3 + i] = in[i].buffer;
        offsets[3 + i] = floatOffset(in[i], name);
    }
    if (n == 0) return;
    const GPULaunchDimensions dims = launchDimensions(n, limits.entry(3));
    observe(56, dims);
    filterKernelSets().current(name).colourTransform(dims.groups, dims.local, handles, offsets, mode,
                                                     kernelCount(n, name));
}

void launchFilterKernel34(const std::array<GPUBuffer, 3>& guides, const std::array<GPUBuffer, 3>& levels,
                          const GPUBuffer& tables, uint64_t n, uint32_t band, uint32_t planes) {
    const char* name = "launchFilterKernel34";
    const GPUKernelLimits& limits = currentLimits(name);
    if (planes != 1 && planes != 3) raiseGPUInvariant("Noise guide of an unknown plane count", name, 0x6A0C7521, planes);
    std::array<GPUBufferHandle, 7> handles{};
    std::array<int64_t, 7> offsets{};
    for (size_t i = 0; i < 3; ++i) {
        const GPUBuffer& g = i < planes ? guides[i] : guides[0];
        const GPUBuffer& x = i < planes ? levels[i] : levels[0];
        handles[i] = g.buffer;
        offsets[i] = floatOffset(g, name);
        handles[3 + i] = x.buffer;
        offsets[3 + i] = floatOffset(x, name);
    }
    handles[6] = tables.buffer;
    offsets[6] = floatOffset(tables, name);
    if (n == 0) return;
    const GPULaunchDimensions dims = launchDimensions(n, limits.entry(3));
    observe(34, dims);
    filterKernelSets().current(name).tileNoiseGuide(dims.groups, dims.local, handles, offsets, band, planes,
                                                    kernelCount(n, name));
}

void launchFrameBlend(const GPUFrameBlendPlanes& planes, const std::array<float, 3>& amounts, uint64_t n, int planeCount,
                      int noiseComponents) {
    for (int c = 0; c < std::min(planeCount, 3); ++c) {
        const auto ci = static_cast<size_t>(c);
        const float amount = amounts[ci];
        if (amount == 1.0f) continue;
        launchFilterKernel32(planes.filtered[ci], planes.unfiltered[ci], planes.filtered[ci], n, 1.0f - amount,
                             amount);
        const GPUBuffer& noise = planes.noise[ci];
        if (noise.empty()) continue;
        launchFilterKernel50(noise, planes.working[ci], planes.filtered[ci], n);
        if (noiseComponents == 3) {
            const GPUBuffer third{noise.buffer, noise.elementOffset + 2 * static_cast<int64_t>(n), noise.log2ElementSize};
            launchFilterKernel32(third, planes.filtered[ci], planes.filtered[ci], n, 1.0f, 0.0f);
        }
    }
}

GPULaunchObserver setGPULaunchObserver(GPULaunchObserver observer) {
    return observers().exchange(std::move(observer));
}

}  // namespace brelka
