#include "engine/gpu/metal/gpu_support_kernels_metal.h"

#include "engine/gpu/gpu_support_kernel_arguments.h"

namespace brelka::gpu_programs {
extern const unsigned char kSupportKernelsMetalWf32[];
extern const size_t kSupportKernelsMetalWf32_size;
extern const unsigned char kSupportKernelsMetalWf64[];
extern const size_t kSupportKernelsMetalWf64_size;
}  // namespace brelka::gpu_programs

namespace brelka {
namespace {

// The kernels of the set's slots that have one; entry k of the maximum-thread array and of
// the work-group sizes belongs to slot k + 2.
constexpr std::array<MetalKernelEntry, kGPUSupportKernelSlots.size()> kernelEntries() {
    std::array<MetalKernelEntry, kGPUSupportKernelSlots.size()> entries{};
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto position = static_cast<uint16_t>(kGPUSupportKernelSlots[i].position());
        entries[i] = {kGPUSupportKernelSlots[i].kernelName, position, position};
    }
    return entries;
}
constexpr auto kEntries = kernelEntries();

using Arguments = MetalKernelArguments;

}  // namespace

bool GPUSupportKernelsMetal::createPipelines(uint8_t device, uint8_t slot,
                                             const std::shared_ptr<platform::metal::Device>& metalDevice,
                                             const std::shared_ptr<platform::metal::Library>& library) {
    return MetalKernelObject::createPipelines(device, slot, metalDevice, library, kEntries);
}

void GPUSupportKernelsMetal::run(int slot, const Size& g, const Size& l, const MetalKernelArguments& arguments) {
    const GPUSupportKernelSlot* entry = gpuSupportKernelSlot(slot);
    encodeDispatch(entry->position(), g, l, arguments, support_arguments::ofSlot(slot), entry->operation);
}

void GPUSupportKernelsMetal::lumaHalve(const Size& g, const Size& l, Handle coarse, int64_t co,
                                        Handle fine, int64_t fo, uint32_t fineStride,
                                        uint32_t coarseStride, uint32_t coarseWidth,
                                        uint32_t coarseHeight) {
    run(9, g, l,
        Arguments().buffer(coarse, co).buffer(fine, fo).words(fineStride, coarseStride, coarseWidth, coarseHeight));
}

void GPUSupportKernelsMetal::lumaRowMean(const Size& g, const Size& l, Handle d, int64_t dOff,
                                          Handle x, int64_t xo, uint32_t stride, uint32_t width,
                                          uint32_t height, uint32_t radius) {
    run(18, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(stride, width, height, radius));
}

void GPUSupportKernelsMetal::lumaMirrorRows(const Size& g, const Size& l, Handle plane, int64_t po,
                                             uint32_t stride, uint32_t width, uint32_t height,
                                             uint32_t c) {
    run(19, g, l, Arguments().buffer(plane, po).words(stride, width, height, c));
}

void GPUSupportKernelsMetal::lumaMirrorColumns(const Size& g, const Size& l, Handle plane,
                                                int64_t po, uint32_t stride, uint32_t width,
                                                uint32_t height, uint32_t c) {
    run(24, g, l, Arguments().buffer(plane, po).words(stride, width, height, c));
}

void GPUSupportKernelsMetal::lumaDetailTiles(const Size& g, const Size& l, Handle level,
                                              int64_t lo, Handle rowMeans, int64_t ro,
                                              uint32_t stride, uint32_t width, uint32_t height,
                                              uint32_t radius, uint32_t tileRows) {
    run(26, g, l,
        Arguments().buffer(level, lo).buffer(rowMeans, ro).words(stride, width, height, radius, tileRows));
}

void GPUSupportKernelsMetal::blockMeans(const Size& g, const Size& l, const std::array<Handle, 3>& planes,
                                         const std::array<int64_t, 3>& offsets, uint32_t width, uint32_t height,
                                         const std::array<Handle, 3>& means,
                                         const std::array<int64_t, 3>& meanOffsets, uint32_t precision,
                                         uint32_t stride) {
    run(21, g, l,
        Arguments().buffers(planes, offsets).words(width, height).buffers(means, meanOffsets).words(precision, stride));
}

void GPUSupportKernelsMetal::levelBlockNoise(const Size& g, const Size& l, const std::array<Handle, 3>& means,
                                              const std::array<int64_t, 3>& offsets, Handle noise, int64_t noiseOffset,
                                              Handle tables, uint32_t fineX, uint32_t fineY, uint64_t tableOffset,
                                              uint32_t blocksX, uint32_t blocksY) {
    Arguments a;
    a.buffers(means, offsets).buffer(noise, noiseOffset);
    run(4, g, l, a.handle(tables).words(fineX, fineY).wide(tableOffset).words(blocksX, blocksY));
}

