/*
 * Turns element-wise passes, box means, resampling and reductions over planes into launches of
 * kernel set C. A launcher resolves the calling thread's kernels and limits through Launch, turns
 * byte offsets into element offsets, sizes the work groups, reports slot and dimensions to the
 * observer and then calls the kernel method. Two dispatchers, by type and by mode, choose among
 * the strip and 2-D kernels, and thin wrappers fix their selector. The sequences chain a row pass
 * into a scratch plane and a column pass out of it, so those launches must run in the order given.
 * Bad arguments end in raiseGPUInvariant, and the code after such a check relies on it not
 * returning.
 */
#include "engine/gpu/gpu_plane_launchers.h"

#include "engine/gpu/gpu_kernel_limits.h"
#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/gpu_launch_observer_p.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/gpu_plane_kernels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace brelka {
namespace {

// Group size for launchers that do not consult the limits. Slots 31 and 41 have limit entry 0 in
// the slot table, so there is no entry to ask for them.
constexpr uint64_t kFixedThreads = 256;

// Bound to the set C type, the same key setGPUPlaneLaunchObserver uses to install the observer.
constexpr auto observe = observeLaunch<GPUPlaneKernels>;

// The calling thread's set C and kernel limits.
struct Launch {
    // Keeps the name pointer rather than a copy, so the name must outlive the object; the
    // launchers pass string literals. A missing manager and a manager without limits raise the
    // same error, because limit() dereferences the pointer unchecked.
    explicit Launch(const char* name) : operation(name), set(planeKernelSets().current(name)) {
        GPUManager* manager = gpuLayerManager();
        limits = manager ? manager->currentKernelLimits() : nullptr;
        if (!limits) raiseGPUInvariant("No kernel limits for the calling thread", name, 0x6A0C7601, 0);
    }
    // Zero counts as an entry that was never set. Raising here also keeps a zero out of the group
    // size, which the by-mode launcher divides by.
    uint64_t limit(int entry) const {
        const uint64_t value = limits->entry(entry);
        if (value == 0) raiseGPUInvariant("Plane kernel limit not set", operation, 0x6A0C7602, entry);
        return value;
    }
    const char* operation;
    GPUPlaneKernels& set;
    const GPUKernelLimits* limits = nullptr;
};

// A count the kernels receive (32 bits).
uint32_t count32(uint64_t n, const char* operation) {
    // The bound is the signed maximum although the result is unsigned, because counts and group
    // numbers are also stored as int32_t. 2147483647 passes and 2147483648 raises.
    if (n > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        raiseGPUInvariant("Plane launch too large", operation, 0x6A0C7603, n);
    }
    return static_cast<uint32_t>(n);
}

// The element offset of a buffer of 2^log2 byte elements.
int64_t elements(const GPUBuffer& buffer, int log2, const char* operation) {
    // With log2 = 2 the mask is 3: byte offset 12 gives element 3, while 14 leaves a remainder of
    // 2 and raises. With log2 = 0 the mask is 0, so any offset passes.
    const uint64_t bytes = buffer.byteOffset();
    if (bytes & ((uint64_t{1} << log2) - 1)) {
        raiseGPUInvariant("Plane buffer at an offset that is not a whole element", operation,
                          0x6A0C7604, bytes);
    }
    return static_cast<int64_t>(bytes >> log2);
}
int64_t floats(const GPUBuffer& buffer, const char* operation) { return elements(buffer, 2, operation); }

GPULaunchDimensions linear(int slot, uint64_t n, uint64_t limit, const char* operation) {
    // Called for its range check alone; the caller converts the count again for the kernel
    // argument.
    count32(n, operation);
    const GPULaunchDimensions d = launchDimensions(n, limit);
    observe(slot, d);
    return d;
}

// Strip kernels: t = min(width, entry 28) threads across, a group row per `rows` rows.
GPULaunchDimensions strips(int slot, const Launch& launch, uint64_t width, uint64_t height,
                           uint32_t& rows) {
    // Checks the whole plane, not just the row. The max keeps the width itself under the check
    // when the height is 0.
    count32(width * std::max<uint64_t>(height, 1), launch.operation);
    // Handed back to the caller because the kernel must receive the same strip height that the
    // group count below is computed from; a different value would leave rows uncovered or overlap
    // strips.
    rows = static_cast<uint32_t>(launch.limit(GPUKernelLimits::kPlaneStripRowsEntry));
    GPULaunchDimensions d = launchDimensions(width, launch.limit(GPUKernelLimits::kPlaneStripEntry));
    // Rounds up so that a partial last strip still gets a group row: 100 rows in strips of 32
    // would give (100 + 31) / 32 = 4, the last one covering 4 rows.
    d.groups.y = static_cast<int32_t>((height + rows - 1) / rows);
    observe(slot, d);
    return d;
}

}  // namespace

