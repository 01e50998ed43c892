#include "engine/gpu/opencl/gpu_filter_kernels_opencl.h"

#include "engine/gpu/gpu_filter_kernel_arguments.h"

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
constexpr const GPUFilterKernelSlot& kClampedRoot = slotOf(11);
constexpr const GPUFilterKernelSlot& kSquareValues = slotOf(20);
constexpr const GPUFilterKernelSlot& kZeroWords16 = slotOf(22);
constexpr const GPUFilterKernelSlot& kFillFloats = slotOf(24);
constexpr const GPUFilterKernelSlot& kZeroWords4 = slotOf(28);
constexpr const GPUFilterKernelSlot& kFillFloat4 = slotOf(43);
constexpr const GPUFilterKernelSlot& kBytesToFloats = slotOf(61);
constexpr const GPUFilterKernelSlot& kLumaFillBytes = slotOf(33);
constexpr const GPUFilterKernelSlot& kLumaFillWords = slotOf(26);
constexpr const GPUFilterKernelSlot& kLumaFillFloats = slotOf(62);
constexpr const GPUFilterKernelSlot& kWordsToFloats = slotOf(59);
constexpr const GPUFilterKernelSlot& kCopyFloatsIn = slotOf(35);
constexpr const GPUFilterKernelSlot& kFloatsToBytes = slotOf(10);
constexpr const GPUFilterKernelSlot& kFloatsToWords = slotOf(29);
constexpr const GPUFilterKernelSlot& kCopyFloatsOut = slotOf(57);
constexpr const GPUFilterKernelSlot& kCopyRectWords = slotOf(18);
constexpr const GPUFilterKernelSlot& kCopyRectBytes = slotOf(30);
constexpr const GPUFilterKernelSlot& kExpandWeights = slotOf(39);
constexpr const GPUFilterKernelSlot& kBoxLines = slotOf(4);
constexpr const GPUFilterKernelSlot& kDirectionMax = slotOf(51);
constexpr const GPUFilterKernelSlot& kMemorySelect = slotOf(67);
constexpr const GPUFilterKernelSlot& kStructureMask = slotOf(64);
constexpr const GPUFilterKernelSlot& kColourTransform = slotOf(56);
constexpr const GPUFilterKernelSlot& kTileNoiseGuide = slotOf(34);

// The OpenCL argument sizes and positions of a kernel, from its description: a buffer goes
// as its memory object, every other argument with its own size.
template <size_t K>
struct OpenCLArguments {
    std::array<size_t, K> sizes{};
    std::array<uint32_t, K> positions{};
};
template <size_t K>
constexpr OpenCLArguments<K> openCLArguments(const std::array<GPUKernelArgument, K>& description) {
    OpenCLArguments<K> layout;
    for (size_t i = 0; i < K; ++i) {
        layout.sizes[i] = description[i].isBuffer() ? sizeof(cl_mem) : description[i].size;
        layout.positions[i] = description[i].index;
    }
    return layout;
}
template <size_t K>
constexpr OpenCLArguments<K> openCLArguments(const GPUKernelArgument (&description)[K]) {
    OpenCLArguments<K> layout;
    for (size_t i = 0; i < K; ++i) {
        layout.sizes[i] = description[i].isBuffer() ? sizeof(cl_mem) : description[i].size;
        layout.positions[i] = description[i].index;
    }
    return layout;
}
constexpr auto kZeroWords16Arguments = openCLArguments(filter_arguments::kZeroWords16);
constexpr auto kFillFloatsArguments = openCLArguments(filter_arguments::kFillFloats);
constexpr auto kZeroWords4Arguments = openCLArguments(filter_arguments::kZeroWords4);
constexpr auto kFillFloat4Arguments = openCLArguments(filter_arguments::kFillFloat4);
constexpr auto kBytesToFloatsArguments = openCLArguments(filter_arguments::kBytesToFloats);
constexpr auto kWordsToFloatsArguments = openCLArguments(filter_arguments::kWordsToFloats);
constexpr auto kCopyFloatsInArguments = openCLArguments(filter_arguments::kCopyFloatsIn);
constexpr auto kFloatsToBytesArguments = openCLArguments(filter_arguments::kFloatsToBytes);
constexpr auto kFloatsToWordsArguments = openCLArguments(filter_arguments::kFloatsToWords);
constexpr auto kCopyFloatsOutArguments = openCLArguments(filter_arguments::kCopyFloatsOut);
constexpr auto kCopyRectWordsArguments = openCLArguments(filter_arguments::kCopyRectWords);
constexpr auto kCopyRectBytesArguments = openCLArguments(filter_arguments::kCopyRectBytes);
constexpr auto kClampedRootArguments = openCLArguments(filter_arguments::kClampedRoot);
constexpr auto kSquareValuesArguments = openCLArguments(filter_arguments::kSquareValues);
constexpr auto kLumaFillBytesArguments = openCLArguments(filter_arguments::kLumaFillBytes);
constexpr auto kLumaFillWordsArguments = openCLArguments(filter_arguments::kLumaFillWords);
constexpr auto kLumaFillFloatsArguments = openCLArguments(filter_arguments::kLumaFillFloats);
constexpr auto kAddPlanesArguments = openCLArguments(filter_arguments::kAddPlanes);
constexpr auto kSubtractPlanesArguments = openCLArguments(filter_arguments::kSubtractPlanes);
constexpr auto kBlendPlanesArguments = openCLArguments(filter_arguments::kBlendPlanes);
constexpr auto kDivideOffsetPlanesArguments = openCLArguments(filter_arguments::kDivideOffsetPlanes);
constexpr auto kRemapWeightedArguments = openCLArguments(filter_arguments::kRemapWeighted);
constexpr auto kMinMaxPartialArguments = openCLArguments(filter_arguments::kMinMaxPartial);
constexpr auto kMinMaxFinalArguments = openCLArguments(filter_arguments::kMinMaxFinal);
constexpr auto kNormaliseBytesArguments = openCLArguments(filter_arguments::kNormaliseBytes);

