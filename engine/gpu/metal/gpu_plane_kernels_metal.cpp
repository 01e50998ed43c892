#include "engine/gpu/metal/gpu_plane_kernels_metal.h"

#include "engine/gpu/gpu_plane_kernel_arguments.h"

namespace brelka::gpu_programs {
extern const unsigned char kPlaneKernelsMetalWf32[];
extern const size_t kPlaneKernelsMetalWf32_size;
extern const unsigned char kPlaneKernelsMetalWf64[];
extern const size_t kPlaneKernelsMetalWf64_size;
}  // namespace brelka::gpu_programs

namespace brelka {
namespace {

// The kernels of the set's slots that have one; entry k of the maximum-thread array and of
// the work-group sizes belongs to slot k + 2.
constexpr std::array<MetalKernelEntry, kGPUPlaneKernelSlots.size()> kernelEntries() {
    std::array<MetalKernelEntry, kGPUPlaneKernelSlots.size()> entries{};
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto position = static_cast<uint16_t>(kGPUPlaneKernelSlots[i].position());
        entries[i] = {kGPUPlaneKernelSlots[i].kernelName, position, position};
    }
    return entries;
}
constexpr auto kEntries = kernelEntries();

using Arguments = MetalKernelArguments;

}  // namespace

bool GPUPlaneKernelsMetal::createPipelines(uint8_t device, uint8_t slot,
                                           const std::shared_ptr<platform::metal::Device>& metalDevice,
                                           const std::shared_ptr<platform::metal::Library>& library) {
    return MetalKernelObject::createPipelines(device, slot, metalDevice, library, kEntries);
}

void GPUPlaneKernelsMetal::run(int slot, const Size& g, const Size& l, const MetalKernelArguments& arguments) {
    const GPUPlaneKernelSlot* entry = gpuPlaneKernelSlot(slot);
    encodeDispatch(entry->position(), g, l, arguments, plane_arguments::ofSlot(slot), entry->operation);
}

void GPUPlaneKernelsMetal::add(const Size& g, const Size& l, Handle a, int64_t ao, Handle b,
                                int64_t bo, uint32_t reserved, uint32_t n) {
    run(2, g, l, Arguments().buffer(a, ao).buffer(b, bo).words(reserved, n));
}

void GPUPlaneKernelsMetal::toBytes(const Size& g, const Size& l, Handle bytes, int64_t bo,
                                    Handle x, int64_t xo, float s, float t, uint32_t r0,
                                    uint32_t r1, uint32_t r2, uint32_t n) {
    run(3, g, l, Arguments().buffer(bytes, bo).buffer(x, xo).real(s).real(t).words(r0, r1, r2, n));
}

void GPUPlaneKernelsMetal::rowBoxMeanPass(const Size& g, const Size& l, Handle d,
                                                int64_t dOff, Handle x, int64_t xo,
                                                uint32_t radius, uint32_t width, uint32_t n) {
    run(4, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(radius, width, n));
}

void GPUPlaneKernelsMetal::scaledProductAdd(const Size& g, const Size& l, Handle d, int64_t dOff,
                                             Handle a, int64_t ao, Handle b, int64_t bo, Handle c,
                                             int64_t co, float k, uint32_t reserved, uint32_t n) {
    run(5, g, l,
        Arguments().buffer(d, dOff).buffer(a, ao).buffer(b, bo).buffer(c, co).real(k).words(reserved, n));
}

void GPUPlaneKernelsMetal::rowMean3(const Size& g, const Size& l, Handle d, int64_t dOff,
                                     Handle x, int64_t xo, uint32_t width, uint32_t height) {
    run(6, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(width, height));
}

void GPUPlaneKernelsMetal::rowBoxMeanOfDeviation(const Size& g, const Size& l, Handle d,
                                                  int64_t dOff, Handle x, int64_t xo, float k,
                                                  uint32_t radius, uint32_t width, uint32_t n) {
    run(7, g, l, Arguments().buffer(d, dOff).buffer(x, xo).real(k).words(radius, width, n));
}

