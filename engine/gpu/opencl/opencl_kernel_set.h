// The shared shape of the OpenCL kernel sets: program variants and their packed programs,
// the kernel-set object base (kernels created up front with their work-group limits, launches
// on the calling thread's current queue) and the module that plugs a set into the OpenCL
// back end's module table.
//
// A set provides a Traits type for OpenCLKernelSetModule:
//   using Set = <its interface>;                 // GPUFilterKernels...
//   using Object = <its OpenCL base>;            // derives Set; createKernels(device, slot,
//                                                // OpenCL device, program) -> bool
//   static GPUKernelSetTable<Set>& table();      // the per-device table it fills
//   static std::array<OpenCLProgramBlob, 4> blobs();  // packed programs, variants 0 to 3
//   static std::unique_ptr<Object> make(uint32_t variant);  // the leaf of a variant
#pragma once

#include "engine/runtime/locks.h"
#include "engine/gpu/gpu_kernel_arguments.h"
#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/gpu_kernel_sets.h"
#include "engine/gpu/opencl/gpu_opencl_api.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace brelka {

// The program variants, by index: the index selects the leaf class of a set.
inline constexpr std::array<std::string_view, 4> kOpenCLProgramVariants = {
    "LLVMIR_addr32_wf32", "LLVMIR_addr32_wf64", "LLVMIR_addr64_wf32", "LLVMIR_addr64_wf64"};
inline constexpr uint32_t kNoOpenCLVariant = 0xFFFFFFFF;

// The index of a variant name (exact match), or kNoOpenCLVariant.
uint32_t openCLVariantIndex(const char* name);

struct OpenCLProgramBlob {
    const unsigned char* data = nullptr;
    size_t size = 0;
};

// The unpacked programs of one module, unpacked on first demand under the engine's common
// critical section and shared by every context until released.
class OpenCLProgramCache {
public:
    // variant: the index of name (kNoOpenCLVariant when none); program and size: the unpacked
    // program and the unpacked size from the blob header (size 0 when unpacking failed).
    bool get(const std::array<OpenCLProgramBlob, 4>& blobs, const char* name, uint32_t& variant,
             const uint8_t*& program, size_t& size);
    // Frees every unpacked program.
    void release();
    // Programs unpacked so far (for tests).
    int unpackCount() const { return unpacks_.load(); }

private:
    std::array<std::unique_ptr<uint8_t[]>, 4> programs_{};
    std::atomic<int> unpacks_{0};
};

// Sets the arguments (position i = maskedPositions[i] ^ (key * (i + 1)), 32-bit) and enqueues
// the kernel over groups x local on the calling thread's current queue, then marks that queue
// busy. Answers the OpenCL status; on failure `text` receives "A<position>" or "E".
cl_int launchOpenCLKernel(GPUApi& backEnd, cl_kernel kernel, const GPULaunchSize& groups,
                          const GPULaunchSize& local, std::span<const void* const> arguments,
                          std::span<const size_t> sizes, std::span<const uint32_t> maskedPositions,
                          uint32_t key, char (&text)[16]);

// One kernel of a set: its name in the program, its position in the object's kernel-handle
// array and its position in the work-group-size array.
struct OpenCLKernelEntry {
    const char* name;
    uint16_t kernelPosition;
    uint16_t sizePosition;
};

// One kernel argument as a launch sets it.
struct OpenCLKernelArgument {
    union {
        cl_mem memory;
        cl_ulong offset;
        cl_float real;
        cl_uint word;
    };
    size_t size;
};

// The data of every OpenCL kernel-set object.
class OpenCLKernelObject {
public:
    OpenCLKernelObject(std::span<cl_kernel> kernels, std::span<size_t> sizes)
        : kernels_(kernels), sizes_(sizes) {}
    ~OpenCLKernelObject();
    OpenCLKernelObject(const OpenCLKernelObject&) = delete;
    OpenCLKernelObject& operator=(const OpenCLKernelObject&) = delete;

    // Creates the kernels in the order given and reads their work-group limits; false at the
    // first failure (the kernels created so far stay until the destructor releases them).
    bool createKernels(uint8_t device, uint8_t slot, cl_device_id deviceId, cl_program program,
                       std::span<const OpenCLKernelEntry> entries);

    uint8_t device() const { return device_; }
    uint8_t slot() const { return slot_; }
    cl_kernel kernel(size_t position) const { return kernels_[position]; }

protected:
    // Launches the kernel at `kernelPosition`; a failure is written to the error log and
    // raised as GPUError (back end 1, the object's device, kind 1, the status, "A<n>"/"E",
    // `operation`).
    void launch(size_t kernelPosition, const char* operation, const GPULaunchSize& groups,
                const GPULaunchSize& local, std::span<const void* const> arguments,
                std::span<const size_t> sizes, std::span<const uint32_t> maskedPositions,
                uint32_t key) const;
    // The same for values in the order of the kernel's argument description (a buffer as the
    // address of its memory object, anything else as the address of its value), each set at the
    // parameter its description names with the size it gives (a buffer: a memory object's).
    void launch(size_t kernelPosition, const char* operation, const GPULaunchSize& groups,
                const GPULaunchSize& local, std::span<const void* const> values,
                std::span<const GPUKernelArgument> description) const;
    // The same for an argument list in the kernel's parameter order (positions 0, 1, … unmasked,
    // at most 32 arguments).
    void launch(size_t kernelPosition, const char* operation, const GPULaunchSize& groups,
                const GPULaunchSize& local, std::span<const OpenCLKernelArgument> arguments) const;

private:
    std::span<cl_kernel> kernels_;
    std::span<size_t> sizes_;
    uint8_t device_ = kNoGPUDevice;
    uint8_t slot_ = kNoGPUDevice;
    GPUApi* backEnd_ = nullptr;
};