constexpr auto kLinearRemapArguments = openCLArguments(filter_arguments::kLinearRemap);
constexpr auto kLevelMeanArguments = openCLArguments(filter_arguments::kLevelMean);
constexpr auto kReduceMean2Arguments = openCLArguments(filter_arguments::kReduceMean2);
constexpr auto kLevelFinishArguments = openCLArguments(filter_arguments::kLevelFinish);
constexpr auto kPowerWeightsArguments = openCLArguments(filter_arguments::kPowerWeights);
constexpr auto kAccumulateWeightedArguments = openCLArguments(filter_arguments::kAccumulateWeighted);
constexpr auto kPairDifferenceArguments = openCLArguments(filter_arguments::kPairDifference);
constexpr auto kFrameDifferenceArguments = openCLArguments(filter_arguments::kFrameDifference);

cl_mem memoryOf(GPUBufferHandle handle) { return static_cast<cl_mem>(handle); }
cl_ulong offsetOf(int64_t offset) { return static_cast<cl_ulong>(offset); }
constexpr auto kExpandWeightsArguments = openCLArguments(filter_arguments::kExpandWeights);
constexpr auto kBoxLinesArguments = openCLArguments(filter_arguments::kBoxLines);
constexpr auto kDirectionMaxArguments = openCLArguments(filter_arguments::kDirectionMax);
constexpr auto kMemorySelectArguments = openCLArguments(filter_arguments::kMemorySelect);
constexpr auto kStructureMaskArguments = openCLArguments(filter_arguments::kStructureMask);
constexpr auto kColourTransformArguments = openCLArguments(filter_arguments::kColourTransform);
constexpr auto kTileNoiseGuideArguments = openCLArguments(filter_arguments::kTileNoiseGuide);

}  // namespace

bool GPUFilterKernelsOpenCL::createKernels(uint8_t device, uint8_t slot, cl_device_id deviceId,
                                           cl_program program) {
    return OpenCLKernelObject::createKernels(device, slot, deviceId, program, kEntries);
}

void GPUFilterKernelsOpenCL::launchBuffer(const GPUFilterKernelSlot& slot, std::span<const size_t> sizes,
                                          std::span<const uint32_t> positions,
                                          const GPULaunchSize& groups, const GPULaunchSize& local,
                                          GPUBufferHandle buffer, int64_t offset,
                                          uint32_t count) const {
    const cl_mem memory = static_cast<cl_mem>(buffer);
    const cl_ulong elementOffset = static_cast<cl_ulong>(offset);
    const void* const arguments[] = {&memory, &elementOffset, &count};
    launch(slot.kernelPosition, slot.operation, groups, local, arguments, sizes, positions, 0);
}

void GPUFilterKernelsOpenCL::launchFill(const GPUFilterKernelSlot& slot, std::span<const size_t> sizes,
                                        std::span<const uint32_t> positions,
                                        const GPULaunchSize& groups, const GPULaunchSize& local,
                                        GPUBufferHandle buffer, int64_t offset, float value,
                                        uint32_t count) const {
    const cl_mem memory = static_cast<cl_mem>(buffer);
    const cl_ulong elementOffset = static_cast<cl_ulong>(offset);
    const void* const arguments[] = {&memory, &elementOffset, &value, &count};
    launch(slot.kernelPosition, slot.operation, groups, local, arguments, sizes, positions, 0);
}

void GPUFilterKernelsOpenCL::launchUnary(const GPUFilterKernelSlot& slot, std::span<const size_t> sizes,
                                         std::span<const uint32_t> positions, const GPULaunchSize& groups,
                                         const GPULaunchSize& local, GPUBufferHandle d, int64_t dOff,
                                         GPUBufferHandle x, int64_t xo, uint32_t n) const {
    const cl_mem out = static_cast<cl_mem>(d), in = static_cast<cl_mem>(x);
    const cl_ulong outOffset = static_cast<cl_ulong>(dOff), inOffset = static_cast<cl_ulong>(xo);
    const void* const arguments[] = {&out, &outOffset, &in, &inOffset, &n};
    launch(slot.kernelPosition, slot.operation, groups, local, arguments, sizes, positions, 0);
}

void GPUFilterKernelsOpenCL::clampedRoot(const GPULaunchSize& groups, const GPULaunchSize& local,
                                         GPUBufferHandle d, int64_t dOff, GPUBufferHandle x, int64_t xo,
                                         uint32_t n) {
    launchUnary(kClampedRoot, kClampedRootArguments.sizes, kClampedRootArguments.positions, groups, local, d, dOff,
                x, xo, n);
}