// Finds the line through (in0, out0) and (in1, out1) and the bounds to clamp it to. For inputs 0
// and 2 with outputs 1 and 0, the gain is -0.5, the offset 1 and the bounds 0 and 1. The
// arithmetic stays in double until the results are stored.
GPUPlaneRamp planeRampParameters(float in0, float in1, float out0, float out1) {
    double a = in0, b = in1;
    // Widens an interval that is empty or tiny relative to b, which would otherwise give a
    // division by zero or a huge gain. The absolute term matters at zero, where the relative one
    // vanishes: in0 = in1 = 0 becomes -0.00001 to 0.00001, so outputs 0 and 1 give a gain of
    // 50000. The comparison must include equality, since both sides are 0 there.
    if (b - a <= std::fabs(b) * 0.00001) {
        a -= std::fabs(a) * 0.00001 + 0.00001;
        b += std::fabs(b) * 0.00001 + 0.00001;
    }
    const double gain = (double(out1) - out0) / (b - a);
    GPUPlaneRamp ramp;
    ramp.gain = static_cast<float>(gain);
    // Uses the widened a and the unrounded gain. In the 0, 0 to 0, 1 example this is 0.00001 *
    // 50000 = 0.5, so the steep ramp is centred on the input point.
    ramp.offset = static_cast<float>(out0 - a * gain);
    // A descending ramp has out0 above out1, so the bounds are sorted here before the kernel
    // clamps with them.
    ramp.lo = out0 < out1 ? out0 : out1;
    ramp.hi = out0 > out1 ? out0 : out1;
    return ramp;
}

