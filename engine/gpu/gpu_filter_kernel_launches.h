// Kernel set B's launch operations, written once for both back ends: each packs the values of
// its kernel's arguments in the order of the kernel's description (gpu_filter_kernel_arguments.h)
// and hands them to the back end.
//
// The back end's object derives from its kernel-set base over GPUFilterKernelLaunches<itself>
// and provides
//   static const void* bufferValue(const GPUBufferHandle& handle);
//       // what stands in the value list for a buffer (its handle or the handle's address)
//   void dispatch(const GPUFilterKernelSlot& slot, const GPULaunchSize& groups,
//                 const GPULaunchSize& local, std::span<const void* const> values,
//                 std::span<const GPUKernelArgument> description);
// Every other value goes by its address: an element offset as its int64_t, a scalar as itself.
#pragma once

#include "engine/gpu/gpu_filter_kernel_arguments.h"
#include "engine/gpu/gpu_filter_kernels.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace brelka {

// The table entry of a slot of the set, looked up at compile time.
consteval const GPUFilterKernelSlot& gpuFilterKernelSlot(int slot) {
    // Slot numbers are not indices: the first entry holds slot 11, so the table is searched for
    // the number. A slot occurs only once in it, so the first match is the one entry.
    for (const GPUFilterKernelSlot& entry : kGPUFilterKernelSlots) {
        if (entry.slot == slot) return entry;
    }
    // Reaching a throw makes a consteval call ill-formed, so asking for a slot that is not in the
    // table, such as 12, stops the build.
    throw "unknown slot";
}

// The launch methods are final, so a back end supplies only how values are bound and dispatched.
// Scalars and offsets reach it as pointers to the parameters of the running launch method, which
// die when that method returns. dispatch must therefore be done with every pointer in `values`
// before it returns.
template <class Derived>
class GPUFilterKernelLaunches : public GPUFilterKernels {
public:
    using Handle = GPUBufferHandle;
    using Size = GPULaunchSize;

    void clampedRoot(const Size& groups, const Size& local, Handle d, int64_t dOff, Handle x, int64_t xo,
                     uint32_t n) final {
        // The braced list fixes K, here 5, and runValues compares it with the kernel's
        // description. Each entry decays to const void*, so the compiler sees neither swapped
        // entries nor a scalar of the wrong width; only the count is checked.
        run<11>(groups, local, {bound(d), &dOff, bound(x), &xo, &n});
    }
    void squareValues(const Size& groups, const Size& local, Handle d, int64_t dOff, Handle x, int64_t xo,
                      uint32_t n) final {
        run<20>(groups, local, {bound(d), &dOff, bound(x), &xo, &n});
    }
    void zeroWords16(const Size& groups, const Size& local, Handle buffer, int64_t offset, uint32_t count) final {
        // The offset goes through unscaled, in the kernel's own unit: 3 here starts at byte 48,
        // while 3 given to zeroWords4 starts at byte 12.
        run<22>(groups, local, {bound(buffer), &offset, &count});
    }
    void fillFloats(const Size& groups, const Size& local, Handle buffer, int64_t offset, float value,
                    uint32_t count) final {
        run<24>(groups, local, {bound(buffer), &offset, &value, &count});
    }
    void zeroWords4(const Size& groups, const Size& local, Handle buffer, int64_t offset, uint32_t count) final {
        run<28>(groups, local, {bound(buffer), &offset, &count});
    }
    void fillFloat4(const Size& groups, const Size& local, Handle buffer, int64_t offset, float value,
                    uint32_t count) final {
        // One float is passed and the kernel repeats it: offset 2 and count 4 write floats 8 to
        // 23.
        run<43>(groups, local, {bound(buffer), &offset, &value, &count});
    }

