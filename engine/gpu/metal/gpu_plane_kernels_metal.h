// Kernel set C on Metal: the base over the shared machinery, one leaf per library variant
// ("Metal_wf32", "Metal_wf64") and the module that registers the set with the Metal back
// end. The kernels are the OpenCL road's (same names, same parameters), built into the
// family's Metal libraries at build time; the launch operations pass the same argument lists
// as the OpenCL leaf, checked against the kernels' descriptions.
#pragma once

#include "engine/gpu/gpu_plane_kernels.h"
#include "engine/gpu/metal/metal_kernel_set.h"

namespace brelka {

class GPUPlaneKernelsMetal : public MetalKernelSetBase<GPUPlaneKernels, kGPUPlaneKernelCount> {
public:
    bool createPipelines(uint8_t device, uint8_t slot,
                         const std::shared_ptr<platform::metal::Device>& metalDevice,
                         const std::shared_ptr<platform::metal::Library>& library);

    void add(const Size& g, const Size& l, Handle a, int64_t ao, Handle b, int64_t bo,
             uint32_t reserved, uint32_t n) override;
    void toBytes(const Size& g, const Size& l, Handle bytes, int64_t bo, Handle x, int64_t xo,
                 float s, float t, uint32_t r0, uint32_t r1, uint32_t r2, uint32_t n) override;
    void rowBoxMeanPass(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x,
                             int64_t xo, uint32_t radius, uint32_t width, uint32_t n) override;
    void scaledProductAdd(const Size& g, const Size& l, Handle d, int64_t dOff, Handle a,
                          int64_t ao, Handle b, int64_t bo, Handle c, int64_t co, float k,
                          uint32_t reserved, uint32_t n) override;
    void rowMean3(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo,
                  uint32_t width, uint32_t height) override;
    void rowBoxMeanOfDeviation(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x,
                               int64_t xo, float k, uint32_t radius, uint32_t width,
                               uint32_t n) override;
    void reduce2x2(const Size& g, const Size& l, Handle coarse, int64_t co, Handle fine,
                   int64_t fo, uint32_t fineWidth, uint32_t fineHeight, uint32_t reserved,
                   uint32_t rows) override;
    void columnBoxMean(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo,
                       uint32_t radius, uint32_t width, uint32_t height) override;
    void fillBytes(const Size& g, const Size& l, Handle d, int64_t dOff, Handle unused,
                   int64_t uo, float value, uint32_t r0, uint32_t r1, uint32_t n) override;
    void affineProductAdd(const Size& g, const Size& l, Handle d, int64_t dOff, Handle a,
                          int64_t ao, Handle b, int64_t bo, Handle c, int64_t co, float s,
                          float t, uint32_t n) override;
    void weightedSum3(const Size& g, const Size& l, Handle d, int64_t dOff, Handle a, int64_t ao,
                      Handle b, int64_t bo, Handle c, int64_t co, float w0, float w1, float w2,
                      uint32_t n) override;
    void vectorStatistics(const Size& g, const Size& l, const std::array<Handle, 5>& x,
                          const std::array<int64_t, 5>& xo, const std::array<Handle, 5>& records,
                          const std::array<int64_t, 5>& ro, float m, uint32_t count,
                          uint32_t reserved, uint32_t n) override;
    void attenuateByRatio3(const Size& g, const Size& l, const std::array<Handle, 6>& p,
                           const std::array<int64_t, 6>& po, float k, uint32_t n) override;
    void rowBoxMean(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo,
                    uint32_t radius, uint32_t width, uint32_t n) override;
    void multiply(const Size& g, const Size& l, Handle a, int64_t ao, Handle b, int64_t bo,
                  uint32_t reserved, uint32_t n) override;
    void columnBoxMeanStrips(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x,
                             int64_t xo, uint32_t radius, uint32_t width, uint32_t height,
                             uint32_t rows) override;
    void columnMean3(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo,
                     uint32_t width, uint32_t height) override;
    void linearCombination(const Size& g, const Size& l, Handle a, int64_t ao, Handle b,
                           int64_t bo, float p, float q, uint32_t r0, uint32_t r1,
                           uint32_t n) override;
    void subtract(const Size& g, const Size& l, Handle a, int64_t ao, Handle b, int64_t bo,
                  uint32_t reserved, uint32_t n) override;
    void copyBytes(const Size& g, const Size& l, Handle d, int64_t dOff, Handle s, int64_t so,
                   const std::array<uint32_t, 6>& reserved, uint32_t n) override;
    void max(const Size& g, const Size& l, Handle a, int64_t ao, Handle b, int64_t bo,
             uint32_t reserved, uint32_t n) override;
    void reduce3x3(const Size& g, const Size& l, Handle coarse, int64_t co, Handle fine,
                   int64_t fo, float reservedF, uint32_t fineWidth, uint32_t fineHeight,
                   uint32_t reserved, uint32_t rows) override;
    void positivePartTimes(const Size& g, const Size& l, Handle d, int64_t dOff, Handle a,
                           int64_t ao, Handle b, int64_t bo, Handle c, int64_t co, uint32_t r0,
                           uint32_t r1, uint32_t r2, uint32_t n) override;
    void rowBoxMeanOfAbs(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x,
                         int64_t xo, float k, uint32_t radius, uint32_t width,
                         uint32_t n) override;
    void rowBoxMean2D(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo,
                      uint32_t radius, uint32_t width, uint32_t height) override;
    void blockStatistics32(const Size& g, const Size& l, const std::array<Handle, 5>& x,
                           const std::array<int64_t, 5>& xo, const std::array<Handle, 5>& records,
                           const std::array<int64_t, 5>& ro, uint32_t count, uint32_t pitch,
                           uint32_t blocksPerRow, uint32_t blocks) override;
    void clampedAffineTimes(const Size& g, const Size& l, Handle b, int64_t bo, Handle a,
                            int64_t ao, float s, float t, float lo, float hi, uint32_t r0,
                            uint32_t r1, uint32_t n) override;
    void copyRegion(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo,
                    uint32_t width, uint32_t pitch, uint32_t n) override;
    void scale(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo,
               float k, uint32_t reserved, uint32_t n) override;
    void localRms3x3(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo,
                     float k, uint32_t width, uint32_t height) override;
    void rmsAboutValues(const Size& g, const Size& l, Handle x, int64_t xo,
                        const std::array<Handle, 8>& out, const std::array<int64_t, 8>& oo,
                        const std::array<float, 8>& m, uint32_t reserved, uint32_t n) override;
    void reciprocalOffset(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x,
                          int64_t xo, float k, uint32_t reserved, uint32_t n) override;
    void rampTimes(const Size& g, const Size& l, Handle b, int64_t bo, Handle a, int64_t ao,
                   float gain, float offset, float lo, float hi, uint32_t r0, uint32_t r1,
                   uint32_t n) override;
    void ramp(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo,
              float gain, float offset, float lo, float hi, uint32_t reserved,
              uint32_t n) override;
    void divideOffset(const Size& g, const Size& l, Handle a, int64_t ao, Handle b, int64_t bo,
                      float k, uint32_t r0, uint32_t r1, uint32_t n) override;
    void expandAdd(const Size& g, const Size& l, Handle fine, int64_t fo, Handle coarse,
                   int64_t co, float k, uint32_t coarseWidth, uint32_t coarseHeight,
                   uint32_t flags, uint32_t rows) override;
    void expandMask(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo,
                    uint32_t width, uint32_t height, uint32_t flags) override;

private:
    void run(int slot, const Size& g, const Size& l, const MetalKernelArguments& arguments);
};

// The leaves of the two library variants; their libraries differ, their kernels do not.
class GPUPlaneKernelsMetalWf32 final : public GPUPlaneKernelsMetal {};
class GPUPlaneKernelsMetalWf64 final : public GPUPlaneKernelsMetal {};

struct GPUPlaneKernelsMetalTraits {
    using Set = GPUPlaneKernels;
    using Object = GPUPlaneKernelsMetal;
    static GPUKernelSetTable<GPUPlaneKernels>& table() { return planeKernelSets(); }
    static std::array<MetalProgramBlob, 2> blobs();
    static std::unique_ptr<GPUPlaneKernelsMetal> make(int32_t variant);
};

// registerKernelSet / unregisterKernelSet of set C on Metal.
using GPUPlaneKernelsMetalModule = MetalKernelSetModule<GPUPlaneKernelsMetalTraits>;
inline void registerPlaneKernelsMetal() { GPUPlaneKernelsMetalModule::registerKernelSet(); }
inline void unregisterPlaneKernelsMetal() { GPUPlaneKernelsMetalModule::unregisterKernelSet(); }

}  // namespace brelka