void GPUFilterKernelsOpenCL::squareValues(const GPULaunchSize& groups, const GPULaunchSize& local,
                                          GPUBufferHandle d, int64_t dOff, GPUBufferHandle x, int64_t xo,
                                          uint32_t n) {
    launchUnary(kSquareValues, kSquareValuesArguments.sizes, kSquareValuesArguments.positions, groups, local, d,
                dOff, x, xo, n);
}

void GPUFilterKernelsOpenCL::zeroWords16(const GPULaunchSize& groups, const GPULaunchSize& local,
                                         GPUBufferHandle buffer, int64_t offset, uint32_t count) {
    launchBuffer(kZeroWords16, kZeroWords16Arguments.sizes, kZeroWords16Arguments.positions, groups, local, buffer,
                 offset, count);
}

void GPUFilterKernelsOpenCL::fillFloats(const GPULaunchSize& groups, const GPULaunchSize& local,
                                        GPUBufferHandle buffer, int64_t offset, float value,
                                        uint32_t count) {
    launchFill(kFillFloats, kFillFloatsArguments.sizes, kFillFloatsArguments.positions, groups, local, buffer,
               offset, value, count);
}

void GPUFilterKernelsOpenCL::zeroWords4(const GPULaunchSize& groups, const GPULaunchSize& local,
                                        GPUBufferHandle buffer, int64_t offset, uint32_t count) {
    launchBuffer(kZeroWords4, kZeroWords4Arguments.sizes, kZeroWords4Arguments.positions, groups, local, buffer,
                 offset, count);
}

void GPUFilterKernelsOpenCL::fillFloat4(const GPULaunchSize& groups, const GPULaunchSize& local,
                                        GPUBufferHandle buffer, int64_t offset, float value,
                                        uint32_t count) {
    launchFill(kFillFloat4, kFillFloat4Arguments.sizes, kFillFloat4Arguments.positions, groups, local, buffer,
               offset, value, count);
}

void GPUFilterKernelsOpenCL::launchConvert(const GPUFilterKernelSlot& slot, std::span<const size_t> sizes,
                                           std::span<const uint32_t> positions, const GPULaunchSize& groups,
                                           const GPULaunchSize& local, GPUBufferHandle source,
                                           int64_t sourceOffset, GPUBufferHandle destination,
                                           int64_t destinationOffset, uint32_t count) const {
    const cl_mem in = static_cast<cl_mem>(source);
    const cl_ulong inOffset = static_cast<cl_ulong>(sourceOffset);
    const cl_mem out = static_cast<cl_mem>(destination);
    const cl_ulong outOffset = static_cast<cl_ulong>(destinationOffset);
    const void* const arguments[] = {&in, &inOffset, &out, &outOffset, &count};
    launch(slot.kernelPosition, slot.operation, groups, local, arguments, sizes, positions, 0);
}

void GPUFilterKernelsOpenCL::launchRect(const GPUFilterKernelSlot& slot, std::span<const size_t> sizes,
                                        std::span<const uint32_t> positions, const GPULaunchSize& groups,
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
    launch(slot.kernelPosition, slot.operation, groups, local, arguments, sizes, positions, 0);
}

void GPUFilterKernelsOpenCL::bytesToFloats(const GPULaunchSize& groups, const GPULaunchSize& local,
                                    GPUBufferHandle source, int64_t sourceOffset, GPUBufferHandle destination,
                                    int64_t destinationOffset, uint32_t count) {
    launchConvert(kBytesToFloats, kBytesToFloatsArguments.sizes, kBytesToFloatsArguments.positions, groups, local, source, sourceOffset,
                  destination, destinationOffset, count);
}

void GPUFilterKernelsOpenCL::wordsToFloats(const GPULaunchSize& groups, const GPULaunchSize& local,
                                    GPUBufferHandle source, int64_t sourceOffset, GPUBufferHandle destination,
                                    int64_t destinationOffset, uint32_t count) {
    launchConvert(kWordsToFloats, kWordsToFloatsArguments.sizes, kWordsToFloatsArguments.positions, groups, local, source, sourceOffset,
                  destination, destinationOffset, count);
}

void GPUFilterKernelsOpenCL::copyFloatsIn(const GPULaunchSize& groups, const GPULaunchSize& local,
                                    GPUBufferHandle source, int64_t sourceOffset, GPUBufferHandle destination,
                                    int64_t destinationOffset, uint32_t count) {
    launchConvert(kCopyFloatsIn, kCopyFloatsInArguments.sizes, kCopyFloatsInArguments.positions, groups, local, source, sourceOffset,
                  destination, destinationOffset, count);
}

void GPUFilterKernelsOpenCL::floatsToBytes(const GPULaunchSize& groups, const GPULaunchSize& local,
                                    GPUBufferHandle source, int64_t sourceOffset, GPUBufferHandle destination,
                                    int64_t destinationOffset, uint32_t count) {
    launchConvert(kFloatsToBytes, kFloatsToBytesArguments.sizes, kFloatsToBytesArguments.positions, groups, local, source, sourceOffset,
                  destination, destinationOffset, count);
}

void GPUFilterKernelsOpenCL::floatsToWords(const GPULaunchSize& groups, const GPULaunchSize& local,
                                    GPUBufferHandle source, int64_t sourceOffset, GPUBufferHandle destination,
                                    int64_t destinationOffset, uint32_t count) {
    launchConvert(kFloatsToWords, kFloatsToWordsArguments.sizes, kFloatsToWordsArguments.positions, groups, local, source, sourceOffset,
                  destination, destinationOffset, count);
}