    void addPlanes(const Size& groups, const Size& local, Handle d, int64_t dOff, Handle a, int64_t ao, Handle b,
                   int64_t bo, Handle spare, uint64_t spareWords, uint32_t n) final {
        // The spare buffer has no offset; its 64-bit word count stands where an offset would. Both
        // must be in the list although this kernel does not read them, because its description
        // counts nine arguments.
        run<2>(groups, local, {bound(d), &dOff, bound(a), &ao, bound(b), &bo, bound(spare), &spareWords, &n});
    }
    void subtractPlanes(const Size& groups, const Size& local, Handle d, int64_t dOff, Handle a, int64_t ao,
                        Handle b, int64_t bo, uint32_t n) final {
        // Unlike in addPlanes, the order of a and b matters, and swapping the two pairs would
        // still compile.
        run<50>(groups, local, {bound(d), &dOff, bound(a), &ao, bound(b), &bo, &n});
    }
    void blendPlanes(const Size& groups, const Size& local, Handle d, int64_t dOff, Handle a, int64_t ao, Handle b,
                     int64_t bo, float p, float q, uint32_t n) final {
        // p belongs to a and q to b: with a = 8, b = 4, p = 0.25 and q = 0.75 the result is 2 + 3
        // = 5.
        run<32>(groups, local, {bound(d), &dOff, bound(a), &ao, bound(b), &bo, &p, &q, &n});
    }
    void divideOffsetPlanes(const Size& groups, const Size& local, Handle d, int64_t dOff, Handle a, int64_t ao,
                            Handle b, int64_t bo, float k, uint32_t n) final {
        // k is added to the divisor, not to the quotient: a = 6, b = 2, k = 1 gives 2.
        run<48>(groups, local, {bound(d), &dOff, bound(a), &ao, bound(b), &bo, &k, &n});
    }
    void remapWeighted(const Size& groups, const Size& local, Handle d, int64_t dOff, Handle v, int64_t vo,
                       Handle w, int64_t wo, float x0, float slope, float lo, float hi, uint32_t n) final {
        // v is remapped first and w scales the clamped result. With x0 = 1, slope = -2, lo = 0 and
        // hi = 1, v = 1.25 starts from hi and gives 1 - 0.5 = 0.5, which w = 4 turns into 2.
        run<74>(groups, local, {bound(d), &dOff, bound(v), &vo, bound(w), &wo, &x0, &slope, &lo, &hi, &n});
    }
    void minMaxPartial(const Size& groups, const Size& local, Handle x, int64_t xo, Handle partials, int64_t po,
                       uint32_t n) final {
        // The partials need room for two floats per group. With 4 groups the minima lie at po to
        // po + 3 and the maxima at po + 4 to po + 7.
        run<41>(groups, local, {bound(x), &xo, bound(partials), &po, &n});
    }
    void minMaxFinal(const Size& groups, const Size& local, Handle lows, int64_t lo, Handle highs, int64_t ho,
                     Handle record, int64_t ro, uint32_t n) final {
        // `lo` is the element offset of the minima here, not a clamp bound. After a minMaxPartial
        // of 4 groups, lows and highs can be the same buffer at offsets po and po + 4, with n = 4.
        run<9>(groups, local, {bound(lows), &lo, bound(highs), &ho, bound(record), &ro, &n});
    }
    void normaliseBytes(const Size& groups, const Size& local, Handle d, int64_t dOff, Handle x, int64_t xo,
                        uint32_t stride, Handle record, int64_t ro, uint32_t width, uint32_t height,
                        uint32_t geometry) final {
        // stride follows x's offset, ahead of the record, apart from the other sizes. The record
        // must already hold the minimum and maximum, as minMaxFinal leaves them. The pitch has to
        // stay below 1 << 24 to keep clear of the border in geometry: pitch 2048 with a border of
        // 16 packs to 268437504, and a 640 x 480 picture then needs 672 x 512 work items.
        run<65>(groups, local,
                {bound(d), &dOff, bound(x), &xo, &stride, bound(record), &ro, &width, &height, &geometry});
    }

