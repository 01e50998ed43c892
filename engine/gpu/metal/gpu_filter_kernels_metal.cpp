#include "engine/gpu/metal/gpu_filter_kernels_metal.h"

#include "engine/gpu/gpu_filter_kernel_arguments.h"

namespace brelka::gpu_programs {
extern const unsigned char kFilterKernelsMetalWf32[];
extern const size_t kFilterKernelsMetalWf32_size;
extern const unsigned char kFilterKernelsMetalWf64[];
extern const size_t kFilterKernelsMetalWf64_size;
}  // namespace brelka::gpu_programs

namespace brelka {
namespace {

// The kernels of the set's slots that have one; entry k of the maximum-thread array belongs
// to slot k + 2.
constexpr std::array<MetalKernelEntry, kGPUFilterKernelSlots.size()> kernelEntries() {
    std::array<MetalKernelEntry, kGPUFilterKernelSlots.size()> entries{};
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i] = {kGPUFilterKernelSlots[i].kernelName,
                      static_cast<uint16_t>(kGPUFilterKernelSlots[i].slot - 2),
                      kGPUFilterKernelSlots[i].sizePosition};
    }
    return entries;
}
constexpr auto kEntries = kernelEntries();

constexpr size_t kernelIndex(int slot) { return static_cast<size_t>(slot - 2); }

}  // namespace

bool GPUFilterKernelsMetal::createPipelines(uint8_t device, uint8_t slot,
                                            const std::shared_ptr<platform::metal::Device>& metalDevice,
                                            const std::shared_ptr<platform::metal::Library>& library) {
    return MetalKernelObject::createPipelines(device, slot, metalDevice, library, kEntries);
}

void GPUFilterKernelsMetal::addPlanes(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d,
                                      int64_t dOff, GPUBufferHandle a, int64_t ao, GPUBufferHandle b, int64_t bo,
                                      GPUBufferHandle spare, uint64_t spareWords, uint32_t n) {
    const void* const values[] = {d, &dOff, a, &ao, b, &bo, spare, &spareWords, &n};
    encodeDispatch(kernelIndex(2), groups, local, values, filter_arguments::kAddPlanes);
}

void GPUFilterKernelsMetal::subtractPlanes(const GPULaunchSize& groups, const GPULaunchSize& local,
                                           GPUBufferHandle d, int64_t dOff, GPUBufferHandle a, int64_t ao,
                                           GPUBufferHandle b, int64_t bo, uint32_t n) {
    const void* const values[] = {d, &dOff, a, &ao, b, &bo, &n};
    encodeDispatch(kernelIndex(50), groups, local, values, filter_arguments::kSubtractPlanes);
}

void GPUFilterKernelsMetal::blendPlanes(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d,
                                        int64_t dOff, GPUBufferHandle a, int64_t ao, GPUBufferHandle b, int64_t bo,
                                        float p, float q, uint32_t n) {
    const void* const values[] = {d, &dOff, a, &ao, b, &bo, &p, &q, &n};
    encodeDispatch(kernelIndex(32), groups, local, values, filter_arguments::kBlendPlanes);
}

void GPUFilterKernelsMetal::divideOffsetPlanes(const GPULaunchSize& groups, const GPULaunchSize& local,
                                               GPUBufferHandle d, int64_t dOff, GPUBufferHandle a, int64_t ao,
                                               GPUBufferHandle b, int64_t bo, float k, uint32_t n) {
    const void* const values[] = {d, &dOff, a, &ao, b, &bo, &k, &n};
    encodeDispatch(kernelIndex(48), groups, local, values, filter_arguments::kDivideOffsetPlanes);
}

void GPUFilterKernelsMetal::remapWeighted(const GPULaunchSize& groups, const GPULaunchSize& local,
                                          GPUBufferHandle d, int64_t dOff, GPUBufferHandle v, int64_t vo,
                                          GPUBufferHandle w, int64_t wo, float x0, float slope, float lo, float hi,
                                          uint32_t n) {
    const void* const values[] = {d, &dOff, v, &vo, w, &wo, &x0, &slope, &lo, &hi, &n};
    encodeDispatch(kernelIndex(74), groups, local, values, filter_arguments::kRemapWeighted);
}