void GPUFilterKernelsOpenCL::copyFloatsOut(const GPULaunchSize& groups, const GPULaunchSize& local,
                                    GPUBufferHandle source, int64_t sourceOffset, GPUBufferHandle destination,
                                    int64_t destinationOffset, uint32_t count) {
    launchConvert(kCopyFloatsOut, kCopyFloatsOutArguments.sizes, kCopyFloatsOutArguments.positions, groups, local, source, sourceOffset,
                  destination, destinationOffset, count);
}

void GPUFilterKernelsOpenCL::copyRectWords(const GPULaunchSize& groups, const GPULaunchSize& local,
                                    GPUBufferHandle source, int64_t sourceOffset, uint32_t sourcePitch,
                                    GPUBufferHandle destination, int64_t destinationOffset,
                                    uint32_t destinationPitch, uint32_t width, uint32_t height) {
    launchRect(kCopyRectWords, kCopyRectWordsArguments.sizes, kCopyRectWordsArguments.positions, groups, local, source, sourceOffset, sourcePitch,
               destination, destinationOffset, destinationPitch, width, height);
}

void GPUFilterKernelsOpenCL::copyRectBytes(const GPULaunchSize& groups, const GPULaunchSize& local,
                                    GPUBufferHandle source, int64_t sourceOffset, uint32_t sourcePitch,
                                    GPUBufferHandle destination, int64_t destinationOffset,
                                    uint32_t destinationPitch, uint32_t width, uint32_t height) {
    launchRect(kCopyRectBytes, kCopyRectBytesArguments.sizes, kCopyRectBytesArguments.positions, groups, local, source, sourceOffset, sourcePitch,
               destination, destinationOffset, destinationPitch, width, height);
}

void GPUFilterKernelsOpenCL::expandWeights(const GPULaunchSize& groups, const GPULaunchSize& local,
                                           GPUBufferHandle fine, int64_t fineOffset, GPUBufferHandle coarse,
                                           int64_t coarseOffset, uint32_t coarseWidth, uint32_t coarseHeight,
                                           uint32_t flags) {
    const cl_mem out = static_cast<cl_mem>(fine), in = static_cast<cl_mem>(coarse);
    const cl_ulong outOffset = static_cast<cl_ulong>(fineOffset), inOffset = static_cast<cl_ulong>(coarseOffset);
    const void* const arguments[] = {&out, &outOffset, &in, &inOffset, &coarseWidth, &coarseHeight, &flags};
    launch(kExpandWeights.kernelPosition, kExpandWeights.operation, groups, local, arguments,
           kExpandWeightsArguments.sizes, kExpandWeightsArguments.positions, 0);
}

void GPUFilterKernelsOpenCL::boxLines(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d,
                                      int64_t dOff, GPUBufferHandle x, int64_t xo, uint32_t width, uint32_t height,
                                      uint32_t radius, uint32_t kind, float slope) {
    const cl_mem out = static_cast<cl_mem>(d), in = static_cast<cl_mem>(x);
    const cl_ulong outOffset = static_cast<cl_ulong>(dOff), inOffset = static_cast<cl_ulong>(xo);
    const void* const arguments[] = {&out, &outOffset, &in, &inOffset, &width, &height, &radius, &kind, &slope};
    launch(kBoxLines.kernelPosition, kBoxLines.operation, groups, local, arguments, kBoxLinesArguments.sizes,
           kBoxLinesArguments.positions, 0);
}

void GPUFilterKernelsOpenCL::directionMax(const GPULaunchSize& groups, const GPULaunchSize& local,
                                          const std::array<GPUBufferHandle, 8>& buffers,
                                          const std::array<int64_t, 8>& offsets, uint32_t k, uint32_t carried,
                                          uint32_t n) {
    std::array<cl_mem, 8> memory{};
    std::array<cl_ulong, 8> offset{};
    for (size_t i = 0; i < 8; ++i) {
        memory[i] = static_cast<cl_mem>(buffers[i]);
        offset[i] = static_cast<cl_ulong>(offsets[i]);
    }
    const void* const arguments[] = {&memory[0], &offset[0], &memory[1], &offset[1], &memory[2], &offset[2],
                                     &memory[3], &offset[3], &memory[4], &offset[4], &memory[5], &offset[5],
                                     &memory[6], &offset[6], &memory[7], &offset[7], &k,         &carried,
                                     &n};
    launch(kDirectionMax.kernelPosition, kDirectionMax.operation, groups, local, arguments,
           kDirectionMaxArguments.sizes, kDirectionMaxArguments.positions, 0);
}

void GPUFilterKernelsOpenCL::memorySelect(const GPULaunchSize& groups, const GPULaunchSize& local,
                                          const std::array<GPUBufferHandle, 6>& buffers,
                                          const std::array<int64_t, 6>& offsets, uint32_t n) {
    std::array<cl_mem, 6> memory{};
    std::array<cl_ulong, 6> offset{};
    for (size_t i = 0; i < 6; ++i) {
        memory[i] = static_cast<cl_mem>(buffers[i]);
        offset[i] = static_cast<cl_ulong>(offsets[i]);
    }
    const void* const arguments[] = {&memory[0], &offset[0], &memory[1], &offset[1], &memory[2], &offset[2],
                                     &memory[3], &offset[3], &memory[4], &offset[4], &memory[5], &offset[5],
                                     &n};
    launch(kMemorySelect.kernelPosition, kMemorySelect.operation, groups, local, arguments,
           kMemorySelectArguments.sizes, kMemorySelectArguments.positions, 0);
}