// The first buffer is the one written, in place for operations such as Add and from b for those
// such as Scale. What p, q, r and s mean depends on the operation; unused ones are ignored.
void launchPlaneComposite(GPUPlaneOperation operation, const GPUBuffer& a, const GPUBuffer& b,
                          uint64_t n, const GPUPlaneScalars& k) {
    const char* name = "launchPlaneComposite";
    Launch launch(name);
    const int code = static_cast<int>(operation);
    // Runs before the offsets are read. ClampedAffineTimes is the upper bound, so an operation
    // numbered above it is rejected until this line is changed along with the switch.
    if (code < 0 || code > static_cast<int>(GPUPlaneOperation::ClampedAffineTimes)) {
        raiseGPUInvariant("Unknown plane operation", name, 0x6A0C7605, static_cast<uint64_t>(code));
    }
    // Byte operations count bytes; the others need whole floats.
    const bool bytesA = operation == GPUPlaneOperation::ToBytes || operation == GPUPlaneOperation::CopyBytes ||
                        operation == GPUPlaneOperation::FillBytes;
    const bool bytesB = operation == GPUPlaneOperation::CopyBytes || operation == GPUPlaneOperation::FillBytes;
    const int64_t ao = bytesA ? elements(a, 0, name) : floats(a, name);
    const int64_t bo = bytesB ? elements(b, 0, name) : floats(b, name);
    // Comes after the offset checks, so a misaligned float buffer raises even for an empty launch.
    if (n == 0) return;
    // The operations below share this one entry, so the cases differ in slot, method and scalars
    // but not in how the group is sized.
    const uint64_t limit = launch.limit(GPUKernelLimits::kPlaneCompositeEntry);
    const uint32_t count = count32(n, name);
    GPUPlaneKernels& set = launch.set;
    switch (operation) {
        case GPUPlaneOperation::Add: {
            // The slot number is what the observer is told, and nothing ties it to the method
            // called next. In each case the two must be kept matching by hand, following the slots
            // in the kernel set.
            const GPULaunchDimensions d = linear(2, n, limit, name);
            set.add(d.groups, d.local, a.buffer, ao, b.buffer, bo, 0, count);
            return;
        }
        case GPUPlaneOperation::Subtract: {
            const GPULaunchDimensions d = linear(20, n, limit, name);
            set.subtract(d.groups, d.local, a.buffer, ao, b.buffer, bo, 0, count);
            return;
        }
        case GPUPlaneOperation::Multiply: {
            const GPULaunchDimensions d = linear(16, n, limit, name);
            set.multiply(d.groups, d.local, a.buffer, ao, b.buffer, bo, 0, count);
            return;
        }
        case GPUPlaneOperation::Scale: {
            const GPULaunchDimensions d = linear(32, n, limit, name);
            set.scale(d.groups, d.local, a.buffer, ao, b.buffer, bo, k.p, 0, count);
            return;
        }
        case GPUPlaneOperation::ReciprocalOffset: {
            const GPULaunchDimensions d = linear(36, n, limit, name);
            set.reciprocalOffset(d.groups, d.local, a.buffer, ao, b.buffer, bo, k.p, 0, count);
            return;
        }
        case GPUPlaneOperation::DivideOffset: {
            const GPULaunchDimensions d = linear(39, n, limit, name);
            set.divideOffset(d.groups, d.local, a.buffer, ao, b.buffer, bo, k.p, 0, 0, count);
            return;
        }
        case GPUPlaneOperation::LinearCombination: {
            const GPULaunchDimensions d = linear(19, n, limit, name);
            set.linearCombination(d.groups, d.local, a.buffer, ao, b.buffer, bo, k.p, k.q, 0, 0, count);
            return;
        }
        case GPUPlaneOperation::Max: {
            const GPULaunchDimensions d = linear(22, n, limit, name);
            set.max(d.groups, d.local, a.buffer, ao, b.buffer, bo, 0, count);
            return;
        }
        case GPUPlaneOperation::Ramp: {
            // The four scalars are two input ends and two output ends here, not gain, offset and
            // bounds as the kernel takes them.
            const GPUPlaneRamp r = planeRampParameters(k.p, k.q, k.r, k.s);
            const GPULaunchDimensions d = linear(38, n, limit, name);
            set.ramp(d.groups, d.local, a.buffer, ao, b.buffer, bo, r.gain, r.offset, r.lo, r.hi, 0, count);
            return;
        }
        case GPUPlaneOperation::RampTimes: {
            const GPUPlaneRamp r = planeRampParameters(k.p, k.q, k.r, k.s);
            const GPULaunchDimensions d = linear(37, n, limit, name);
            // The kernel declares its in-place plane first under the name b, so the caller's a is
            // the plane being multiplied and the caller's b is the one the ramp is evaluated on.
            set.rampTimes(d.groups, d.local, a.buffer, ao, b.buffer, bo, r.gain, r.offset, r.lo, r.hi,
                          0, 0, count);
            return;
        }
        case GPUPlaneOperation::ToBytes: {
            const GPULaunchDimensions d = linear(3, n, limit, name);
            set.toBytes(d.groups, d.local, a.buffer, ao, b.buffer, bo, k.p, k.q, 0, 0, 0, count);
            return;
        }
        case GPUPlaneOperation::CopyBytes: {
            const GPULaunchDimensions d = linear(21, n, limit, name);
            // The empty braces zero-initialise the six reserved words.
            set.copyBytes(d.groups, d.local, a.buffer, ao, b.buffer, bo, {}, count);
            return;
        }
        case GPUPlaneOperation::FillBytes: {
            const GPULaunchDimensions d = linear(10, n, limit, name);
            // The kernel has a source argument it does not use, so the destination is passed twice
            // and the caller's b never reaches the launch. The value is written as its bit
            // pattern, so 1.0f repeats the four bytes of 0x3F800000, not the number 1.
            set.fillBytes(d.groups, d.local, a.buffer, ao, a.buffer, ao, k.p, 0, 0, count);
            return;
        }
        case GPUPlaneOperation::ClampedAffineTimes: {
            const GPULaunchDimensions d = linear(30, n, limit, name);
            // As with RampTimes, the first buffer is the plane updated in place. Here r and s go
            // through directly as lower and upper bound, without being sorted.
            set.clampedAffineTimes(d.groups, d.local, a.buffer, ao, b.buffer, bo, k.p, k.q, k.r, k.s,
                                   0, 0, count);
            return;
        }
    }
    // The cases above all return, so this is reached only by a value inside the checked range that
    // has no case.
    raiseGPUInvariant("Unknown plane operation", name, 0x6A0C7605, static_cast<uint64_t>(operation));
}

// Copies n floats from b to a through the byte copy. The byte count must fit the 32-bit check, so
// n can be at most 536870911.
void launchPlaneCompositeDefault(const GPUBuffer& a, const GPUBuffer& b, uint64_t n) {
    const char* name = "launchPlaneCompositeDefault";
    Launch launch(name);
    if (n == 0) return;
    const uint64_t bytes = n * 4;
    // Going through floats() and back to bytes keeps the requirement of whole-float offsets, which
    // the byte copy itself would not impose. An empty copy has already returned, so its offsets go
    // unchecked.
    const int64_t to = floats(a, name) * 4, from = floats(b, name) * 4;
    const GPULaunchDimensions d = linear(21, bytes, kFixedThreads, name);
    launch.set.copyBytes(d.groups, d.local, a.buffer, to, b.buffer, from, {}, count32(bytes, name));
}

