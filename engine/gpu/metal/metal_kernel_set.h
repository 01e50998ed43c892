// The shared machinery of the Metal kernel sets, written once for every family: the kernel
// slots with their pipelines and recycled argument buffers, pipeline creation from a family's
// library, one compute dispatch from a kernel's argument description, the family's two
// library variants ("Metal_wf32", "Metal_wf64") unpacked once for the module's life, and the
// module that plugs a family into the Metal back end as a program provider.
//
// A family provides a Traits type for MetalKernelSetModule:
//   using Set = <its interface>;                   // GPUFilterKernels...
//   using Object = <its Metal base>;               // derives Set and MetalKernelObject;
//                                                  // createPipelines(device, slot, Metal
//                                                  // device, library) -> bool
//   static GPUKernelSetTable<Set>& table();        // the per-device table it fills
//   static std::array<MetalProgramBlob, 2> blobs();  // packed libraries, variants 0 and 1
//   static std::unique_ptr<Object> make(int32_t variant);  // the leaf of a variant
#pragma once

#include "engine/runtime/locks.h"
#include "engine/gpu/gpu_kernel_arguments.h"
#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/gpu_kernel_sets.h"
#include "engine/gpu/metal/gpu_metal_api.h"

#include <array>
#include <atomic>
#include <cstring>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace brelka {

// The library variants, by index: the index selects the leaf class of a family.
inline constexpr std::array<const char*, 2> kMetalLibraryVariants = {"Metal_wf32", "Metal_wf64"};
inline constexpr int32_t kNoMetalVariant = -1;

// The index of a variant text (exact match), or kNoMetalVariant ("Metal_wf16" is none).
int32_t metalVariantIndex(const char* text);
// The variant text of a device: "Metal_wf" and the wavefront width of its name.
std::string metalVariantOfDevice(const char* deviceName);

struct MetalProgramBlob {
    const unsigned char* data = nullptr;
    size_t size = 0;
};

// The unpacked libraries of one family, unpacked on first demand under the engine's common
// critical section and shared by every context until released.
class MetalProgramCache {
public:
    // variant: the index of the variant text (-1 when none); data and size: the unpacked
    // library and the unpacked size from the blob header (0 when unpacking failed).
    bool get(const std::array<MetalProgramBlob, 2>& blobs, const char* variantText, int32_t& variant,
             const uint8_t*& data, size_t& size);
    void release();
    int unpackCount() const { return unpacks_.load(); }
    bool holdsAny() const;

private:
    std::array<std::unique_ptr<uint8_t[]>, 2> libraries_{};
    std::atomic<int> unpacks_{0};
};

// One kernel of a set: its function, pipeline and argument encoder, and the argument buffers
// in flight with the command buffers that use them (same order).
struct MetalKernelSlot {
    std::shared_ptr<platform::metal::Function> function;
    std::shared_ptr<platform::metal::ComputePipelineState> pipeline;
    std::shared_ptr<platform::metal::ArgumentEncoder> encoder;
    std::vector<std::shared_ptr<platform::metal::Buffer>> argumentBuffers;
    std::vector<std::shared_ptr<platform::metal::CommandBuffer>> commandBuffers;

    // Releases the argument buffers, the command buffers, the encoder, the pipeline and the
    // function, in that order.
    void release() noexcept;
};

// A kernel a set creates: its name in the library, its kernel index (slot - 2: the entry of
// the maximum-thread array) and its position in the interface's work-group-size array.
struct MetalKernelEntry {
    const char* name;
    uint16_t kernelIndex;
    uint16_t sizePosition;
};

// The values of one dispatch in the kernel's parameter order, built as the OpenCL road builds
// its argument lists (a buffer is its handle and its element offset): the families whose
// OpenCL leaves pass argument lists use the same calls. What each entry is (buffer, offset,
// scalar of 4 or 8 bytes) is kept, and the dispatch checks it against the kernel's
// description.
class MetalKernelArguments {
public:
    static constexpr size_t kCapacity = 64;  // the longest list is 52 (set D's slot 8)