void GPUFilterKernelsOpenCL::structureMask(const GPULaunchSize& groups, const GPULaunchSize& local,
                                           GPUBufferHandle mask, int64_t maskOffset, GPUBufferHandle comp,
                                           int64_t compOffset, GPUBufferHandle s, int64_t sOffset, uint32_t flags,
                                           uint32_t n) {
    const cl_mem m = static_cast<cl_mem>(mask), c = static_cast<cl_mem>(comp), w = static_cast<cl_mem>(s);
    const cl_ulong mo = static_cast<cl_ulong>(maskOffset), co = static_cast<cl_ulong>(compOffset),
                   so = static_cast<cl_ulong>(sOffset);
    const void* const arguments[] = {&m, &mo, &c, &co, &w, &so, &flags, &n};
    launch(kStructureMask.kernelPosition, kStructureMask.operation, groups, local, arguments,
           kStructureMaskArguments.sizes, kStructureMaskArguments.positions, 0);
}

void GPUFilterKernelsOpenCL::colourTransform(const GPULaunchSize& groups, const GPULaunchSize& local,
                                             const std::array<GPUBufferHandle, 6>& buffers,
                                             const std::array<int64_t, 6>& offsets, uint32_t mode, uint32_t n) {
    std::array<cl_mem, 6> memory{};
    std::array<cl_ulong, 6> offset{};
    for (size_t i = 0; i < 6; ++i) {
        memory[i] = static_cast<cl_mem>(buffers[i]);
        offset[i] = static_cast<cl_ulong>(offsets[i]);
    }
    const void* const arguments[] = {&memory[0], &offset[0], &memory[1], &offset[1], &memory[2], &offset[2],
                                     &memory[3], &offset[3], &memory[4], &offset[4], &memory[5], &offset[5],
                                     &mode,      &n};
    launch(kColourTransform.kernelPosition, kColourTransform.operation, groups, local, arguments,
           kColourTransformArguments.sizes, kColourTransformArguments.positions, 0);
}

void GPUFilterKernelsOpenCL::tileNoiseGuide(const GPULaunchSize& groups, const GPULaunchSize& local,
                                            const std::array<GPUBufferHandle, 7>& buffers,
                                            const std::array<int64_t, 7>& offsets, uint32_t band, uint32_t planes,
                                            uint32_t n) {
    std::array<cl_mem, 7> memory{};
    std::array<cl_ulong, 7> offset{};
    for (size_t i = 0; i < 7; ++i) {
        memory[i] = static_cast<cl_mem>(buffers[i]);
        offset[i] = static_cast<cl_ulong>(offsets[i]);
    }
    const void* const arguments[] = {&memory[0], &offset[0], &memory[1], &offset[1], &memory[2], &offset[2],
                                     &memory[3], &offset[3], &memory[4], &offset[4], &memory[5], &offset[5],
                                     &memory[6], &offset[6], &band,      &planes,    &n};
    launch(kTileNoiseGuide.kernelPosition, kTileNoiseGuide.operation, groups, local, arguments,
           kTileNoiseGuideArguments.sizes, kTileNoiseGuideArguments.positions, 0);
}

void GPUFilterKernelsOpenCL::launchLumaFill(const GPUFilterKernelSlot& slot, std::span<const size_t> sizes,
                                            std::span<const uint32_t> positions, const GPULaunchSize& groups,
                                            const GPULaunchSize& local, const std::array<GPUBufferHandle, 3>& planes,
                                            const std::array<int64_t, 3>& offsets, GPUBufferHandle luma,
                                            int64_t lumaOffset, uint32_t width, uint32_t height,
                                            uint32_t stride) const {
    const cl_mem p0 = static_cast<cl_mem>(planes[0]), p1 = static_cast<cl_mem>(planes[1]),
                 p2 = static_cast<cl_mem>(planes[2]), out = static_cast<cl_mem>(luma);
    const cl_ulong o0 = static_cast<cl_ulong>(offsets[0]), o1 = static_cast<cl_ulong>(offsets[1]),
                   o2 = static_cast<cl_ulong>(offsets[2]), oo = static_cast<cl_ulong>(lumaOffset);
    const void* const arguments[] = {&p0, &o0, &p1, &o1, &p2, &o2, &out, &oo, &width, &height, &stride};
    launch(slot.kernelPosition, slot.operation, groups, local, arguments, sizes, positions, 0);
}

void GPUFilterKernelsOpenCL::lumaFillBytes(const GPULaunchSize& groups, const GPULaunchSize& local,
                                           const std::array<GPUBufferHandle, 3>& planes,
                                           const std::array<int64_t, 3>& offsets, GPUBufferHandle luma,
                                           int64_t lumaOffset, uint32_t width, uint32_t height, uint32_t stride) {
    launchLumaFill(kLumaFillBytes, kLumaFillBytesArguments.sizes, kLumaFillBytesArguments.positions, groups, local,
                   planes, offsets, luma, lumaOffset, width, height, stride);
}

void GPUFilterKernelsOpenCL::lumaFillWords(const GPULaunchSize& groups, const GPULaunchSize& local,
                                           const std::array<GPUBufferHandle, 3>& planes,
                                           const std::array<int64_t, 3>& offsets, GPUBufferHandle luma,
                                           int64_t lumaOffset, uint32_t width, uint32_t height, uint32_t stride) {
    launchLumaFill(kLumaFillWords, kLumaFillWordsArguments.sizes, kLumaFillWordsArguments.positions, groups, local,
                   planes, offsets, luma, lumaOffset, width, height, stride);
}