    void linearRemap(const Size& groups, const Size& local, Handle d, int64_t dOff, Handle x, int64_t xo, float x0,
                     float slope, float lo, float hi, uint32_t n) final {
        // The same four remap values in the same order as in remapWeighted, without the weight
        // plane.
        run<21>(groups, local, {bound(d), &dOff, bound(x), &xo, &x0, &slope, &lo, &hi, &n});
    }
    void levelMean(const Size& groups, const Size& local, Handle d, int64_t dOff, Handle x, int64_t xo,
                   uint32_t width, uint32_t height, uint32_t step, uint32_t absolute) final {
        // Width and height replace a plain count because the kernel needs each pixel's neighbours
        // and the plane's edges. A step of 2 samples columns x - 2, x and x + 2.
        run<6>(groups, local, {bound(d), &dOff, bound(x), &xo, &width, &height, &step, &absolute});
    }
    void reduceMean2(const Size& groups, const Size& local, Handle coarse, int64_t co, Handle fine, int64_t fo,
                     uint32_t fineWidth, uint32_t fineHeight) final {
        // The destination comes first, but both sizes are those of the fine plane: 7 x 5 gives a 3
        // x 2 result.
        run<52>(groups, local, {bound(coarse), &co, bound(fine), &fo, &fineWidth, &fineHeight});
    }
    void levelFinish(const Size& groups, const Size& local, Handle d, int64_t dOff, Handle x, int64_t xo,
                     uint32_t n) final {
        run<5>(groups, local, {bound(d), &dOff, bound(x), &xo, &n});
    }
    void pairDifference3(const Size& groups, const Size& local, const GPUDifferenceArguments& a, Handle out,
                         int64_t oo, uint32_t n) final {
        // A single output is passed as spans of length one over the parameters themselves, so the
        // addresses taken from them hold until this method returns.
        runDifference<3>(groups, local, a, {&out, 1}, {&oo, 1}, n);
    }
    void pairDifference1(const Size& groups, const Size& local, const GPUDifferenceArguments& a, Handle out,
                         int64_t oo, uint32_t n) final {
        runDifference<14>(groups, local, a, {&out, 1}, {&oo, 1}, n);
    }
    void frameDifference3(const Size& groups, const Size& local, const GPUDifferenceArguments& a,
                          Handle difference, int64_t dOff, Handle weightA, int64_t ao, Handle weightB, int64_t bo,
                          uint32_t n) final {
        // runDifference keeps the addresses of these elements, so the arrays must live until the
        // dispatch is over. Their order is the kernel's output order, and outputs[k] belongs with
        // offsets[k].
        const Handle outputs[] = {difference, weightA, weightB};
        const int64_t offsets[] = {dOff, ao, bo};
        runDifference<8>(groups, local, a, outputs, offsets, n);
    }
    void frameDifference1(const Size& groups, const Size& local, const GPUDifferenceArguments& a,
                          Handle difference, int64_t dOff, Handle weightA, int64_t ao, Handle weightB, int64_t bo,
                          uint32_t n) final {
        const Handle outputs[] = {difference, weightA, weightB};
        const int64_t offsets[] = {dOff, ao, bo};
        runDifference<16>(groups, local, a, outputs, offsets, n);
    }
    void frameDifferenceEqual(const Size& groups, const Size& local, const GPUDifferenceArguments& a,
                              Handle difference, int64_t dOff, Handle weightA, int64_t ao, Handle weightB,
                              int64_t bo, uint32_t n) final {
        // This kernel writes the same mean to both weight planes, yet both outputs are bound, so
        // its argument list matches those of the other two frame differences.
        const Handle outputs[] = {difference, weightA, weightB};
        const int64_t offsets[] = {dOff, ao, bo};
        runDifference<47>(groups, local, a, outputs, offsets, n);
    }

    void powerWeights(const Size& groups, const Size& local, Handle d, int64_t dOff, Handle x, int64_t xo, float e,
                      uint32_t n) final {
        run<58>(groups, local, {bound(d), &dOff, bound(x), &xo, &e, &n});
    }
    void accumulateWeighted(const Size& groups, const Size& local, const std::array<Handle, 8>& buffers,
                            const std::array<int64_t, 8>& offsets, float k, uint32_t n) final {
        // Eight buffer and offset pairs and two scalars make the 18 values. The kernel adds to
        // acc0 to acc2 and sum, so these must hold defined contents before the first pass. With k
        // = 0.5, w = 0.5 and x = 8, t is 0.25: acc gains 2 and sum 0.25.
        run<36>(groups, local, arrayValues(buffers, offsets, &k, &n));
    }

