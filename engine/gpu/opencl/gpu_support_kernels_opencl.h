// Kernel set D on OpenCL: the base with the set's kernel handles and work-group limits, one
// leaf per program variant, and the module that registers the set with the OpenCL back end.
#pragma once

#include "engine/gpu/gpu_support_kernels.h"
#include "engine/gpu/opencl/opencl_kernel_set.h"

#include <vector>

namespace brelka {

class GPUSupportKernelsOpenCL
    : public OpenCLKernelSetBase<GPUSupportKernels, kGPUSupportKernelCount> {
public:
    bool createKernels(uint8_t device, uint8_t slot, cl_device_id deviceId, cl_program program);

    void lumaHalve(const Size& g, const Size& l, Handle coarse, int64_t co, Handle fine, int64_t fo,
                   uint32_t fineStride, uint32_t coarseStride, uint32_t coarseWidth,
                   uint32_t coarseHeight) override;
    void lumaRowMean(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo,
                     uint32_t stride, uint32_t width, uint32_t height, uint32_t radius) override;
    void lumaMirrorRows(const Size& g, const Size& l, Handle plane, int64_t po, uint32_t stride,
                        uint32_t width, uint32_t height, uint32_t c) override;
    void lumaMirrorColumns(const Size& g, const Size& l, Handle plane, int64_t po, uint32_t stride,
                           uint32_t width, uint32_t height, uint32_t c) override;
    void lumaDetailTiles(const Size& g, const Size& l, Handle level, int64_t lo, Handle rowMeans,
                         int64_t ro, uint32_t stride, uint32_t width, uint32_t height,
                         uint32_t radius, uint32_t tileRows) override;
    void blockMeans(const Size& g, const Size& l, const std::array<Handle, 3>& planes,
                    const std::array<int64_t, 3>& offsets, uint32_t width, uint32_t height,
                    const std::array<Handle, 3>& means, const std::array<int64_t, 3>& meanOffsets,
                    uint32_t precision, uint32_t stride) override;
    void levelBlockNoise(const Size& g, const Size& l, const std::array<Handle, 3>& means,
                         const std::array<int64_t, 3>& offsets, Handle noise, int64_t noiseOffset, Handle tables,
                         uint32_t fineX, uint32_t fineY, uint64_t tableOffset, uint32_t blocksX,
                         uint32_t blocksY) override;
    void levelSearchA(const Size& g, const Size& l, const GPUMotionLevel& level, Handle parents, int64_t parentsOffset,
                      uint32_t parentsX, uint32_t parentsY, Handle noise, int64_t noiseOffset, bool refine,
                      float searchScale) override;
    void levelSearchB(const Size& g, const Size& l, const GPUMotionLevel& level, Handle parents, int64_t parentsOffset,
                      uint32_t parentsX, uint32_t parentsY, Handle noise, int64_t noiseOffset, bool refine,
                      float searchScale) override;
    void refineA(const Size& g, const Size& l, const GPUMotionLevel& level, Handle noise, int64_t noiseOffset,
                 float refineScale) override;
    void refineB(const Size& g, const Size& l, const GPUMotionLevel& level, Handle noise, int64_t noiseOffset,
                 float refineScale) override;
    void smoothPhase(const Size& g, const Size& l, const GPUMotionLevel& level, float factor) override;
    void compensatePlane(const Size& g, const Size& l, const GPUCompensatedPlane& plane) override;
    void blendWeights(const Size& g, const Size& l, const GPUCompensatedPlane& plane) override;
    void blendReciprocals(const Size& g, const Size& l, const GPUCompensatedPlane& plane) override;
    void normalisePlane(const Size& g, const Size& l, const GPUCompensatedPlane& plane) override;
    void compensatedMeans(const Size& g, const Size& l, const GPUCompensatedPlane& plane, Handle means,
                          int64_t meansOffset) override;
    void reliabilitySums(const Size& g, const Size& l, Handle blocks, int64_t blocksOffset, Handle partials,
                         int64_t partialsOffset, uint32_t count) override;
    void reliabilityMarks(const Size& g, const Size& l, Handle blocks, int64_t blocksOffset, Handle partials,
                          int64_t partialsOffset, uint64_t groups, uint32_t count) override;
    void fitSums(const Size& g, const Size& l, const GPUBrightnessFit& fit) override;
    void fitRecord(const Size& g, const Size& l, const GPUBrightnessFit& fit, Handle record, int64_t recordOffset,
                   uint32_t groups) override;
    void temporalBlockSads(const Size& g, const Size& l, Handle a, int64_t aOffset, Handle b, int64_t bOffset,
                           Handle partials, int64_t partialsOffset, uint64_t stride, uint64_t width,
                           uint64_t height, uint64_t blocksX, uint32_t count) override;
    void temporalDifference(const Size& g, const Size& l, Handle partials, int64_t partialsOffset, Handle record,
                            int64_t recordOffset, uint64_t count, uint32_t groups) override;

    using Argument = OpenCLKernelArgument;

private:
    void run(int slot, const Size& g, const Size& l, const std::vector<Argument>& arguments) const;
    void levelSearch(int slot, const Size& g, const Size& l, const GPUMotionLevel& level, Handle parents,
                     int64_t parentsOffset, uint32_t parentsX, uint32_t parentsY, Handle noise, int64_t noiseOffset,
                     bool refine, float searchScale) const;
    void refine(int slot, const Size& g, const Size& l, const GPUMotionLevel& level, Handle noise,
                int64_t noiseOffset, float refineScale) const;
};

// The leaves of the four program variants; their programs differ, their kernels do not.
class GPUSupportKernelsOpenCLAddr32Wf32 final : public GPUSupportKernelsOpenCL {};
class GPUSupportKernelsOpenCLAddr32Wf64 final : public GPUSupportKernelsOpenCL {};
class GPUSupportKernelsOpenCLAddr64Wf32 final : public GPUSupportKernelsOpenCL {};
class GPUSupportKernelsOpenCLAddr64Wf64 final : public GPUSupportKernelsOpenCL {};

struct GPUSupportKernelsOpenCLTraits {
    using Set = GPUSupportKernels;
    using Object = GPUSupportKernelsOpenCL;
    static GPUKernelSetTable<GPUSupportKernels>& table() { return supportKernelSets(); }
    static std::array<OpenCLProgramBlob, 4> blobs();
    static std::unique_ptr<GPUSupportKernelsOpenCL> make(uint32_t variant);
};

// registerKernelSet / unregisterKernelSet of set D on OpenCL.
using GPUSupportKernelsOpenCLModule = OpenCLKernelSetModule<GPUSupportKernelsOpenCLTraits>;

}  // namespace brelka
