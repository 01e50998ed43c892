/*
 * Turns frame and block sizes into work-group dimensions and starts the SAD kernels on the calling
 * thread's kernel set. The launchers share one sequence: fetch the set, raise on arguments the
 * kernel cannot work with, return early when there is nothing to do, report slot and dimensions to
 * the observer, then call the kernel. Byte offsets are checked for alignment before they are
 * divided into element offsets. Argument checks come before the early return, so a wrong argument
 * raises even for an empty frame or zero blocks.
 */
#include "engine/gpu/gpu_sad_launchers.h"

#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/gpu_launch_observer_p.h"
#include "engine/gpu/gpu_sad_kernels.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace brelka {
namespace {

// Bound to the same kernel-set type that setGPUSADLaunchObserver uses at the end, so the observer
// installed there belongs to these launches.
constexpr auto observe = observeLaunch<GPUSADKernels>;

// Narrows a 64-bit size, raising above 2147483647 rather than 4294967295: the result also goes
// into signed 32-bit group counts, where a larger value would turn negative.
uint32_t count32(uint64_t n, const char* operation) {
    if (n > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        raiseGPUInvariant("SAD launch too large", operation, 0x6A0C7801, n);
    }
    return static_cast<uint32_t>(n);
}

}  // namespace

void launchSADKernel6(const GPUBuffer& plane, const GPUBuffer& sads, const GPUBuffer& table,
                      uint64_t width, uint32_t height, uint32_t blockSize, int64_t pitch,
                      int64_t stride, uint32_t count, uint32_t capacity) {
    const char* name = "launchSADKernel6";
    GPUSADKernels& set = sadKernelSets().current(name);
    if (blockSize != 16 && blockSize != 32) {
        raiseGPUInvariant("SAD block size other than 16 or 32", name, 0x6A0C7802, blockSize);
    }
    // The offsets become 4-byte element offsets below, and the division drops a remainder: byte
    // offset 6 would become element 1, which is byte 4.
    if (sads.byteOffset() % 4 || table.byteOffset() % 4) {
        raiseGPUInvariant("SAD buffers not on 4-byte offsets", name, 0x6A0C7803, sads.byteOffset());
    }
    // Moves the start back by a quarter block in rows and columns. With blocks of 16 and a pitch
    // of 1000 the border is 4 and the shift 4 x 1001 = 4004 bytes, so a plane starting before byte
    // 4004 gives a negative origin and raises. The arithmetic is signed because an unsigned
    // difference would wrap to a huge offset and pass the test.
    const int64_t border = blockSize / 4;
    const int64_t origin = static_cast<int64_t>(plane.byteOffset()) - border * (pitch + 1);
    if (origin < 0 || pitch < static_cast<int64_t>(width) + 2 * border) {
        raiseGPUInvariant("SAD plane without its border", name, 0x6A0C7804, plane.byteOffset());
    }
    if (width == 0 || height == 0) return;
    // Blocks start half a block apart and the division rounds up, so a partial step at the edge
    // still gets a group: with blocks of 16, a width of 1920 gives 240 groups and 1921 gives 241.
    const uint64_t step = blockSize / 2;
    GPULaunchDimensions d;
    d.groups.x = static_cast<int32_t>(count32((width + step - 1) / step, name));
    // No range check is needed here: the sum is 64-bit, and a 32-bit height divided by at least 8
    // fits a signed 32-bit count.
    d.groups.y = static_cast<int32_t>((height + step - 1) / step);
    d.local.x = 128;
    // The size check above leaves 16 and 32 as the two possibilities, so the slot reported to the
    // observer and the kernel called below agree.
    const int slot = blockSize == 16 ? 9 : 10;
    observe(slot, d);
    // These offsets count 32-bit entries, while origin stays in bytes because the plane has one
    // byte per pixel.
    const int64_t sadOffset = static_cast<int64_t>(sads.byteOffset() / 4);
    const int64_t tableOffset = static_cast<int64_t>(table.byteOffset() / 4);
    const uint32_t w = count32(width, name);
    if (slot == 9) {
        set.blockSADs16(d.groups, d.local, plane.buffer, origin, sads.buffer, sadOffset, table.buffer, tableOffset,
                        pitch, stride, w, height, count, capacity);
    } else {
        set.blockSADs32(d.groups, d.local, plane.buffer, origin, sads.buffer, sadOffset, table.buffer, tableOffset,
                        pitch, stride, w, height, count, capacity);
    }
}