    void bytesToFloats(const Size& groups, const Size& local, Handle source, int64_t sourceOffset,
                       Handle destination, int64_t destinationOffset, uint32_t count) final {
        // In the conversions and copies the source comes before the destination, the reverse of
        // the passes above. Each offset counts its own side's elements: 100 is byte 100 of the
        // source here but byte 400 of the destination.
        run<61>(groups, local, {bound(source), &sourceOffset, bound(destination), &destinationOffset, &count});
    }
    void wordsToFloats(const Size& groups, const Size& local, Handle source, int64_t sourceOffset,
                       Handle destination, int64_t destinationOffset, uint32_t count) final {
        // The 16-bit full scale lands on the float scale's top: 65535 / 257 = 255.
        run<59>(groups, local, {bound(source), &sourceOffset, bound(destination), &destinationOffset, &count});
    }
    void copyFloatsIn(const Size& groups, const Size& local, Handle source, int64_t sourceOffset,
                      Handle destination, int64_t destinationOffset, uint32_t count) final {
        run<35>(groups, local, {bound(source), &sourceOffset, bound(destination), &destinationOffset, &count});
    }
    void floatsToBytes(const Size& groups, const Size& local, Handle source, int64_t sourceOffset,
                       Handle destination, int64_t destinationOffset, uint32_t count) final {
        // Ties go to the even neighbour, so 2.5 becomes 2 and 3.5 becomes 4.
        run<10>(groups, local, {bound(source), &sourceOffset, bound(destination), &destinationOffset, &count});
    }
    void floatsToWords(const Size& groups, const Size& local, Handle source, int64_t sourceOffset,
                       Handle destination, int64_t destinationOffset, uint32_t count) final {
        run<29>(groups, local, {bound(source), &sourceOffset, bound(destination), &destinationOffset, &count});
    }
    void copyFloatsOut(const Size& groups, const Size& local, Handle source, int64_t sourceOffset,
                       Handle destination, int64_t destinationOffset, uint32_t count) final {
        run<57>(groups, local, {bound(source), &sourceOffset, bound(destination), &destinationOffset, &count});
    }
    void copyRectWords(const Size& groups, const Size& local, Handle source, int64_t sourceOffset,
                       uint32_t sourcePitch, Handle destination, int64_t destinationOffset,
                       uint32_t destinationPitch, uint32_t width, uint32_t height) final {
        // Each pitch follows its own buffer's offset, so the two sides may differ. A pitch counts
        // 4-byte elements here: 512 means rows 2048 bytes apart.
        run<18>(groups, local, {bound(source), &sourceOffset, &sourcePitch, bound(destination),
                                &destinationOffset, &destinationPitch, &width, &height});
    }
    void copyRectBytes(const Size& groups, const Size& local, Handle source, int64_t sourceOffset,
                       uint32_t sourcePitch, Handle destination, int64_t destinationOffset,
                       uint32_t destinationPitch, uint32_t width, uint32_t height) final {
        // The list is the one copyRectWords uses, but a pitch of 512 now means 512 bytes.
        run<30>(groups, local, {bound(source), &sourceOffset, &sourcePitch, bound(destination),
                                &destinationOffset, &destinationPitch, &width, &height});
    }