void GPUFilterKernelsOpenCL::lumaFillFloats(const GPULaunchSize& groups, const GPULaunchSize& local,
                                            const std::array<GPUBufferHandle, 3>& planes,
                                            const std::array<int64_t, 3>& offsets, GPUBufferHandle luma,
                                            int64_t lumaOffset, uint32_t width, uint32_t height, uint32_t stride) {
    launchLumaFill(kLumaFillFloats, kLumaFillFloatsArguments.sizes, kLumaFillFloatsArguments.positions, groups,
                   local, planes, offsets, luma, lumaOffset, width, height, stride);
}

void GPUFilterKernelsOpenCL::addPlanes(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d,
                                       int64_t dOff, GPUBufferHandle a, int64_t ao, GPUBufferHandle b, int64_t bo,
                                       GPUBufferHandle spare, uint64_t spareWords, uint32_t n) {
    const cl_mem md = memoryOf(d), ma = memoryOf(a), mb = memoryOf(b), ms = memoryOf(spare);
    const cl_ulong od = offsetOf(dOff), oa = offsetOf(ao), ob = offsetOf(bo), words = spareWords;
    const void* const arguments[] = {&md, &od, &ma, &oa, &mb, &ob, &ms, &words, &n};
    launch(slotOf(2).kernelPosition, slotOf(2).operation, groups, local, arguments, kAddPlanesArguments.sizes,
           kAddPlanesArguments.positions, 0);
}

void GPUFilterKernelsOpenCL::subtractPlanes(const GPULaunchSize& groups, const GPULaunchSize& local,
                                            GPUBufferHandle d, int64_t dOff, GPUBufferHandle a, int64_t ao,
                                            GPUBufferHandle b, int64_t bo, uint32_t n) {
    const cl_mem md = memoryOf(d), ma = memoryOf(a), mb = memoryOf(b);
    const cl_ulong od = offsetOf(dOff), oa = offsetOf(ao), ob = offsetOf(bo);
    const void* const arguments[] = {&md, &od, &ma, &oa, &mb, &ob, &n};
    launch(slotOf(50).kernelPosition, slotOf(50).operation, groups, local, arguments,
           kSubtractPlanesArguments.sizes, kSubtractPlanesArguments.positions, 0);
}

void GPUFilterKernelsOpenCL::blendPlanes(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d,
                                         int64_t dOff, GPUBufferHandle a, int64_t ao, GPUBufferHandle b, int64_t bo,
                                         float p, float q, uint32_t n) {
    const cl_mem md = memoryOf(d), ma = memoryOf(a), mb = memoryOf(b);
    const cl_ulong od = offsetOf(dOff), oa = offsetOf(ao), ob = offsetOf(bo);
    const void* const arguments[] = {&md, &od, &ma, &oa, &mb, &ob, &p, &q, &n};
    launch(slotOf(32).kernelPosition, slotOf(32).operation, groups, local, arguments, kBlendPlanesArguments.sizes,
           kBlendPlanesArguments.positions, 0);
}

void GPUFilterKernelsOpenCL::divideOffsetPlanes(const GPULaunchSize& groups, const GPULaunchSize& local,
                                                GPUBufferHandle d, int64_t dOff, GPUBufferHandle a, int64_t ao,
                                                GPUBufferHandle b, int64_t bo, float k, uint32_t n) {
    const cl_mem md = memoryOf(d), ma = memoryOf(a), mb = memoryOf(b);
    const cl_ulong od = offsetOf(dOff), oa = offsetOf(ao), ob = offsetOf(bo);
    const void* const arguments[] = {&md, &od, &ma, &oa, &mb, &ob, &k, &n};
    launch(slotOf(48).kernelPosition, slotOf(48).operation, groups, local, arguments,
           kDivideOffsetPlanesArguments.sizes, kDivideOffsetPlanesArguments.positions, 0);
}

void GPUFilterKernelsOpenCL::remapWeighted(const GPULaunchSize& groups, const GPULaunchSize& local,
                                           GPUBufferHandle d, int64_t dOff, GPUBufferHandle v, int64_t vo,
                                           GPUBufferHandle w, int64_t wo, float x0, float slope, float lo, float hi,
                                           uint32_t n) {
    const cl_mem md = memoryOf(d), mv = memoryOf(v), mw = memoryOf(w);
    const cl_ulong od = offsetOf(dOff), ov = offsetOf(vo), ow = offsetOf(wo);
    const void* const arguments[] = {&md, &od, &mv, &ov, &mw, &ow, &x0, &slope, &lo, &hi, &n};
    launch(slotOf(74).kernelPosition, slotOf(74).operation, groups, local, arguments,
           kRemapWeightedArguments.sizes, kRemapWeightedArguments.positions, 0);
}

void GPUFilterKernelsOpenCL::minMaxPartial(const GPULaunchSize& groups, const GPULaunchSize& local,
                                           GPUBufferHandle x, int64_t xo, GPUBufferHandle partials, int64_t po,
                                           uint32_t n) {
    const cl_mem mx = memoryOf(x), mp = memoryOf(partials);
    const cl_ulong ox = offsetOf(xo), op = offsetOf(po);
    const void* const arguments[] = {&mx, &ox, &mp, &op, &n};
    launch(slotOf(41).kernelPosition, slotOf(41).operation, groups, local, arguments,
           kMinMaxPartialArguments.sizes, kMinMaxPartialArguments.positions, 0);
}