namespace {

// n 64-bit words that a kernel's role does not read.
Arguments& unread(Arguments& arguments, int n) {
    for (int i = 0; i < n; ++i) arguments.wide(0);
    return arguments;
}

}  // namespace

void GPUSupportKernelsMetal::levelSearch(int slot, const Size& g, const Size& l, const GPUMotionLevel& level,
                                          Handle parents, int64_t parentsOffset, uint32_t parentsX,
                                          uint32_t parentsY, Handle noise, int64_t noiseOffset, bool refine,
                                          float searchScale) {
    Arguments a;
    a.buffer(level.central, level.centralOrigin)
        .buffer(level.neighbour, level.neighbourOrigin)
        .words(level.stride, level.width, level.height, level.blocksX, level.blocksY)
        .buffer(level.records, level.recordsOffset)
        .buffer(parents, parentsOffset)
        .buffer(noise, noiseOffset)
        .wide(parentsY)
        .wide(refine ? 1 : 0)
        .word(parentsX);
    unread(a, 10).real(searchScale);
    run(slot, g, l, a);
}

void GPUSupportKernelsMetal::levelSearchA(const Size& g, const Size& l, const GPUMotionLevel& level, Handle parents,
                                           int64_t parentsOffset, uint32_t parentsX, uint32_t parentsY, Handle noise,
                                           int64_t noiseOffset, bool refine, float searchScale) {
    levelSearch(6, g, l, level, parents, parentsOffset, parentsX, parentsY, noise, noiseOffset, refine, searchScale);
}

void GPUSupportKernelsMetal::levelSearchB(const Size& g, const Size& l, const GPUMotionLevel& level, Handle parents,
                                           int64_t parentsOffset, uint32_t parentsX, uint32_t parentsY, Handle noise,
                                           int64_t noiseOffset, bool refine, float searchScale) {
    levelSearch(23, g, l, level, parents, parentsOffset, parentsX, parentsY, noise, noiseOffset, refine, searchScale);
}

void GPUSupportKernelsMetal::refine(int slot, const Size& g, const Size& l, const GPUMotionLevel& level,
                                     Handle noise, int64_t noiseOffset, float refineScale) {
    Arguments a;
    a.buffer(level.central, level.centralOrigin)
        .buffer(level.neighbour, level.neighbourOrigin)
        .buffer(level.records, level.recordsOffset)
        .words(level.stride, level.width, level.height, level.blocksX, level.blocksY)
        .buffer(noise, noiseOffset);
    unread(a, 10).word(0);
    unread(a, 4).real(refineScale);
    run(slot, g, l, a);
}

void GPUSupportKernelsMetal::refineA(const Size& g, const Size& l, const GPUMotionLevel& level, Handle noise,
                                      int64_t noiseOffset, float refineScale) {
    refine(27, g, l, level, noise, noiseOffset, refineScale);
}

void GPUSupportKernelsMetal::refineB(const Size& g, const Size& l, const GPUMotionLevel& level, Handle noise,
                                      int64_t noiseOffset, float refineScale) {
    refine(29, g, l, level, noise, noiseOffset, refineScale);
}

void GPUSupportKernelsMetal::smoothPhase(const Size& g, const Size& l, const GPUMotionLevel& level, float factor) {
    Arguments a;
    a.buffer(level.central, level.centralOrigin)
        .buffer(level.neighbour, level.neighbourOrigin)
        .buffer(level.records, level.recordsOffset);
    unread(a, 8).words(level.stride, level.width, level.height, level.blocksX, level.blocksY);
    unread(a, 4).real(factor);
    run(2, g, l, a);
}

void GPUSupportKernelsMetal::compensatePlane(const Size& g, const Size& l, const GPUCompensatedPlane& plane) {
    Arguments a;
    a.buffer(plane.neighbour, plane.neighbourOffset)
        .buffer(plane.blend, plane.blendOffset)
        .buffer(plane.records, plane.recordsOffset)
        .buffer(plane.centralMeans, plane.centralMeansOffset);
    unread(a, 14).words(plane.width, plane.height, plane.blocksX, plane.blocksY,
                        plane.precision | (plane.fillOutside ? 16u : 0u));
    run(20, g, l, a);
}

void GPUSupportKernelsMetal::blendWeights(const Size& g, const Size& l, const GPUCompensatedPlane& plane) {
    Arguments a;
    a.buffer(plane.blend, plane.blendOffset);
    unread(a, 2).words(plane.width, plane.height, plane.blocksX, plane.blocksY, plane.precision);
    unread(a, 2);
    run(13, g, l, a);
}

