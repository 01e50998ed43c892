/*
 * Turns element counts and GPUBuffer planes into kernel launches. A launcher checks that byte
 * offsets suit the kernel's element size and converts them to element offsets, sizes the work
 * groups with launchDimensions or a grid of its own, tells the launch observer the slot and
 * dimensions, and then calls one GPUFilterKernels member on the current kernel set. Group sizes
 * come from the calling thread's kernel limits or from a fixed 256. An empty count launches
 * nothing, and unusable arguments are raised through raiseGPUInvariant. launchFrameBlend works one
 * level higher and is composed of other launchers.
 */
#include "engine/gpu/gpu_buffer_launchers.h"

#include "engine/gpu/gpu_launch_observer_p.h"
#include "engine/runtime/fatal_error.h"
#include "engine/gpu/gpu_filter_kernels.h"
#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/gpu_layer.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <utility>

namespace brelka {
namespace {

// Bound to the same kernel set type as setGPULaunchObserver at the end of the namespace; the two
// have to agree for an installed observer to see these launches.
constexpr auto observe = observeLaunch<GPUFilterKernels>;

// Takes the limits from the layer's manager. A missing manager and a thread without limits end in
// the same raise, which must not return because the pointer is dereferenced right after it.
const GPUKernelLimits& currentLimits(const char* operation) {
    GPUManager* manager = gpuLayerManager();
    const GPUKernelLimits* limits = manager ? manager->currentKernelLimits() : nullptr;
    if (!limits) raiseGPUInvariant("No kernel limits for the calling thread", operation, 0x6A0C7501, 0);
    return *limits;
}

// The count a kernel receives (32 bits).
uint32_t kernelCount(uint64_t n, const char* operation) {
    // The bound is the signed maximum although the result is unsigned: 2,147,483,647 passes and
    // 2,147,483,648 raises.
    if (n > std::numeric_limits<int32_t>::max()) {
        raiseGPUInvariant("Buffer launch too large", operation, 0x6A0C7502, n);
    }
    return static_cast<uint32_t>(n);
}

using ZeroKernel = void (GPUFilterKernels::*)(const GPULaunchSize&, const GPULaunchSize&, GPUBufferHandle, int64_t,
                                               uint32_t);

// Zeroes the words of 2^shift bytes that cover `bytes` from the buffer's offset, with the kernel
// of the slot.
void zeroWords(const GPUKernelLimits& limits, const GPUBuffer& buffer, uint64_t bytes, const char* operation,
               int slot, unsigned shift, ZeroKernel kernel) {
    // Rounds up to whole words, so the buffer needs room up to the next word boundary: 20 bytes
    // with shift 4 give (20 + 15) >> 4 = 2 words, and 32 bytes are covered.
    const uint64_t words = (bytes + (uint64_t{1} << shift) - 1) >> shift;
    if (words == 0) return;
    const GPULaunchDimensions d = launchDimensions(words, limits.entry(GPUKernelLimits::kBufferKernelEntry));
    // The observer is told before kernelCount runs in the call below, so a launch that is then
    // raised as too large has already been observed.
    observe(slot, d);
    (filterKernelSets().current(operation).*kernel)(d.groups, d.local, buffer.buffer,
                                                    static_cast<int64_t>(buffer.byteOffset() >> shift),
                                                    kernelCount(words, operation));
}

// The shift by 4 drops the low bits of the byte offset, so callers must have made sure that it is
// a multiple of 16. launchBufferKernel raises otherwise, and clearGPUBuffer takes another kernel.
void zeroWords16(const GPUKernelLimits& limits, const GPUBuffer& buffer, uint64_t bytes, const char* operation) {
    zeroWords(limits, buffer, bytes, operation, 22, 4, &GPUFilterKernels::zeroWords16);
}

// Converts a byte offset to a float index: 20 becomes 5, while 18 raises, since the shift would
// silently move the plane to float 4.
int64_t floatOffset(const GPUBuffer& buffer, const char* operation) {
    if (buffer.byteOffset() % 4 != 0) {
        raiseGPUInvariant("Float plane at an offset that is not a whole float", operation, 0x6A0C7508,
                          buffer.byteOffset());
    }
    return static_cast<int64_t>(buffer.byteOffset() >> 2);
}

// The limit "entry" of the launches that take groups of at most 256 work items whatever the
// thread's limits.
constexpr int kGroupsOf256 = -1;

// The start of a launch over n work items: the calling thread's kernel limits (raised when it
// has none; not read for kGroupsOf256), the handles and float offsets of the launch's planes
// (each offset checked, in order), and for n > 0 the launch dimensions under the limit entry,
// observed as the slot.
template <size_t P>
struct FloatPass {
    // Both arrays follow the order of the planes handed to floatPass. Kernels with many planes
    // receive them whole, so that order is part of the kernel's argument contract.
    std::array<GPUBufferHandle, P> handles{};
    std::array<int64_t, P> offsets{};
    std::optional<GPULaunchDimensions> dims;  // none: nothing to launch
};

// P is given explicitly by the launchers, and the pointers are only read during the call, so they
// may refer to the launcher's own parameters.
template <size_t P>
FloatPass<P> floatPass(const char* name, int slot, int limitEntry, uint64_t n,
                       const std::array<const GPUBuffer*, P>& planes) {
    const GPUKernelLimits* limits = limitEntry == kGroupsOf256 ? nullptr : &currentLimits(name);
    FloatPass<P> pass;
    for (size_t i = 0; i < P; ++i) {
        pass.handles[i] = planes[i]->buffer;
        pass.offsets[i] = floatOffset(*planes[i], name);
    }
    // The empty case returns only after the limits and offsets were checked, so a misplaced plane
    // raises even when there is nothing to launch. Callers recognise the case by the empty dims.
    if (n == 0) return pass;
    // limits is null only for kGroupsOf256, which is when the fixed 256 applies.
    pass.dims = launchDimensions(n, limits ? limits->entry(limitEntry) : 256);
    observe(slot, *pass.dims);
    return pass;
}

// d = f(x) over n floats.
using UnaryKernel = void (GPUFilterKernels::*)(const GPULaunchSize&, const GPULaunchSize&, GPUBufferHandle, int64_t,
                                                GPUBufferHandle, int64_t, uint32_t);

// Shared body of the launchers with one source and one destination plane. The destination goes
// first in the plane list, so offsets[0] belongs to d and offsets[1] to x.
void launchUnary(const char* name, int slot, int limitEntry, UnaryKernel kernel, const GPUBuffer& d,
                 const GPUBuffer& x, uint64_t n) {
    const FloatPass<2> pass = floatPass<2>(name, slot, limitEntry, n, {&d, &x});
    if (!pass.dims) return;
    (filterKernelSets().current(name).*kernel)(pass.dims->groups, pass.dims->local, d.buffer, pass.offsets[0],
                                               x.buffer, pass.offsets[1], kernelCount(n, name));
}

// The line from (x0, y0) to (x1, y1) as the remap kernels take it: its start, slope and range of
// values; ends that lie too close together are widened first.
struct RemapLine {
    // lo and hi are the smaller and larger of the two end values, whichever way the line runs;
    // slope keeps its sign.
    float x0, slope, lo, hi;
};

RemapLine remapLine(float x0, float x1, float y0, float y1) {
    // Catches a gap of at most a hundred-thousandth of x1, which would make the slope huge or
    // divide by zero. With x0 = x1 = 1 the ends become 0.99998 and 1.00002, a gap of 0.00004. The
    // added 1e-5 matters at x0 = x1 = 0, where scaling alone would leave the gap at zero.
    if (x1 * 1e-5f >= x1 - x0) {
        x0 = 0.99999f * x0 - 1e-5f;
        x1 = 1.00001f * x1 + 1e-5f;
    }
    // For a falling line such as y0 = 1, y1 = 0 the slope is negative, yet lo is 0 and hi is 1, so
    // the range stays ordered.
    return {x0, (y1 - y0) / (x1 - x0), y0 < y1 ? y0 : y1, y0 < y1 ? y1 : y0};
}

}  // namespace

// Splits n work items into groups of min(n, limit) and rounds the number of groups up. With n =
// 1000 and limit 256 this gives 4 groups of 256, or 1024 items, which is why launchers also pass
// the exact count to the kernel. The lower bound of 1 keeps the division defined: n = 0 gives zero
// groups, and a limit of 0 gives groups of one item.
GPULaunchDimensions launchDimensions(uint64_t n, uint64_t limit) {
    const uint64_t threads = std::max<uint64_t>(1, std::min(n, limit));
    const uint64_t groups = (n + threads - 1) / threads;
    GPULaunchDimensions d;
    d.local.x = static_cast<int32_t>(std::min<uint64_t>(threads, std::numeric_limits<int32_t>::max()));
    d.groups.x = static_cast<int32_t>(std::min<uint64_t>(groups, std::numeric_limits<int32_t>::max()));
    return d;
}

// Keeps the number of groups in x within 65,535 by moving a power of two into the group's y
// extent. That extent is replaced, not multiplied, so whatever group.y held is lost once count
// exceeds the bound. A count of 100,000 becomes 50,000 groups with local.y = 2; a count of 65,535
// or less keeps the group as given.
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
    // The band alone can be one step short: 131,071 lies in band 2, but halving it gives 65,536
    // groups, one too many. The smallest power that fits is therefore sought as well, here 4 with
    // 32,768 groups, and the larger of the two becomes the limit.
    uint64_t fitting = 2;
    while (fitting < kLargest && (count + fitting - 1) / fitting > kMaxGroups) fitting *= 2;
    const uint64_t limit = std::max(band, fitting);
    // Starting at the limit gives an answer even when no multiplier fits, as for a count above
    // 65,535 * 256 = 16,776,960.
    uint64_t best = limit, bestPadding = ~uint64_t{0};
    for (uint64_t m = 1; m <= limit; m *= 2) {
        const uint64_t groups = (count + m - 1) / m;
        if (groups > kMaxGroups) continue;
        // Padding is the number of surplus units launched: 131,071 with multiplier 4 runs 32,768 *
        // 4 = 131,072, so one is surplus. The strict comparison below keeps the smaller multiplier
        // on a tie.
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

// Zeroes a buffer under limits that the caller supplies, so neither the manager nor wordFlag is
// consulted. Unlike clearGPUBuffer it has no 4-byte route: a misaligned offset raises, even for
// zero bytes.
void launchBufferKernel(const GPUKernelLimits& limits, const GPUBuffer& buffer, uint64_t bytes) {
    if (buffer.byteOffset() % 16 != 0) {
        raiseGPUInvariant("Buffer kernel at an offset that is not a multiple of 16",
                          "launchBufferKernel", 0x6A0C7503, buffer.byteOffset());
    }
    zeroWords16(limits, buffer, bytes, "launchBufferKernel");
}

// Zeroes `bytes` bytes from the buffer's offset, by 16-byte words when wordFlag is set and the
// offset allows it, else by 4-byte words. Both routes round the size up to whole words, so 20
// bytes clear 32 on the first route and 20 on the second.
void clearGPUBuffer(const GPUBuffer& buffer, uint64_t bytes) {
    const GPUKernelLimits& limits = currentLimits("clearGPUBuffer");
    const uint64_t offset = buffer.byteOffset();
    if (limits.wordFlag && offset % 16 == 0) {
        zeroWords16(limits, buffer, bytes, "clearGPUBuffer");
        return;
    }
    // Reached with wordFlag set only when the offset is not a multiple of 16. The code then goes
    // on to the 4-byte kernel, which can still serve an offset such as 8; an offset such as 6
    // raises below.
    if (limits.wordFlag) {
        reportFatal(kTitleAssertion, "Clear of a buffer that is not 16-byte aligned",
                    "clearGPUBuffer", __LINE__, 0x6A0C7504, offset);
    }
    if (offset % 4 != 0) {
        raiseGPUInvariant("Clear of a buffer that is not 4-byte aligned", "clearGPUBuffer",
                          0x6A0C7505, offset);
    }
    // Shift 2 matches the 4-byte words of zeroWords4: 10 bytes are rounded up to 3 words. Shift
    // and kernel must be changed together.
    zeroWords(limits, buffer, bytes, "clearGPUBuffer", 28, 2, &GPUFilterKernels::zeroWords4);
}

// Here n counts floats, whereas clearGPUBuffer takes bytes. The choice between the wide and the
// scalar kernel follows the same alignment rule.
void fillGPUBuffer(const GPUBuffer& buffer, uint64_t n, float value) {
    const GPUKernelLimits& limits = currentLimits("fillGPUBuffer");
    // An empty fill returns before the alignment checks, so a misaligned buffer is neither
    // reported nor raised; the thread must still have limits.
    if (n == 0) return;
    const uint64_t limit = limits.entry(GPUKernelLimits::kBufferKernelEntry);
    const uint64_t offset = buffer.byteOffset();
    if (limits.wordFlag && offset % 16 == 0) {
        // Counts groups of four floats, rounded up: n = 5 gives 2 quads, which cover 8 floats. A
        // plane filled this way needs room up to the next multiple of four floats.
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
    // The scalar route passes n itself, so nothing is rounded up.
    const GPULaunchDimensions d = launchDimensions(n, limit);
    observe(24, d);
    filterKernelSets().current("fillGPUBuffer").fillFloats(
        d.groups, d.local, buffer.buffer, static_cast<int64_t>(offset >> 2), value,
        kernelCount(n, "fillGPUBuffer"));
}

// The slot (11) names the launch to the observer, while the limit entry (23) picks the group size
// limit. They are separate numberings, here and in the other launchers, and a slot cannot be used
// to look up a limit.
void launchFilterKernel11(const GPUBuffer& d, const GPUBuffer& x, uint64_t n) {
    launchUnary("launchFilterKernel11", 11, 23, &GPUFilterKernels::clampedRoot, d, x, n);
}

void launchFilterKernel20(const GPUBuffer& d, const GPUBuffer& x, uint64_t n) {
    launchUnary("launchFilterKernel20", 20, 18, &GPUFilterKernels::squareValues, d, x, n);
}

void launchFilterKernel2(const GPUBuffer& d, const GPUBuffer& a, const GPUBuffer& b, uint64_t n) {
    const char* name = "launchFilterKernel2";
    // Order d, a, b fixes the meaning of the three offsets unpacked below.
    const FloatPass<3> pass = floatPass<3>(name, 2, 6, n, {&d, &a, &b});
    if (!pass.dims) return;
    const auto& [dOff, ao, bo] = pass.offsets;
    // The scalar form has no use for the spare buffer: the destination stands in, with no words.
    filterKernelSets().current(name).addPlanes(pass.dims->groups, pass.dims->local, d.buffer, dOff, a.buffer, ao,
                                               b.buffer, bo, d.buffer, 0, kernelCount(n, name));
}

void launchFilterKernel50(const GPUBuffer& d, const GPUBuffer& a, const GPUBuffer& b, uint64_t n) {
    const char* name = "launchFilterKernel50";
    const FloatPass<3> pass = floatPass<3>(name, 50, 20, n, {&d, &a, &b});
    if (!pass.dims) return;
    const auto& [dOff, ao, bo] = pass.offsets;
    filterKernelSets().current(name).subtractPlanes(pass.dims->groups, pass.dims->local, d.buffer, dOff, a.buffer,
                                                    ao, b.buffer, bo, kernelCount(n, name));
}

// The destination may also be a source: launchFrameBlend passes the filtered plane as both d and
// b. The kernel therefore has to read an element before it overwrites it.
void launchFilterKernel32(const GPUBuffer& d, const GPUBuffer& a, const GPUBuffer& b, uint64_t n, float p,
                          float q) {
    const char* name = "launchFilterKernel32";
    const FloatPass<3> pass = floatPass<3>(name, 32, 7, n, {&d, &a, &b});
    if (!pass.dims) return;
    const auto& [dOff, ao, bo] = pass.offsets;
    filterKernelSets().current(name).blendPlanes(pass.dims->groups, pass.dims->local, d.buffer, dOff, a.buffer, ao,
                                                 b.buffer, bo, p, q, kernelCount(n, name));
}

void launchFilterKernel48(const GPUBuffer& d, const GPUBuffer& a, const GPUBuffer& b, uint64_t n, float k) {
    const char* name = "launchFilterKernel48";
    const FloatPass<3> pass = floatPass<3>(name, 48, 8, n, {&d, &a, &b});
    if (!pass.dims) return;
    const auto& [dOff, ao, bo] = pass.offsets;
    filterKernelSets().current(name).divideOffsetPlanes(pass.dims->groups, pass.dims->local, d.buffer, dOff,
                                                        a.buffer, ao, b.buffer, bo, k, kernelCount(n, name));
}

void launchLinearRemapWeighted(const GPUBuffer& d, const GPUBuffer& v, const GPUBuffer& w, uint64_t n, float x0,
                               float x1, float y0, float y1) {
    const char* name = "launchLinearRemapWeighted";
    const FloatPass<3> pass = floatPass<3>(name, 74, 19, n, {&d, &v, &w});
    if (!pass.dims) return;
    // Computed on the CPU once per launch, so the kernel receives a ready slope and never sees x1,
    // y0 or y1 as such.
    const RemapLine line = remapLine(x0, x1, y0, y1);
    filterKernelSets().current(name).remapWeighted(pass.dims->groups, pass.dims->local, d.buffer, pass.offsets[0],
                                                   v.buffer, pass.offsets[1], w.buffer, pass.offsets[2], line.x0,
                                                   line.slope, line.lo, line.hi, kernelCount(n, name));
}

// Reduces n floats to one record in two launches: the first leaves one pair of partial results per
// group, the second combines those pairs. `partials` must hold 2 * g floats, at most 512, in two
// consecutive runs of g. With n = 0 the record is left untouched.
void launchTwoStageReduction(const GPUBuffer& input, const GPUBuffer& partials, const GPUBuffer& record,
                             uint64_t n) {
    const char* name = "launchTwoStageReduction";
    const int64_t xo = floatOffset(input, name), po = floatOffset(partials, name), ro = floatOffset(record, name);
    if (n == 0) return;
    GPUFilterKernels& set = filterKernelSets().current(name);
    // Group size and group count are both capped at 256 without reading the thread's limits. For n
    // = 1000 there are 4 groups of 256. For n = 100,000 the 391 groups needed are cut to 256, or
    // 65,536 work items, so the first kernel must cover all n values with fewer items than values.
    const uint64_t t = std::min<uint64_t>(n, 256);
    const uint64_t g = std::min<uint64_t>((n + t - 1) / t, 256);
    GPULaunchDimensions first;
    first.groups.x = static_cast<int32_t>(g);
    first.local.x = static_cast<int32_t>(t);
    observe(41, first);
    set.minMaxPartial(first.groups, first.local, input.buffer, xo, partials.buffer, po, kernelCount(n, name));
    GPULaunchDimensions second;
    // One work item per partial pair; groups is left at its default size.
    second.local.x = static_cast<int32_t>(g);
    observe(9, second);
    // The second run of partials starts g floats after the first, so g has to be the same number
    // that sized the first launch.
    set.minMaxFinal(second.groups, second.local, partials.buffer, po, partials.buffer, po + static_cast<int64_t>(g),
                    record.buffer, ro, static_cast<uint32_t>(g));
}

// Fills an 8-bit plane, including a mirrored border, from `picture`. The plane's offset addresses
// the first pixel inside the border, so the border lies partly before that offset and the caller
// must have left room there.
void launchFilterKernel65(const GPUBuffer& plane, const GPUBuffer& picture, const GPUBuffer& record,
                          uint64_t width, uint32_t height, uint32_t stride, uint32_t pitch, uint32_t border) {
    const char* name = "launchFilterKernel65";
    const int64_t xo = floatOffset(picture, name), ro = floatOffset(record, name);
    if (width == 0 || height == 0) return;
    // Distance in bytes from the first inner pixel back to the border's corner: `border` rows plus
    // `border` columns. With border 16 and pitch 672 it is 16 * 673 = 10,768, and the plane's
    // offset may not be smaller.
    const uint64_t reach = uint64_t{border} * (uint64_t{pitch} + 1);
    // A border narrower than the picture leaves enough pixels to mirror, and a pitch of at least
    // width plus both borders keeps rows from overlapping. The bounds of 255 and 2^24 come from
    // the last kernel argument, which packs both values into 32 bits.
    if (border >= width || border >= height || border > 255 || stride < width || pitch >= (1u << 24) ||
        pitch < width + 2 * uint64_t{border} || plane.byteOffset() < reach) {
        raiseGPUInvariant("8-bit plane without room for its mirrored border", name, 0x6A0C7509, border);
    }
    // The grid covers the borders too: width 640 with border 16 gives 672 columns, hence 3 groups
    // of 256 in x, and groups.y is the height plus 32 rows. The kernel still receives the inner
    // width and height.
    const uint64_t columns = width + 2 * uint64_t{border};
    GPULaunchDimensions dims;
    dims.local.x = static_cast<int32_t>(std::min<uint64_t>(columns, 256));
    dims.groups.x = static_cast<int32_t>((columns + static_cast<uint64_t>(dims.local.x) - 1) /
                                         static_cast<uint64_t>(dims.local.x));
    dims.groups.y = static_cast<int32_t>(height + 2 * border);
    observe(65, dims);
    // The plane's offset stays in bytes and needs no alignment check, unlike the float offsets of
    // picture and record. In the last argument the pitch takes the low 24 bits and the border the
    // high 8.
    filterKernelSets().current(name).normaliseBytes(dims.groups, dims.local, plane.buffer,
                                                    static_cast<int64_t>(plane.byteOffset()), picture.buffer, xo,
                                                    stride, record.buffer, ro, kernelCount(width, name), height,
                                                    pitch | border << 24);
}

void launchFilterKernel39(const GPUBuffer& fine, const GPUBuffer& coarse, uint32_t coarseWidth,
                          uint32_t coarseHeight, uint32_t flags) {
    const char* name = "launchFilterKernel39";
    // The fine size is twice the coarse size, plus one column for flag bit 0 and one row for bit
    // 1. A coarse 320 x 180 with flags 1 gives 641 * 360 = 230,760 work items. Widening to 64 bits
    // first keeps the products from wrapping at 32 bits.
    const uint64_t n = (2 * uint64_t{coarseWidth} + (flags & 1u)) * (2 * uint64_t{coarseHeight} + ((flags >> 1) & 1u));
    const FloatPass<2> pass = floatPass<2>(name, 39, kGroupsOf256, n, {&fine, &coarse});
    if (!pass.dims) return;
    (void)kernelCount(n, name);
    // The kernel gets the coarse size rather than n, so the discarded kernelCount above serves
    // purely as the size check. Flag bits beyond the two used for the size are masked off.
    filterKernelSets().current(name).expandWeights(pass.dims->groups, pass.dims->local, fine.buffer, pass.offsets[0],
                                                   coarse.buffer, pass.offsets[1], coarseWidth, coarseHeight,
                                                   flags & 3u);
}

void launchLinearRemap(const GPUBuffer& d, const GPUBuffer& x, uint64_t n, float x0, float x1, float y0, float y1) {
    const char* name = "launchLinearRemap";
    const FloatPass<2> pass = floatPass<2>(name, 21, 19, n, {&d, &x});
    if (!pass.dims) return;
    // Same widening and ordering as in launchLinearRemapWeighted, so equal ends give equal lines
    // with and without weights.
    const RemapLine line = remapLine(x0, x1, y0, y1);
    filterKernelSets().current(name).linearRemap(pass.dims->groups, pass.dims->local, d.buffer, pass.offsets[0],
                                                 x.buffer, pass.offsets[1], line.x0, line.slope, line.lo, line.hi,
                                                 kernelCount(n, name));
}

void launchFilterKernel6(const GPUBuffer& d, const GPUBuffer& x, uint32_t width, uint32_t height, uint32_t step,
                         bool absolute) {
    const char* name = "launchFilterKernel6";
    // One work item per pixel; the product is formed in 64 bits, so a large width and height reach
    // the count check unwrapped.
    const FloatPass<2> pass = floatPass<2>(name, 6, 25, uint64_t{width} * height, {&d, &x});
    if (!pass.dims) return;
    (void)kernelCount(uint64_t{width} * height, name);
    filterKernelSets().current(name).levelMean(pass.dims->groups, pass.dims->local, d.buffer, pass.offsets[0],
                                               x.buffer, pass.offsets[1], width, height, step, absolute ? 1u : 0u);
}

void launchFilterKernel52(const GPUBuffer& coarse, const GPUBuffer& fine, uint32_t fineWidth, uint32_t fineHeight) {
    const char* name = "launchFilterKernel52";
    // Halves round down: a fine 641 x 361 gives 320 * 180 = 57,600 work items, and a plane one
    // pixel wide or high launches nothing. The full fine size still goes to the kernel. For odd
    // sizes, the two low flag bits of launchFilterKernel39 add a column or row in the other
    // direction.
    const uint64_t n = uint64_t{fineWidth / 2} * (fineHeight / 2);
    const FloatPass<2> pass = floatPass<2>(name, 52, 24, n, {&coarse, &fine});
    if (!pass.dims) return;
    (void)kernelCount(n, name);
    filterKernelSets().current(name).reduceMean2(pass.dims->groups, pass.dims->local, coarse.buffer, pass.offsets[0],
                                                 fine.buffer, pass.offsets[1], fineWidth, fineHeight);
}

void launchFilterKernel5(const GPUBuffer& d, const GPUBuffer& x, uint64_t n) {
    launchUnary("launchFilterKernel5", 5, 5, &GPUFilterKernels::levelFinish, d, x, n);
}

void launchFilterKernel58(const GPUBuffer& d, const GPUBuffer& x, uint64_t n, float e) {
    const char* name = "launchFilterKernel58";
    const FloatPass<2> pass = floatPass<2>(name, 58, 12, n, {&d, &x});
    if (!pass.dims) return;
    filterKernelSets().current(name).powerWeights(pass.dims->groups, pass.dims->local, d.buffer, pass.offsets[0],
                                                  x.buffer, pass.offsets[1], e, kernelCount(n, name));
}

void launchFilterKernel36(const std::array<GPUBuffer, 3>& accumulators, const GPUBuffer& sum,
                          const std::array<GPUBuffer, 3>& planes, const GPUBuffer& w, uint64_t n, float k) {
    const char* name = "launchFilterKernel36";
    // The kernel knows its eight planes by position alone: accumulators at 0 to 2, the sum at 3,
    // the input planes at 4 to 6 and w at 7.
    const FloatPass<8> pass = floatPass<8>(name, 36, 15, n,
                                           {&accumulators[0], &accumulators[1], &accumulators[2], &sum, &planes[0],
                                            &planes[1], &planes[2], &w});
    if (!pass.dims) return;
    filterKernelSets().current(name).accumulateWeighted(pass.dims->groups, pass.dims->local, pass.handles,
                                                        pass.offsets, k, kernelCount(n, name));
}

namespace {

// The shared arguments of a difference launch; the job must hold the n pixels.
GPUDifferenceArguments differenceArguments(const GPUDifferenceInputs& inputs, uint64_t n, const char* name) {
    // Elements 2 and 3 of motion are the job's extent. The sign test has to come first: two
    // negative values, say -2 and -3, would wrap in the unsigned product to 6 and could pass for a
    // valid count.
    if (inputs.motion[2] <= 0 || inputs.motion[3] <= 0 ||
        static_cast<uint64_t>(inputs.motion[2]) * static_cast<uint64_t>(inputs.motion[3]) != n) {
        raiseGPUInvariant("Difference launch with a job size other than its pixel count", name, 0x6A0C750A, n);
    }
    GPUDifferenceArguments a;
    // Lays the planes out as first[0..2], then second[0..2]. All six offsets are checked,
    // whichever difference kernel is launched.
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

// An empty job returns before the inputs are looked at, so its motion extent and offsets go
// unchecked; limits are still required. The output offset is checked in the kernel call itself,
// after the observer was told.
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

// Same sequence and same limit entry as the pair launcher, with three output planes in place of
// one. Their offsets are checked in the call, so a misplaced output raises after the launch was
// observed.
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

// differenceArguments checks all three planes of both inputs for this kernel too, so every entry
// must carry a whole-float offset.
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
    // Takes the same planes and the same job check as slots 8 and 16; only the kernel and the slot
    // differ.
    launchFrameDifferenceKernel(47, "launchFilterKernel47", &GPUFilterKernels::frameDifferenceEqual, inputs,
                                difference, weightA, weightB, n);
}

void launchFilterKernel4(const GPUBuffer& d, const GPUBuffer& x, uint32_t width, uint32_t height, uint32_t radius,
                         uint32_t kind, float slope) {
    const char* name = "launchFilterKernel4";
    const uint64_t n = uint64_t{width} * height;
    const FloatPass<2> pass = floatPass<2>(name, 4, kGroupsOf256, n, {&d, &x});
    if (!pass.dims) return;
    (void)kernelCount(n, name);
    // Only the low three bits of kind reach the kernel, so 9 would act as 1. Width and height
    // replace the count, which was checked just above.
    filterKernelSets().current(name).boxLines(pass.dims->groups, pass.dims->local, d.buffer, pass.offsets[0],
                                              x.buffer, pass.offsets[1], width, height, radius, kind & 7u, slope);
}

void launchFilterKernel51(const GPUBuffer& emax, const GPUBuffer& index, const GPUBuffer& e1, const GPUBuffer& Ej,
                          const GPUBuffer& ej, const GPUBuffer& E, const GPUBuffer& e, const GPUBuffer& direction,
                          uint64_t n, uint32_t k) {
    const char* name = "launchFilterKernel51";
    // An empty direction map switches the carried form off. Ej and ej are then not looked at, not
    // even their offsets, and E takes the place of the map so that each position still holds a
    // usable handle.
    const bool carried = !direction.empty();
    // Without a carried map the kernel writes neither Ej nor ej; the first plane stands in.
    const FloatPass<8> pass = floatPass<8>(name, 51, kGroupsOf256, n,
                                           {&emax, &index, &e1, carried ? &Ej : &emax, carried ? &ej : &emax, &E, &e,
                                            carried ? &direction : &E});
    if (!pass.dims) return;
    filterKernelSets().current(name).directionMax(pass.dims->groups, pass.dims->local, pass.handles, pass.offsets, k,
                                                  carried ? 1u : 0u, kernelCount(n, name));
}

void launchFilterKernel67(const GPUBuffer& emax, const GPUBuffer& e1, const GPUBuffer& c, const GPUBuffer& w,
                          const GPUBuffer& Ej, const GPUBuffer& ej, uint64_t n) {
    const char* name = "launchFilterKernel67";
    // Positional again: the kernel receives only the arrays, so this order must match
    // memorySelect.
    const FloatPass<6> pass = floatPass<6>(name, 67, kGroupsOf256, n, {&emax, &e1, &c, &w, &Ej, &ej});
    if (!pass.dims) return;
    filterKernelSets().current(name).memorySelect(pass.dims->groups, pass.dims->local, pass.handles, pass.offsets,
                                                  kernelCount(n, name));
}

void launchFilterKernel64(const GPUBuffer& mask, const GPUBuffer& comp, const GPUBuffer& s, uint64_t n,
                          bool zeroComplement, bool update, bool carried) {
    const char* name = "launchFilterKernel64";
    // Must precede the choice of c: without a complement plane the mask stands in for it, and a
    // flag left set would direct the zeroing at the mask.
    zeroComplement = zeroComplement && !comp.empty();
    const GPUBuffer& c = comp.empty() ? mask : comp;
    const int64_t mo = floatOffset(mask, name), co = floatOffset(c, name), so = floatOffset(s, name);
    // `carried` alone is no reason to launch; it only modifies the other two actions.
    if (n == 0 || (!zeroComplement && !update)) return;
    // Bit 0 asks for zeroing the complement, bit 1 for the update, bit 2 marks the carried form:
    // all three together give 7, an update alone 2.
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
    // Outputs go to positions 0 to 2 and inputs to 3 to 5. The loop checks them in pairs, and does
    // so even when n is 0.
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
    // Checked before the empty return, so a count such as 2 raises even with n = 0.
    if (planes != 1 && planes != 3) raiseGPUInvariant("Noise guide of an unknown plane count", name, 0x6A0C7521, planes);
    std::array<GPUBufferHandle, 7> handles{};
    std::array<int64_t, 7> offsets{};
    for (size_t i = 0; i < 3; ++i) {
        // With one plane, plane 0 fills all three positions of guides and levels, so the kernel
        // always gets usable handles, and entries 1 and 2 of the caller's arrays are never read.
        const GPUBuffer& g = i < planes ? guides[i] : guides[0];
        const GPUBuffer& x = i < planes ? levels[i] : levels[0];
        handles[i] = g.buffer;
        offsets[i] = floatOffset(g, name);
        handles[3 + i] = x.buffer;
        offsets[3 + i] = floatOffset(x, name);
    }
    // Position 6, after three guides and three levels, holds the tables.
    handles[6] = tables.buffer;
    offsets[6] = floatOffset(tables, name);
    if (n == 0) return;
    const GPULaunchDimensions dims = launchDimensions(n, limits.entry(3));
    observe(34, dims);
    filterKernelSets().current(name).tileNoiseGuide(dims.groups, dims.local, handles, offsets, band, planes,
                                                    kernelCount(n, name));
}

// Mixes the unfiltered picture back into the filtered planes in place and then renews the noise
// planes from the result. The order matters: the difference of working and filtered has to be
// taken after the blend, or the noise would not match the final plane.
void launchFrameBlend(const GPUFrameBlendPlanes& planes, const std::array<float, 3>& amounts, uint64_t n, int planeCount,
                      int noiseComponents) {
    // The arrays hold three planes, so a larger planeCount is cut to 3; zero or less does nothing.
    for (int c = 0; c < std::min(planeCount, 3); ++c) {
        const auto ci = static_cast<size_t>(c);
        const float amount = amounts[ci];
        // An amount of exactly 1 leaves the filtered plane as it is, so its noise plane is left
        // alone as well.
        if (amount == 1.0f) continue;
        // The weights add up to 1: an amount of 0.75 gives the unfiltered plane 0.25 and the
        // filtered plane 0.75.
        launchFilterKernel32(planes.filtered[ci], planes.unfiltered[ci], planes.filtered[ci], n, 1.0f - amount,
                             amount);
        const GPUBuffer& noise = planes.noise[ci];
        if (noise.empty()) continue;
        launchFilterKernel50(noise, planes.working[ci], planes.filtered[ci], n);
        if (noiseComponents == 3) {
            // Addresses the third run of n elements in the same noise buffer: with n = 1000 it
            // starts 2000 elements on. The buffer must therefore hold 3 * n elements when
            // noiseComponents is 3.
            const GPUBuffer third{noise.buffer, noise.elementOffset + 2 * static_cast<int64_t>(n), noise.log2ElementSize};
            // With the filtered plane as both sources and weights 1 and 0, the blend amounts to a
            // copy of that plane.
            launchFilterKernel32(third, planes.filtered[ci], planes.filtered[ci], n, 1.0f, 0.0f);
        }
    }
}

// Returns what the exchange yields, the observer set before, so that a caller can put it back
// afterwards.
GPULaunchObserver setGPULaunchObserver(GPULaunchObserver observer) {
    return launchObservers<GPUFilterKernels>().exchange(std::move(observer));
}

}  // namespace brelka