// Width and height describe the source plane. The word p is the radius for type 0 and the extra
// column and row flags for type 2, and is ignored by the two reductions; k matters to type 2
// alone.
void launchPlaneKernelByType(const GPUBuffer& destination, const GPUBuffer& source,
                             uint64_t width, uint32_t height, uint32_t p, int type, float k) {
    const char* name = "launchPlaneKernelByType";
    Launch launch(name);
    if (type < 0 || type > 3) {
        raiseGPUInvariant("Unknown plane kernel type", name, 0x6A0C7606, static_cast<uint64_t>(type));
    }
    const int64_t to = floats(destination, name), from = floats(source, name);
    const uint32_t w = count32(width, name);
    // The plane each type writes.
    uint64_t outWidth = width, outHeight = height;
    // Halving rounds down, so a 5 x 5 plane reduces to 2 x 2, and a plane one element wide or high
    // has nothing to write and returns below.
    if (type == 1 || type == 3) {
        outWidth = width / 2;
        outHeight = height / 2;
    } else if (type == 2) {
        // The flags let the fine plane have an odd size: a coarse width of 3 gives 6, or 7 with
        // bit 0 set. The height is widened first so that doubling cannot wrap in 32 bits.
        outWidth = 2 * width + (p & 1);
        outHeight = 2 * uint64_t{height} + ((p >> 1) & 1);
    }
    if (outWidth == 0 || outHeight == 0) return;
    // Indexed by type, so its order must match the switch below.
    static constexpr int kSlots[] = {17, 8, 40, 24};
    uint32_t rows = 0;
    // The strips cover the plane being written, while the kernels below are given the source size
    // and the same strip height.
    const GPULaunchDimensions d = strips(kSlots[type], launch, outWidth, outHeight, rows);
    GPUPlaneKernels& set = launch.set;
    switch (type) {
        case 0:
            set.columnBoxMeanStrips(d.groups, d.local, destination.buffer, to, source.buffer, from, p, w,
                                    height, rows);
            break;
        case 1:
            set.reduce2x2(d.groups, d.local, destination.buffer, to, source.buffer, from, w, height, 0, rows);
            break;
        case 2:
            set.expandAdd(d.groups, d.local, destination.buffer, to, source.buffer, from, k, w, height, p & 3,
                          rows);
            break;
        default:
            // Type 3; the check at the top lets no other value reach the default.
            set.reduce3x3(d.groups, d.local, destination.buffer, to, source.buffer, from, 0.0f, w, height, 0,
                          rows);
            break;
    }
}

void launchPlaneKernel17(const GPUBuffer& destination, const GPUBuffer& source, uint64_t width,
                         uint32_t height, uint32_t radius) {
    launchPlaneKernelByType(destination, source, width, height, radius, 0);
}

// The expansion is added to what the fine plane already holds, so that plane must be filled before
// the launch.
void launchPlaneKernel40(const GPUBuffer& fine, const GPUBuffer& coarse, uint64_t coarseWidth,
                         uint32_t coarseHeight, uint32_t flags, float k) {
    launchPlaneKernelByType(fine, coarse, coarseWidth, coarseHeight, flags, 2, k);
}

