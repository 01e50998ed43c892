/*
 * Does the OpenCL work shared by the kernel sets: it unpacks a variant's program, creates kernels
 * from a built program, sets arguments and enqueues launches. OpenCLProgramCache keeps unpacked
 * programs for later calls, under the common critical section. The launch overloads of
 * OpenCLKernelObject all end in launchOpenCLKernel; two of them first derive sizes and positions,
 * and the innermost turns a failed status into a logged and thrown GPUError. createKernels has to
 * succeed before a launch, because it sets the back end and the handles.
 */
#include "engine/gpu/opencl/opencl_kernel_set.h"

#include "engine/runtime/zk_static.h"
#include "engine/gpu/gpu_program.h"
#include "engine/gpu/gpu_program_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace brelka {
namespace {

const platform::opencl::OpenCLFunctions& cl() {
    // A kernel set exists only on a started OpenCL back end, so the table is there.
    return *platform::opencl::openCLFunctions();
}

}  // namespace

// A null or unknown name gives kNoOpenCLVariant, which must not be used as an index.
uint32_t openCLVariantIndex(const char* name) {
    if (!name) return kNoOpenCLVariant;
    for (size_t i = 0; i < kOpenCLProgramVariants.size(); ++i) {
        if (kOpenCLProgramVariants[i] == name) return static_cast<uint32_t>(i);
    }
    return kNoOpenCLVariant;
}

// Unpacks a variant once and then serves it from the cache until release. On false, variant still
// tells the cases apart: kNoOpenCLVariant means an unknown name, an index means its program could
// not be had. program points into the cache and becomes invalid at release.
bool OpenCLProgramCache::get(const std::array<OpenCLProgramBlob, 4>& blobs, const char* name,
                             uint32_t& variant, const uint8_t*& program, size_t& size) {
    variant = kNoOpenCLVariant;
    program = nullptr;
    size = 0;
    const uint32_t index = openCLVariantIndex(name);
    if (index == kNoOpenCLVariant) return false;
    variant = index;
    const OpenCLProgramBlob& blob = blobs[index];
    if (blob.data && blob.size >= gpu_program::kHeaderSize) {
        size = gpu_program::readUint32(blob.data + gpu_program::kUnpackedSizeOffset);
    }
    // Held from the test of the entry to the read of its pointer, so two threads cannot both
    // unpack the same variant.
    LockGuard<CriticalSection> guard(commonCriticalSection());
    std::unique_ptr<uint8_t[]>& cached = programs_[index];
    if (!cached && blob.data) {
        UnpackedGPUProgram unpacked = unpackGPUProgram({blob.data, blob.size});
        if (unpacked) {
            // Only a successful unpack is stored, so after a failure a later call tries again.
            cached = std::move(unpacked.data);
            ++unpacks_;
        }
    }
    program = cached.get();
    if (!program) size = 0;
    return program != nullptr;
}

void OpenCLProgramCache::release() {
    LockGuard<CriticalSection> guard(commonCriticalSection());
    for (auto& program : programs_) program.reset();
}

// Returns the first error and leaves a short mark in text: A with the position for an argument, E
// for the enqueue. On success text is untouched.
cl_int launchOpenCLKernel(GPUApi& backEnd, cl_kernel kernel, const GPULaunchSize& groups,
                          const GPULaunchSize& local, std::span<const void* const> arguments,
                          std::span<const size_t> sizes, std::span<const uint32_t> maskedPositions,
                          uint32_t key, char (&text)[16]) {
    const platform::opencl::OpenCLFunctions& functions = cl();
    cl_int error = CL_SUCCESS;
    uint32_t mask = 0;
    for (size_t i = 0; i < arguments.size(); ++i) {
        // Undoes the mask on the stored positions. With key 5 the masks are 5, 10, 15: position 1
        // as the second argument is stored as 11, and 11 ^ 10 gives 1. Key 0 leaves positions
        // unchanged.
        mask += key;  // key * (i + 1) in 32-bit arithmetic
        const uint32_t position = maskedPositions[i] ^ mask;
        error = functions.clSetKernelArg(kernel, position, sizes[i], arguments[i]);
        if (error != CL_SUCCESS) {
            std::snprintf(text, sizeof text, "A%u", position);
            return error;
        }
    }
    const std::array<int32_t, 3> g = groups.components();
    const std::array<int32_t, 3> l = local.components();
    size_t global[3];
    size_t localSize[3];
    for (int d = 0; d < 3; ++d) {
        // OpenCL wants the global size in work items, not groups: 4 groups of 64 become 256. The
        // product is taken in 64 bits because, for example, 40000000 groups of 64 exceed a 32-bit
        // int.
        global[d] = static_cast<size_t>(static_cast<int64_t>(g[d]) * static_cast<int64_t>(l[d]));
        localSize[d] = static_cast<size_t>(l[d]);
    }
    error = functions.clEnqueueNDRangeKernel(getCurrentOpenCLQueue(backEnd), kernel, 3, nullptr,
                                             global, localSize, 0, nullptr, nullptr);
    if (error != CL_SUCCESS) {
        std::snprintf(text, sizeof text, "E");
        return error;
    }
    markCurrentStreamBusy(backEnd);
    return CL_SUCCESS;
}