// A set's OpenCL base: the interface plus the object data for N kernels.
template <class Set, size_t N>
class OpenCLKernelSetBase : public Set, public OpenCLKernelObject {
public:
    static constexpr size_t kKernels = N;
    OpenCLKernelSetBase() : OpenCLKernelObject(kernelHandles_, groupSizes_) {}
    const size_t* workGroupSizes() const override { return groupSizes_.data(); }
    size_t kernelCount() const override { return N; }

private:
    std::array<cl_kernel, N> kernelHandles_{};
    std::array<size_t, N> groupSizes_{};
};

// The module of one kernel set: its four callbacks for the OpenCL back end's module table.
template <class Traits>
class OpenCLKernelSetModule {
public:
    using Set = typename Traits::Set;

    static OpenCLKernelModule callbacks() {
        return OpenCLKernelModule{probe, getProgramVariant, createKernelSet, destroyKernelSet};
    }
    static void registerKernelSet() { registerOpenCLKernelModule(callbacks()); }
    // Frees the unpacked programs, then leaves the module table.
    static void unregisterKernelSet() {
        cache().release();
        unregisterOpenCLKernelModule(callbacks());
    }

    static bool probe(const char* variant) { return openCLVariantIndex(variant) != kNoOpenCLVariant; }

    static bool getProgramVariant(const char* name, int32_t& tag, const uint8_t*& program,
                                  size_t& size) {
        uint32_t variant = kNoOpenCLVariant;
        const bool found = cache().get(Traits::blobs(), name, variant, program, size);
        tag = static_cast<int32_t>(variant);
        return found;
    }

    // The leaf of the variant, its kernels created, stored in the table at the slot.
    static bool createKernelSet(uint8_t device, uint8_t slot, int32_t tag, cl_device_id deviceId,
                                cl_program program) {
        if (tag < 0 || tag > 3 || slot >= kGPUKernelSetSlots) return false;
        std::unique_ptr<OpenCLKernelSetObjectOf> object = Traits::make(static_cast<uint32_t>(tag));
        if (!object || !object->createKernels(device, slot, deviceId, program)) return false;
        delete Traits::table().take(slot);
        return Traits::table().store(slot, object.release());
    }

    static void destroyKernelSet(uint8_t slot) { delete Traits::table().take(slot); }

    static OpenCLProgramCache& cache() {
        static OpenCLProgramCache programs;
        return programs;
    }

private:
    using OpenCLKernelSetObjectOf = typename Traits::Object;
};

// Builds a kernel's argument list in its parameter order: a buffer is its handle followed by
// its element offset.
class OpenCLKernelArguments {
public:
    OpenCLKernelArguments& buffer(GPUBufferHandle handle, int64_t offset) {
        OpenCLKernelArgument memory{};
        memory.memory = static_cast<cl_mem>(handle);
        memory.size = sizeof(cl_mem);
        list_.push_back(memory);
        OpenCLKernelArgument elementOffset{};
        elementOffset.offset = static_cast<cl_ulong>(offset);
        elementOffset.size = sizeof(cl_ulong);
        list_.push_back(elementOffset);
        return *this;
    }
    template <size_t N>
    OpenCLKernelArguments& buffers(const std::array<GPUBufferHandle, N>& handles,
                                   const std::array<int64_t, N>& offsets) {
        for (size_t i = 0; i < N; ++i) buffer(handles[i], offsets[i]);
        return *this;
    }
    // A buffer handle alone (its offset passed elsewhere).
    OpenCLKernelArguments& handle(GPUBufferHandle handle) {
        OpenCLKernelArgument memory{};
        memory.memory = static_cast<cl_mem>(handle);
        memory.size = sizeof(cl_mem);
        list_.push_back(memory);
        return *this;
    }
    // A 64-bit value.
    OpenCLKernelArguments& wide(uint64_t value) {
        OpenCLKernelArgument a{};
        a.offset = static_cast<cl_ulong>(value);
        a.size = sizeof(cl_ulong);
        list_.push_back(a);
        return *this;
    }
    OpenCLKernelArguments& real(float value) {
        OpenCLKernelArgument a{};
        a.real = value;
        a.size = sizeof(cl_float);
        list_.push_back(a);
        return *this;
    }
    OpenCLKernelArguments& word(uint32_t value) {
        OpenCLKernelArgument a{};
        a.word = value;
        a.size = sizeof(cl_uint);
        list_.push_back(a);
        return *this;
    }
    template <class... Words>
    OpenCLKernelArguments& words(Words... values) {
        (word(static_cast<uint32_t>(values)), ...);
        return *this;
    }
    const std::vector<OpenCLKernelArgument>& list() const { return list_; }

private:
    std::vector<OpenCLKernelArgument> list_;
};

}  // namespace brelka