// Here n is the row width and h the number of rows, not a total count. Step is the radius: 1
// selects the dedicated radius-1 kernels, and other values go to the kernels that take a radius.
void launchPlaneKernelByMode(const GPUBuffer& destination, const GPUBuffer& source, uint64_t n,
                             uint32_t h, uint32_t step, int mode, float k) {
    const char* name = "launchPlaneKernelByMode";
    Launch launch(name);
    // Mode 3, the local RMS, has a kernel for step 1 only, and mode 2 is unknown for every step.
    const bool known = step == 1 ? (mode == 0 || mode == 1 || mode == 3) : (mode == 0 || mode == 1);
    if (!known) raiseGPUInvariant("Unknown plane kernel mode", name, 0x6A0C7607, static_cast<uint64_t>(mode));
    const int64_t to = floats(destination, name), from = floats(source, name);
    if (n == 0 || h == 0) return;
    const uint32_t width = count32(n, name);
    // Range check of the whole plane. The width was checked just before, so this 64-bit product
    // cannot wrap.
    count32(n * h, name);
    GPUPlaneKernels& set = launch.set;
    GPULaunchDimensions d;
    if (step == 1) {
        // At least 1, since n is not zero here and limit() raises on zero, so the division below
        // is defined. A row of 1000 with t = 256 takes (1000 + 255) / 256 = 4 groups.
        const uint64_t t = std::min<uint64_t>(n, launch.limit(GPUKernelLimits::kPlaneStepOneEntry));
        d.local.x = static_cast<int32_t>(t);
        d.groups.x = static_cast<int32_t>((n + t - 1) / t);
        d.groups.y = static_cast<int32_t>(h);
        const int slot = mode == 0 ? 6 : mode == 1 ? 18 : 33;
        observe(slot, d);
        if (mode == 0) set.rowMean3(d.groups, d.local, destination.buffer, to, source.buffer, from, width, h);
        else if (mode == 1) set.columnMean3(d.groups, d.local, destination.buffer, to, source.buffer, from, width, h);
        else set.localRms3x3(d.groups, d.local, destination.buffer, to, source.buffer, from, k, width, h);
        return;
    }
    uint64_t t = std::min<uint64_t>(n, launch.limit(GPUKernelLimits::kPlaneStepEntry));
    // When the window of 2 step + 1 positions is wider than t, the group grows to their rounded
    // mean: t = 512 and step = 300 give 1113 >> 1 = 556, while step = 10 gives 266 and leaves 512.
    // If t ends up above n, one group spans the row and the kernel's range guard handles the
    // surplus items.
    t = std::max<uint64_t>(t, (2 * uint64_t{step} + t + 1) >> 1);
    // Checked again because t now depends on step, which nothing has bounded so far.
    d.local.x = static_cast<int32_t>(count32(t, name));
    d.groups.x = static_cast<int32_t>((n + t - 1) / t);
    d.groups.y = static_cast<int32_t>(h);
    observe(mode == 1 ? 9 : 27, d);
    if (mode == 1) set.columnBoxMean(d.groups, d.local, destination.buffer, to, source.buffer, from, step, width, h);
    else set.rowBoxMean2D(d.groups, d.local, destination.buffer, to, source.buffer, from, step, width, h);
}

// Row mean: slot 6 for step 1, slot 27 otherwise.
void launchPlaneKernelMode0(const GPUBuffer& destination, const GPUBuffer& source, uint64_t n,
                            uint32_t h, uint32_t step) {
    launchPlaneKernelByMode(destination, source, n, h, step, 0);
}

// Column mean: slot 18 for step 1, slot 9 otherwise.
void launchPlaneKernelMode1(const GPUBuffer& destination, const GPUBuffer& source, uint64_t n,
                            uint32_t h, uint32_t step) {
    launchPlaneKernelByMode(destination, source, n, h, step, 1);
}

namespace {

// The row pass of a sequence (term: 15 plain, 4 squares, 7 deviation, 26 k |x|), then the
// column pass of slot 17.
// The kernels' radius word: bit 31 asks for replicated edges.
constexpr uint32_t kReplicateEdges = 0x80000000u;

// The row passes of the box means run one work item per segment of 16 positions of a row.
constexpr uint64_t kRowSegment = 16;
// Rounds up per row, so a segment never spans two rows: width 100 gives 7 segments, the last with
// 4 positions, and 50 such rows give 350 work items.
uint64_t rowSegments(uint64_t width, uint64_t height) { return height * ((width + kRowSegment - 1) / kRowSegment); }

// A box mean separates into a row mean followed by a column mean. Scratch must hold width * height
// floats and be distinct from the other two planes, since one pass writes it while reading source
// and the next reads it while writing destination. Destination is not touched until source has
// been consumed, so those two may be the same buffer.
void rowThenColumn(const char* name, int rowSlot, const GPUBuffer& destination,
                   const GPUBuffer& source, const GPUBuffer& scratch, uint64_t width,
                   uint32_t height, uint32_t radius, float k, bool replicate = false) {
    Launch launch(name);
    // Must precede the line that sets bit 31: a radius already using that bit would be taken by
    // the kernels as a request for replicated edges.
    if (radius & kReplicateEdges) raiseGPUInvariant("Box radius too large", name, 0x6A0C760B, radius);
    if (replicate) radius |= kReplicateEdges;
    const int64_t to = floats(destination, name), from = floats(source, name),
                  between = floats(scratch, name);
    const uint64_t n = width * height;
    if (n == 0) return;
    const uint32_t count = count32(n, name), w = count32(width, name);
    const GPULaunchDimensions d =
        linear(rowSlot, rowSegments(width, height), launch.limit(GPUKernelLimits::kPlaneStripEntry), name);
    GPUPlaneKernels& set = launch.set;
    switch (rowSlot) {
        case 4: set.rowBoxMeanPass(d.groups, d.local, scratch.buffer, between, source.buffer, from, radius, w, count); break;
        case 7: set.rowBoxMeanOfDeviation(d.groups, d.local, scratch.buffer, between, source.buffer, from, k, radius, w, count); break;
        case 26: set.rowBoxMeanOfAbs(d.groups, d.local, scratch.buffer, between, source.buffer, from, k, radius, w, count); break;
        // Slot 15. Like slot 4 it takes no k; slots 7 and 26 are the ones that use it.
        default: set.rowBoxMean(d.groups, d.local, scratch.buffer, between, source.buffer, from, radius, w, count); break;
    }
    uint32_t rows = 0;
    const GPULaunchDimensions c = strips(17, launch, width, height, rows);
    // The radius word still carries the edge bit, so both passes treat the borders the same way.
    set.columnBoxMeanStrips(c.groups, c.local, destination.buffer, to, scratch.buffer, between, radius, w,
                            height, rows);
}

}  // namespace