void launchSADKernel5(const GPUBuffer& estimate, const GPUBuffer& source, uint64_t width,
                      uint32_t height, uint32_t entry, uint32_t count) {
    const char* name = "launchSADKernel5";
    GPUSADKernels& set = sadKernelSets().current(name);
    if (estimate.byteOffset() % 4 || source.byteOffset() % 4) {
        raiseGPUInvariant("Pattern planes not on 4-byte offsets", name, 0x6A0C7805, estimate.byteOffset());
    }
    // Widened before adding, since a 32-bit sum could wrap: entry 4294967295 with count 2 would
    // give 1 and pass. A range ending exactly at the limit is accepted.
    if (uint64_t{entry} + count > kGPUSADPatternHalf) {
        raiseGPUInvariant("Pattern entry outside the constant buffer", name, 0x6A0C7806, entry);
    }
    // The product is 64-bit because width is. It is narrowed separately from width in the call
    // below, as two small sides can exceed the limit together: 46340 x 46340 passes, 46341 x 46341
    // raises.
    const uint64_t n = width * height;
    if (n == 0) return;
    const GPULaunchDimensions d = launchDimensions(n, 256);
    observe(5, d);
    set.patternMean(d.groups, d.local, estimate.buffer, static_cast<int64_t>(estimate.byteOffset() / 4),
                    source.buffer, static_cast<int64_t>(source.byteOffset() / 4), count32(width, name), height,
                    entry, count, count32(n, name));
}

void launchSADKernel7(const GPUBuffer& sads, const GPUBuffer& lists, const GPUBuffer& sums,
                      const GPUBuffer& table, uint64_t blocks, uint32_t count, uint32_t capacity,
                      uint32_t K, uint32_t M, uint32_t radius, int64_t sadStride,
                      int64_t listStride) {
    const char* name = "launchSADKernel7";
    GPUSADKernels& set = sadKernelSets().current(name);
    // The sums are 64-bit words, hence the test against 8. The lists hold byte pairs and their
    // offset is passed on in bytes, so it needs no alignment test.
    if (sads.byteOffset() % 4 || table.byteOffset() % 4 || sums.byteOffset() % 8) {
        raiseGPUInvariant("Spread selection buffers not on whole elements", name, 0x6A0C7807, sums.byteOffset());
    }
    // A block's list has room for 32 pairs. A stride shorter than count would make neighbouring
    // blocks' SADs overlap; count widens to the signed 64-bit type of the stride, so a negative
    // stride raises too.
    if (K > 32 || sadStride < count) raiseGPUInvariant("Spread selection list too long", name, 0x6A0C7808, K);
    if (blocks == 0) return;
    const GPULaunchDimensions d = launchDimensions(blocks, 256);
    observe(7, d);
    set.spreadSelection(d.groups, d.local, sads.buffer, static_cast<int64_t>(sads.byteOffset() / 4), lists.buffer,
                        static_cast<int64_t>(lists.byteOffset()), sums.buffer,
                        static_cast<int64_t>(sums.byteOffset() / 8), table.buffer,
                        static_cast<int64_t>(table.byteOffset() / 4), sadStride, listStride, 0, 0, K, M, radius,
                        count32(blocks, name), count, capacity);
}

