// Kernel set D on Metal: the base over the shared machinery, one leaf per library variant
// ("Metal_wf32", "Metal_wf64") and the module that registers the set with the Metal back
// end. The kernels are the OpenCL road's (same names, same parameters), built into the
// family's Metal libraries at build time; the launch operations pass the same argument lists
// as the OpenCL leaf, checked against the kernels' descriptions.
#pragma once

#include "engine/gpu/gpu_support_kernels.h"
#include "engine/gpu/metal/metal_kernel_set.h"

namespace brelka {

// Declares the launches of the support kernels as overrides of the GPUSupportKernels interface,
// with no data members of its own. The private run() takes a slot and a prepared argument list,
// and the two other private helpers take a slot in front of a public launch's parameters.
class GPUSupportKernelsMetal : public MetalKernelSetBase<GPUSupportKernels, kGPUSupportKernelCount> {
public:
    bool createPipelines(uint8_t device, uint8_t slot,
                         const std::shared_ptr<platform::metal::Device>& metalDevice,
                         const std::shared_ptr<platform::metal::Library>& library);


    // The handles come coarse first, but the strides come fine first. Both strides are uint32_t,
    // so passing them in handle order compiles and exchanges them.
    void lumaHalve(const Size& g, const Size& l, Handle coarse, int64_t co, Handle fine, int64_t fo,
                   uint32_t fineStride, uint32_t coarseStride, uint32_t coarseWidth,
                   uint32_t coarseHeight) override;
    // One stride serves both d and x, so the two buffers must share the same row pitch; only their
    // offsets can differ.
    void lumaRowMean(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x, int64_t xo,
                     uint32_t stride, uint32_t width, uint32_t height, uint32_t radius) override;
    // Takes a single plane, so there is no separate destination buffer to give it.
    // lumaMirrorColumns has the same signature, and only the method name tells the two apart.
    void lumaMirrorRows(const Size& g, const Size& l, Handle plane, int64_t po, uint32_t stride,
                        uint32_t width, uint32_t height, uint32_t c) override;
    void lumaMirrorColumns(const Size& g, const Size& l, Handle plane, int64_t po, uint32_t stride,
                           uint32_t width, uint32_t height, uint32_t c) override;
    // A single stride is given for level and rowMeans together, while each has its own offset.
    void lumaDetailTiles(const Size& g, const Size& l, Handle level, int64_t lo, Handle rowMeans,
                         int64_t ro, uint32_t stride, uint32_t width, uint32_t height,
                         uint32_t radius, uint32_t tileRows) override;
    // The arrays are matched by index: offsets[1] goes with planes[1], and meanOffsets[1] with
    // means[1]. All three entries are present by type, and the one width, height and stride apply
    // to the whole call.
    void blockMeans(const Size& g, const Size& l, const std::array<Handle, 3>& planes,
                    const std::array<int64_t, 3>& offsets, uint32_t width, uint32_t height,
                    const std::array<Handle, 3>& means, const std::array<int64_t, 3>& meanOffsets,
                    uint32_t precision, uint32_t stride) override;
    // tables stands apart from its offset: tableOffset follows fineX and fineY, and it is unsigned
    // where the other offsets are signed.
    void levelBlockNoise(const Size& g, const Size& l, const std::array<Handle, 3>& means,
                         const std::array<int64_t, 3>& offsets, Handle noise, int64_t noiseOffset, Handle tables,
                         uint32_t fineX, uint32_t fineY, uint64_t tableOffset, uint32_t blocksX,
                         uint32_t blocksY) override;
    // Parameters are identical to those of levelSearchB, so the two can be exchanged at a call
    // without a compile error.
    void levelSearchA(const Size& g, const Size& l, const GPUMotionLevel& level, Handle parents, int64_t parentsOffset,
                      uint32_t parentsX, uint32_t parentsY, Handle noise, int64_t noiseOffset, bool refine,
                      float searchScale) override;
    void levelSearchB(const Size& g, const Size& l, const GPUMotionLevel& level, Handle parents, int64_t parentsOffset,
                      uint32_t parentsX, uint32_t parentsY, Handle noise, int64_t noiseOffset, bool refine,
                      float searchScale) override;
    // Takes the level and the noise but no parents, unlike the level searches.
    void refineA(const Size& g, const Size& l, const GPUMotionLevel& level, Handle noise, int64_t noiseOffset,
                 float refineScale) override;
    void refineB(const Size& g, const Size& l, const GPUMotionLevel& level, Handle noise, int64_t noiseOffset,
                 float refineScale) override;
    void smoothPhase(const Size& g, const Size& l, const GPUMotionLevel& level, float factor) override;
    // This launch and the next four take the same plane description by const reference, so one
    // description can serve the whole group and a launch cannot change it through that reference.
    void compensatePlane(const Size& g, const Size& l, const GPUCompensatedPlane& plane) override;
    void blendWeights(const Size& g, const Size& l, const GPUCompensatedPlane& plane) override;
    void blendReciprocals(const Size& g, const Size& l, const GPUCompensatedPlane& plane) override;
    void normalisePlane(const Size& g, const Size& l, const GPUCompensatedPlane& plane) override;
    // The means buffer is not part of the plane description and comes with its own offset.
    void compensatedMeans(const Size& g, const Size& l, const GPUCompensatedPlane& plane, Handle means,
                          int64_t meansOffset) override;
    void reliabilitySums(const Size& g, const Size& l, Handle blocks, int64_t blocksOffset, Handle partials,
                         int64_t partialsOffset, uint32_t count) override;
    // Takes the same two buffers as reliabilitySums plus groups, which is 64-bit here but 32-bit
    // in fitRecord and temporalDifference.
    void reliabilityMarks(const Size& g, const Size& l, Handle blocks, int64_t blocksOffset, Handle partials,
                          int64_t partialsOffset, uint64_t groups, uint32_t count) override;
    void fitSums(const Size& g, const Size& l, const GPUBrightnessFit& fit) override;
    // Uses the same fit description as fitSums and adds the record buffer and the group count.
    void fitRecord(const Size& g, const Size& l, const GPUBrightnessFit& fit, Handle record, int64_t recordOffset,
                   uint32_t groups) override;
    // Sizes are 64-bit and count is 32-bit; in temporalDifference it is the other way round, with
    // a 64-bit count and 32-bit groups.
    void temporalBlockSads(const Size& g, const Size& l, Handle a, int64_t aOffset, Handle b, int64_t bOffset,
                           Handle partials, int64_t partialsOffset, uint64_t stride, uint64_t width,
                           uint64_t height, uint64_t blocksX, uint32_t count) override;
    void temporalDifference(const Size& g, const Size& l, Handle partials, int64_t partialsOffset, Handle record,
                            int64_t recordOffset, uint64_t count, uint32_t groups) override;

private:
    // Expects the slot number as the table has it, not a zero-based position; the position comes
    // from the slot's entry.
    void run(int slot, const Size& g, const Size& l, const MetalKernelArguments& arguments);
    // Has the parameter list of levelSearchA and levelSearchB with the slot added in front.
    void levelSearch(int slot, const Size& g, const Size& l, const GPUMotionLevel& level, Handle parents,
                     int64_t parentsOffset, uint32_t parentsX, uint32_t parentsY, Handle noise, int64_t noiseOffset,
                     bool refine, float searchScale);
    // Mirrors refineA and refineB in the same way, with the slot as the one extra parameter.
    void refine(int slot, const Size& g, const Size& l, const GPUMotionLevel& level, Handle noise,
                int64_t noiseOffset, float refineScale);
};

// The leaves of the two library variants; their libraries differ, their kernels do not.
class GPUSupportKernelsMetalWf32 final : public GPUSupportKernelsMetal {};
class GPUSupportKernelsMetalWf64 final : public GPUSupportKernelsMetal {};

// Gives MetalKernelSetModule the interface type, the object type and three static functions, so
// the module code can stay common to the kernel sets.
struct GPUSupportKernelsMetalTraits {
    using Set = GPUSupportKernels;
    using Object = GPUSupportKernelsMetal;
    // The reference lets the module work on the table itself, so what it enters there is seen by
    // other users of supportKernelSets().
    static GPUKernelSetTable<GPUSupportKernels>& table() { return supportKernelSets(); }
    static std::array<MetalProgramBlob, 2> blobs();
    // Ownership passes to the caller; the pointer is null for a variant other than 0 or 1.
    static std::unique_ptr<GPUSupportKernelsMetal> make(int32_t variant);
};

// registerKernelSet / unregisterKernelSet of set D on Metal.
using GPUSupportKernelsMetalModule = MetalKernelSetModule<GPUSupportKernelsMetalTraits>;
// Defined inline so that several source files can include this header without a duplicate
// definition at link time.
inline void registerSupportKernelsMetal() { GPUSupportKernelsMetalModule::registerKernelSet(); }
inline void unregisterSupportKernelsMetal() { GPUSupportKernelsMetalModule::unregisterKernelSet(); }

}  // namespace brelka
