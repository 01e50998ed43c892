#include "engine/gpu/opencl/gpu_filter_kernels_opencl.h"

namespace brelka::gpu_programs {
extern const unsigned char kFilterKernelsAddr32Wf32[];
extern const size_t kFilterKernelsAddr32Wf32_size;
extern const unsigned char kFilterKernelsAddr32Wf64[];
extern const size_t kFilterKernelsAddr32Wf64_size;
extern const unsigned char kFilterKernelsAddr64Wf32[];
extern const size_t kFilterKernelsAddr64Wf32_size;
extern const unsigned char kFilterKernelsAddr64Wf64[];
extern const size_t kFilterKernelsAddr64Wf64_size;
}  // namespace brelka::gpu_programs

namespace brelka {
namespace {

constexpr std::array<OpenCLKernelEntry, kGPUFilterKernelSlots.size()> kernelEntries() {
    std::array<OpenCLKernelEntry, kGPUFilterKernelSlots.size()> entries{};
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i] = {kGPUFilterKernelSlots[i].kernelName, kGPUFilterKernelSlots[i].kernelPosition,
                      kGPUFilterKernelSlots[i].sizePosition};
    }
    return entries;
}
constexpr auto kEntries = kernelEntries();

constexpr const GPUFilterKernelSlot& slotOf(int slot) {
    for (const GPUFilterKernelSlot& entry : kGPUFilterKernelSlots) {
        if (entry.slot == slot) return entry;
    }
    throw "unknown slot";  // compile-time only
}
constexpr const GPUFilterKernelSlot& kZeroWords16 = slotOf(22);
constexpr const GPUFilterKernelSlot& kFillFloats = slotOf(24);
constexpr const GPUFilterKernelSlot& kZeroWords4 = slotOf(28);
constexpr const GPUFilterKernelSlot& kFillFloat4 = slotOf(43);
constexpr const GPUFilterKernelSlot& kBytesToFloats = slotOf(61);
constexpr const GPUFilterKernelSlot& kWordsToFloats = slotOf(59);
constexpr const GPUFilterKernelSlot& kCopyFloatsIn = slotOf(35);
constexpr const GPUFilterKernelSlot& kFloatsToBytes = slotOf(10);
constexpr const GPUFilterKernelSlot& kFloatsToWords = slotOf(29);
constexpr const GPUFilterKernelSlot& kCopyFloatsOut = slotOf(57);
constexpr const GPUFilterKernelSlot& kCopyRectWords = slotOf(18);
constexpr const GPUFilterKernelSlot& kCopyRectBytes = slotOf(30);

// The arguments of the buffer kernels: buffer, element offset, count (and a float value).
constexpr size_t kBufferSizes[] = {sizeof(cl_mem), sizeof(cl_ulong), sizeof(cl_uint)};
constexpr uint32_t kBufferPositions[] = {0, 1, 2};
constexpr size_t kFillSizes[] = {sizeof(cl_mem), sizeof(cl_ulong), sizeof(cl_float), sizeof(cl_uint)};
constexpr uint32_t kFillPositions[] = {0, 1, 2, 3};
constexpr size_t kConvertSizes[] = {sizeof(cl_mem), sizeof(cl_ulong), sizeof(cl_mem), sizeof(cl_ulong), sizeof(cl_uint)};
constexpr uint32_t kConvertPositions[] = {0, 1, 2, 3, 4};
constexpr size_t kRectSizes[] = {sizeof(cl_mem), sizeof(cl_ulong), sizeof(cl_uint), sizeof(cl_mem),
                                 sizeof(cl_ulong), sizeof(cl_uint), sizeof(cl_uint), sizeof(cl_uint)};
constexpr uint32_t kRectPositions[] = {0, 1, 2, 3, 4, 5, 6, 7};

}  // namespace

bool GPUFilterKernelsOpenCL::createKernels(uint8_t device, uint8_t slot, cl_device_id deviceId,
                                           cl_program program) {
    return OpenCLKernelObject::createKernels(device, slot, deviceId, program, kEntries);
}