void launchPlaneSequence15(const GPUBuffer& destination, const GPUBuffer& source,
                           const GPUBuffer& scratch, uint64_t width, uint32_t height,
                           uint32_t radius, bool replicate) {
    rowThenColumn("launchPlaneSequence15", 15, destination, source, scratch, width, height, radius, 0.0f,
                  replicate);
}

void launchPlaneSequence4(const GPUBuffer& destination, const GPUBuffer& source,
                          const GPUBuffer& scratch, uint64_t width, uint32_t height,
                          uint32_t radius, bool replicate) {
    // Squares (set B), the row and the column box means, the root of the clamped mean (set B).
    const uint64_t n = width * height;
    // Destination holds the squares, then their box mean, then the root, so the order is fixed.
    // For a window holding 3 and 4 the squares are 9 and 16, the mean 12.5 and the result about
    // 3.54.
    launchFilterKernel20(destination, source, n);
    rowThenColumn("launchPlaneSequence4", 4, destination, destination, scratch, width, height, radius, 0.0f,
                  replicate);
    launchFilterKernel11(destination, destination, n);
}

void launchPlaneSequence7(const GPUBuffer& destination, const GPUBuffer& source,
                          const GPUBuffer& scratch, uint64_t width, uint32_t height,
                          uint32_t radius, float k) {
    // Gives the mean of the squared deviation, with no root taken. Replicate keeps its default of
    // false, so positions outside the plane count as zero; launchPlaneSequence26 does the same.
    rowThenColumn("launchPlaneSequence7", 7, destination, source, scratch, width, height, radius, k);
}

void launchPlaneSequence26(const GPUBuffer& destination, const GPUBuffer& source,
                           const GPUBuffer& scratch, uint64_t width, uint32_t height,
                           uint32_t radius, float k) {
    rowThenColumn("launchPlaneSequence26", 26, destination, source, scratch, width, height, radius, k);
}

// Here n is the total element count and should be a whole number of rows, since n / width rounds
// down when the launch is sized. The radius goes through unmasked, so a caller can set bit 31 to
// ask for replicated edges.
void launchPlaneKernel15(const GPUBuffer& destination, const GPUBuffer& source, uint64_t n,
                         uint32_t radius, uint32_t width) {
    const char* name = "launchPlaneKernel15";
    Launch launch(name);
    const int64_t to = floats(destination, name), from = floats(source, name);
    if (n == 0 || width == 0) return;
    const GPULaunchDimensions d = linear(15, rowSegments(width, n / width), kFixedThreads, name);
    launch.set.rowBoxMean(d.groups, d.local, destination.buffer, to, source.buffer, from, radius, width,
                          count32(n, name));
}

void launchPlaneKernel41(const GPUBuffer& destination, const GPUBuffer& source, uint64_t width,
                         uint32_t height, uint32_t flags) {
    const char* name = "launchPlaneKernel41";
    Launch launch(name);
    const int64_t to = elements(destination, 0, name), from = elements(source, 0, name);
    // Width and height are those of the source mask, and there is one work item per byte written:
    // a 3 x 2 mask with flags = 1 gives 7 * 4 = 28.
    const uint64_t n = (2 * width + (flags & 1)) * (2 * uint64_t{height} + ((flags >> 1) & 1));
    if (n == 0) return;
    const GPULaunchDimensions d = linear(41, n, kFixedThreads, name);
    launch.set.expandMask(d.groups, d.local, destination.buffer, to, source.buffer, from,
                          count32(width, name), height, flags & 3);
}

