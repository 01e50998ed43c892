/*
 * Creates Metal compute pipelines, encodes dispatches on them, and holds the unpacked libraries
 * and private constant buffers of a kernel family. A variant text gives an index, the cache
 * unpacks the blob of that index, and createPipelines fills the slots that encodeDispatch later
 * reads, so creation must have succeeded before a dispatch. Each slot pairs argument buffers with
 * command buffers in two lists, oldest first, so that finished memory can be reused. The library
 * cache works under the common critical section, while slots and constants take no lock here.
 * Creation reports failure by returning false; dispatch and upload raise GPUError.
 */
#include "engine/gpu/metal/metal_kernel_set.h"

#include "engine/runtime/error_log.h"
#include "engine/runtime/zk_static.h"
#include "engine/gpu/gpu_program.h"
#include "engine/gpu/gpu_program_format.h"

#include <cstring>

namespace brelka {
namespace {

namespace mtl = platform::metal;

constexpr size_t kLogTextLength = 1023;

void logCreationFailure(const char* what, const char* name) {
    std::string text = std::string("Metal fail: ") + what + " - " + name;
    // The kernel name adds an open-ended length, so the text is cut to its first 1023 characters.
    if (text.size() > kLogTextLength) text.resize(kLogTextLength);
    writeErrorLog(text.c_str(), "createPipelines", -1);
}

// Each component passes through 32 bits unsigned before it is widened, so a component of -1
// becomes 4294967295 and not 2^64 - 1.
mtl::Size widen(const GPULaunchSize& size) {
    return {static_cast<uint64_t>(static_cast<uint32_t>(size.x)),
            static_cast<uint64_t>(static_cast<uint32_t>(size.y)),
            static_cast<uint64_t>(static_cast<uint32_t>(size.z))};
}

}  // namespace

int32_t metalVariantIndex(const char* text) {
    if (!text) return kNoMetalVariant;
    for (size_t i = 0; i < kMetalLibraryVariants.size(); ++i) {
        if (std::strcmp(kMetalLibraryVariants[i], text) == 0) return static_cast<int32_t>(i);
    }
    return kNoMetalVariant;
}

// A width without a library still gives a text here; metalVariantIndex is what turns it down.
std::string metalVariantOfDevice(const char* deviceName) {
    return "Metal_wf" + std::to_string(getMetalWavefrontWidth(deviceName));
}

// --- libraries ---

bool MetalProgramCache::get(const std::array<MetalProgramBlob, 2>& blobs, const char* variantText,
                            int32_t& variant, const uint8_t*& data, size_t& size) {
    // The outputs are reset before the first exit, so an unknown variant leaves -1, null and 0 and
    // no stale values.
    variant = kNoMetalVariant;
    data = nullptr;
    size = 0;
    const int32_t index = metalVariantIndex(variantText);
    if (index == kNoMetalVariant) return false;
    // Set before unpacking: a false result with a variant of 0 or 1 means the library could not be
    // had, while -1 means the text matched none.
    variant = index;
    const MetalProgramBlob& blob = blobs[static_cast<size_t>(index)];
    // The cache keeps only the bytes, so the size is read from the packed header on every call.
    // The length check keeps that read inside a blob shorter than its header.
    if (blob.data && blob.size >= gpu_program::kHeaderSize) {
        size = gpu_program::readUint32(blob.data + gpu_program::kUnpackedSizeOffset);
    }
    // Held across the unpacking, so a second thread asking for the same variant waits and then
    // finds the cached copy.
    LockGuard<CriticalSection> guard(commonCriticalSection());
    std::unique_ptr<uint8_t[]>& cached = libraries_[static_cast<size_t>(index)];
    // A failed unpacking leaves the entry empty, and the next call tries again.
    if (!cached && blob.data) {
        UnpackedGPUProgram unpacked = unpackGPUProgram({blob.data, blob.size});
        if (unpacked) {
            cached = std::move(unpacked.data);
            ++unpacks_;
        }
    }
    // The caller borrows this pointer; the cache keeps ownership, and release() ends its validity.
    data = cached.get();
    if (!data) size = 0;
    return data != nullptr;
}

// Pointers handed out by get dangle after this. A later get unpacks again and raises the unpack
// count, which is not reset here.
void MetalProgramCache::release() {
    LockGuard<CriticalSection> guard(commonCriticalSection());
    for (auto& library : libraries_) library.reset();
}

bool MetalProgramCache::holdsAny() const {
    LockGuard<CriticalSection> guard(commonCriticalSection());
    return libraries_[0] != nullptr || libraries_[1] != nullptr;
}

// --- kernel slots ---

void MetalKernelSlot::release() noexcept {
    argumentBuffers.clear();
    commandBuffers.clear();
    encoder.reset();
    pipeline.reset();
    function.reset();
}

// The slots are seen only through a span, so this must run while the owner's arrays still exist.
// The destructor of this base would be too late, because members of the derived class are
// destroyed before it runs.
void MetalKernelObject::releaseKernels() noexcept {
    metalDevice_.reset();
    for (MetalKernelSlot& slot : slots_) slot.release();
}

bool MetalKernelObject::createPipelines(uint8_t device, uint8_t slot,
                                        std::shared_ptr<mtl::Device> metalDevice,
                                        const std::shared_ptr<mtl::Library>& library,
                                        std::span<const MetalKernelEntry> entries) {
    device_ = device;
    slot_ = slot;
    metalDevice_ = std::move(metalDevice);
    backEnd_ = gpuBackEnd(kGPUBackEndMetal);
    // Cleared first, so after a failure the kernels that were not reached show 0 and no limits
    // from an earlier creation.
    std::fill(maxThreads_.begin(), maxThreads_.end(), 0);
    std::fill(groupSizes_.begin(), groupSizes_.end(), 0);
    if (!backEnd_ || !metalDevice_ || !library) return false;
    for (const MetalKernelEntry& entry : entries) {
        // The two positions address different arrays and are checked separately. maxThreads_ is
        // indexed by kernelIndex too and relies on being as long as slots_, as it is in
        // MetalKernelSetBase.
        if (entry.kernelIndex >= slots_.size() || entry.sizePosition >= groupSizes_.size()) return false;
        MetalKernelSlot& kernel = slots_[entry.kernelIndex];
        kernel.function = library->newFunctionWithName(entry.name);
        if (!kernel.function) {
            logCreationFailure("newFunctionWithName", entry.name);
            return false;
        }
        // Index 0 must agree with the index at which encodeDispatch binds the argument buffer.
        kernel.encoder = kernel.function->newArgumentEncoderWithBufferIndex(0);
        std::string error;
        kernel.pipeline = metalDevice_->newComputePipelineStateWithFunction(kernel.function, &error);
        if (!kernel.pipeline || !kernel.encoder) {
            logCreationFailure("newComputePipelineStateWithFunction", entry.name);
            return false;
        }
        // Argument buffers left from an earlier creation were sized by the earlier encoder, so
        // they must not be recycled with this one.
        kernel.argumentBuffers.clear();
        kernel.commandBuffers.clear();
        const uint64_t threads = kernel.pipeline->maxTotalThreadsPerThreadgroup();
        maxThreads_[entry.kernelIndex] = threads;
        // One limit goes into two arrays with their own orders: an entry with kernelIndex 3 and
        // sizePosition 0 fills maxThreads_[3] and groupSizes_[0].
        groupSizes_[entry.sizePosition] = static_cast<size_t>(threads);
    }
    return true;
}

// The caller guarantees that kernelIndex is in range and that values has an entry for every
// argument; neither is checked here.
void MetalKernelObject::encodeDispatch(size_t kernelIndex, const GPULaunchSize& grid,
                                       const GPULaunchSize& group, std::span<const void* const> values,
                                       std::span<const GPUKernelArgument> arguments, uint32_t key1,
                                       uint32_t key2) {
    MetalKernelSlot& kernel = slots_[kernelIndex];
    // The calling thread's command buffer first: a failed earlier one raises here, before
    // anything of this dispatch is encoded.
    std::shared_ptr<mtl::CommandBuffer> commands = currentMetalQueue(*backEnd_).commandBuffer();

    // An argument buffer whose command buffer has finished is written again.
    std::shared_ptr<mtl::Buffer> argumentBuffer;
    // Only the oldest pair is examined. While it is still running a new buffer is made, so the
    // lists grow with the dispatches in flight. Metal numbers completed as 4 and error as 5, so
    // buffers of failed commands are reused as well.
    if (!kernel.commandBuffers.empty() &&
        static_cast<int>(kernel.commandBuffers.front()->status()) > 3) {
        argumentBuffer = std::move(kernel.argumentBuffers.front());
        kernel.argumentBuffers.erase(kernel.argumentBuffers.begin());
        kernel.commandBuffers.erase(kernel.commandBuffers.begin());
    } else {
        argumentBuffer = metalDevice_->newBuffer(kernel.encoder->encodedLength(),
                                                 mtl::kResourceCPUCacheModeWriteCombined);
        if (!argumentBuffer) {
            const GPUError error(kGPUBackEndMetal, device_, GPUErrorKind::NativeError, 0,
                                 "Argument buffer", "encodeDispatch");
            reportGPUError(error, nullptr);
            throwGPUError(error);
        }
    }
    // The encoder belongs to the slot and is pointed at a new target for each dispatch; the scalar
    // and buffer writes below land in this buffer.
    kernel.encoder->setArgumentBuffer(argumentBuffer, 0);

    struct Use {
        const std::shared_ptr<mtl::Buffer>* buffer;
        uint32_t usage;
    };
    std::vector<Use> uses;
    uint32_t mask1 = 0;
    uint32_t mask2 = 0;
    for (size_t i = 0; i < arguments.size(); ++i) {
        // The masks advance for every argument, whatever its kind, or later entries would decode
        // wrongly. With key1 = 5 the masks are 5, 10, 15, so a stored index of 8 at argument 1
        // gives 8 ^ 10 = 2. Keys of 0 leave the indexes as stored.
        mask1 += key1;
        mask2 += key2;
        const GPUKernelArgument& argument = arguments[i];
        const uint32_t index = argument.index ^ mask1;
        const auto offsetIndex = static_cast<int32_t>(static_cast<uint32_t>(argument.offsetIndex) ^ mask2);
        switch (argument.kind) {
            // Nothing is bound for an offset itself; the buffer argument whose offsetIndex points
            // here reads it.
            case GPUArgumentKind::ElementOffset:
                break;
            case GPUArgumentKind::Scalar: {
                void* slot = kernel.encoder->constantDataAtIndex(index);
                const size_t size = static_cast<size_t>(argument.size);
                if (slot && values[i] && (size == 1 || size == 2 || size == 4 || size == 8)) {
                    std::memcpy(slot, values[i], size);
                }
                break;
            }
            case GPUArgumentKind::Buffer:
            case GPUArgumentKind::ReadBuffer:
            case GPUArgumentKind::ReadBufferAtZero: {
                if (!values[i]) break;  // a null buffer stays unbound
                uint64_t byteOffset = 0;
                // A negative or out-of-range offsetIndex means the buffer is bound at byte 0.
                // Otherwise the offset counts elements: size 4 and offset 100 give byte 400.
                if (argument.kind != GPUArgumentKind::ReadBufferAtZero && offsetIndex >= 0 &&
                    static_cast<size_t>(offsetIndex) < arguments.size() && values[offsetIndex]) {
                    int64_t elementOffset = 0;
                    std::memcpy(&elementOffset, values[offsetIndex], sizeof elementOffset);
                    byteOffset = argument.size * static_cast<uint64_t>(elementOffset);
                }
                // The address of this reference is kept in uses until useResource below, so the
                // handle must stay alive throughout the call.
                const std::shared_ptr<mtl::Buffer>& buffer = metalBufferRef(const_cast<void*>(values[i]));
                kernel.encoder->setBuffer(buffer, byteOffset, index);
                const bool readOnly = argument.kind != GPUArgumentKind::Buffer;
                uses.push_back({&buffer, readOnly ? mtl::kResourceUsageRead
                                                  : mtl::kResourceUsageRead | mtl::kResourceUsageWrite});
                break;
            }
        }
    }

    std::shared_ptr<mtl::ComputeCommandEncoder> compute = commands->computeCommandEncoder();
    if (!compute) {
        const GPUError error(kGPUBackEndMetal, device_, GPUErrorKind::NativeError, 0, "Compute encoder",
                             "encodeDispatch");
        reportGPUError(error, nullptr);
        throwGPUError(error);
    }
    compute->setComputePipelineState(kernel.pipeline);
    compute->setBuffer(argumentBuffer, 0, 0);
    // Metal does not see buffers that are reached only through an argument buffer, so each one has
    // to be declared to be resident and tracked for the dispatch.
    for (const Use& use : uses) compute->useResource(*use.buffer, use.usage);
    // The grid counts threadgroups, not threads: a grid of 10 with a group of 64 runs 640 threads
    // along that axis.
    compute->dispatchThreadgroups(widen(grid), widen(group));
    compute->endEncoding();
    // Both lists are extended together, and only after encoding has succeeded, which keeps entry i
    // of one matched to entry i of the other.
    kernel.argumentBuffers.push_back(std::move(argumentBuffer));
    kernel.commandBuffers.push_back(std::move(commands));
}

// Compares kinds and sizes, not values: a float and a 32-bit integer are both Word, and a handle
// fits whichever buffer kind is described.
bool MetalKernelArguments::matches(std::span<const GPUKernelArgument> description) const {
    if (overflow_ || description.size() != count_) return false;
    for (size_t i = 0; i < count_; ++i) {
        const GPUKernelArgument& expected = description[i];
        switch (shapes_[i]) {
            case Shape::Buffer:
                if (!expected.isBuffer()) return false;
                break;
            case Shape::Offset:
                if (expected.kind != GPUArgumentKind::ElementOffset) return false;
                break;
            case Shape::Word:
                if (expected.kind != GPUArgumentKind::Scalar || expected.size != 4) return false;
                break;
            case Shape::Wide:
                if (expected.kind != GPUArgumentKind::Scalar || expected.size != 8) return false;
                break;
        }
    }
    return true;
}

void MetalKernelObject::encodeDispatch(size_t kernelIndex, const GPULaunchSize& grid, const GPULaunchSize& group,
                                       const MetalKernelArguments& arguments,
                                       std::span<const GPUKernelArgument> description, const char* operation) {
    if (!arguments.matches(description)) {
        raiseGPUInvariant("Kernel arguments unlike the kernel's description", operation, 0x6A0C7505,
                          static_cast<uint64_t>(kernelIndex + 2));
    }
    // No keys are passed, so the description must hold its indexes unmasked.
    encodeDispatch(kernelIndex, grid, group, arguments.values(), description);
}

// --- constants ---

void MetalConstantsStore::upload(GPUApi& backEnd, mtl::Device& device, const void* bytes, uint32_t index,
                                 uint64_t size) {
    if (index >= kLimits.size()) {
        raiseGPUInvariant("Constant buffer index out of range", "uploadConstants", 0x6A0C7501, index);
    }
    if (size > kLimits[index]) {
        raiseGPUInvariant("Constants larger than their buffer", "uploadConstants", 0x6A0C7502, size);
    }
    // An empty upload creates no buffer, so requireUploaded still raises if nothing came before
    // it.
    if (size == 0) return;
    MetalQueue& queue = currentMetalQueue(backEnd);
    std::shared_ptr<mtl::Buffer> target = buffers_[index];
    // sizes_ holds the capacity, not the last upload: after 1000 bytes, an upload of 400 reuses
    // the buffer and one of 2000 replaces it.
    if (sizes_[index] < size) {
        target = device.newBuffer(size, mtl::kResourceStorageModePrivate);
        if (!target) {
            const GPUError error(kGPUBackEndMetal, queue.device(), GPUErrorKind::NativeError, 0,
                                 "Constant buffer", "uploadConstants");
            reportGPUError(error, nullptr);
            throwGPUError(error);
        }
        ++allocations_;
    }
    // The CPU cannot write to private storage, so the bytes go through a shared buffer and a blit.
    std::shared_ptr<mtl::Buffer> staging = device.newBufferWithBytes(bytes, size, mtl::kResourceStorageModeShared);
    if (!staging) {
        const GPUError error(kGPUBackEndMetal, queue.device(), GPUErrorKind::NativeError, 0, "Constant staging",
                             "uploadConstants");
        reportGPUError(error, nullptr);
        throwGPUError(error);
    }
    std::shared_ptr<mtl::CommandBuffer> commands = queue.commandBuffer();
    std::shared_ptr<mtl::BlitCommandEncoder> blit = commands->blitCommandEncoder();
    blit->copyFromBuffer(staging, 0, target, 0, size);
    blit->endEncoding();
    queue.flush();
    // The command buffer holds the staging buffer until the copy has run.
    if (target != buffers_[index]) {
        // Stored last, so an error raised earlier leaves the previous buffer and its capacity in
        // place.
        buffers_[index] = std::move(target);
        sizes_[index] = size;
    }
}

const std::shared_ptr<mtl::Buffer>& MetalConstantsStore::requireUploaded(uint32_t index,
                                                                         const char* operation) const {
    if (index >= buffers_.size() || !buffers_[index]) {
        raiseGPUInvariant("Constants read before their upload", operation, 0x6A0C7503, index);
    }
    return buffers_[index];
}

void MetalConstantsStore::release() noexcept {
    for (auto& buffer : buffers_) buffer.reset();
    // The capacities must go with the buffers, or the next upload would take a null target for one
    // that is large enough.
    sizes_ = {};
}

}  // namespace brelka