OpenCLKernelObject::~OpenCLKernelObject() {
    const platform::opencl::OpenCLFunctions* functions = platform::opencl::openCLFunctions();
    for (cl_kernel& kernel : kernels_) {
        if (kernel && functions) functions->clReleaseKernel(kernel);
        kernel = nullptr;
    }
}

// Expects an object without kernels, since handles are overwritten, not released. On false the
// kernels stored so far stay in kernels_ for the destructor.
bool OpenCLKernelObject::createKernels(uint8_t device, uint8_t slot, cl_device_id deviceId,
                                       cl_program program,
                                       std::span<const OpenCLKernelEntry> entries) {
    device_ = device;
    slot_ = slot;
    backEnd_ = gpuBackEnd(kGPUBackEndOpenCL);
    std::fill(kernels_.begin(), kernels_.end(), nullptr);
    std::fill(sizes_.begin(), sizes_.end(), 0);
    if (!backEnd_) return false;
    const platform::opencl::OpenCLFunctions& functions = cl();
    for (const OpenCLKernelEntry& entry : entries) {
        if (entry.kernelPosition >= kernels_.size() || entry.sizePosition >= sizes_.size()) {
            return false;
        }
        cl_int error = CL_SUCCESS;
        cl_kernel kernel = functions.clCreateKernel(program, entry.name, &error);
        if (!kernel || error != CL_SUCCESS) return false;
        // Stored before the size query, so that the destructor releases the kernel even if the
        // query fails.
        kernels_[entry.kernelPosition] = kernel;
        size_t size = 0;
        error = functions.clGetKernelWorkGroupInfo(kernel, deviceId, CL_KERNEL_WORK_GROUP_SIZE,
                                                   sizeof size, &size, nullptr);
        if (error != CL_SUCCESS) return false;
        sizes_[entry.sizePosition] = size;
    }
    return true;
}

void OpenCLKernelObject::launch(size_t kernelPosition, const char* operation,
                                const GPULaunchSize& groups, const GPULaunchSize& local,
                                std::span<const void* const> arguments,
                                std::span<const size_t> sizes,
                                std::span<const uint32_t> maskedPositions, uint32_t key) const {
    char text[16] = {};
    const cl_int status = launchOpenCLKernel(*backEnd_, kernels_[kernelPosition], groups, local,
                                             arguments, sizes, maskedPositions, key, text);
    if (status == CL_SUCCESS) return;
    const GPUError error(kGPUBackEndOpenCL, device_, GPUErrorKind::NativeError, status, text,
                         operation);
    logGPUError(error);
    throwGPUError(error);
}

void OpenCLKernelObject::launch(size_t kernelPosition, const char* operation,
                                const GPULaunchSize& groups, const GPULaunchSize& local,
                                std::span<const void* const> values,
                                std::span<const GPUKernelArgument> description) const {
    // The longest description of the sets is 31 (set B's frame differences).
    constexpr size_t kMostArguments = 32;
    std::array<size_t, kMostArguments> sizes{};
    std::array<uint32_t, kMostArguments> positions{};
    const size_t count = std::min({values.size(), description.size(), kMostArguments});
    for (size_t i = 0; i < count; ++i) {
        // A buffer argument is passed as its cl_mem handle, so its size is the handle's and not
        // the one in the description.
        sizes[i] = description[i].isBuffer() ? sizeof(cl_mem) : description[i].size;
        positions[i] = description[i].index;
    }
    launch(kernelPosition, operation, groups, local, values.first(count), std::span(sizes.data(), count),
           std::span(positions.data(), count), 0);
}

void OpenCLKernelObject::launch(size_t kernelPosition, const char* operation,
                                const GPULaunchSize& groups, const GPULaunchSize& local,
                                std::span<const OpenCLKernelArgument> arguments) const {
    // The longest argument list of the sets is 52 (set D's slot 8).
    constexpr size_t kMostArguments = 64;
    std::array<const void*, kMostArguments> values{};
    std::array<size_t, kMostArguments> sizes{};
    std::array<uint32_t, kMostArguments> positions{};
    const size_t count = std::min(arguments.size(), values.size());
    for (size_t i = 0; i < count; ++i) {
        // Points into the caller's list, which must live until the launch returns; an argument's
        // number is its place in that list.
        values[i] = &arguments[i].memory;
        sizes[i] = arguments[i].size;
        positions[i] = static_cast<uint32_t>(i);
    }
    launch(kernelPosition, operation, groups, local, std::span(values.data(), count),
           std::span(sizes.data(), count), std::span(positions.data(), count), 0);
}

}  // namespace brelka