    void expandWeights(const Size& groups, const Size& local, Handle fine, int64_t fineOffset, Handle coarse,
                       int64_t coarseOffset, uint32_t coarseWidth, uint32_t coarseHeight, uint32_t flags) final {
        // The sizes are the coarse map's, and flags restore the odd column and row that halving
        // drops: 3 x 2 with flags 3 expands to 7 x 5.
        run<39>(groups, local,
                {bound(fine), &fineOffset, bound(coarse), &coarseOffset, &coarseWidth, &coarseHeight, &flags});
    }
    void boxLines(const Size& groups, const Size& local, Handle d, int64_t dOff, Handle x, int64_t xo,
                  uint32_t width, uint32_t height, uint32_t radius, uint32_t kind, float slope) final {
        // kind combines a direction with the mirror bit: 5 is 1 + 4, columns mirrored. slope is a
        // float and ends the list, where other kernels have their count.
        run<4>(groups, local, {bound(d), &dOff, bound(x), &xo, &width, &height, &radius, &kind, &slope});
    }
    void directionMax(const Size& groups, const Size& local, const std::array<Handle, 8>& buffers,
                      const std::array<int64_t, 8>& offsets, uint32_t k, uint32_t carried, uint32_t n) final {
        // Here k is the direction's integer index, not a float factor as in accumulateWeighted.
        run<51>(groups, local, arrayValues(buffers, offsets, &k, &carried, &n));
    }
    void memorySelect(const Size& groups, const Size& local, const std::array<Handle, 6>& buffers,
                      const std::array<int64_t, 6>& offsets, uint32_t n) final {
        run<67>(groups, local, arrayValues(buffers, offsets, &n));
    }
    void structureMask(const Size& groups, const Size& local, Handle mask, int64_t maskOffset, Handle comp,
                       int64_t compOffset, Handle s, int64_t sOffset, uint32_t flags, uint32_t n) final {
        // The flags add up: 6 combines the carried mask with s >= 0.5 and leaves comp alone, while
        // 7 also zeroes comp where the carried mask is 0.
        run<64>(groups, local,
                {bound(mask), &maskOffset, bound(comp), &compOffset, bound(s), &sOffset, &flags, &n});
    }
    void colourTransform(const Size& groups, const Size& local, const std::array<Handle, 6>& buffers,
                         const std::array<int64_t, 6>& offsets, uint32_t mode, uint32_t n) final {
        run<56>(groups, local, arrayValues(buffers, offsets, &mode, &n));
    }
    void tileNoiseGuide(const Size& groups, const Size& local, const std::array<Handle, 7>& buffers,
                        const std::array<int64_t, 7>& offsets, uint32_t band, uint32_t planes, uint32_t n) final {
        run<34>(groups, local, arrayValues(buffers, offsets, &band, &planes, &n));
    }

    void lumaFillBytes(const Size& groups, const Size& local, const std::array<Handle, 3>& planes,
                       const std::array<int64_t, 3>& offsets, Handle luma, int64_t lumaOffset, uint32_t width,
                       uint32_t height, uint32_t stride) final {
        // The three luma fills share one argument list and differ only in the slot, hence in the
        // sample type read. With 8-bit samples 100, 150 and 50 the sum is 450, and 450 >> 2 gives
        // 112.
        runLumaFill<33>(groups, local, planes, offsets, luma, lumaOffset, width, height, stride);
    }
    void lumaFillWords(const Size& groups, const Size& local, const std::array<Handle, 3>& planes,
                       const std::array<int64_t, 3>& offsets, Handle luma, int64_t lumaOffset, uint32_t width,
                       uint32_t height, uint32_t stride) final {
        runLumaFill<26>(groups, local, planes, offsets, luma, lumaOffset, width, height, stride);
    }
    void lumaFillFloats(const Size& groups, const Size& local, const std::array<Handle, 3>& planes,
                        const std::array<int64_t, 3>& offsets, Handle luma, int64_t lumaOffset, uint32_t width,
                        uint32_t height, uint32_t stride) final {
        runLumaFill<62>(groups, local, planes, offsets, luma, lumaOffset, width, height, stride);
    }

private:
    // The handle is taken by reference because bufferValue may return its address; a by-value
    // parameter would leave that pointer dangling as soon as this returned.
    static const void* bound(const Handle& handle) { return Derived::bufferValue(handle); }

    // The kernel of `Slot` with exactly as many values as its description has arguments.
    template <int Slot, size_t K>
    void run(const Size& groups, const Size& local, const void* const (&values)[K]) {
        // A braced list picks this overload, since K cannot be deduced for a std::array from
        // braces. The array then converts to a span of the same fixed length.
        runValues<Slot, K>(groups, local, values);
    }
    template <int Slot, size_t K>
    void run(const Size& groups, const Size& local, const std::array<const void*, K>& values) {
        // Takes the result of arrayValues, a temporary that lives to the end of the calling
        // expression and so outlasts the dispatch.
        runValues<Slot, K>(groups, local, values);
    }
    template <int Slot, size_t K>
    void runValues(const Size& groups, const Size& local, std::span<const void* const, K> values) {
        // Both lookups happen at compile time, so a launch does no table search.
        static constexpr const GPUFilterKernelSlot& entry = gpuFilterKernelSlot(Slot);
        static constexpr std::span<const GPUKernelArgument> description = filter_arguments::ofSlot(Slot);
        // Leaving &n out of clampedRoot, for example, would give K = 4 against five arguments and
        // fail here.
        static_assert(description.size() == K, "the kernel's argument count");
        // The cast is valid only if the object really is a Derived, so a back end must pass its
        // own class as the template argument. dispatch is called without a virtual call and must
        // be accessible from this base.
        static_cast<Derived*>(this)->dispatch(entry, groups, local, values, description);
    }