void GPUPlaneKernelsMetal::reduce2x2(const Size& g, const Size& l, Handle coarse, int64_t co,
                                      Handle fine, int64_t fo, uint32_t fineWidth,
                                      uint32_t fineHeight, uint32_t reserved, uint32_t rows) {
    run(8, g, l,
        Arguments().buffer(coarse, co).buffer(fine, fo).words(fineWidth, fineHeight, reserved, rows));
}

void GPUPlaneKernelsMetal::columnBoxMean(const Size& g, const Size& l, Handle d, int64_t dOff,
                                          Handle x, int64_t xo, uint32_t radius, uint32_t width,
                                          uint32_t height) {
    run(9, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(radius, width, height));
}

void GPUPlaneKernelsMetal::fillBytes(const Size& g, const Size& l, Handle d, int64_t dOff,
                                      Handle unused, int64_t uo, float value, uint32_t r0,
                                      uint32_t r1, uint32_t n) {
    run(10, g, l, Arguments().buffer(d, dOff).buffer(unused, uo).real(value).words(r0, r1, n));
}

void GPUPlaneKernelsMetal::affineProductAdd(const Size& g, const Size& l, Handle d, int64_t dOff,
                                             Handle a, int64_t ao, Handle b, int64_t bo, Handle c,
                                             int64_t co, float s, float t, uint32_t n) {
    run(11, g, l,
        Arguments().buffer(d, dOff).buffer(a, ao).buffer(b, bo).buffer(c, co).real(s).real(t).word(n));
}

void GPUPlaneKernelsMetal::weightedSum3(const Size& g, const Size& l, Handle d, int64_t dOff,
                                         Handle a, int64_t ao, Handle b, int64_t bo, Handle c,
                                         int64_t co, float w0, float w1, float w2, uint32_t n) {
    run(12, g, l,
        Arguments().buffer(d, dOff).buffer(a, ao).buffer(b, bo).buffer(c, co).real(w0).real(w1).real(w2).word(n));
}

void GPUPlaneKernelsMetal::vectorStatistics(const Size& g, const Size& l,
                                             const std::array<Handle, 5>& x,
                                             const std::array<int64_t, 5>& xo,
                                             const std::array<Handle, 5>& records,
                                             const std::array<int64_t, 5>& ro, float m,
                                             uint32_t count, uint32_t reserved, uint32_t n) {
    run(13, g, l, Arguments().buffers(x, xo).buffers(records, ro).real(m).words(count, reserved, n));
}

void GPUPlaneKernelsMetal::attenuateByRatio3(const Size& g, const Size& l,
                                              const std::array<Handle, 6>& p,
                                              const std::array<int64_t, 6>& po, float k,
                                              uint32_t n) {
    run(14, g, l, Arguments().buffers(p, po).real(k).word(n));
}

void GPUPlaneKernelsMetal::rowBoxMean(const Size& g, const Size& l, Handle d, int64_t dOff,
                                       Handle x, int64_t xo, uint32_t radius, uint32_t width,
                                       uint32_t n) {
    run(15, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(radius, width, n));
}

void GPUPlaneKernelsMetal::multiply(const Size& g, const Size& l, Handle a, int64_t ao, Handle b,
                                     int64_t bo, uint32_t reserved, uint32_t n) {
    run(16, g, l, Arguments().buffer(a, ao).buffer(b, bo).words(reserved, n));
}

void GPUPlaneKernelsMetal::columnBoxMeanStrips(const Size& g, const Size& l, Handle d,
                                                int64_t dOff, Handle x, int64_t xo,
                                                uint32_t radius, uint32_t width, uint32_t height,
                                                uint32_t rows) {
    run(17, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(radius, width, height, rows));
}

void GPUPlaneKernelsMetal::columnMean3(const Size& g, const Size& l, Handle d, int64_t dOff,
                                        Handle x, int64_t xo, uint32_t width, uint32_t height) {
    run(18, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(width, height));
}

void GPUPlaneKernelsMetal::linearCombination(const Size& g, const Size& l, Handle a, int64_t ao,
                                              Handle b, int64_t bo, float p, float q, uint32_t r0,
                                              uint32_t r1, uint32_t n) {
    run(19, g, l, Arguments().buffer(a, ao).buffer(b, bo).real(p).real(q).words(r0, r1, n));
}

