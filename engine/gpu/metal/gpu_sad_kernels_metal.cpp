/*
 * Encodes the launches of the SAD kernel set on Metal and keeps the constants that two of them
 * read. Each launch gathers its arguments as an array of untyped pointers, in kernel parameter
 * order, and passes it to encodeDispatch with the kernel's index and a description of the list.
 * uploadConstants() fills the constants store; patternMean() and directionSelection() ask that
 * store for their buffer, so the upload has to come before those launches. The traits functions at
 * the end supply the library bytes and the leaf object for each of the two variants.
 */
#include "engine/gpu/metal/gpu_sad_kernels_metal.h"

#include "engine/gpu/gpu_error.h"
#include "engine/gpu/gpu_sad_kernel_arguments.h"

namespace brelka::gpu_programs {
extern const unsigned char kSADKernelsMetalWf32[];
// The array is declared without a bound, so sizeof cannot give its length here; the separate size
// constant carries it to blobs().
extern const size_t kSADKernelsMetalWf32_size;
extern const unsigned char kSADKernelsMetalWf64[];
extern const size_t kSADKernelsMetalWf64_size;
}  // namespace brelka::gpu_programs

namespace brelka {
namespace {

// Entry k of the maximum-thread array and of the work-group sizes belongs to slot k + 2.
constexpr auto kEntries = gpuKernelEntries<MetalKernelEntry>(kGPUSADKernelSlots);

// Turns a slot number into a zero-based position in kEntries: slot 2 gives 0 and slot 11 gives 9.
// The slot must be at least 2, because slot 1 would give -1, which the cast turns into the largest
// size_t.
constexpr size_t kernelIndex(int slot) { return static_cast<size_t>(slot - 2); }

// Constant buffer 0 holds the pattern displacements, buffer 1 the direction-bin counts.
constexpr uint32_t kPatternConstants = 0;
constexpr uint32_t kBinConstants = 1;

}  // namespace

bool GPUSADKernelsMetal::createPipelines(uint8_t device, uint8_t slot,
                                         const std::shared_ptr<platform::metal::Device>& metalDevice,
                                         const std::shared_ptr<platform::metal::Library>& library) {
    // Names the base explicitly because this four-argument method hides the base's version, which
    // also takes the entry table.
    return MetalKernelObject::createPipelines(device, slot, metalDevice, library, kEntries);
}

void GPUSADKernelsMetal::uploadConstants(const void* data, int buffer, uint32_t bytes) {
    GPUApi* api = backEnd();
    // Both pointers are dereferenced for the upload below, so the check has to come first.
    if (!api || !metalDevice()) {
        raiseGPUInvariant("Constant upload without its Metal device", "uploadConstants", 0x6A0C7504, 0);
    }
    // A negative index becomes one far out of range, which the store refuses.
    constants_.upload(*api, *metalDevice(), data, static_cast<uint32_t>(buffer), bytes);
}

void GPUSADKernelsMetal::patternMean(const Size& g, const Size& l, Handle estimate, int64_t eo, Handle source,
                                     int64_t so, uint32_t width, uint32_t height, uint32_t entry, uint32_t count,
                                     uint32_t n) {
    // Fetches constant buffer 0, passing the operation's name along with the index. The wrapper is
    // a named local because the argument array needs its address.
    GPUMetalBuffer patterns{constants_.requireUploaded(kPatternConstants, "patternMean")};
    // Buffers go in as the handle itself, while offsets and scalars go in by address. Those
    // addresses point at this call's parameters and locals, so they are valid only until the
    // method returns. The order has to match kPatternMean, since the untyped pointers carry
    // neither type nor size and the compiler cannot spot a swap.
    const void* const values[] = {estimate, &eo, source, &so, &patterns, &width, &height, &entry, &count, &n};
    encodeDispatch(kernelIndex(5), g, l, values, sad_arguments::kPatternMean);
}

// Common body of the 16 and 32 launches, which differ only in slot: 9 becomes kernel index 7 and
// 10 becomes 8. Both use the same argument description, so a change to the list affects both
// kernels.
void GPUSADKernelsMetal::blockSADs(int slot, const Size& g, const Size& l, Handle plane, int64_t po,
                                   Handle sads, int64_t so, Handle table, int64_t to, int64_t pitch,
                                   int64_t stride, uint32_t width, uint32_t height, uint32_t count,
                                   uint32_t capacity) {
    const void* const values[] = {plane, &po,     sads,   &so,    table,  &to,
                                  &pitch, &stride, &width, &height, &count, &capacity};
    encodeDispatch(kernelIndex(slot), g, l, values, sad_arguments::kBlockSADs);
}

void GPUSADKernelsMetal::blockSADs16(const Size& g, const Size& l, Handle plane, int64_t po, Handle sads,
                                     int64_t so, Handle table, int64_t to, int64_t pitch, int64_t stride,
                                     uint32_t width, uint32_t height, uint32_t count, uint32_t capacity) {
    blockSADs(9, g, l, plane, po, sads, so, table, to, pitch, stride, width, height, count, capacity);
}

void GPUSADKernelsMetal::blockSADs32(const Size& g, const Size& l, Handle plane, int64_t po, Handle sads,
                                     int64_t so, Handle table, int64_t to, int64_t pitch, int64_t stride,
                                     uint32_t width, uint32_t height, uint32_t count, uint32_t capacity) {
    blockSADs(10, g, l, plane, po, sads, so, table, to, pitch, stride, width, height, count, capacity);
}

void GPUSADKernelsMetal::directionSelection(const Size& g, const Size& l, Handle sads, int64_t so, Handle lists,
                                            int64_t lo, Handle directions, int64_t dOff, Handle bins, int64_t bo,
                                            Handle table, int64_t to, int64_t sadStride, int64_t listStride,
                                            int64_t binBase, uint32_t K, uint32_t dirBins, uint32_t blocks,
                                            uint32_t capacity) {
    GPUMetalBuffer binCounts{constants_.requireUploaded(kBinConstants, "directionSelection")};
    // The length of a bin's row in the bins table, as the OpenCL road passes it.
    const int64_t binRow = 136;
    // Nineteen entries, two of which are not parameters of this method: the constant buffer
    // follows the table's offset, and binRow stands between binBase and K. binRow is a 64-bit
    // local like the strides beside it, because only its address is passed and its width is lost
    // on the way.
    const void* const values[] = {sads,      &so,       lists,       &lo,       directions, &dOff, bins,
                                  &bo,       table,     &to,         &binCounts, &sadStride, &listStride,
                                  &binBase,  &binRow,   &K,          &dirBins,  &blocks,    &capacity};
    encodeDispatch(kernelIndex(2), g, l, values, sad_arguments::kDirectionSelection);
}

void GPUSADKernelsMetal::contrastWeights(const Size& g, const Size& l, Handle sums, int64_t su, Handle weights,
                                         int64_t wo, int64_t K, int64_t M, float low, float high, float strength,
                                         uint32_t blocks) {
    // K and M are 64-bit here but 32-bit in spreadSelection, so an argument line cannot be copied
    // from one launch to the other without checking the widths.
    const void* const values[] = {sums, &su, weights, &wo, &K, &M, &low, &high, &strength, &blocks};
    encodeDispatch(kernelIndex(3), g, l, values, sad_arguments::kContrastWeights);
}

void GPUSADKernelsMetal::weightAgreement(const Size& g, const Size& l, Handle in, int64_t io, Handle directions,
                                         int64_t dOff, Handle out, int64_t oo, float limit, float agreementLow,
                                         float agreementHigh, float tolerance, uint32_t columns, uint32_t rows) {
    // The four floats stand together in the order limit, low, high, tolerance; exchanging two of
    // them would still compile.
    const void* const values[] = {in,     &io,           directions,     &dOff,      out,      &oo,
                                  &limit, &agreementLow, &agreementHigh, &tolerance, &columns, &rows};
    encodeDispatch(kernelIndex(11), g, l, values, sad_arguments::kWeightAgreement);
}

void GPUSADKernelsMetal::spreadSelection(const Size& g, const Size& l, Handle sads, int64_t so, Handle lists,
                                         int64_t lo, Handle sums, int64_t su, Handle table, int64_t to,
                                         int64_t sadStride, int64_t listStride, int64_t r0, int64_t r1, uint32_t K,
                                         uint32_t M, uint32_t radius, uint32_t blocks, uint32_t count,
                                         uint32_t capacity) {
    // Four buffers, each followed by its offset, then the 64-bit strides and r0 and r1, and last
    // the six 32-bit values from K to capacity.
    const void* const values[] = {sads, &so, lists,   &lo,     sums,    &su,    table,  &to,     &sadStride,
                                  &listStride, &r0, &r1, &K, &M, &radius, &blocks, &count, &capacity};
    encodeDispatch(kernelIndex(7), g, l, values, sad_arguments::kSpreadSelection);
}

void GPUSADKernelsMetal::blockAccumulate(const Size& g, const Size& l, Handle destination, int64_t dOff,
                                         Handle source, int64_t so, uint32_t width, uint32_t height,
                                         uint32_t pitch, uint32_t code, Handle tent, int64_t to, Handle lists,
                                         int64_t lo, Handle weights, int64_t wo, Handle norm, int64_t no,
                                         Handle refused, int64_t ro) {
    // Unlike the other launches, the scalars from width to code stand in the middle, between the
    // source and tent buffers. Here to is the offset of tent, and dOff that of destination.
    const void* const values[] = {destination, &dOff, source, &so, &width, &height, &pitch, &code, tent,
                                  &to,         lists, &lo,    weights, &wo, norm, &no,     refused, &ro};
    encodeDispatch(kernelIndex(4), g, l, values, sad_arguments::kBlockAccumulate);
}

std::array<MetalProgramBlob, 2> GPUSADKernelsMetalTraits::blobs() {
    using namespace gpu_programs;
    // Wf32 comes first and Wf64 second, the same order as the case numbers in make(); keep the two
    // in step.
    return {MetalProgramBlob{kSADKernelsMetalWf32, kSADKernelsMetalWf32_size},
            MetalProgramBlob{kSADKernelsMetalWf64, kSADKernelsMetalWf64_size}};
}

// Creates the leaf for a library variant, 0 for Wf32 and 1 for Wf64. Any other number gives null,
// so the caller has to test the result.
std::unique_ptr<GPUSADKernelsMetal> GPUSADKernelsMetalTraits::make(int32_t variant) {
    switch (variant) {
        case 0: return std::make_unique<GPUSADKernelsMetalWf32>();
        case 1: return std::make_unique<GPUSADKernelsMetalWf64>();
        default: return nullptr;
    }
}

}  // namespace brelka