void launchSADKernel2(const GPUBuffer& sads, const GPUBuffer& lists, const GPUBuffer& directions,
                      const GPUBuffer& bins, const GPUBuffer& table, uint64_t blocks, uint32_t K,
                      uint32_t dirBins, uint32_t capacity, int64_t sadStride, int64_t listStride,
                      int64_t binBase) {
    const char* name = "launchSADKernel2";
    GPUSADKernels& set = sadKernelSets().current(name);
    if (sads.byteOffset() % 4 || directions.byteOffset() % 4 || bins.byteOffset() % 4 || table.byteOffset() % 4) {
        raiseGPUInvariant("Direction selection buffers not on whole elements", name, 0x6A0C780C, sads.byteOffset());
    }
    // The bin range has to end within 32 entries: base 16 with 16 bins reaches exactly 32 and
    // passes, 17 bins raise. A negative base is refused separately because the sum alone could
    // still look small enough.
    if (K > 32 || binBase < 0 || binBase + dirBins > 32) {
        raiseGPUInvariant("Direction selection outside its tables", name, 0x6A0C780D, K);
    }
    if (blocks == 0) return;
    const GPULaunchDimensions d = launchDimensions(blocks, 256);
    observe(2, d);
    set.directionSelection(d.groups, d.local, sads.buffer, static_cast<int64_t>(sads.byteOffset() / 4), lists.buffer,
                           static_cast<int64_t>(lists.byteOffset()), directions.buffer,
                           static_cast<int64_t>(directions.byteOffset() / 4), bins.buffer,
                           static_cast<int64_t>(bins.byteOffset() / 4), table.buffer,
                           static_cast<int64_t>(table.byteOffset() / 4), sadStride, listStride, binBase, K, dirBins,
                           count32(blocks, name), capacity);
}

void launchSADKernel3(const GPUBuffer& sums, const GPUBuffer& weights, uint64_t blocks, int64_t K,
                      int64_t M, float low, float high, float strength) {
    const char* name = "launchSADKernel3";
    GPUSADKernels& set = sadKernelSets().current(name);
    // Sums are addressed in 8-byte words and weights in 4-byte floats, matching the two divisors
    // in the call below.
    if (sums.byteOffset() % 8 || weights.byteOffset() % 4) {
        raiseGPUInvariant("Weight buffers not on whole elements", name, 0x6A0C7809, sums.byteOffset());
    }
    if (blocks == 0) return;
    const GPULaunchDimensions d = launchDimensions(blocks, 256);
    observe(3, d);
    set.contrastWeights(d.groups, d.local, sums.buffer, static_cast<int64_t>(sums.byteOffset() / 8), weights.buffer,
                        static_cast<int64_t>(weights.byteOffset() / 4), K, M, low, high, strength,
                        count32(blocks, name));
}

void launchSADKernel11(const GPUBuffer& in, const GPUBuffer& directions, const GPUBuffer& out,
                       uint32_t columns, uint32_t rows, uint32_t radius, float limit,
                       float agreementLow, float agreementHigh, float tolerance) {
    const char* name = "launchSADKernel11";
    GPUSADKernels& set = sadKernelSets().current(name);
    if (radius > 3) raiseGPUInvariant("Weight neighbourhood wider than 7 x 7", name, 0x6A0C780A, radius);
    // A block's result depends on its neighbours' input weights, so writing in place would let
    // some groups read values that others had already replaced.
    if (in.buffer == out.buffer && in.byteOffset() == out.byteOffset()) {
        raiseGPUInvariant("Weight neighbourhood written over its input", name, 0x6A0C780B, 0);
    }
    if (columns == 0 || rows == 0) return;
    GPULaunchDimensions d;
    d.groups.x = static_cast<int32_t>(columns);
    d.groups.y = static_cast<int32_t>(rows);
    // The group has the shape of the neighbourhood: radius 1 gives 3 x 3 threads, and the largest
    // radius of 3 gives 7 x 7 = 49, one such group for each block.
    d.local.x = d.local.y = static_cast<int32_t>(2 * radius + 1);
    observe(11, d);
    set.weightAgreement(d.groups, d.local, in.buffer, static_cast<int64_t>(in.byteOffset() / 4), directions.buffer,
                        static_cast<int64_t>(directions.byteOffset() / 4), out.buffer,
                        static_cast<int64_t>(out.byteOffset() / 4), limit, agreementLow, agreementHigh, tolerance,
                        columns, rows);
}

