// Kernel set B on Metal: the base over the shared machinery, one leaf per library variant
// ("Metal_wf32", "Metal_wf64") and the module that registers the set with the Metal back
// end. The kernels are the OpenCL road's (same names, same parameters), built into the
// family's Metal libraries at build time.
#pragma once

#include "engine/gpu/gpu_filter_kernels.h"
#include "engine/gpu/metal/metal_kernel_set.h"

namespace brelka {

class GPUFilterKernelsMetal : public MetalKernelSetBase<GPUFilterKernels, kGPUFilterKernelCount> {
public:
    bool createPipelines(uint8_t device, uint8_t slot,
                         const std::shared_ptr<platform::metal::Device>& metalDevice,
                         const std::shared_ptr<platform::metal::Library>& library);

    void addPlanes(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d, int64_t dOff,
                   GPUBufferHandle a, int64_t ao, GPUBufferHandle b, int64_t bo, GPUBufferHandle spare,
                   uint64_t spareWords, uint32_t n) override;
    void subtractPlanes(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d, int64_t dOff,
                        GPUBufferHandle a, int64_t ao, GPUBufferHandle b, int64_t bo, uint32_t n) override;
    void blendPlanes(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d, int64_t dOff,
                     GPUBufferHandle a, int64_t ao, GPUBufferHandle b, int64_t bo, float p, float q,
                     uint32_t n) override;
    void divideOffsetPlanes(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d,
                            int64_t dOff, GPUBufferHandle a, int64_t ao, GPUBufferHandle b, int64_t bo, float k,
                            uint32_t n) override;
    void remapWeighted(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d, int64_t dOff,
                       GPUBufferHandle v, int64_t vo, GPUBufferHandle w, int64_t wo, float x0, float slope,
                       float lo, float hi, uint32_t n) override;
    void minMaxPartial(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle x, int64_t xo,
                       GPUBufferHandle partials, int64_t po, uint32_t n) override;
    void minMaxFinal(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle lows, int64_t lo,
                     GPUBufferHandle highs, int64_t ho, GPUBufferHandle record, int64_t ro, uint32_t n) override;
    void normaliseBytes(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d, int64_t dOff,
                        GPUBufferHandle x, int64_t xo, uint32_t stride, GPUBufferHandle record, int64_t ro,
                        uint32_t width, uint32_t height, uint32_t geometry) override;
    void linearRemap(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d, int64_t dOff,
                     GPUBufferHandle x, int64_t xo, float x0, float slope, float lo, float hi, uint32_t n) override;
    void levelMean(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d, int64_t dOff,
                   GPUBufferHandle x, int64_t xo, uint32_t width, uint32_t height, uint32_t step,
                   uint32_t absolute) override;
    void levelFinish(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d, int64_t dOff,
                     GPUBufferHandle x, int64_t xo, uint32_t n) override;
    void pairDifference3(const GPULaunchSize& groups, const GPULaunchSize& local, const GPUDifferenceArguments& a,
                         GPUBufferHandle out, int64_t oo, uint32_t n) override;
    void pairDifference1(const GPULaunchSize& groups, const GPULaunchSize& local, const GPUDifferenceArguments& a,
                         GPUBufferHandle out, int64_t oo, uint32_t n) override;
    void frameDifference3(const GPULaunchSize& groups, const GPULaunchSize& local, const GPUDifferenceArguments& a,
                          GPUBufferHandle difference, int64_t dOff, GPUBufferHandle weightA, int64_t ao,
                          GPUBufferHandle weightB, int64_t bo, uint32_t n) override;
    void frameDifference1(const GPULaunchSize& groups, const GPULaunchSize& local, const GPUDifferenceArguments& a,
                          GPUBufferHandle difference, int64_t dOff, GPUBufferHandle weightA, int64_t ao,
                          GPUBufferHandle weightB, int64_t bo, uint32_t n) override;
    void frameDifferenceEqual(const GPULaunchSize& groups, const GPULaunchSize& local,
                              const GPUDifferenceArguments& a, GPUBufferHandle difference, int64_t dOff,
                              GPUBufferHandle weightA, int64_t ao, GPUBufferHandle weightB, int64_t bo,
                              uint32_t n) override;
    void reduceMean2(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle coarse, int64_t co,
                     GPUBufferHandle fine, int64_t fo, uint32_t fineWidth, uint32_t fineHeight) override;
    void clampedRoot(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d,
                     int64_t dOff, GPUBufferHandle x, int64_t xo, uint32_t n) override;
    void squareValues(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d,
                      int64_t dOff, GPUBufferHandle x, int64_t xo, uint32_t n) override;
    void zeroWords16(const GPULaunchSize& groups, const GPULaunchSize& local,
                     GPUBufferHandle buffer, int64_t offset, uint32_t count) override;
    void fillFloats(const GPULaunchSize& groups, const GPULaunchSize& local,
                    GPUBufferHandle buffer, int64_t offset, float value, uint32_t count) override;
    void zeroWords4(const GPULaunchSize& groups, const GPULaunchSize& local,
                    GPUBufferHandle buffer, int64_t offset, uint32_t count) override;
    void fillFloat4(const GPULaunchSize& groups, const GPULaunchSize& local,
                    GPUBufferHandle buffer, int64_t offset, float value, uint32_t count) override;    void bytesToFloats(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle source,
                int64_t sourceOffset, GPUBufferHandle destination, int64_t destinationOffset,
                uint32_t count) override;
    void wordsToFloats(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle source,
                int64_t sourceOffset, GPUBufferHandle destination, int64_t destinationOffset,
                uint32_t count) override;
    void copyFloatsIn(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle source,
                int64_t sourceOffset, GPUBufferHandle destination, int64_t destinationOffset,
                uint32_t count) override;
    void floatsToBytes(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle source,
                int64_t sourceOffset, GPUBufferHandle destination, int64_t destinationOffset,
                uint32_t count) override;
    void floatsToWords(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle source,
                int64_t sourceOffset, GPUBufferHandle destination, int64_t destinationOffset,
                uint32_t count) override;
    void copyFloatsOut(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle source,
                int64_t sourceOffset, GPUBufferHandle destination, int64_t destinationOffset,
                uint32_t count) override;
    void copyRectWords(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle source,
                int64_t sourceOffset, uint32_t sourcePitch, GPUBufferHandle destination,
                int64_t destinationOffset, uint32_t destinationPitch, uint32_t width,
                uint32_t height) override;
    void copyRectBytes(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle source,
                int64_t sourceOffset, uint32_t sourcePitch, GPUBufferHandle destination,
                int64_t destinationOffset, uint32_t destinationPitch, uint32_t width,
                uint32_t height) override;
    void lumaFillBytes(const GPULaunchSize& groups, const GPULaunchSize& local,
                       const std::array<GPUBufferHandle, 3>& planes, const std::array<int64_t, 3>& offsets,
                       GPUBufferHandle luma, int64_t lumaOffset, uint32_t width, uint32_t height,
                       uint32_t stride) override;
    void lumaFillWords(const GPULaunchSize& groups, const GPULaunchSize& local,
                       const std::array<GPUBufferHandle, 3>& planes, const std::array<int64_t, 3>& offsets,
                       GPUBufferHandle luma, int64_t lumaOffset, uint32_t width, uint32_t height,
                       uint32_t stride) override;
    void lumaFillFloats(const GPULaunchSize& groups, const GPULaunchSize& local,
                        const std::array<GPUBufferHandle, 3>& planes, const std::array<int64_t, 3>& offsets,
                        GPUBufferHandle luma, int64_t lumaOffset, uint32_t width, uint32_t height,
                        uint32_t stride) override;
    void expandWeights(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle fine,
                       int64_t fineOffset, GPUBufferHandle coarse, int64_t coarseOffset, uint32_t coarseWidth,
                       uint32_t coarseHeight, uint32_t flags) override;
    void boxLines(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d, int64_t dOff,
                  GPUBufferHandle x, int64_t xo, uint32_t width, uint32_t height, uint32_t radius, uint32_t kind,
                  float slope) override;
    void directionMax(const GPULaunchSize& groups, const GPULaunchSize& local,
                      const std::array<GPUBufferHandle, 8>& buffers, const std::array<int64_t, 8>& offsets,
                      uint32_t k, uint32_t carried, uint32_t n) override;
    void powerWeights(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d, int64_t dOff,
                      GPUBufferHandle x, int64_t xo, float e, uint32_t n) override;
    void accumulateWeighted(const GPULaunchSize& groups, const GPULaunchSize& local,
                            const std::array<GPUBufferHandle, 8>& buffers, const std::array<int64_t, 8>& offsets,
                            float k, uint32_t n) override;
    void memorySelect(const GPULaunchSize& groups, const GPULaunchSize& local,
                      const std::array<GPUBufferHandle, 6>& buffers, const std::array<int64_t, 6>& offsets,
                      uint32_t n) override;
    void structureMask(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle mask,
                       int64_t maskOffset, GPUBufferHandle comp, int64_t compOffset, GPUBufferHandle s,
                       int64_t sOffset, uint32_t flags, uint32_t n) override;
    void colourTransform(const GPULaunchSize& groups, const GPULaunchSize& local,
                         const std::array<GPUBufferHandle, 6>& buffers, const std::array<int64_t, 6>& offsets,
                         uint32_t mode, uint32_t n) override;
    void tileNoiseGuide(const GPULaunchSize& groups, const GPULaunchSize& local,
                        const std::array<GPUBufferHandle, 7>& buffers, const std::array<int64_t, 7>& offsets,
                        uint32_t band, uint32_t planes, uint32_t n) override;

private:
    void encodeDifference(int slot, const GPULaunchSize& groups, const GPULaunchSize& local,
                          const GPUDifferenceArguments& a, std::span<const GPUBufferHandle> outputs,
                          std::span<const int64_t> offsets, uint32_t n);
};

// The leaves of the two library variants; their libraries differ, their kernels do not.
class GPUFilterKernelsMetalWf32 final : public GPUFilterKernelsMetal {};
class GPUFilterKernelsMetalWf64 final : public GPUFilterKernelsMetal {};

struct GPUFilterKernelsMetalTraits {
    using Set = GPUFilterKernels;
    using Object = GPUFilterKernelsMetal;
    static GPUKernelSetTable<GPUFilterKernels>& table() { return filterKernelSets(); }
    static std::array<MetalProgramBlob, 2> blobs();
    static std::unique_ptr<GPUFilterKernelsMetal> make(int32_t variant);
};

// registerKernelSet / unregisterKernelSet of set B on Metal.
using GPUFilterKernelsMetalModule = MetalKernelSetModule<GPUFilterKernelsMetalTraits>;
inline void registerFilterKernelsMetal() { GPUFilterKernelsMetalModule::registerKernelSet(); }
inline void unregisterFilterKernelsMetal() { GPUFilterKernelsMetalModule::unregisterKernelSet(); }

}  // namespace brelka
