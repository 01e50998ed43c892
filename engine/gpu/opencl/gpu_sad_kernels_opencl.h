// Kernel set A on OpenCL: the base with the set's kernel handles, work-group limits and
// constant buffers, one leaf per program variant, and the module that registers the set.
#pragma once

#include "engine/gpu/gpu_sad_kernels.h"
#include "engine/gpu/opencl/opencl_kernel_set.h"

namespace brelka {

// Owns its constant buffers: a non-null handle in constants_ was created by uploadConstants and is
// released there when outgrown, or else in the destructor. The launch methods only read this
// state.
class GPUSADKernelsOpenCL : public OpenCLKernelSetBase<GPUSADKernels, kGPUSADKernelCount> {
public:
    ~GPUSADKernelsOpenCL() override;

    // Call before the first launch; on false the object may hold an incomplete set of kernels and
    // must not launch.
    bool createKernels(uint8_t device, uint8_t slot, cl_device_id deviceId, cl_program program);

    // Needs an earlier upload to buffer 0 and raises an invariant error without it. As in the
    // other launches, g counts work groups and l gives the work items in each group.
    void patternMean(const Size& g, const Size& l, Handle estimate, int64_t eo, Handle source,
                     int64_t so, uint32_t width, uint32_t height, uint32_t entry, uint32_t count,
                     uint32_t n) override;
    void blockSADs16(const Size& g, const Size& l, Handle plane, int64_t po, Handle sads,
                     int64_t so, Handle table, int64_t to, int64_t pitch, int64_t stride,
                     uint32_t width, uint32_t height, uint32_t count, uint32_t capacity) override;
    void blockSADs32(const Size& g, const Size& l, Handle plane, int64_t po, Handle sads,
                     int64_t so, Handle table, int64_t to, int64_t pitch, int64_t stride,
                     uint32_t width, uint32_t height, uint32_t count, uint32_t capacity) override;

    void spreadSelection(const Size& g, const Size& l, Handle sads, int64_t so, Handle lists,
                         int64_t lo, Handle sums, int64_t su, Handle table, int64_t to,
                         int64_t sadStride, int64_t listStride, int64_t r0, int64_t r1, uint32_t K,
                         uint32_t M, uint32_t radius, uint32_t blocks, uint32_t count,
                         uint32_t capacity) override;

    // Needs an earlier upload to buffer 1, tested in the same way.
    void directionSelection(const Size& g, const Size& l, Handle sads, int64_t so, Handle lists,
                            int64_t lo, Handle directions, int64_t dOff, Handle bins, int64_t bo,
                            Handle table, int64_t to, int64_t sadStride, int64_t listStride,
                            int64_t binBase, uint32_t K, uint32_t dirBins, uint32_t blocks,
                            uint32_t capacity) override;
    void contrastWeights(const Size& g, const Size& l, Handle sums, int64_t su, Handle weights,
                         int64_t wo, int64_t K, int64_t M, float low, float high, float strength,
                         uint32_t blocks) override;
    void weightAgreement(const Size& g, const Size& l, Handle in, int64_t io, Handle directions,
                         int64_t dOff, Handle out, int64_t oo, float limit, float agreementLow,
                         float agreementHigh, float tolerance, uint32_t columns,
                         uint32_t rows) override;

    void blockAccumulate(const Size& g, const Size& l, Handle destination, int64_t dOff,
                         Handle source, int64_t so, uint32_t width, uint32_t height,
                         uint32_t pitch, uint32_t code, Handle tent, int64_t to, Handle lists,
                         int64_t lo, Handle weights, int64_t wo, Handle norm, int64_t no,
                         Handle refused, int64_t ro) override;

    // buffer is 0 or 1, and bytes at most that buffer's entry in kGPUSADConstantCapacity; other
    // values raise an invariant error before OpenCL is called. data is no longer needed after the
    // return.
    void uploadConstants(const void* data, int buffer, uint32_t bytes) override;
    // Counts buffer creations, not uploads: an upload that fits the existing buffer leaves the
    // number unchanged.
    int constantAllocations() const override { return allocations_; }

private:
    void blockSADs(int slot, const Size& g, const Size& l, Handle plane, int64_t po, Handle sads,
                   int64_t so, Handle table, int64_t to, int64_t pitch, int64_t stride,
                   uint32_t width, uint32_t height, uint32_t count, uint32_t capacity) const;
    // Declared noreturn because it ends in a throw; uploadConstants relies on that to go no
    // further after a failed OpenCL call.
    [[noreturn]] void raise(cl_int status, const char* location) const;

    // Index 0 holds the patterns and index 1 the bin counts. Null means not created, which
    // patternMean and directionSelection test for.
    std::array<cl_mem, 2> constants_{};
    // Byte size each buffer was created with, not the length of the last upload; 0 exactly when
    // the handle is null.
    std::array<uint32_t, 2> constantSizes_{};
    int allocations_ = 0;
};

// The leaves of the four program variants; their programs differ, their kernels do not.
class GPUSADKernelsOpenCLAddr32Wf32 final : public GPUSADKernelsOpenCL {};
class GPUSADKernelsOpenCLAddr32Wf64 final : public GPUSADKernelsOpenCL {};
class GPUSADKernelsOpenCLAddr64Wf32 final : public GPUSADKernelsOpenCL {};
class GPUSADKernelsOpenCLAddr64Wf64 final : public GPUSADKernelsOpenCL {};

// Gives the module template what is particular to this kernel set: its types, table, programs and
// factory.
struct GPUSADKernelsOpenCLTraits {
    using Set = GPUSADKernels;
    using Object = GPUSADKernelsOpenCL;
    static GPUKernelSetTable<GPUSADKernels>& table() { return sadKernelSets(); }
    static std::array<OpenCLProgramBlob, 4> blobs();
    static std::unique_ptr<GPUSADKernelsOpenCL> make(uint32_t variant);
};

// registerKernelSet / unregisterKernelSet of set A on OpenCL.
using GPUSADKernelsOpenCLModule = OpenCLKernelSetModule<GPUSADKernelsOpenCLTraits>;

}  // namespace brelka