void launchPlaneKernel31(const GPUBuffer& destination, const GPUBuffer& source, uint64_t width,
                         uint32_t height, uint32_t pitch) {
    const char* name = "launchPlaneKernel31";
    Launch launch(name);
    const int64_t to = floats(destination, name), from = floats(source, name);
    const uint64_t n = width * height;
    if (n == 0) return;
    // Pitch is the source row length in floats, and a shorter one would make successive rows
    // overlap. An empty region has already returned, so its pitch is not checked.
    if (pitch < width) raiseGPUInvariant("Region wider than its plane", name, 0x6A0C7608, pitch);
    const GPULaunchDimensions d = linear(31, n, kFixedThreads, name);
    launch.set.copyRegion(d.groups, d.local, destination.buffer, to, source.buffer, from,
                          count32(width, name), pitch, count32(n, name));
}

void launchPlaneKernel25(const GPUBuffer& d, const GPUBuffer& a, const GPUBuffer& b,
                         const GPUBuffer& c, uint64_t n) {
    const char* name = "launchPlaneKernel25";
    Launch launch(name);
    const int64_t dOff = floats(d, name), ao = floats(a, name), bo = floats(b, name), co = floats(c, name);
    if (n == 0) return;
    // 36 is the limit entry the slot table lists for slots 12 and 25; the table and these literals
    // must change together. The kernel computes c times the excess of a over b: a = 5, b = 3, c =
    // 2 gives 4, and a = 1 gives 0.
    const GPULaunchDimensions l = linear(25, n, launch.limit(36), name);
    launch.set.positivePartTimes(l.groups, l.local, d.buffer, dOff, a.buffer, ao, b.buffer, bo, c.buffer, co,
                                 0, 0, 0, count32(n, name));
}

void launchPlaneKernel12(const GPUBuffer& d, const GPUBuffer& a, const GPUBuffer& b,
                         const GPUBuffer& c, uint64_t n, float w0, float w1, float w2) {
    const char* name = "launchPlaneKernel12";
    Launch launch(name);
    const int64_t dOff = floats(d, name), ao = floats(a, name), bo = floats(b, name), co = floats(c, name);
    if (n == 0) return;
    const GPULaunchDimensions l = linear(12, n, launch.limit(36), name);
    // The weights are used as given, with no normalisation to a sum of 1.
    launch.set.weightedSum3(l.groups, l.local, d.buffer, dOff, a.buffer, ao, b.buffer, bo, c.buffer, co, w0,
                            w1, w2, count32(n, name));
}

void launchPlaneKernel5(const GPUBuffer& d, const GPUBuffer& a, const GPUBuffer& b,
                        const GPUBuffer& c, uint64_t n, float k) {
    const char* name = "launchPlaneKernel5";
    Launch launch(name);
    const int64_t dOff = floats(d, name), ao = floats(a, name), bo = floats(b, name), co = floats(c, name);
    if (n == 0) return;
    // Entry 35 serves both this slot and slot 11.
    const GPULaunchDimensions l = linear(5, n, launch.limit(35), name);
    launch.set.scaledProductAdd(l.groups, l.local, d.buffer, dOff, a.buffer, ao, b.buffer, bo, c.buffer, co,
                                k, 0, count32(n, name));
}

void launchPlaneKernel11(const GPUBuffer& d, const GPUBuffer& a, const GPUBuffer& b,
                         const GPUBuffer& c, uint64_t n, float s, float t) {
    const char* name = "launchPlaneKernel11";
    Launch launch(name);
    const int64_t dOff = floats(d, name), ao = floats(a, name), bo = floats(b, name), co = floats(c, name);
    if (n == 0) return;
    const GPULaunchDimensions l = linear(11, n, launch.limit(35), name);
    // For s = 2, t = 1, a = 3, b = 4, c = 5 the result is (2 * 3 + 1) * 4 + 5 = 33.
    launch.set.affineProductAdd(l.groups, l.local, d.buffer, dOff, a.buffer, ao, b.buffer, bo, c.buffer, co,
                                s, t, count32(n, name));
}

namespace {

// Splits buffers into the parallel handle and offset arrays the kernels take. Entry 0 must be a
// real buffer because it fills the unused places; the contents of entries from used onwards are
// never read.
template <size_t N>
void splitBuffers(const std::array<GPUBuffer, N>& buffers, uint32_t used, const char* name,
                  std::array<GPUBufferHandle, N>& handles, std::array<int64_t, N>& offsets) {
    for (size_t i = 0; i < N; ++i) {
        // Unused entries repeat the first buffer, so every argument names real memory.
        const GPUBuffer& b = i < used ? buffers[i] : buffers[0];
        handles[i] = b.buffer;
        offsets[i] = floats(b, name);
    }
}

}  // namespace