void GPUFilterKernelsMetal::minMaxPartial(const GPULaunchSize& groups, const GPULaunchSize& local,
                                          GPUBufferHandle x, int64_t xo, GPUBufferHandle partials, int64_t po,
                                          uint32_t n) {
    const void* const values[] = {x, &xo, partials, &po, &n};
    encodeDispatch(kernelIndex(41), groups, local, values, filter_arguments::kMinMaxPartial);
}

void GPUFilterKernelsMetal::minMaxFinal(const GPULaunchSize& groups, const GPULaunchSize& local,
                                        GPUBufferHandle lows, int64_t lo, GPUBufferHandle highs, int64_t ho,
                                        GPUBufferHandle record, int64_t ro, uint32_t n) {
    const void* const values[] = {lows, &lo, highs, &ho, record, &ro, &n};
    encodeDispatch(kernelIndex(9), groups, local, values, filter_arguments::kMinMaxFinal);
}

void GPUFilterKernelsMetal::normaliseBytes(const GPULaunchSize& groups, const GPULaunchSize& local,
                                           GPUBufferHandle d, int64_t dOff, GPUBufferHandle x, int64_t xo,
                                           uint32_t stride, GPUBufferHandle record, int64_t ro, uint32_t width,
                                           uint32_t height, uint32_t geometry) {
    const void* const values[] = {d, &dOff, x, &xo, &stride, record, &ro, &width, &height, &geometry};
    encodeDispatch(kernelIndex(65), groups, local, values, filter_arguments::kNormaliseBytes);
}

void GPUFilterKernelsMetal::linearRemap(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d,
                                        int64_t dOff, GPUBufferHandle x, int64_t xo, float x0, float slope, float lo,
                                        float hi, uint32_t n) {
    const void* const values[] = {d, &dOff, x, &xo, &x0, &slope, &lo, &hi, &n};
    encodeDispatch(kernelIndex(21), groups, local, values, filter_arguments::kLinearRemap);
}

void GPUFilterKernelsMetal::levelMean(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d,
                                      int64_t dOff, GPUBufferHandle x, int64_t xo, uint32_t width, uint32_t height,
                                      uint32_t step, uint32_t absolute) {
    const void* const values[] = {d, &dOff, x, &xo, &width, &height, &step, &absolute};
    encodeDispatch(kernelIndex(6), groups, local, values, filter_arguments::kLevelMean);
}

void GPUFilterKernelsMetal::reduceMean2(const GPULaunchSize& groups, const GPULaunchSize& local,
                                        GPUBufferHandle coarse, int64_t co, GPUBufferHandle fine, int64_t fo,
                                        uint32_t fineWidth, uint32_t fineHeight) {
    const void* const values[] = {coarse, &co, fine, &fo, &fineWidth, &fineHeight};
    encodeDispatch(kernelIndex(52), groups, local, values, filter_arguments::kReduceMean2);
}

void GPUFilterKernelsMetal::levelFinish(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d,
                                        int64_t dOff, GPUBufferHandle x, int64_t xo, uint32_t n) {
    const void* const values[] = {d, &dOff, x, &xo, &n};
    encodeDispatch(kernelIndex(5), groups, local, values, filter_arguments::kLevelFinish);
}

void GPUFilterKernelsMetal::powerWeights(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d,
                                         int64_t dOff, GPUBufferHandle x, int64_t xo, float e, uint32_t n) {
    const void* const values[] = {d, &dOff, x, &xo, &e, &n};
    encodeDispatch(kernelIndex(58), groups, local, values, filter_arguments::kPowerWeights);
}

void GPUFilterKernelsMetal::accumulateWeighted(const GPULaunchSize& groups, const GPULaunchSize& local,
                                               const std::array<GPUBufferHandle, 8>& buffers,
                                               const std::array<int64_t, 8>& offsets, float k, uint32_t n) {
    const void* const values[] = {buffers[0], &offsets[0], buffers[1], &offsets[1], buffers[2], &offsets[2],
                                  buffers[3], &offsets[3], buffers[4], &offsets[4], buffers[5], &offsets[5],
                                  buffers[6], &offsets[6], buffers[7], &offsets[7], &k, &n};
    encodeDispatch(kernelIndex(36), groups, local, values, filter_arguments::kAccumulateWeighted);
}