    MetalKernelArguments& buffer(GPUBufferHandle handle, int64_t offset) {
        handle_(handle);
        return push(Shape::Offset, static_cast<uint64_t>(offset));
    }
    template <size_t N>
    MetalKernelArguments& buffers(const std::array<GPUBufferHandle, N>& handles,
                                  const std::array<int64_t, N>& offsets) {
        for (size_t i = 0; i < N; ++i) buffer(handles[i], offsets[i]);
        return *this;
    }
    // A buffer handle alone (bound at the offset its description gives).
    MetalKernelArguments& handle(GPUBufferHandle handle) {
        handle_(handle);
        return *this;
    }
    MetalKernelArguments& wide(uint64_t value) { return push(Shape::Wide, value); }
    MetalKernelArguments& real(float value) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return push(Shape::Word, bits);
    }
    MetalKernelArguments& word(uint32_t value) { return push(Shape::Word, value); }
    template <class... Words>
    MetalKernelArguments& words(Words... values) {
        (word(static_cast<uint32_t>(values)), ...);
        return *this;
    }

    std::span<const void* const> values() const { return {values_.data(), count_}; }
    // True when every entry is what the description expects at its place (and no entry was
    // dropped for want of room).
    bool matches(std::span<const GPUKernelArgument> description) const;

private:
    enum class Shape : uint8_t { Buffer, Offset, Word, Wide };

    MetalKernelArguments& handle_(GPUBufferHandle handle) {
        if (count_ == kCapacity) {
            overflow_ = true;
            return *this;
        }
        shapes_[count_] = Shape::Buffer;
        values_[count_++] = handle;
        return *this;
    }
    MetalKernelArguments& push(Shape shape, uint64_t value) {
        if (count_ == kCapacity) {
            overflow_ = true;
            return *this;
        }
        storage_[count_] = value;
        shapes_[count_] = shape;
        // A 4-byte value sits in the low bytes of its word on this (little-endian) host.
        values_[count_] = &storage_[count_];
        ++count_;
        return *this;
    }

    std::array<const void*, kCapacity> values_{};
    std::array<uint64_t, kCapacity> storage_{};
    std::array<Shape, kCapacity> shapes_{};
    size_t count_ = 0;
    bool overflow_ = false;
};

// The data of every Metal kernel-set object.
class MetalKernelObject {
public:
    MetalKernelObject(std::span<MetalKernelSlot> slots, std::span<uint64_t> maxThreads,
                      std::span<size_t> groupSizes)
        : slots_(slots), maxThreads_(maxThreads), groupSizes_(groupSizes) {}
    ~MetalKernelObject() = default;
    MetalKernelObject(const MetalKernelObject&) = delete;
    MetalKernelObject& operator=(const MetalKernelObject&) = delete;

    // Creates the functions and pipelines of the entries in order; false at the first failure,
    // after writing "Metal fail: newFunctionWithName - <name>" or "Metal fail:
    // newComputePipelineStateWithFunction - <name>" to the error log (what was made stays
    // until the destructor).
    bool createPipelines(uint8_t device, uint8_t slot, std::shared_ptr<platform::metal::Device> metalDevice,
                         const std::shared_ptr<platform::metal::Library>& library,
                         std::span<const MetalKernelEntry> entries);

    uint8_t device() const { return device_; }
    uint8_t slot() const { return slot_; }
    // The pipelines' maximum threads per threadgroup; entry k belongs to the kernel of slot k+2.
    const uint64_t* maxThreadsPerKernel() const { return maxThreads_.data(); }
    const MetalKernelSlot& kernelSlot(size_t kernelIndex) const { return slots_[kernelIndex]; }

protected:
    // Releases the device, then every kernel slot; the owner of the slots calls it before
    // they go.
    void releaseKernels() noexcept;

    // The device and back end the pipelines were made for (null before createPipelines).
    const std::shared_ptr<platform::metal::Device>& metalDevice() const { return metalDevice_; }
    GPUApi* backEnd() const { return backEnd_; }

    // One dispatch of the kernel at `kernelIndex`: `values` holds per argument the buffer
    // handle (kinds 2 to 4) or a pointer to the value (kinds 0 and 1); the two index columns
    // are unmasked with key1 and key2 (entry i: key times i+1, 32-bit, XORed).
    void encodeDispatch(size_t kernelIndex, const GPULaunchSize& grid, const GPULaunchSize& group,
                        std::span<const void* const> values, std::span<const GPUKernelArgument> arguments,
                        uint32_t key1 = 0, uint32_t key2 = 0);
    // The same from an argument list; a list that is not what the description expects is an
    // internal error (reported and raised as GPUError, nothing dispatched).
    void encodeDispatch(size_t kernelIndex, const GPULaunchSize& grid, const GPULaunchSize& group,
                        const MetalKernelArguments& arguments, std::span<const GPUKernelArgument> description,
                        const char* operation);

private:
    std::span<MetalKernelSlot> slots_;
    std::span<uint64_t> maxThreads_;
    std::span<size_t> groupSizes_;
    uint8_t device_ = kNoGPUDevice;
    uint8_t slot_ = kNoGPUDevice;
    std::shared_ptr<platform::metal::Device> metalDevice_;
    GPUApi* backEnd_ = nullptr;
};