void GPUFilterKernelsOpenCL::minMaxFinal(const GPULaunchSize& groups, const GPULaunchSize& local,
                                         GPUBufferHandle lows, int64_t lo, GPUBufferHandle highs, int64_t ho,
                                         GPUBufferHandle record, int64_t ro, uint32_t n) {
    const cl_mem ml = memoryOf(lows), mh = memoryOf(highs), mr = memoryOf(record);
    const cl_ulong ol = offsetOf(lo), oh = offsetOf(ho), orr = offsetOf(ro);
    const void* const arguments[] = {&ml, &ol, &mh, &oh, &mr, &orr, &n};
    launch(slotOf(9).kernelPosition, slotOf(9).operation, groups, local, arguments, kMinMaxFinalArguments.sizes,
           kMinMaxFinalArguments.positions, 0);
}

void GPUFilterKernelsOpenCL::normaliseBytes(const GPULaunchSize& groups, const GPULaunchSize& local,
                                            GPUBufferHandle d, int64_t dOff, GPUBufferHandle x, int64_t xo,
                                            uint32_t stride, GPUBufferHandle record, int64_t ro, uint32_t width,
                                            uint32_t height, uint32_t geometry) {
    const cl_mem md = memoryOf(d), mx = memoryOf(x), mr = memoryOf(record);
    const cl_ulong od = offsetOf(dOff), ox = offsetOf(xo), orr = offsetOf(ro);
    const void* const arguments[] = {&md, &od, &mx, &ox, &stride, &mr, &orr, &width, &height, &geometry};
    launch(slotOf(65).kernelPosition, slotOf(65).operation, groups, local, arguments,
           kNormaliseBytesArguments.sizes, kNormaliseBytesArguments.positions, 0);
}

void GPUFilterKernelsOpenCL::linearRemap(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d,
                                         int64_t dOff, GPUBufferHandle x, int64_t xo, float x0, float slope, float lo,
                                         float hi, uint32_t n) {
    const cl_mem md = memoryOf(d), mx = memoryOf(x);
    const cl_ulong od = offsetOf(dOff), ox = offsetOf(xo);
    const void* const arguments[] = {&md, &od, &mx, &ox, &x0, &slope, &lo, &hi, &n};
    launch(slotOf(21).kernelPosition, slotOf(21).operation, groups, local, arguments, kLinearRemapArguments.sizes,
           kLinearRemapArguments.positions, 0);
}

void GPUFilterKernelsOpenCL::levelMean(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d,
                                       int64_t dOff, GPUBufferHandle x, int64_t xo, uint32_t width, uint32_t height,
                                       uint32_t step, uint32_t absolute) {
    const cl_mem md = memoryOf(d), mx = memoryOf(x);
    const cl_ulong od = offsetOf(dOff), ox = offsetOf(xo);
    const void* const arguments[] = {&md, &od, &mx, &ox, &width, &height, &step, &absolute};
    launch(slotOf(6).kernelPosition, slotOf(6).operation, groups, local, arguments, kLevelMeanArguments.sizes,
           kLevelMeanArguments.positions, 0);
}

void GPUFilterKernelsOpenCL::reduceMean2(const GPULaunchSize& groups, const GPULaunchSize& local,
                                         GPUBufferHandle coarse, int64_t co, GPUBufferHandle fine, int64_t fo,
                                         uint32_t fineWidth, uint32_t fineHeight) {
    const cl_mem mc = memoryOf(coarse), mf = memoryOf(fine);
    const cl_ulong oc = offsetOf(co), of = offsetOf(fo);
    const void* const arguments[] = {&mc, &oc, &mf, &of, &fineWidth, &fineHeight};
    launch(slotOf(52).kernelPosition, slotOf(52).operation, groups, local, arguments, kReduceMean2Arguments.sizes,
           kReduceMean2Arguments.positions, 0);
}

void GPUFilterKernelsOpenCL::levelFinish(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d,
                                         int64_t dOff, GPUBufferHandle x, int64_t xo, uint32_t n) {
    const cl_mem md = memoryOf(d), mx = memoryOf(x);
    const cl_ulong od = offsetOf(dOff), ox = offsetOf(xo);
    const void* const arguments[] = {&md, &od, &mx, &ox, &n};
    launch(slotOf(5).kernelPosition, slotOf(5).operation, groups, local, arguments, kLevelFinishArguments.sizes,
           kLevelFinishArguments.positions, 0);
}

void GPUFilterKernelsOpenCL::powerWeights(const GPULaunchSize& groups, const GPULaunchSize& local, GPUBufferHandle d,
                                          int64_t dOff, GPUBufferHandle x, int64_t xo, float e, uint32_t n) {
    const cl_mem md = memoryOf(d), mx = memoryOf(x);
    const cl_ulong od = offsetOf(dOff), ox = offsetOf(xo);
    const void* const arguments[] = {&md, &od, &mx, &ox, &e, &n};
    launch(slotOf(58).kernelPosition, slotOf(58).operation, groups, local, arguments, kPowerWeightsArguments.sizes,
           kPowerWeightsArguments.positions, 0);
}