void GPUPlaneKernelsMetal::subtract(const Size& g, const Size& l, Handle a, int64_t ao, Handle b,
                                     int64_t bo, uint32_t reserved, uint32_t n) {
    run(20, g, l, Arguments().buffer(a, ao).buffer(b, bo).words(reserved, n));
}

void GPUPlaneKernelsMetal::copyBytes(const Size& g, const Size& l, Handle d, int64_t dOff,
                                      Handle s, int64_t so, const std::array<uint32_t, 6>& reserved,
                                      uint32_t n) {
    Arguments arguments;
    arguments.buffer(d, dOff).buffer(s, so);
    for (uint32_t r : reserved) arguments.word(r);
    run(21, g, l, arguments.word(n));
}

void GPUPlaneKernelsMetal::max(const Size& g, const Size& l, Handle a, int64_t ao, Handle b,
                                int64_t bo, uint32_t reserved, uint32_t n) {
    run(22, g, l, Arguments().buffer(a, ao).buffer(b, bo).words(reserved, n));
}

void GPUPlaneKernelsMetal::reduce3x3(const Size& g, const Size& l, Handle coarse, int64_t co,
                                      Handle fine, int64_t fo, float reservedF, uint32_t fineWidth,
                                      uint32_t fineHeight, uint32_t reserved, uint32_t rows) {
    run(24, g, l,
        Arguments().buffer(coarse, co).buffer(fine, fo).real(reservedF).words(fineWidth, fineHeight, reserved, rows));
}

void GPUPlaneKernelsMetal::positivePartTimes(const Size& g, const Size& l, Handle d, int64_t dOff,
                                              Handle a, int64_t ao, Handle b, int64_t bo, Handle c,
                                              int64_t co, uint32_t r0, uint32_t r1, uint32_t r2,
                                              uint32_t n) {
    run(25, g, l,
        Arguments().buffer(d, dOff).buffer(a, ao).buffer(b, bo).buffer(c, co).words(r0, r1, r2, n));
}

void GPUPlaneKernelsMetal::rowBoxMeanOfAbs(const Size& g, const Size& l, Handle d, int64_t dOff,
                                            Handle x, int64_t xo, float k, uint32_t radius,
                                            uint32_t width, uint32_t n) {
    run(26, g, l, Arguments().buffer(d, dOff).buffer(x, xo).real(k).words(radius, width, n));
}

void GPUPlaneKernelsMetal::rowBoxMean2D(const Size& g, const Size& l, Handle d, int64_t dOff,
                                         Handle x, int64_t xo, uint32_t radius, uint32_t width,
                                         uint32_t height) {
    run(27, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(radius, width, height));
}

void GPUPlaneKernelsMetal::blockStatistics32(const Size& g, const Size& l,
                                              const std::array<Handle, 5>& x,
                                              const std::array<int64_t, 5>& xo,
                                              const std::array<Handle, 5>& records,
                                              const std::array<int64_t, 5>& ro, uint32_t count,
                                              uint32_t pitch, uint32_t blocksPerRow,
                                              uint32_t blocks) {
    run(28, g, l,
        Arguments().buffers(x, xo).buffers(records, ro).words(count, pitch, blocksPerRow, blocks));
}

void GPUPlaneKernelsMetal::clampedAffineTimes(const Size& g, const Size& l, Handle b, int64_t bo,
                                               Handle a, int64_t ao, float s, float t, float lo,
                                               float hi, uint32_t r0, uint32_t r1, uint32_t n) {
    run(30, g, l,
        Arguments().buffer(b, bo).buffer(a, ao).real(s).real(t).real(lo).real(hi).words(r0, r1, n));
}

void GPUPlaneKernelsMetal::copyRegion(const Size& g, const Size& l, Handle d, int64_t dOff,
                                       Handle x, int64_t xo, uint32_t width, uint32_t pitch,
                                       uint32_t n) {
    run(31, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(width, pitch, n));
}