void GPUFilterKernelsMetal::encodeDifference(int slot, const GPULaunchSize& groups, const GPULaunchSize& local,
                                             const GPUDifferenceArguments& a, std::span<const GPUBufferHandle> outputs,
                                             std::span<const int64_t> offsets, uint32_t n) {
    std::array<const void*, 31> values{};
    size_t at = 0;
    for (size_t k = 0; k < 6; ++k) {
        values[at++] = a.planes[k];
        values[at++] = &a.offsets[k];
    }
    for (size_t k = 0; k < 4; ++k) values[at++] = &a.motion[k];
    for (size_t k = 0; k < outputs.size(); ++k) {
        values[at++] = outputs[k];
        values[at++] = &offsets[k];
    }
    values[at++] = &n;
    for (size_t k = 0; k < 8; ++k) values[at++] = &a.corrections[k];
    if (outputs.size() == 1) {
        encodeDispatch(kernelIndex(slot), groups, local, std::span(values.data(), at), filter_arguments::kPairDifference);
    } else {
        encodeDispatch(kernelIndex(slot), groups, local, std::span(values.data(), at), filter_arguments::kFrameDifference);
    }
}

void GPUFilterKernelsMetal::pairDifference3(const GPULaunchSize& groups, const GPULaunchSize& local,
                                            const GPUDifferenceArguments& a, GPUBufferHandle out, int64_t oo,
                                            uint32_t n) {
    encodeDifference(3, groups, local, a, std::span(&out, 1), std::span(&oo, 1), n);
}

void GPUFilterKernelsMetal::pairDifference1(const GPULaunchSize& groups, const GPULaunchSize& local,
                                            const GPUDifferenceArguments& a, GPUBufferHandle out, int64_t oo,
                                            uint32_t n) {
    encodeDifference(14, groups, local, a, std::span(&out, 1), std::span(&oo, 1), n);
}

void GPUFilterKernelsMetal::frameDifference3(const GPULaunchSize& groups, const GPULaunchSize& local,
                                             const GPUDifferenceArguments& a, GPUBufferHandle difference, int64_t dOff,
                                             GPUBufferHandle weightA, int64_t ao, GPUBufferHandle weightB, int64_t bo,
                                             uint32_t n) {
    const GPUBufferHandle outputs[] = {difference, weightA, weightB};
    const int64_t offsets[] = {dOff, ao, bo};
    encodeDifference(8, groups, local, a, outputs, offsets, n);
}

void GPUFilterKernelsMetal::frameDifference1(const GPULaunchSize& groups, const GPULaunchSize& local,
                                             const GPUDifferenceArguments& a, GPUBufferHandle difference, int64_t dOff,
                                             GPUBufferHandle weightA, int64_t ao, GPUBufferHandle weightB, int64_t bo,
                                             uint32_t n) {
    const GPUBufferHandle outputs[] = {difference, weightA, weightB};
    const int64_t offsets[] = {dOff, ao, bo};
    encodeDifference(16, groups, local, a, outputs, offsets, n);
}

void GPUFilterKernelsMetal::frameDifferenceEqual(const GPULaunchSize& groups, const GPULaunchSize& local,
                                                 const GPUDifferenceArguments& a, GPUBufferHandle difference,
                                                 int64_t dOff, GPUBufferHandle weightA, int64_t ao,
                                                 GPUBufferHandle weightB, int64_t bo, uint32_t n) {
    const GPUBufferHandle outputs[] = {difference, weightA, weightB};
    const int64_t offsets[] = {dOff, ao, bo};
    encodeDifference(47, groups, local, a, outputs, offsets, n);
}

void GPUFilterKernelsMetal::clampedRoot(const GPULaunchSize& groups, const GPULaunchSize& local,
                                        GPUBufferHandle d, int64_t dOff, GPUBufferHandle x, int64_t xo,
                                        uint32_t n) {
    const void* const values[] = {d, &dOff, x, &xo, &n};
    encodeDispatch(kernelIndex(11), groups, local, values, filter_arguments::kClampedRoot);
}