void GPUFilterKernelsOpenCL::launchBuffer(const GPUFilterKernelSlot& slot, const GPULaunchSize& groups,
                                          const GPULaunchSize& local, GPUBufferHandle buffer,
                                          int64_t offset, uint32_t count) const {
    const cl_mem memory = static_cast<cl_mem>(buffer);
    const cl_ulong elementOffset = static_cast<cl_ulong>(offset);
    const void* const arguments[] = {&memory, &elementOffset, &count};
    launch(slot.kernelPosition, slot.operation, groups, local, arguments, kBufferSizes,
           kBufferPositions, 0);
}

void GPUFilterKernelsOpenCL::launchFill(const GPUFilterKernelSlot& slot, const GPULaunchSize& groups,
                                        const GPULaunchSize& local, GPUBufferHandle buffer,
                                        int64_t offset, float value, uint32_t count) const {
    const cl_mem memory = static_cast<cl_mem>(buffer);
    const cl_ulong elementOffset = static_cast<cl_ulong>(offset);
    const void* const arguments[] = {&memory, &elementOffset, &value, &count};
    launch(slot.kernelPosition, slot.operation, groups, local, arguments, kFillSizes,
           kFillPositions, 0);
}

void GPUFilterKernelsOpenCL::zeroWords16(const GPULaunchSize& groups, const GPULaunchSize& local,
                                         GPUBufferHandle buffer, int64_t offset, uint32_t count) {
    launchBuffer(kZeroWords16, groups, local, buffer, offset, count);
}

void GPUFilterKernelsOpenCL::fillFloats(const GPULaunchSize& groups, const GPULaunchSize& local,
                                        GPUBufferHandle buffer, int64_t offset, float value,
                                        uint32_t count) {
    launchFill(kFillFloats, groups, local, buffer, offset, value, count);
}

void GPUFilterKernelsOpenCL::zeroWords4(const GPULaunchSize& groups, const GPULaunchSize& local,
                                        GPUBufferHandle buffer, int64_t offset, uint32_t count) {
    launchBuffer(kZeroWords4, groups, local, buffer, offset, count);
}

void GPUFilterKernelsOpenCL::fillFloat4(const GPULaunchSize& groups, const GPULaunchSize& local,
                                        GPUBufferHandle buffer, int64_t offset, float value,
                                        uint32_t count) {
    launchFill(kFillFloat4, groups, local, buffer, offset, value, count);
}

void GPUFilterKernelsOpenCL::launchConvert(const GPUFilterKernelSlot& slot, const GPULaunchSize& groups,
                                           const GPULaunchSize& local, GPUBufferHandle source,
                                           int64_t sourceOffset, GPUBufferHandle destination,
                                           int64_t destinationOffset, uint32_t count) const {
    const cl_mem in = static_cast<cl_mem>(source);
    const cl_ulong inOffset = static_cast<cl_ulong>(sourceOffset);
    const cl_mem out = static_cast<cl_mem>(destination);
    const cl_ulong outOffset = static_cast<cl_ulong>(destinationOffset);
    const void* const arguments[] = {&in, &inOffset, &out, &outOffset, &count};
    launch(slot.kernelPosition, slot.operation, groups, local, arguments, kConvertSizes, kConvertPositions, 0);
}

void GPUFilterKernelsOpenCL::launchRect(const GPUFilterKernelSlot& slot, const GPULaunchSize& groups,
                                        const GPULaunchSize& local, GPUBufferHandle source, int64_t sourceOffset,
                                        uint32_t sourcePitch, GPUBufferHandle destination,
                                        int64_t destinationOffset, uint32_t destinationPitch, uint32_t width,
                                        uint32_t height) const {
    const cl_mem in = static_cast<cl_mem>(source);
    const cl_ulong inOffset = static_cast<cl_ulong>(sourceOffset);
    const cl_mem out = static_cast<cl_mem>(destination);
    const cl_ulong outOffset = static_cast<cl_ulong>(destinationOffset);
    const void* const arguments[] = {&in, &inOffset, &sourcePitch, &out, &outOffset, &destinationPitch,
                                     &width, &height};
    launch(slot.kernelPosition, slot.operation, groups, local, arguments, kRectSizes, kRectPositions, 0);
}

void GPUFilterKernelsOpenCL::bytesToFloats(const GPULaunchSize& groups, const GPULaunchSize& local,
                                    GPUBufferHandle source, int64_t sourceOffset, GPUBufferHandle destination,
                                    int64_t destinationOffset, uint32_t count) {
    launchConvert(kBytesToFloats, groups, local, source, sourceOffset, destination, destinationOffset, count);
}