    // Buffers with their offsets in turn, then the scalars.
    template <size_t N, class... Scalars>
    static std::array<const void*, 2 * N + sizeof...(Scalars)> arrayValues(const std::array<Handle, N>& buffers,
                                                                          const std::array<int64_t, N>& offsets,
                                                                          const Scalars*... scalars) {
        std::array<const void*, 2 * N + sizeof...(Scalars)> values{};
        for (size_t i = 0; i < N; ++i) {
            // Pair i fills positions 2i and 2i + 1. The pointers refer to the caller's arrays, not
            // to copies.
            values[2 * i] = bound(buffers[i]);
            values[2 * i + 1] = &offsets[i];
        }
        // The scalars start after the pairs: for N = 8, k goes to position 16 and n to 17. The
        // comma fold runs left to right, which keeps their order. They arrive as pointers, because
        // the address of a by-value copy would be dead once this returns.
        size_t at = 2 * N;
        ((values[at++] = scalars), ...);
        return values;
    }

    template <int Slot>
    void runLumaFill(const Size& groups, const Size& local, const std::array<Handle, 3>& planes,
                     const std::array<int64_t, 3>& offsets, Handle luma, int64_t lumaOffset, uint32_t width,
                     uint32_t height, uint32_t stride) {
        // The planes and luma come from separate parameters, so the list is written out: four
        // pairs and three sizes, 11 values.
        run<Slot>(groups, local, {bound(planes[0]), &offsets[0], bound(planes[1]), &offsets[1], bound(planes[2]),
                                  &offsets[2], bound(luma), &lumaOffset, &width, &height, &stride});
    }

    // The difference kernels: the six planes with their offsets, the four motion values, the
    // outputs with their offsets, n, then the eight corrections.
    template <int Slot>
    void runDifference(const Size& groups, const Size& local, const GPUDifferenceArguments& a,
                       std::span<const Handle> outputs, std::span<const int64_t> offsets, uint32_t n) {
        static constexpr const GPUFilterKernelSlot& entry = gpuFilterKernelSlot(Slot);
        // Sized for the longer of the two lists, the one with three outputs; a pair difference
        // leaves the last four positions unused. Callers may pass one output or three, as more
        // would not fit.
        std::array<const void*, filter_arguments::kFrameDifference.size()> values{};
        size_t at = 0;
        // Planes and offsets take positions 0 to 11 and the motion values 12 to 15. `a` is held by
        // reference, so these addresses point into the caller's structure.
        for (size_t k = 0; k < 6; ++k) {
            values[at++] = bound(a.planes[k]);
            values[at++] = &a.offsets[k];
        }
        for (size_t k = 0; k < 4; ++k) values[at++] = &a.motion[k];
        // offsets must be at least as long as outputs, since one index walks both.
        for (size_t k = 0; k < outputs.size(); ++k) {
            values[at++] = bound(outputs[k]);
            values[at++] = &offsets[k];
        }
        // The count is not last here: it sits at position 18 with one output and at 22 with three,
        // and the corrections follow it.
        values[at++] = &n;
        // All eight are bound, the two reserved ones included, because the kernel's argument list
        // counts them.
        for (size_t k = 0; k < 8; ++k) values[at++] = &a.corrections[k];
        // The number of outputs selects the description: one means a pair difference, anything
        // else a frame difference. Wrapping both in spans gives the conditional a common type for
        // lists of different lengths.
        const std::span<const GPUKernelArgument> description =
            outputs.size() == 1 ? std::span<const GPUKernelArgument>(filter_arguments::kPairDifference)
                                : std::span<const GPUKernelArgument>(filter_arguments::kFrameDifference);
        // Only the first `at` values are handed on: 12 + 4 + 2 + 1 + 8 = 27 for one output, 31 for
        // three. The length depends on the span's run-time size, so this calls dispatch directly
        // instead of going through runValues with its fixed K.
        static_cast<Derived*>(this)->dispatch(entry, groups, local, std::span(values.data(), at), description);
    }
};

}  // namespace brelka