void GPUFilterKernelsMetal::squareValues(const GPULaunchSize& groups, const GPULaunchSize& local,
                                         GPUBufferHandle d, int64_t dOff, GPUBufferHandle x, int64_t xo,
                                         uint32_t n) {
    const void* const values[] = {d, &dOff, x, &xo, &n};
    encodeDispatch(kernelIndex(20), groups, local, values, filter_arguments::kSquareValues);
}

void GPUFilterKernelsMetal::zeroWords16(const GPULaunchSize& groups, const GPULaunchSize& local,
                                        GPUBufferHandle buffer, int64_t offset, uint32_t count) {
    const void* const values[] = {buffer, &offset, &count};
    encodeDispatch(kernelIndex(22), groups, local, values, filter_arguments::kZeroWords16);
}

void GPUFilterKernelsMetal::fillFloats(const GPULaunchSize& groups, const GPULaunchSize& local,
                                       GPUBufferHandle buffer, int64_t offset, float value,
                                       uint32_t count) {
    const void* const values[] = {buffer, &offset, &value, &count};
    encodeDispatch(kernelIndex(24), groups, local, values, filter_arguments::kFillFloats);
}

void GPUFilterKernelsMetal::zeroWords4(const GPULaunchSize& groups, const GPULaunchSize& local,
                                       GPUBufferHandle buffer, int64_t offset, uint32_t count) {
    const void* const values[] = {buffer, &offset, &count};
    encodeDispatch(kernelIndex(28), groups, local, values, filter_arguments::kZeroWords4);
}

void GPUFilterKernelsMetal::fillFloat4(const GPULaunchSize& groups, const GPULaunchSize& local,
                                       GPUBufferHandle buffer, int64_t offset, float value,
                                       uint32_t count) {
    const void* const values[] = {buffer, &offset, &value, &count};
    encodeDispatch(kernelIndex(43), groups, local, values, filter_arguments::kFillFloat4);
}

void GPUFilterKernelsMetal::bytesToFloats(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle source,
                                int64_t sourceOffset, GPUBufferHandle destination, int64_t destinationOffset,
                                uint32_t count) {
    const void* const values[] = {source, &sourceOffset, destination, &destinationOffset, &count};
    encodeDispatch(kernelIndex(61), groups, local, values, filter_arguments::kBytesToFloats);
}

void GPUFilterKernelsMetal::wordsToFloats(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle source,
                                int64_t sourceOffset, GPUBufferHandle destination, int64_t destinationOffset,
                                uint32_t count) {
    const void* const values[] = {source, &sourceOffset, destination, &destinationOffset, &count};
    encodeDispatch(kernelIndex(59), groups, local, values, filter_arguments::kWordsToFloats);
}

void GPUFilterKernelsMetal::copyFloatsIn(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle source,
                                int64_t sourceOffset, GPUBufferHandle destination, int64_t destinationOffset,
                                uint32_t count) {
    const void* const values[] = {source, &sourceOffset, destination, &destinationOffset, &count};
    encodeDispatch(kernelIndex(35), groups, local, values, filter_arguments::kCopyFloatsIn);
}

void GPUFilterKernelsMetal::floatsToBytes(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle source,
                                int64_t sourceOffset, GPUBufferHandle destination, int64_t destinationOffset,
                                uint32_t count) {
    const void* const values[] = {source, &sourceOffset, destination, &destinationOffset, &count};
    encodeDispatch(kernelIndex(10), groups, local, values, filter_arguments::kFloatsToBytes);
}

void GPUFilterKernelsMetal::floatsToWords(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle source,
                                int64_t sourceOffset, GPUBufferHandle destination, int64_t destinationOffset,
                                uint32_t count) {
    const void* const values[] = {source, &sourceOffset, destination, &destinationOffset, &count};
    encodeDispatch(kernelIndex(29), groups, local, values, filter_arguments::kFloatsToWords);
}

void GPUFilterKernelsMetal::copyFloatsOut(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle source,
                                int64_t sourceOffset, GPUBufferHandle destination, int64_t destinationOffset,
                                uint32_t count) {
    const void* const values[] = {source, &sourceOffset, destination, &destinationOffset, &count};
    encodeDispatch(kernelIndex(57), groups, local, values, filter_arguments::kCopyFloatsOut);
}