void GPUFilterKernelsOpenCL::accumulateWeighted(const GPULaunchSize& groups, const GPULaunchSize& local,
                                                const std::array<GPUBufferHandle, 8>& buffers,
                                                const std::array<int64_t, 8>& offsets, float k, uint32_t n) {
    std::array<cl_mem, 8> memory{};
    std::array<cl_ulong, 8> offset{};
    for (size_t i = 0; i < 8; ++i) {
        memory[i] = memoryOf(buffers[i]);
        offset[i] = offsetOf(offsets[i]);
    }
    const void* const arguments[] = {&memory[0], &offset[0], &memory[1], &offset[1], &memory[2], &offset[2],
                                     &memory[3], &offset[3], &memory[4], &offset[4], &memory[5], &offset[5],
                                     &memory[6], &offset[6], &memory[7], &offset[7], &k, &n};
    launch(slotOf(36).kernelPosition, slotOf(36).operation, groups, local, arguments,
           kAccumulateWeightedArguments.sizes, kAccumulateWeightedArguments.positions, 0);
}

void GPUFilterKernelsOpenCL::launchDifference(int slot, const GPULaunchSize& groups, const GPULaunchSize& local,
                                              const GPUDifferenceArguments& a, std::span<const GPUBufferHandle> outputs,
                                              std::span<const int64_t> outputOffsets, uint32_t n) const {
    std::array<cl_mem, 9> memory{};
    std::array<cl_ulong, 9> offsets{};
    for (size_t k = 0; k < 6; ++k) {
        memory[k] = memoryOf(a.planes[k]);
        offsets[k] = offsetOf(a.offsets[k]);
    }
    for (size_t k = 0; k < outputs.size(); ++k) {
        memory[6 + k] = memoryOf(outputs[k]);
        offsets[6 + k] = offsetOf(outputOffsets[k]);
    }
    std::array<const void*, 31> arguments{};
    size_t at = 0;
    for (size_t k = 0; k < 6; ++k) {
        arguments[at++] = &memory[k];
        arguments[at++] = &offsets[k];
    }
    for (size_t k = 0; k < 4; ++k) arguments[at++] = &a.motion[k];
    for (size_t k = 0; k < outputs.size(); ++k) {
        arguments[at++] = &memory[6 + k];
        arguments[at++] = &offsets[6 + k];
    }
    arguments[at++] = &n;
    for (size_t k = 0; k < 8; ++k) arguments[at++] = &a.corrections[k];
    const GPUFilterKernelSlot& entry = slotOf(slot);
    if (outputs.size() == 1) {
        launch(entry.kernelPosition, entry.operation, groups, local, std::span(arguments.data(), at),
               kPairDifferenceArguments.sizes, kPairDifferenceArguments.positions, 0);
    } else {
        launch(entry.kernelPosition, entry.operation, groups, local, std::span(arguments.data(), at),
               kFrameDifferenceArguments.sizes, kFrameDifferenceArguments.positions, 0);
    }
}

void GPUFilterKernelsOpenCL::pairDifference3(const GPULaunchSize& groups, const GPULaunchSize& local,
                                             const GPUDifferenceArguments& a, GPUBufferHandle out, int64_t oo,
                                             uint32_t n) {
    launchDifference(3, groups, local, a, std::span(&out, 1), std::span(&oo, 1), n);
}

void GPUFilterKernelsOpenCL::pairDifference1(const GPULaunchSize& groups, const GPULaunchSize& local,
                                             const GPUDifferenceArguments& a, GPUBufferHandle out, int64_t oo,
                                             uint32_t n) {
    launchDifference(14, groups, local, a, std::span(&out, 1), std::span(&oo, 1), n);
}

void GPUFilterKernelsOpenCL::frameDifference3(const GPULaunchSize& groups, const GPULaunchSize& local,
                                              const GPUDifferenceArguments& a, GPUBufferHandle difference,
                                              int64_t dOff, GPUBufferHandle weightA, int64_t ao,
                                              GPUBufferHandle weightB, int64_t bo, uint32_t n) {
    const GPUBufferHandle outputs[] = {difference, weightA, weightB};
    const int64_t offsets[] = {dOff, ao, bo};
    launchDifference(8, groups, local, a, outputs, offsets, n);
}

void GPUFilterKernelsOpenCL::frameDifference1(const GPULaunchSize& groups, const GPULaunchSize& local,
                                              const GPUDifferenceArguments& a, GPUBufferHandle difference,
                                              int64_t dOff, GPUBufferHandle weightA, int64_t ao,
                                              GPUBufferHandle weightB, int64_t bo, uint32_t n) {
    const GPUBufferHandle outputs[] = {difference, weightA, weightB};
    const int64_t offsets[] = {dOff, ao, bo};
    launchDifference(16, groups, local, a, outputs, offsets, n);
}

void GPUFilterKernelsOpenCL::frameDifferenceEqual(const GPULaunchSize& groups, const GPULaunchSize& local,
                                                  const GPUDifferenceArguments& a, GPUBufferHandle difference,
                                                  int64_t dOff, GPUBufferHandle weightA, int64_t ao,
                                                  GPUBufferHandle weightB, int64_t bo, uint32_t n) {
    const GPUBufferHandle outputs[] = {difference, weightA, weightB};
    const int64_t offsets[] = {dOff, ao, bo};
    launchDifference(47, groups, local, a, outputs, offsets, n);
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