void GPUSupportKernelsMetal::blendReciprocals(const Size& g, const Size& l, const GPUCompensatedPlane& plane) {
    Arguments a;
    a.buffer(plane.blend, plane.blendOffset).wide(uint64_t{plane.width} * plane.height);
    unread(a, 1).word(plane.precision);
    run(28, g, l, a);
}

void GPUSupportKernelsMetal::normalisePlane(const Size& g, const Size& l, const GPUCompensatedPlane& plane) {
    Arguments a;
    a.buffer(plane.output, plane.outputOffset)
        .word(plane.precision)
        .buffer(plane.blend, plane.blendOffset)
        .word(plane.width * plane.height);
    run(11, g, l, a);
}

void GPUSupportKernelsMetal::compensatedMeans(const Size& g, const Size& l, const GPUCompensatedPlane& plane,
                                               Handle means, int64_t meansOffset) {
    Arguments a;
    a.buffer(plane.neighbour, plane.neighbourOffset)
        .buffer(plane.records, plane.recordsOffset)
        .buffer(means, meansOffset)
        .words(plane.width, plane.height);
    unread(a, 14).words(plane.blocksX, plane.precision);
    run(22, g, l, a);
}

void GPUSupportKernelsMetal::reliabilitySums(const Size& g, const Size& l, Handle blocks, int64_t blocksOffset, Handle partials,
                                      int64_t partialsOffset, uint32_t count) {
    Arguments a;
    a.buffer(blocks, blocksOffset).buffer(partials, partialsOffset);
    unread(a, 2).word(count);
    run(15, g, l, a);
}

void GPUSupportKernelsMetal::reliabilityMarks(const Size& g, const Size& l, Handle blocks, int64_t blocksOffset,
                                       Handle partials, int64_t partialsOffset, uint64_t groups, uint32_t count) {
    Arguments a;
    a.buffer(blocks, blocksOffset).buffer(partials, partialsOffset).wide(groups);
    unread(a, 1).word(count);
    run(25, g, l, a);
}

void GPUSupportKernelsMetal::fitSums(const Size& g, const Size& l, const GPUBrightnessFit& fit) {
    Arguments a;
    a.buffers(fit.compensated, fit.compensatedOffsets)
        .buffers(fit.central, fit.centralOffsets)
        .buffer(fit.partials, fit.partialsOffset);
    unread(a, 28).word(fit.count);
    run(14, g, l, a);
}

void GPUSupportKernelsMetal::fitRecord(const Size& g, const Size& l, const GPUBrightnessFit& fit, Handle record,
                                int64_t recordOffset, uint32_t groups) {
    Arguments a;
    a.buffers(fit.compensated, fit.compensatedOffsets)
        .buffers(fit.central, fit.centralOffsets)
        .buffer(fit.partials, fit.partialsOffset)
        .buffer(record, recordOffset);
    unread(a, 34).words(fit.count, groups);
    run(8, g, l, a);
}

void GPUSupportKernelsMetal::temporalBlockSads(const Size& g, const Size& l, Handle a0, int64_t aOffset, Handle b,
                                        int64_t bOffset, Handle partials, int64_t partialsOffset, uint64_t stride,
                                        uint64_t width, uint64_t height, uint64_t blocksX, uint32_t count) {
    Arguments a;
    a.buffer(a0, aOffset).buffer(b, bOffset).buffer(partials, partialsOffset).wide(stride).wide(width).wide(height).wide(
        blocksX);
    unread(a, 26).word(count);
    run(17, g, l, a);
}

void GPUSupportKernelsMetal::temporalDifference(const Size& g, const Size& l, Handle partials, int64_t partialsOffset,
                                         Handle record, int64_t recordOffset, uint64_t count, uint32_t groups) {
    Arguments a;
    a.buffer(partials, partialsOffset).buffer(record, recordOffset).wide(count);
    unread(a, 21).word(groups);
    run(5, g, l, a);
}

std::array<MetalProgramBlob, 2> GPUSupportKernelsMetalTraits::blobs() {
    using namespace gpu_programs;
    return {MetalProgramBlob{kSupportKernelsMetalWf32, kSupportKernelsMetalWf32_size},
            MetalProgramBlob{kSupportKernelsMetalWf64, kSupportKernelsMetalWf64_size}};
}

std::unique_ptr<GPUSupportKernelsMetal> GPUSupportKernelsMetalTraits::make(int32_t variant) {
    switch (variant) {
        case 0: return std::make_unique<GPUSupportKernelsMetalWf32>();
        case 1: return std::make_unique<GPUSupportKernelsMetalWf64>();
        default: return nullptr;
    }
}

}  // namespace brelka