void GPUPlaneKernelsMetal::scale(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x,
                                  int64_t xo, float k, uint32_t reserved, uint32_t n) {
    run(32, g, l, Arguments().buffer(d, dOff).buffer(x, xo).real(k).words(reserved, n));
}

void GPUPlaneKernelsMetal::localRms3x3(const Size& g, const Size& l, Handle d, int64_t dOff,
                                        Handle x, int64_t xo, float k, uint32_t width,
                                        uint32_t height) {
    run(33, g, l, Arguments().buffer(d, dOff).buffer(x, xo).real(k).words(width, height));
}

void GPUPlaneKernelsMetal::rmsAboutValues(const Size& g, const Size& l, Handle x, int64_t xo,
                                           const std::array<Handle, 8>& out,
                                           const std::array<int64_t, 8>& oo,
                                           const std::array<float, 8>& m, uint32_t reserved,
                                           uint32_t n) {
    Arguments arguments;
    arguments.buffer(x, xo).buffers(out, oo);
    for (float value : m) arguments.real(value);
    run(35, g, l, arguments.words(reserved, n));
}

void GPUPlaneKernelsMetal::reciprocalOffset(const Size& g, const Size& l, Handle d, int64_t dOff,
                                             Handle x, int64_t xo, float k, uint32_t reserved,
                                             uint32_t n) {
    run(36, g, l, Arguments().buffer(d, dOff).buffer(x, xo).real(k).words(reserved, n));
}

void GPUPlaneKernelsMetal::rampTimes(const Size& g, const Size& l, Handle b, int64_t bo, Handle a,
                                      int64_t ao, float gain, float offset, float lo, float hi,
                                      uint32_t r0, uint32_t r1, uint32_t n) {
    run(37, g, l,
        Arguments().buffer(b, bo).buffer(a, ao).real(gain).real(offset).real(lo).real(hi).words(r0, r1, n));
}

void GPUPlaneKernelsMetal::ramp(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x,
                                 int64_t xo, float gain, float offset, float lo, float hi,
                                 uint32_t reserved, uint32_t n) {
    run(38, g, l,
        Arguments().buffer(d, dOff).buffer(x, xo).real(gain).real(offset).real(lo).real(hi).words(reserved, n));
}

void GPUPlaneKernelsMetal::divideOffset(const Size& g, const Size& l, Handle a, int64_t ao,
                                         Handle b, int64_t bo, float k, uint32_t r0, uint32_t r1,
                                         uint32_t n) {
    run(39, g, l, Arguments().buffer(a, ao).buffer(b, bo).real(k).words(r0, r1, n));
}

void GPUPlaneKernelsMetal::expandAdd(const Size& g, const Size& l, Handle fine, int64_t fo,
                                      Handle coarse, int64_t co, float k, uint32_t coarseWidth,
                                      uint32_t coarseHeight, uint32_t flags, uint32_t rows) {
    run(40, g, l,
        Arguments().buffer(fine, fo).buffer(coarse, co).real(k).words(coarseWidth, coarseHeight, flags, rows));
}

void GPUPlaneKernelsMetal::expandMask(const Size& g, const Size& l, Handle d, int64_t dOff,
                                       Handle x, int64_t xo, uint32_t width, uint32_t height,
                                       uint32_t flags) {
    run(41, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(width, height, flags));
}

std::array<MetalProgramBlob, 2> GPUPlaneKernelsMetalTraits::blobs() {
    using namespace gpu_programs;
    return {MetalProgramBlob{kPlaneKernelsMetalWf32, kPlaneKernelsMetalWf32_size},
            MetalProgramBlob{kPlaneKernelsMetalWf64, kPlaneKernelsMetalWf64_size}};
}

std::unique_ptr<GPUPlaneKernelsMetal> GPUPlaneKernelsMetalTraits::make(int32_t variant) {
    switch (variant) {
        case 0: return std::make_unique<GPUPlaneKernelsMetalWf32>();
        case 1: return std::make_unique<GPUPlaneKernelsMetalWf64>();
        default: return nullptr;
    }
}

}  // namespace brelka