void launchSADKernel4(const GPUBuffer& destination, const GPUBuffer& source, const GPUBuffer& tent,
                      const GPUBuffer& lists, const GPUBuffer* weights, const GPUBuffer& norm,
                      const GPUBuffer& refused, uint64_t width, uint32_t height, uint32_t pitch,
                      uint32_t blockSize, uint32_t count, uint32_t sourceBorder) {
    const char* name = "launchSADKernel4";
    GPUSADKernels& set = sadKernelSets().current(name);
    if (blockSize != 16 && blockSize != 32) {
        raiseGPUInvariant("SAD block size other than 16 or 32", name, 0x6A0C780E, blockSize);
    }
    // Besides the list length and the quarter-block border, these limits keep the values inside
    // their 8-bit fields of code below; a border of 256 would be shifted out of the word entirely.
    if (count > 32 || sourceBorder < blockSize / 4 || sourceBorder > 255) {
        raiseGPUInvariant("Block accumulation outside its lists or border", name, 0x6A0C780F, count);
    }
    // Without weights the norm plane takes their place, so the kernel still gets a real buffer and
    // a checked offset; the flag in code tells it that no weights were given.
    const GPUBuffer& w = weights ? *weights : norm;
    if (destination.byteOffset() % 4 || source.byteOffset() % 4 || tent.byteOffset() % 4 || w.byteOffset() % 4 ||
        norm.byteOffset() % 4 || refused.byteOffset() % 4) {
        raiseGPUInvariant("Block accumulation buffers not on whole elements", name, 0x6A0C7810, source.byteOffset());
    }
    // The source is read up to its border around the frame.
    const uint64_t reach = uint64_t{sourceBorder} * (uint64_t{pitch} + 1);
    // Here pitch counts floats, not bytes. With a border of 8 and a pitch of 2000, 8 x 2001 =
    // 16008 floats must lie before pixel (0, 0), a byte offset of at least 64032; a frame 1920
    // wide needs a pitch of at least 1936.
    if (pitch < width + 2 * uint64_t{sourceBorder} || source.byteOffset() / 4 < reach) {
        raiseGPUInvariant("Block accumulation source without its border", name, 0x6A0C7811, source.byteOffset());
    }
    if (width == 0 || height == 0) return;
    const uint32_t w32 = count32(width, name);
    GPULaunchDimensions d;
    // A group lies within one row. Width 1920 gives 8 groups of 256, or 2048 items, the last 128
    // of them beyond the frame, which is why the kernel also gets the width; width 100 gives one
    // group of 100. The early return above keeps the divisor from being zero.
    d.local.x = static_cast<int32_t>(std::min<uint64_t>(width, 256));
    d.groups.x = static_cast<int32_t>((width + static_cast<uint64_t>(d.local.x) - 1) / static_cast<uint64_t>(d.local.x));
    d.groups.y = static_cast<int32_t>(height);
    observe(4, d);
    // Packs four values into one word: block size in bits 0 to 7, count in 8 to 15, the weights
    // flag in bit 16 and the border from bit 24. Block size 16, count 8, weights present and
    // border 4 give 0x04010810.
    const uint32_t code = blockSize | count << 8 | (weights ? 1u : 0u) << 16 | sourceBorder << 24;
    set.blockAccumulate(d.groups, d.local, destination.buffer, static_cast<int64_t>(destination.byteOffset() / 4),
                        source.buffer, static_cast<int64_t>(source.byteOffset() / 4), w32, height, pitch, code,
                        tent.buffer, static_cast<int64_t>(tent.byteOffset() / 4), lists.buffer,
                        static_cast<int64_t>(lists.byteOffset()), w.buffer, static_cast<int64_t>(w.byteOffset() / 4),
                        norm.buffer, static_cast<int64_t>(norm.byteOffset() / 4), refused.buffer,
                        static_cast<int64_t>(refused.byteOffset() / 4));
}

// Hands back the result of the exchange, so a test can keep the earlier observer and reinstall it
// when done.
GPULaunchObserver setGPUSADLaunchObserver(GPULaunchObserver observer) {
    return launchObservers<GPUSADKernels>().exchange(std::move(observer));
}

}  // namespace brelka