void GPUFilterKernelsMetal::copyRectWords(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle source,
                                int64_t sourceOffset, uint32_t sourcePitch, GPUBufferHandle destination,
                                int64_t destinationOffset, uint32_t destinationPitch, uint32_t width,
                                uint32_t height) {
    const void* const values[] = {source, &sourceOffset, &sourcePitch, destination, &destinationOffset,
                                  &destinationPitch, &width, &height};
    encodeDispatch(kernelIndex(18), groups, local, values, filter_arguments::kCopyRectWords);
}

void GPUFilterKernelsMetal::copyRectBytes(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle source,
                                int64_t sourceOffset, uint32_t sourcePitch, GPUBufferHandle destination,
                                int64_t destinationOffset, uint32_t destinationPitch, uint32_t width,
                                uint32_t height) {
    const void* const values[] = {source, &sourceOffset, &sourcePitch, destination, &destinationOffset,
                                  &destinationPitch, &width, &height};
    encodeDispatch(kernelIndex(30), groups, local, values, filter_arguments::kCopyRectBytes);
}

void GPUFilterKernelsMetal::lumaFillBytes(const GPULaunchSize& groups, const GPULaunchSize& local,
                                  const std::array<GPUBufferHandle, 3>& planes,
                                  const std::array<int64_t, 3>& offsets, GPUBufferHandle luma,
                                  int64_t lumaOffset, uint32_t width, uint32_t height, uint32_t stride) {
    const void* const values[] = {planes[0], &offsets[0], planes[1], &offsets[1], planes[2], &offsets[2],
                                  luma,      &lumaOffset, &width,    &height,     &stride};
    encodeDispatch(kernelIndex(33), groups, local, values, filter_arguments::kLumaFillBytes);
}

void GPUFilterKernelsMetal::lumaFillWords(const GPULaunchSize& groups, const GPULaunchSize& local,
                                  const std::array<GPUBufferHandle, 3>& planes,
                                  const std::array<int64_t, 3>& offsets, GPUBufferHandle luma,
                                  int64_t lumaOffset, uint32_t width, uint32_t height, uint32_t stride) {
    const void* const values[] = {planes[0], &offsets[0], planes[1], &offsets[1], planes[2], &offsets[2],
                                  luma,      &lumaOffset, &width,    &height,     &stride};
    encodeDispatch(kernelIndex(26), groups, local, values, filter_arguments::kLumaFillWords);
}

void GPUFilterKernelsMetal::lumaFillFloats(const GPULaunchSize& groups, const GPULaunchSize& local,
                                  const std::array<GPUBufferHandle, 3>& planes,
                                  const std::array<int64_t, 3>& offsets, GPUBufferHandle luma,
                                  int64_t lumaOffset, uint32_t width, uint32_t height, uint32_t stride) {
    const void* const values[] = {planes[0], &offsets[0], planes[1], &offsets[1], planes[2], &offsets[2],
                                  luma,      &lumaOffset, &width,    &height,     &stride};
    encodeDispatch(kernelIndex(62), groups, local, values, filter_arguments::kLumaFillFloats);
}

void GPUFilterKernelsMetal::expandWeights(const GPULaunchSize& groups, const GPULaunchSize& local,
                                          GPUBufferHandle fine, int64_t fineOffset, GPUBufferHandle coarse,
                                          int64_t coarseOffset, uint32_t coarseWidth, uint32_t coarseHeight,
                                          uint32_t flags) {
    const void* const values[] = {fine, &fineOffset, coarse, &coarseOffset, &coarseWidth, &coarseHeight, &flags};
    encodeDispatch(kernelIndex(39), groups, local, values, filter_arguments::kExpandWeights);
}

void GPUFilterKernelsMetal::boxLines(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d,
                                     int64_t dOff, GPUBufferHandle x, int64_t xo, uint32_t width, uint32_t height,
                                     uint32_t radius, uint32_t kind, float slope) {
    const void* const values[] = {d, &dOff, x, &xo, &width, &height, &radius, &kind, &slope};
    encodeDispatch(kernelIndex(4), groups, local, values, filter_arguments::kBoxLines);
}

