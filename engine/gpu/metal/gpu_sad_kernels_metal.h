// Kernel set A on Metal: the base over the shared machinery with the set's constants store,
// one leaf per library variant ("Metal_wf32", "Metal_wf64") and the module that registers
// the set with the Metal back end. The kernels are the OpenCL road's (same names, same
// parameters), built into the family's Metal libraries at build time.
#pragma once

#include "engine/gpu/gpu_sad_kernels.h"
#include "engine/gpu/metal/metal_kernel_set.h"

namespace brelka {

// Implements the launch interface of GPUSADKernels and adds one piece of state, the constants
// store. That store links the calls: uploadConstants() writes it, patternMean() and
// directionSelection() read it, and the destructor releases it.
class GPUSADKernelsMetal : public MetalKernelSetBase<GPUSADKernels, kGPUSADKernelCount> {
public:
    // The body runs before the members and the base are destroyed, so the store is released while
    // the base part of the object still exists.
    ~GPUSADKernelsMetal() override { constants_.release(); }

    bool createPipelines(uint8_t device, uint8_t slot,
                         const std::shared_ptr<platform::metal::Device>& metalDevice,
                         const std::shared_ptr<platform::metal::Library>& library);

    // Reads constant buffer 0 besides its two handles, so that buffer has to be uploaded first.
    // Each handle is followed by its own offset.
    void patternMean(const Size& g, const Size& l, Handle estimate, int64_t eo, Handle source,
                     int64_t so, uint32_t width, uint32_t height, uint32_t entry, uint32_t count,
                     uint32_t n) override;
    // Same parameters as blockSADs32; the choice of method alone selects the kernel.
    void blockSADs16(const Size& g, const Size& l, Handle plane, int64_t po, Handle sads,
                     int64_t so, Handle table, int64_t to, int64_t pitch, int64_t stride,
                     uint32_t width, uint32_t height, uint32_t count, uint32_t capacity) override;
    void blockSADs32(const Size& g, const Size& l, Handle plane, int64_t po, Handle sads,
                     int64_t so, Handle table, int64_t to, int64_t pitch, int64_t stride,
                     uint32_t width, uint32_t height, uint32_t count, uint32_t capacity) override;
    // Reads constant buffer 1 as well, which does not show in the parameter list. The length of a
    // bins row is also absent, because the implementation supplies it.
    void directionSelection(const Size& g, const Size& l, Handle sads, int64_t so, Handle lists,
                            int64_t lo, Handle directions, int64_t dOff, Handle bins, int64_t bo,
                            Handle table, int64_t to, int64_t sadStride, int64_t listStride,
                            int64_t binBase, uint32_t K, uint32_t dirBins, uint32_t blocks,
                            uint32_t capacity) override;
    // K and M are int64_t in this launch and uint32_t in directionSelection and spreadSelection,
    // where those names occur.
    void contrastWeights(const Size& g, const Size& l, Handle sums, int64_t su, Handle weights,
                         int64_t wo, int64_t K, int64_t M, float low, float high, float strength,
                         uint32_t blocks) override;
    void weightAgreement(const Size& g, const Size& l, Handle in, int64_t io, Handle directions,
                         int64_t dOff, Handle out, int64_t oo, float limit, float agreementLow,
                         float agreementHigh, float tolerance, uint32_t columns,
                         uint32_t rows) override;
    // The trailing six values are all uint32_t, so the compiler accepts them in a wrong order.
    void spreadSelection(const Size& g, const Size& l, Handle sads, int64_t so, Handle lists,
                         int64_t lo, Handle sums, int64_t su, Handle table, int64_t to,
                         int64_t sadStride, int64_t listStride, int64_t r0, int64_t r1, uint32_t K,
                         uint32_t M, uint32_t radius, uint32_t blocks, uint32_t count,
                         uint32_t capacity) override;
    void blockAccumulate(const Size& g, const Size& l, Handle destination, int64_t dOff,
                         Handle source, int64_t so, uint32_t width, uint32_t height,
                         uint32_t pitch, uint32_t code, Handle tent, int64_t to, Handle lists,
                         int64_t lo, Handle weights, int64_t wo, Handle norm, int64_t no,
                         Handle refused, int64_t ro) override;

    // buffer selects the constant buffer: 0 for patternMean(), 1 for directionSelection(). The
    // index is converted to unsigned on the way to the store, so -1 arrives as 4294967295. Raises
    // an invariant error when the back end or the Metal device is absent.
    void uploadConstants(const void* data, int buffer, uint32_t bytes) override;
    // Passes on the store's own count; this class keeps none.
    int constantAllocations() const override { return constants_.allocations(); }

private:
    // Takes the slot number, not the kernel index; the subtraction of 2 happens inside.
    void blockSADs(int slot, const Size& g, const Size& l, Handle plane, int64_t po, Handle sads,
                   int64_t so, Handle table, int64_t to, int64_t pitch, int64_t stride,
                   uint32_t width, uint32_t height, uint32_t count, uint32_t capacity);

    // Belongs to this object alone, so constants uploaded through one kernel set object do not
    // reach another.
    MetalConstantsStore constants_;
};

// The leaves of the two library variants; their libraries differ, their kernels do not.
class GPUSADKernelsMetalWf32 final : public GPUSADKernelsMetal {};
class GPUSADKernelsMetalWf64 final : public GPUSADKernelsMetal {};

// Compile-time description of the set for MetalKernelSetModule, which takes its types and
// functions from here; nothing in it needs an instance.
struct GPUSADKernelsMetalTraits {
    using Set = GPUSADKernels;
    using Object = GPUSADKernelsMetal;
    // Returns a reference, so changes made through it reach the shared table and not a copy.
    static GPUKernelSetTable<GPUSADKernels>& table() { return sadKernelSets(); }
    static std::array<MetalProgramBlob, 2> blobs();
    // The result is held by the common base type, and the overridden destructor is virtual, so
    // deleting it destroys the leaf correctly.
    static std::unique_ptr<GPUSADKernelsMetal> make(int32_t variant);
};

// registerKernelSet / unregisterKernelSet of set A on Metal.
using GPUSADKernelsMetalModule = MetalKernelSetModule<GPUSADKernelsMetalTraits>;
inline void registerSADKernelsMetal() { GPUSADKernelsMetalModule::registerKernelSet(); }
inline void unregisterSADKernelsMetal() { GPUSADKernelsMetalModule::unregisterKernelSet(); }

}  // namespace brelka