void launchPlaneKernel13(const std::array<GPUBuffer, 5>& vectors,
                         const std::array<GPUBuffer, 5>& records, uint32_t count, uint64_t n,
                         float m) {
    const char* name = "launchPlaneKernel13";
    Launch launch(name);
    if (count < 1 || count > 5) raiseGPUInvariant("Vector count outside 1 to 5", name, 0x6A0C7609, count);
    std::array<GPUBufferHandle, 5> x{}, r{};
    std::array<int64_t, 5> xo{}, ro{};
    splitBuffers(vectors, count, name, x, xo);
    splitBuffers(records, count, name, r, ro);
    // One work group per vector; an empty vector still writes its record.
    GPULaunchDimensions d;
    // There is no early return for n = 0: the clamp keeps the group at one work item so that the
    // launch still happens. The group size follows the vector length, and the number of groups
    // follows the number of vectors.
    d.local.x = static_cast<int32_t>(std::clamp<uint64_t>(n, 1, launch.limit(37)));
    d.groups.x = static_cast<int32_t>(count);
    observe(13, d);
    launch.set.vectorStatistics(d.groups, d.local, x, xo, r, ro, m, count, 0, count32(n, name));
}

void launchPlaneKernel28(const std::array<GPUBuffer, 5>& planes,
                         const std::array<GPUBuffer, 5>& records, uint32_t count,
                         uint64_t blocks, uint32_t pitch, uint32_t blocksPerRow) {
    const char* name = "launchPlaneKernel28";
    Launch launch(name);
    if (count < 1 || count > 5) raiseGPUInvariant("Plane count outside 1 to 5", name, 0x6A0C760A, count);
    std::array<GPUBufferHandle, 5> x{}, r{};
    std::array<int64_t, 5> xo{}, ro{};
    splitBuffers(planes, count, name, x, xo);
    splitBuffers(records, count, name, r, ro);
    if (blocks == 0 || blocksPerRow == 0) return;
    // One work item per block of each plane, so 3 planes of 10 blocks make 30 items; the kernel
    // gets both the plane count and the blocks per plane to split the index. The records must
    // already hold each block's mean, which the kernel reads and does not compute.
    const GPULaunchDimensions d = linear(28, count * blocks, launch.limit(37), name);
    launch.set.blockStatistics32(d.groups, d.local, x, xo, r, ro, count, pitch, blocksPerRow,
                                 count32(blocks, name));
}

void launchPlaneKernel14(const std::array<GPUBuffer, 6>& planes, uint64_t n, float k) {
    const char* name = "launchPlaneKernel14";
    Launch launch(name);
    std::array<GPUBufferHandle, 6> p{};
    std::array<int64_t, 6> po{};
    // All six planes are in use, so all six must be real, aligned buffers even when n is 0. The
    // kernel leaves x unchanged while |m| is at most k: for k = 2, m = 1 divides by 1 and m = 6
    // divides by 3.
    splitBuffers(planes, 6, name, p, po);
    if (n == 0) return;
    const GPULaunchDimensions d = linear(14, n, launch.limit(38), name);
    launch.set.attenuateByRatio3(d.groups, d.local, p, po, k, count32(n, name));
}

void launchPlaneKernel35(const GPUBuffer& x, const std::array<GPUBuffer, 8>& out, uint64_t n,
                         const std::array<float, 8>& m) {
    const char* name = "launchPlaneKernel35";
    Launch launch(name);
    const int64_t xo = floats(x, name);
    std::array<GPUBufferHandle, 8> o{};
    std::array<int64_t, 8> oo{};
    splitBuffers(out, 8, name, o, oo);
    GPULaunchDimensions d;
    // As in launchPlaneKernel13, an empty vector still launches with one work item. The group
    // count stays at its default because a single group produces the eight results. The values 1
    // and 3 give 1 about m = 2 and about 2.24 about m = 0.
    d.local.x = static_cast<int32_t>(std::clamp<uint64_t>(n, 1, launch.limit(39)));
    observe(35, d);
    launch.set.rmsAboutValues(d.groups, d.local, x.buffer, xo, o, oo, m, 0, count32(n, name));
}

// Returns the observer that was installed before, so a caller can put it back when finished.
GPULaunchObserver setGPUPlaneLaunchObserver(GPULaunchObserver observer) {
    return launchObservers<GPUPlaneKernels>().exchange(std::move(observer));
}

}  // namespace brelka