void GPUFilterKernelsMetal::directionMax(const GPULaunchSize& groups, const GPULaunchSize& local,
                                         const std::array<GPUBufferHandle, 8>& buffers,
                                         const std::array<int64_t, 8>& offsets, uint32_t k, uint32_t carried,
                                         uint32_t n) {
    const void* const values[] = {buffers[0], &offsets[0], buffers[1], &offsets[1], buffers[2], &offsets[2],
                                  buffers[3], &offsets[3], buffers[4], &offsets[4], buffers[5], &offsets[5],
                                  buffers[6], &offsets[6], buffers[7], &offsets[7], &k,         &carried,
                                  &n};
    encodeDispatch(kernelIndex(51), groups, local, values, filter_arguments::kDirectionMax);
}

void GPUFilterKernelsMetal::memorySelect(const GPULaunchSize& groups, const GPULaunchSize& local,
                                         const std::array<GPUBufferHandle, 6>& buffers,
                                         const std::array<int64_t, 6>& offsets, uint32_t n) {
    const void* const values[] = {buffers[0], &offsets[0], buffers[1], &offsets[1], buffers[2], &offsets[2],
                                  buffers[3], &offsets[3], buffers[4], &offsets[4], buffers[5], &offsets[5],
                                  &n};
    encodeDispatch(kernelIndex(67), groups, local, values, filter_arguments::kMemorySelect);
}

void GPUFilterKernelsMetal::structureMask(const GPULaunchSize& groups, const GPULaunchSize& local,
                                          GPUBufferHandle mask, int64_t maskOffset, GPUBufferHandle comp,
                                          int64_t compOffset, GPUBufferHandle s, int64_t sOffset, uint32_t flags,
                                          uint32_t n) {
    const void* const values[] = {mask, &maskOffset, comp, &compOffset, s, &sOffset, &flags, &n};
    encodeDispatch(kernelIndex(64), groups, local, values, filter_arguments::kStructureMask);
}

void GPUFilterKernelsMetal::colourTransform(const GPULaunchSize& groups, const GPULaunchSize& local,
                                            const std::array<GPUBufferHandle, 6>& buffers,
                                            const std::array<int64_t, 6>& offsets, uint32_t mode, uint32_t n) {
    const void* const values[] = {buffers[0], &offsets[0], buffers[1], &offsets[1], buffers[2], &offsets[2],
                                  buffers[3], &offsets[3], buffers[4], &offsets[4], buffers[5], &offsets[5],
                                  &mode,      &n};
    encodeDispatch(kernelIndex(56), groups, local, values, filter_arguments::kColourTransform);
}

void GPUFilterKernelsMetal::tileNoiseGuide(const GPULaunchSize& groups, const GPULaunchSize& local,
                                           const std::array<GPUBufferHandle, 7>& buffers,
                                           const std::array<int64_t, 7>& offsets, uint32_t band, uint32_t planes,
                                           uint32_t n) {
    const void* const values[] = {buffers[0], &offsets[0], buffers[1], &offsets[1], buffers[2], &offsets[2],
                                  buffers[3], &offsets[3], buffers[4], &offsets[4], buffers[5], &offsets[5],
                                  buffers[6], &offsets[6], &band,      &planes,    &n};
    encodeDispatch(kernelIndex(34), groups, local, values, filter_arguments::kTileNoiseGuide);
}

std::array<MetalProgramBlob, 2> GPUFilterKernelsMetalTraits::blobs() {
    using namespace gpu_programs;
    return {MetalProgramBlob{kFilterKernelsMetalWf32, kFilterKernelsMetalWf32_size},
            MetalProgramBlob{kFilterKernelsMetalWf64, kFilterKernelsMetalWf64_size}};
}

std::unique_ptr<GPUFilterKernelsMetal> GPUFilterKernelsMetalTraits::make(int32_t variant) {
    switch (variant) {
        case 0: return std::make_unique<GPUFilterKernelsMetalWf32>();
        case 1: return std::make_unique<GPUFilterKernelsMetalWf64>();
        default: return nullptr;
    }
}

}  // namespace brelka