void GPUFilterKernelsOpenCL::wordsToFloats(const GPULaunchSize& groups, const GPULaunchSize& local,
                                    GPUBufferHandle source, int64_t sourceOffset, GPUBufferHandle destination,
                                    int64_t destinationOffset, uint32_t count) {
    launchConvert(kWordsToFloats, groups, local, source, sourceOffset, destination, destinationOffset, count);
}

void GPUFilterKernelsOpenCL::copyFloatsIn(const GPULaunchSize& groups, const GPULaunchSize& local,
                                    GPUBufferHandle source, int64_t sourceOffset, GPUBufferHandle destination,
                                    int64_t destinationOffset, uint32_t count) {
    launchConvert(kCopyFloatsIn, groups, local, source, sourceOffset, destination, destinationOffset, count);
}

void GPUFilterKernelsOpenCL::floatsToBytes(const GPULaunchSize& groups, const GPULaunchSize& local,
                                    GPUBufferHandle source, int64_t sourceOffset, GPUBufferHandle destination,
                                    int64_t destinationOffset, uint32_t count) {
    launchConvert(kFloatsToBytes, groups, local, source, sourceOffset, destination, destinationOffset, count);
}

void GPUFilterKernelsOpenCL::floatsToWords(const GPULaunchSize& groups, const GPULaunchSize& local,
                                    GPUBufferHandle source, int64_t sourceOffset, GPUBufferHandle destination,
                                    int64_t destinationOffset, uint32_t count) {
    launchConvert(kFloatsToWords, groups, local, source, sourceOffset, destination, destinationOffset, count);
}

void GPUFilterKernelsOpenCL::copyFloatsOut(const GPULaunchSize& groups, const GPULaunchSize& local,
                                    GPUBufferHandle source, int64_t sourceOffset, GPUBufferHandle destination,
                                    int64_t destinationOffset, uint32_t count) {
    launchConvert(kCopyFloatsOut, groups, local, source, sourceOffset, destination, destinationOffset, count);
}

void GPUFilterKernelsOpenCL::copyRectWords(const GPULaunchSize& groups, const GPULaunchSize& local,
                                    GPUBufferHandle source, int64_t sourceOffset, uint32_t sourcePitch,
                                    GPUBufferHandle destination, int64_t destinationOffset,
                                    uint32_t destinationPitch, uint32_t width, uint32_t height) {
    launchRect(kCopyRectWords, groups, local, source, sourceOffset, sourcePitch, destination, destinationOffset,
               destinationPitch, width, height);
}

void GPUFilterKernelsOpenCL::copyRectBytes(const GPULaunchSize& groups, const GPULaunchSize& local,
                                    GPUBufferHandle source, int64_t sourceOffset, uint32_t sourcePitch,
                                    GPUBufferHandle destination, int64_t destinationOffset,
                                    uint32_t destinationPitch, uint32_t width, uint32_t height) {
    launchRect(kCopyRectBytes, groups, local, source, sourceOffset, sourcePitch, destination, destinationOffset,
               destinationPitch, width, height);
}

std::array<OpenCLProgramBlob, 4> GPUFilterKernelsOpenCLTraits::blobs() {
    using namespace gpu_programs;
    return {OpenCLProgramBlob{kFilterKernelsAddr32Wf32, kFilterKernelsAddr32Wf32_size},
            OpenCLProgramBlob{kFilterKernelsAddr32Wf64, kFilterKernelsAddr32Wf64_size},
            OpenCLProgramBlob{kFilterKernelsAddr64Wf32, kFilterKernelsAddr64Wf32_size},
            OpenCLProgramBlob{kFilterKernelsAddr64Wf64, kFilterKernelsAddr64Wf64_size}};
}

std::unique_ptr<GPUFilterKernelsOpenCL> GPUFilterKernelsOpenCLTraits::make(uint32_t variant) {
    switch (variant) {
        case 0: return std::make_unique<GPUFilterKernelsOpenCLAddr32Wf32>();
        case 1: return std::make_unique<GPUFilterKernelsOpenCLAddr32Wf64>();
        case 2: return std::make_unique<GPUFilterKernelsOpenCLAddr64Wf32>();
        case 3: return std::make_unique<GPUFilterKernelsOpenCLAddr64Wf64>();
        default: return nullptr;
    }
}

}  // namespace brelka