// The constant tables a family uploads for its kernels (the SAD set's two): private buffers
// that grow to the largest upload and never shrink, each under its capacity limit.
class MetalConstantsStore {
public:
    static constexpr std::array<uint64_t, 2> kLimits = {30720, 128};

    // Copies `size` bytes into buffer `index` on the calling thread's current queue and
    // commits at once. A size above the buffer's limit or an index other than 0 or 1 is an
    // internal error: reported ("Assertion failed") and raised as GPUError, nothing uploaded.
    void upload(GPUApi& backEnd, platform::metal::Device& device, const void* bytes, uint32_t index,
                uint64_t size);
    // Raises like upload when buffer `index` was never uploaded (a kernel reading it would
    // read nothing); answers the buffer otherwise.
    const std::shared_ptr<platform::metal::Buffer>& requireUploaded(uint32_t index, const char* operation) const;

    const std::shared_ptr<platform::metal::Buffer>& buffer(uint32_t index) const { return buffers_[index]; }
    uint64_t size(uint32_t index) const { return sizes_[index]; }
    // Private buffers made so far (a smaller upload makes none).
    int allocations() const { return allocations_; }
    void release() noexcept;

private:
    std::array<std::shared_ptr<platform::metal::Buffer>, 2> buffers_{};
    std::array<uint64_t, 2> sizes_{};
    int allocations_ = 0;
};

// A family's Metal base: the interface plus the object data for N kernels.
template <class Set, size_t N>
class MetalKernelSetBase : public Set, public MetalKernelObject {
public:
    static constexpr size_t kKernels = N;
    MetalKernelSetBase() : MetalKernelObject(kernelSlots_, maxThreads_, groupSizes_) {}
    ~MetalKernelSetBase() override { releaseKernels(); }
    const size_t* workGroupSizes() const override { return groupSizes_.data(); }
    size_t kernelCount() const override { return N; }

private:
    std::array<MetalKernelSlot, N> kernelSlots_{};
    std::array<uint64_t, N> maxThreads_{};
    std::array<size_t, N> groupSizes_{};
};

// The module of one family: its four functions for the Metal back end's provider table.
template <class Traits>
class MetalKernelSetModule {
public:
    using Set = typename Traits::Set;

    static MetalProgramProvider provider() {
        return MetalProgramProvider{probeMetalVariant, getMetalProgram, createMetalKernelSet,
                                    destroyMetalKernelSet};
    }
    static void registerKernelSet() { registerMetalProgramProvider(provider()); }
    // Frees both unpacked libraries, then leaves the provider table.
    static void unregisterKernelSet() {
        cache().release();
        unregisterMetalProgramProvider(provider());
    }

    static bool probeMetalVariant(const char* deviceName) {
        return metalVariantIndex(metalVariantOfDevice(deviceName).c_str()) != kNoMetalVariant;
    }

    static bool getMetalProgram(const char* deviceName, int32_t& variant, const uint8_t*& data,
                                size_t& size) {
        return cache().get(Traits::blobs(), metalVariantOfDevice(deviceName).c_str(), variant, data, size);
    }

    // The leaf of the variant with its pipelines, stored in the table at the context slot.
    static bool createMetalKernelSet(uint8_t device, uint8_t slot, int32_t variant,
                                     const std::shared_ptr<platform::metal::Device>& metalDevice,
                                     const std::shared_ptr<platform::metal::Library>& library) {
        if (variant < 0 || variant > 1 || slot >= kGPUKernelSetSlots) return false;
        std::unique_ptr<typename Traits::Object> object = Traits::make(variant);
        if (!object || !object->createPipelines(device, slot, metalDevice, library)) return false;
        delete Traits::table().take(slot);
        return Traits::table().store(slot, object.release());
    }

    static void destroyMetalKernelSet(uint8_t slot) { delete Traits::table().take(slot); }

    static MetalProgramCache& cache() {
        static MetalProgramCache libraries;
        return libraries;
    }
};

}  // namespace brelka
