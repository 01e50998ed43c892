#include "engine/gpu/opencl/gpu_plane_kernels_opencl.h"

#include <numeric>

namespace brelka::gpu_programs {
extern const unsigned char kPlaneKernelsAddr32Wf32[];
extern const size_t kPlaneKernelsAddr32Wf32_size;
extern const unsigned char kPlaneKernelsAddr32Wf64[];
extern const size_t kPlaneKernelsAddr32Wf64_size;
extern const unsigned char kPlaneKernelsAddr64Wf32[];
extern const size_t kPlaneKernelsAddr64Wf32_size;
extern const unsigned char kPlaneKernelsAddr64Wf64[];
extern const size_t kPlaneKernelsAddr64Wf64_size;
}  // namespace brelka::gpu_programs

namespace brelka {
namespace {

constexpr auto kEntries = openCLKernelEntries(kGPUPlaneKernelSlots);

using Arguments = OpenCLKernelArguments;

}  // namespace

bool GPUPlaneKernelsOpenCL::createKernels(uint8_t device, uint8_t slot, cl_device_id deviceId,
                                          cl_program program) {
    return OpenCLKernelObject::createKernels(device, slot, deviceId, program, kEntries);
}

void GPUPlaneKernelsOpenCL::run(int slot, const Size& g, const Size& l,
                                const std::vector<Argument>& arguments) const {
    const GPUPlaneKernelSlot* entry = gpuPlaneKernelSlot(slot);
    // Every caller names a slot of the table with its own argument list.
    launch(entry->position(), entry->operation, g, l, arguments);
}

void GPUPlaneKernelsOpenCL::add(const Size& g, const Size& l, Handle a, int64_t ao, Handle b,
                                int64_t bo, uint32_t reserved, uint32_t n) {
    run(2, g, l, Arguments().buffer(a, ao).buffer(b, bo).words(reserved, n).list());
}

void GPUPlaneKernelsOpenCL::toBytes(const Size& g, const Size& l, Handle bytes, int64_t bo,
                                    Handle x, int64_t xo, float s, float t, uint32_t r0,
                                    uint32_t r1, uint32_t r2, uint32_t n) {
    run(3, g, l, Arguments().buffer(bytes, bo).buffer(x, xo).real(s).real(t).words(r0, r1, r2, n).list());
}

void GPUPlaneKernelsOpenCL::rowBoxMeanPass(const Size& g, const Size& l, Handle d,
                                                int64_t dOff, Handle x, int64_t xo,
                                                uint32_t radius, uint32_t width, uint32_t n) {
    run(4, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(radius, width, n).list());
}

void GPUPlaneKernelsOpenCL::scaledProductAdd(const Size& g, const Size& l, Handle d, int64_t dOff,
                                             Handle a, int64_t ao, Handle b, int64_t bo, Handle c,
                                             int64_t co, float k, uint32_t reserved, uint32_t n) {
    run(5, g, l,
        Arguments().buffer(d, dOff).buffer(a, ao).buffer(b, bo).buffer(c, co).real(k).words(reserved, n).list());
}

void GPUPlaneKernelsOpenCL::rowMean3(const Size& g, const Size& l, Handle d, int64_t dOff,
                                     Handle x, int64_t xo, uint32_t width, uint32_t height) {
    run(6, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(width, height).list());
}

void GPUPlaneKernelsOpenCL::rowBoxMeanOfDeviation(const Size& g, const Size& l, Handle d,
                                                  int64_t dOff, Handle x, int64_t xo, float k,
                                                  uint32_t radius, uint32_t width, uint32_t n) {
    run(7, g, l, Arguments().buffer(d, dOff).buffer(x, xo).real(k).words(radius, width, n).list());
}

void GPUPlaneKernelsOpenCL::reduce2x2(const Size& g, const Size& l, Handle coarse, int64_t co,
                                      Handle fine, int64_t fo, uint32_t fineWidth,
                                      uint32_t fineHeight, uint32_t reserved, uint32_t rows) {
    run(8, g, l,
        Arguments().buffer(coarse, co).buffer(fine, fo).words(fineWidth, fineHeight, reserved, rows).list());
}

void GPUPlaneKernelsOpenCL::columnBoxMean(const Size& g, const Size& l, Handle d, int64_t dOff,
                                          Handle x, int64_t xo, uint32_t radius, uint32_t width,
                                          uint32_t height) {
    run(9, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(radius, width, height).list());
}

void GPUPlaneKernelsOpenCL::fillBytes(const Size& g, const Size& l, Handle d, int64_t dOff,
                                      Handle unused, int64_t uo, float value, uint32_t r0,
                                      uint32_t r1, uint32_t n) {
    run(10, g, l, Arguments().buffer(d, dOff).buffer(unused, uo).real(value).words(r0, r1, n).list());
}

void GPUPlaneKernelsOpenCL::affineProductAdd(const Size& g, const Size& l, Handle d, int64_t dOff,
                                             Handle a, int64_t ao, Handle b, int64_t bo, Handle c,
                                             int64_t co, float s, float t, uint32_t n) {
    run(11, g, l,
        Arguments().buffer(d, dOff).buffer(a, ao).buffer(b, bo).buffer(c, co).real(s).real(t).word(n).list());
}

void GPUPlaneKernelsOpenCL::weightedSum3(const Size& g, const Size& l, Handle d, int64_t dOff,
                                         Handle a, int64_t ao, Handle b, int64_t bo, Handle c,
                                         int64_t co, float w0, float w1, float w2, uint32_t n) {
    run(12, g, l,
        Arguments().buffer(d, dOff).buffer(a, ao).buffer(b, bo).buffer(c, co).real(w0).real(w1).real(w2).word(n).list());
}

void GPUPlaneKernelsOpenCL::vectorStatistics(const Size& g, const Size& l,
                                             const std::array<Handle, 5>& x,
                                             const std::array<int64_t, 5>& xo,
                                             const std::array<Handle, 5>& records,
                                             const std::array<int64_t, 5>& ro, float m,
                                             uint32_t count, uint32_t reserved, uint32_t n) {
    run(13, g, l, Arguments().buffers(x, xo).buffers(records, ro).real(m).words(count, reserved, n).list());
}

void GPUPlaneKernelsOpenCL::attenuateByRatio3(const Size& g, const Size& l,
                                              const std::array<Handle, 6>& p,
                                              const std::array<int64_t, 6>& po, float k,
                                              uint32_t n) {
    run(14, g, l, Arguments().buffers(p, po).real(k).word(n).list());
}

void GPUPlaneKernelsOpenCL::rowBoxMean(const Size& g, const Size& l, Handle d, int64_t dOff,
                                       Handle x, int64_t xo, uint32_t radius, uint32_t width,
                                       uint32_t n) {
    run(15, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(radius, width, n).list());
}

void GPUPlaneKernelsOpenCL::multiply(const Size& g, const Size& l, Handle a, int64_t ao, Handle b,
                                     int64_t bo, uint32_t reserved, uint32_t n) {
    run(16, g, l, Arguments().buffer(a, ao).buffer(b, bo).words(reserved, n).list());
}

void GPUPlaneKernelsOpenCL::columnBoxMeanStrips(const Size& g, const Size& l, Handle d,
                                                int64_t dOff, Handle x, int64_t xo,
                                                uint32_t radius, uint32_t width, uint32_t height,
                                                uint32_t rows) {
    run(17, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(radius, width, height, rows).list());
}

void GPUPlaneKernelsOpenCL::columnMean3(const Size& g, const Size& l, Handle d, int64_t dOff,
                                        Handle x, int64_t xo, uint32_t width, uint32_t height) {
    run(18, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(width, height).list());
}

void GPUPlaneKernelsOpenCL::linearCombination(const Size& g, const Size& l, Handle a, int64_t ao,
                                              Handle b, int64_t bo, float p, float q, uint32_t r0,
                                              uint32_t r1, uint32_t n) {
    run(19, g, l, Arguments().buffer(a, ao).buffer(b, bo).real(p).real(q).words(r0, r1, n).list());
}

void GPUPlaneKernelsOpenCL::subtract(const Size& g, const Size& l, Handle a, int64_t ao, Handle b,
                                     int64_t bo, uint32_t reserved, uint32_t n) {
    run(20, g, l, Arguments().buffer(a, ao).buffer(b, bo).words(reserved, n).list());
}

void GPUPlaneKernelsOpenCL::copyBytes(const Size& g, const Size& l, Handle d, int64_t dOff,
                                      Handle s, int64_t so, const std::array<uint32_t, 6>& reserved,
                                      uint32_t n) {
    Arguments arguments;
    arguments.buffer(d, dOff).buffer(s, so);
    for (uint32_t r : reserved) arguments.word(r);
    run(21, g, l, arguments.word(n).list());
}

void GPUPlaneKernelsOpenCL::max(const Size& g, const Size& l, Handle a, int64_t ao, Handle b,
                                int64_t bo, uint32_t reserved, uint32_t n) {
    run(22, g, l, Arguments().buffer(a, ao).buffer(b, bo).words(reserved, n).list());
}

void GPUPlaneKernelsOpenCL::reduce3x3(const Size& g, const Size& l, Handle coarse, int64_t co,
                                      Handle fine, int64_t fo, float reservedF, uint32_t fineWidth,
                                      uint32_t fineHeight, uint32_t reserved, uint32_t rows) {
    run(24, g, l,
        Arguments().buffer(coarse, co).buffer(fine, fo).real(reservedF).words(fineWidth, fineHeight, reserved, rows).list());
}

void GPUPlaneKernelsOpenCL::positivePartTimes(const Size& g, const Size& l, Handle d, int64_t dOff,
                                              Handle a, int64_t ao, Handle b, int64_t bo, Handle c,
                                              int64_t co, uint32_t r0, uint32_t r1, uint32_t r2,
                                              uint32_t n) {
    run(25, g, l,
        Arguments().buffer(d, dOff).buffer(a, ao).buffer(b, bo).buffer(c, co).words(r0, r1, r2, n).list());
}

void GPUPlaneKernelsOpenCL::rowBoxMeanOfAbs(const Size& g, const Size& l, Handle d, int64_t dOff,
                                            Handle x, int64_t xo, float k, uint32_t radius,
                                            uint32_t width, uint32_t n) {
    run(26, g, l, Arguments().buffer(d, dOff).buffer(x, xo).real(k).words(radius, width, n).list());
}

void GPUPlaneKernelsOpenCL::rowBoxMean2D(const Size& g, const Size& l, Handle d, int64_t dOff,
                                         Handle x, int64_t xo, uint32_t radius, uint32_t width,
                                         uint32_t height) {
    run(27, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(radius, width, height).list());
}

void GPUPlaneKernelsOpenCL::blockStatistics32(const Size& g, const Size& l,
                                              const std::array<Handle, 5>& x,
                                              const std::array<int64_t, 5>& xo,
                                              const std::array<Handle, 5>& records,
                                              const std::array<int64_t, 5>& ro, uint32_t count,
                                              uint32_t pitch, uint32_t blocksPerRow,
                                              uint32_t blocks) {
    run(28, g, l,
        Arguments().buffers(x, xo).buffers(records, ro).words(count, pitch, blocksPerRow, blocks).list());
}

void GPUPlaneKernelsOpenCL::clampedAffineTimes(const Size& g, const Size& l, Handle b, int64_t bo,
                                               Handle a, int64_t ao, float s, float t, float lo,
                                               float hi, uint32_t r0, uint32_t r1, uint32_t n) {
    run(30, g, l,
        Arguments().buffer(b, bo).buffer(a, ao).real(s).real(t).real(lo).real(hi).words(r0, r1, n).list());
}

void GPUPlaneKernelsOpenCL::copyRegion(const Size& g, const Size& l, Handle d, int64_t dOff,
                                       Handle x, int64_t xo, uint32_t width, uint32_t pitch,
                                       uint32_t n) {
    run(31, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(width, pitch, n).list());
}

void GPUPlaneKernelsOpenCL::scale(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x,
                                  int64_t xo, float k, uint32_t reserved, uint32_t n) {
    run(32, g, l, Arguments().buffer(d, dOff).buffer(x, xo).real(k).words(reserved, n).list());
}

void GPUPlaneKernelsOpenCL::localRms3x3(const Size& g, const Size& l, Handle d, int64_t dOff,
                                        Handle x, int64_t xo, float k, uint32_t width,
                                        uint32_t height) {
    run(33, g, l, Arguments().buffer(d, dOff).buffer(x, xo).real(k).words(width, height).list());
}

void GPUPlaneKernelsOpenCL::rmsAboutValues(const Size& g, const Size& l, Handle x, int64_t xo,
                                           const std::array<Handle, 8>& out,
                                           const std::array<int64_t, 8>& oo,
                                           const std::array<float, 8>& m, uint32_t reserved,
                                           uint32_t n) {
    Arguments arguments;
    arguments.buffer(x, xo).buffers(out, oo);
    for (float value : m) arguments.real(value);
    run(35, g, l, arguments.words(reserved, n).list());
}

void GPUPlaneKernelsOpenCL::reciprocalOffset(const Size& g, const Size& l, Handle d, int64_t dOff,
                                             Handle x, int64_t xo, float k, uint32_t reserved,
                                             uint32_t n) {
    run(36, g, l, Arguments().buffer(d, dOff).buffer(x, xo).real(k).words(reserved, n).list());
}

void GPUPlaneKernelsOpenCL::rampTimes(const Size& g, const Size& l, Handle b, int64_t bo, Handle a,
                                      int64_t ao, float gain, float offset, float lo, float hi,
                                      uint32_t r0, uint32_t r1, uint32_t n) {
    run(37, g, l,
        Arguments().buffer(b, bo).buffer(a, ao).real(gain).real(offset).real(lo).real(hi).words(r0, r1, n).list());
}

void GPUPlaneKernelsOpenCL::ramp(const Size& g, const Size& l, Handle d, int64_t dOff, Handle x,
                                 int64_t xo, float gain, float offset, float lo, float hi,
                                 uint32_t reserved, uint32_t n) {
    run(38, g, l,
        Arguments().buffer(d, dOff).buffer(x, xo).real(gain).real(offset).real(lo).real(hi).words(reserved, n).list());
}

void GPUPlaneKernelsOpenCL::divideOffset(const Size& g, const Size& l, Handle a, int64_t ao,
                                         Handle b, int64_t bo, float k, uint32_t r0, uint32_t r1,
                                         uint32_t n) {
    run(39, g, l, Arguments().buffer(a, ao).buffer(b, bo).real(k).words(r0, r1, n).list());
}

void GPUPlaneKernelsOpenCL::expandAdd(const Size& g, const Size& l, Handle fine, int64_t fo,
                                      Handle coarse, int64_t co, float k, uint32_t coarseWidth,
                                      uint32_t coarseHeight, uint32_t flags, uint32_t rows) {
    run(40, g, l,
        Arguments().buffer(fine, fo).buffer(coarse, co).real(k).words(coarseWidth, coarseHeight, flags, rows).list());
}

void GPUPlaneKernelsOpenCL::expandMask(const Size& g, const Size& l, Handle d, int64_t dOff,
                                       Handle x, int64_t xo, uint32_t width, uint32_t height,
                                       uint32_t flags) {
    run(41, g, l, Arguments().buffer(d, dOff).buffer(x, xo).words(width, height, flags).list());
}

std::array<OpenCLProgramBlob, 4> GPUPlaneKernelsOpenCLTraits::blobs() {
    using namespace gpu_programs;
    return {OpenCLProgramBlob{kPlaneKernelsAddr32Wf32, kPlaneKernelsAddr32Wf32_size},
            OpenCLProgramBlob{kPlaneKernelsAddr32Wf64, kPlaneKernelsAddr32Wf64_size},
            OpenCLProgramBlob{kPlaneKernelsAddr64Wf32, kPlaneKernelsAddr64Wf32_size},
            OpenCLProgramBlob{kPlaneKernelsAddr64Wf64, kPlaneKernelsAddr64Wf64_size}};
}

std::unique_ptr<GPUPlaneKernelsOpenCL> GPUPlaneKernelsOpenCLTraits::make(uint32_t variant) {
    switch (variant) {
        case 0: return std::make_unique<GPUPlaneKernelsOpenCLAddr32Wf32>();
        case 1: return std::make_unique<GPUPlaneKernelsOpenCLAddr32Wf64>();
        case 2: return std::make_unique<GPUPlaneKernelsOpenCLAddr64Wf32>();
        case 3: return std::make_unique<GPUPlaneKernelsOpenCLAddr64Wf64>();
        default: return nullptr;
    }
}

}  // namespace brelka
