/*
 * Sets the arguments of set A's kernels and launches them on the current OpenCL queue. A launch
 * method copies its handles, offsets and numbers into locals of OpenCL types, lists their
 * addresses in argument order beside a parallel list of sizes, finds the table row of its slot and
 * hands everything to the inherited launch. uploadConstants fills two buffers kept by the object:
 * patternMean needs buffer 0 and directionSelection buffer 1, so those uploads come first.
 * createKernels has to succeed before a launch, since it fills the kernel handles. blobs and make
 * give the packed programs and the object for a variant number.
 */
#include "engine/gpu/opencl/gpu_sad_kernels_opencl.h"

#include "engine/gpu/gpu_error.h"

namespace brelka::gpu_programs {
// Defined in another translation unit. Each size has its own symbol because sizeof cannot be taken
// of an array of unknown bound.
extern const unsigned char kSADKernelsAddr32Wf32[];
extern const size_t kSADKernelsAddr32Wf32_size;
extern const unsigned char kSADKernelsAddr32Wf64[];
extern const size_t kSADKernelsAddr32Wf64_size;
extern const unsigned char kSADKernelsAddr64Wf32[];
extern const size_t kSADKernelsAddr64Wf32_size;
extern const unsigned char kSADKernelsAddr64Wf64[];
extern const size_t kSADKernelsAddr64Wf64_size;
}  // namespace brelka::gpu_programs

namespace brelka {
namespace {

constexpr auto kEntries = gpuKernelEntries<OpenCLKernelEntry>(kGPUSADKernelSlots);

// Searches by the slot field instead of indexing, so a row's place in the table need not equal its
// slot number. The result refers to the table row itself, not to a copy.
constexpr const GPUSADKernelSlot& slotOf(int slot) {
    for (const GPUSADKernelSlot& entry : kGPUSADKernelSlots) {
        if (entry.slot == slot) return entry;
    }
    throw "unknown slot";  // compile-time only
}

// Entry i holds i, and the launches pass key 0, so the XOR in launchOpenCLKernel leaves the
// numbers as they are. The 19 entries fit the longest list, directionSelection's; a longer list
// needs more entries here.
constexpr uint32_t kPositions[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};

}  // namespace

// Releases the constant buffers only; the kernels are left to the base destructor, which runs
// afterwards. Without an OpenCL function table the handles are just dropped.
GPUSADKernelsOpenCL::~GPUSADKernelsOpenCL() {
    const platform::opencl::OpenCLFunctions* functions = platform::opencl::openCLFunctions();
    for (cl_mem& buffer : constants_) {
        if (buffer && functions) functions->clReleaseMemObject(buffer);
        buffer = nullptr;
    }
}

bool GPUSADKernelsOpenCL::createKernels(uint8_t device, uint8_t slot, cl_device_id deviceId,
                                        cl_program program) {
    return OpenCLKernelObject::createKernels(device, slot, deviceId, program, kEntries);
}

// Logs before throwing, so the failure is recorded even if the exception is caught. The location
// tells the OpenCL calls of uploadConstants apart: 1 is the release, 2 the creation, 3 the write.
void GPUSADKernelsOpenCL::raise(cl_int status, const char* location) const {
    const GPUError error(kGPUBackEndOpenCL, device(), GPUErrorKind::NativeError, status, location,
                         "uploadConstants");
    logGPUError(error);
    throwGPUError(error);
}

// Replaces a buffer only when an upload outgrows it. Uploads of 8, 4 and 16 bytes to one index
// create an 8-byte buffer, reuse it, then release it and create one of 16 bytes: two allocations.
// Writing starts at offset 0, so a shorter upload leaves the older bytes behind its end.
void GPUSADKernelsOpenCL::uploadConstants(const void* data, int buffer, uint32_t bytes) {
    // Tested while still signed, so that -1 is caught here; the lines below index arrays with this
    // value and rely on raiseGPUInvariant not returning.
    if (buffer < 0 || buffer > 1) {
        raiseGPUInvariant("Constant buffer out of range", "uploadConstants", 0x6A0C7701,
                          static_cast<uint64_t>(buffer));
    }
    const size_t index = static_cast<size_t>(buffer);
    // The stage uploads fixed sizes; a larger one is refused before anything is written.
    if (bytes > kGPUSADConstantCapacity[index]) {
        raiseGPUInvariant("Constant upload larger than its buffer", "uploadConstants", 0x6A0C7702, bytes);
    }
    // An empty upload changes nothing. If it is the first for its buffer, the handle stays null
    // and the launch that needs it still refuses to run.
    if (bytes == 0) return;
    const platform::opencl::OpenCLFunctions& cl = *platform::opencl::openCLFunctions();
    GPUApi* api = gpuBackEnd(kGPUBackEndOpenCL);
    if (!api) raiseGPUInvariant("Constant upload without the OpenCL back end", "uploadConstants", 0x6A0C7703, 0);
    if (constantSizes_[index] < bytes) {
        if (constants_[index]) {
            const cl_int released = cl.clReleaseMemObject(constants_[index]);
            // Handle and size are cleared before the status is tested: when raise throws, the
            // destructor must not release the same handle again, and the next upload must find an
            // empty entry.
            constants_[index] = nullptr;
            constantSizes_[index] = 0;
            if (released != CL_SUCCESS) raise(released, "1");
        }
        cl_int status = CL_SUCCESS;
        cl_mem memory = cl.clCreateBuffer(getCurrentOpenCLContext(*api), CL_MEM_READ_ONLY, bytes, nullptr, &status);
        // A null handle with a success status is reported as CL_OUT_OF_RESOURCES, so the error
        // never carries a success code. The members are still null and 0 at this point, so a
        // failed creation leaves the entry empty.
        if (!memory || status != CL_SUCCESS) raise(status != CL_SUCCESS ? status : CL_OUT_OF_RESOURCES, "2");
        constants_[index] = memory;
        constantSizes_[index] = bytes;
        ++allocations_;
    }
    // The write is blocking (CL_TRUE), so the caller may free or change data as soon as this
    // returns. CL_MEM_READ_ONLY above restricts kernels, not writes from the host.
    const cl_int written = cl.clEnqueueWriteBuffer(getCurrentOpenCLQueue(*api), constants_[index], CL_TRUE, 0,
                                                   bytes, data, 0, nullptr, nullptr);
    if (written != CL_SUCCESS) raise(written, "3");
}

void GPUSADKernelsOpenCL::patternMean(const Size& g, const Size& l, Handle estimate, int64_t eo,
                                      Handle source, int64_t so, uint32_t width, uint32_t height,
                                      uint32_t entry, uint32_t count, uint32_t n) {
    // Null until the first non-empty upload has created buffer 0; the contents are not checked.
    if (!constants_[0]) {
        raiseGPUInvariant("Pattern mean before the patterns were uploaded", "patternMean", 0x6A0C7704, 0);
    }
    const cl_mem out = static_cast<cl_mem>(estimate), in = static_cast<cl_mem>(source);
    // Offsets are passed as unsigned 64-bit values whatever the variant, so they must not be
    // negative: -1 would arrive as 18446744073709551615.
    const cl_ulong outOffset = static_cast<cl_ulong>(eo), inOffset = static_cast<cl_ulong>(so);
    // clSetKernelArg wants the address of each value, for a buffer the address of its cl_mem
    // handle. It copies the value, so these locals need to live only until launch returns.
    const void* const arguments[] = {&out, &outOffset, &in, &inOffset, &constants_[0], &width, &height, &entry,
                                     &count, &n};
    // Entry i is the byte size of argument i, so both lists must change together; a size that
    // differs from the kernel's parameter makes clSetKernelArg fail and launch throw.
    constexpr size_t sizes[] = {sizeof(cl_mem), sizeof(cl_ulong), sizeof(cl_mem), sizeof(cl_ulong), sizeof(cl_mem),
                                sizeof(cl_uint), sizeof(cl_uint), sizeof(cl_uint), sizeof(cl_uint), sizeof(cl_uint)};
    const GPUSADKernelSlot& slot = slotOf(5);
    launch(slot.position(), slot.operation, g, l, arguments, sizes, std::span(kPositions, 10), 0);
}

// Launches slot 7 with 18 arguments. kPositions is passed whole; its last entry is not read, since
// the launch loop ends with the arguments.
void GPUSADKernelsOpenCL::spreadSelection(const Size& g, const Size& l, Handle sads, int64_t so,
                                          Handle lists, int64_t lo, Handle sums, int64_t su, Handle table,
                                          int64_t to, int64_t sadStride, int64_t listStride, int64_t r0,
                                          int64_t r1, uint32_t K, uint32_t M, uint32_t radius,
                                          uint32_t blocks, uint32_t count, uint32_t capacity) {
    const cl_mem s = static_cast<cl_mem>(sads), li = static_cast<cl_mem>(lists), su2 = static_cast<cl_mem>(sums),
                 t = static_cast<cl_mem>(table);
    const cl_ulong sOff = static_cast<cl_ulong>(so), lOff = static_cast<cl_ulong>(lo),
                   uOff = static_cast<cl_ulong>(su), tOff = static_cast<cl_ulong>(to);
    const cl_long strides[4] = {sadStride, listStride, r0, r1};
    const void* const arguments[] = {&s, &sOff, &li, &lOff, &su2, &uOff, &t, &tOff,
                                     &strides[0], &strides[1], &strides[2], &strides[3],
                                     &K, &M, &radius, &blocks, &count, &capacity};
    constexpr size_t sizes[] = {sizeof(cl_mem), sizeof(cl_ulong), sizeof(cl_mem), sizeof(cl_ulong),
                                sizeof(cl_mem), sizeof(cl_ulong), sizeof(cl_mem), sizeof(cl_ulong),
                                sizeof(cl_long), sizeof(cl_long), sizeof(cl_long), sizeof(cl_long),
                                sizeof(cl_uint), sizeof(cl_uint), sizeof(cl_uint), sizeof(cl_uint),
                                sizeof(cl_uint), sizeof(cl_uint)};
    const GPUSADKernelSlot& slot = slotOf(7);
    launch(slot.position(), slot.operation, g, l, arguments, sizes, kPositions, 0);
}

// Launches slot 2 with 19 arguments. The bin counts come from constant buffer 1, which stands
// between the five buffer and offset pairs and the 64-bit words and has no offset of its own.
void GPUSADKernelsOpenCL::directionSelection(const Size& g, const Size& l, Handle sads, int64_t so,
                                             Handle lists, int64_t lo, Handle directions, int64_t dOff,
                                             Handle bins, int64_t bo, Handle table, int64_t to,
                                             int64_t sadStride, int64_t listStride, int64_t binBase,
                                             uint32_t K, uint32_t dirBins, uint32_t blocks, uint32_t capacity) {
    if (!constants_[1]) {
        raiseGPUInvariant("Direction selection before the bin counts were uploaded", "directionSelection",
                          0x6A0C7705, 0);
    }
    const cl_mem s = static_cast<cl_mem>(sads), li = static_cast<cl_mem>(lists), d = static_cast<cl_mem>(directions),
                 b = static_cast<cl_mem>(bins), t = static_cast<cl_mem>(table);
    // Offsets follow the order of the buffers in the argument list: sads 0, lists 1, directions 2,
    // bins 3, table 4. Swapping two would go unnoticed by clSetKernelArg, because their sizes are
    // equal.
    const cl_ulong offsets[5] = {static_cast<cl_ulong>(so), static_cast<cl_ulong>(lo), static_cast<cl_ulong>(dOff),
                                 static_cast<cl_ulong>(bo), static_cast<cl_ulong>(to)};
    // The last 64-bit word is the length of a bin's row in the bins table.
    const cl_long words[4] = {sadStride, listStride, binBase, 136};
    const void* const arguments[] = {&s, &offsets[0], &li, &offsets[1], &d, &offsets[2], &b, &offsets[3], &t,
                                     &offsets[4], &constants_[1], &words[0], &words[1], &words[2], &words[3], &K,
                                     &dirBins, &blocks, &capacity};
    constexpr size_t sizes[] = {sizeof(cl_mem), sizeof(cl_ulong), sizeof(cl_mem), sizeof(cl_ulong), sizeof(cl_mem),
                                sizeof(cl_ulong), sizeof(cl_mem), sizeof(cl_ulong), sizeof(cl_mem), sizeof(cl_ulong),
                                sizeof(cl_mem), sizeof(cl_long), sizeof(cl_long), sizeof(cl_long), sizeof(cl_long),
                                sizeof(cl_uint), sizeof(cl_uint), sizeof(cl_uint), sizeof(cl_uint)};
    const GPUSADKernelSlot& slot = slotOf(2);
    launch(slot.position(), slot.operation, g, l, arguments, sizes, kPositions, 0);
}

// Launches slot 3 with ten arguments. K and M travel as 64-bit values here, while spreadSelection
// passes them as 32-bit ones, so the size lists differ.
void GPUSADKernelsOpenCL::contrastWeights(const Size& g, const Size& l, Handle sums, int64_t su,
                                          Handle weights, int64_t wo, int64_t K, int64_t M, float low,
                                          float high, float strength, uint32_t blocks) {
    const cl_mem s = static_cast<cl_mem>(sums), w = static_cast<cl_mem>(weights);
    const cl_ulong sOff = static_cast<cl_ulong>(su), wOff = static_cast<cl_ulong>(wo);
    const cl_long k = K, m = M;
    const void* const arguments[] = {&s, &sOff, &w, &wOff, &k, &m, &low, &high, &strength, &blocks};
    constexpr size_t sizes[] = {sizeof(cl_mem), sizeof(cl_ulong), sizeof(cl_mem), sizeof(cl_ulong), sizeof(cl_long),
                                sizeof(cl_long), sizeof(cl_float), sizeof(cl_float), sizeof(cl_float),
                                sizeof(cl_uint)};
    const GPUSADKernelSlot& slot = slotOf(3);
    launch(slot.position(), slot.operation, g, l, arguments, sizes, std::span(kPositions, 10), 0);
}

void GPUSADKernelsOpenCL::weightAgreement(const Size& g, const Size& l, Handle in, int64_t io,
                                          Handle directions, int64_t dOff, Handle out, int64_t oo,
                                          float limit, float agreementLow, float agreementHigh,
                                          float tolerance, uint32_t columns, uint32_t rows) {
    const cl_mem i = static_cast<cl_mem>(in), d = static_cast<cl_mem>(directions), o = static_cast<cl_mem>(out);
    const cl_ulong iOff = static_cast<cl_ulong>(io), dirOff = static_cast<cl_ulong>(dOff),
                   oOff = static_cast<cl_ulong>(oo);
    const void* const arguments[] = {&i, &iOff, &d, &dirOff, &o, &oOff, &limit, &agreementLow, &agreementHigh,
                                     &tolerance, &columns, &rows};
    constexpr size_t sizes[] = {sizeof(cl_mem), sizeof(cl_ulong), sizeof(cl_mem), sizeof(cl_ulong),
                                sizeof(cl_mem), sizeof(cl_ulong), sizeof(cl_float), sizeof(cl_float),
                                sizeof(cl_float), sizeof(cl_float), sizeof(cl_uint), sizeof(cl_uint)};
    const GPUSADKernelSlot& slot = slotOf(11);
    launch(slot.position(), slot.operation, g, l, arguments, sizes, std::span(kPositions, 12), 0);
}

// Launches slot 4 with 18 arguments. The four 32-bit values stand between the source pair and the
// tent pair, so an index in offsets does not give the place among the arguments: tent's offset is
// offsets[2] but argument 9, counted from 0.
void GPUSADKernelsOpenCL::blockAccumulate(const Size& g, const Size& l, Handle destination, int64_t dOff,
                                          Handle source, int64_t so, uint32_t width, uint32_t height,
                                          uint32_t pitch, uint32_t code, Handle tent, int64_t to,
                                          Handle lists, int64_t lo, Handle weights, int64_t wo, Handle norm,
                                          int64_t no, Handle refused, int64_t ro) {
    const cl_mem d = static_cast<cl_mem>(destination), s = static_cast<cl_mem>(source), t = static_cast<cl_mem>(tent),
                 li = static_cast<cl_mem>(lists), w = static_cast<cl_mem>(weights), n = static_cast<cl_mem>(norm),
                 r = static_cast<cl_mem>(refused);
    const cl_ulong offsets[7] = {static_cast<cl_ulong>(dOff), static_cast<cl_ulong>(so), static_cast<cl_ulong>(to),
                                 static_cast<cl_ulong>(lo),   static_cast<cl_ulong>(wo), static_cast<cl_ulong>(no),
                                 static_cast<cl_ulong>(ro)};
    const void* const arguments[] = {&d,      &offsets[0], &s,  &offsets[1], &width, &height,
                                     &pitch,  &code,       &t,  &offsets[2], &li,    &offsets[3],
                                     &w,      &offsets[4], &n,  &offsets[5], &r,     &offsets[6]};
    constexpr size_t sizes[] = {sizeof(cl_mem),   sizeof(cl_ulong), sizeof(cl_mem),  sizeof(cl_ulong),
                                sizeof(cl_uint),  sizeof(cl_uint),  sizeof(cl_uint), sizeof(cl_uint),
                                sizeof(cl_mem),   sizeof(cl_ulong), sizeof(cl_mem),  sizeof(cl_ulong),
                                sizeof(cl_mem),   sizeof(cl_ulong), sizeof(cl_mem),  sizeof(cl_ulong),
                                sizeof(cl_mem),   sizeof(cl_ulong)};
    const GPUSADKernelSlot& slot = slotOf(4);
    launch(slot.position(), slot.operation, g, l, arguments, sizes, kPositions, 0);
}

// Shared by blockSADs16 and blockSADs32, whose kernels take the same twelve arguments. slotNumber
// must be in the slot table, since the row found for it is dereferenced at once.
void GPUSADKernelsOpenCL::blockSADs(int slotNumber, const Size& g, const Size& l, Handle plane,
                                    int64_t po, Handle sads, int64_t so, Handle table, int64_t to,
                                    int64_t pitch, int64_t stride, uint32_t width, uint32_t height,
                                    uint32_t count, uint32_t capacity) const {
    const cl_mem p = static_cast<cl_mem>(plane), s = static_cast<cl_mem>(sads), t = static_cast<cl_mem>(table);
    const cl_ulong pOff = static_cast<cl_ulong>(po), sOff = static_cast<cl_ulong>(so), tOff = static_cast<cl_ulong>(to);
    const cl_long rowPitch = pitch, blockStride = stride;
    const void* const arguments[] = {&p, &pOff, &s, &sOff, &t, &tOff, &rowPitch, &blockStride,
                                     &width, &height, &count, &capacity};
    constexpr size_t sizes[] = {sizeof(cl_mem), sizeof(cl_ulong), sizeof(cl_mem), sizeof(cl_ulong),
                                sizeof(cl_mem), sizeof(cl_ulong), sizeof(cl_long), sizeof(cl_long),
                                sizeof(cl_uint), sizeof(cl_uint), sizeof(cl_uint), sizeof(cl_uint)};
    const GPUSADKernelSlot* slot = gpuSADKernelSlot(slotNumber);
    launch(slot->position(), slot->operation, g, l, arguments, sizes, std::span(kPositions, 12), 0);
}

void GPUSADKernelsOpenCL::blockSADs16(const Size& g, const Size& l, Handle plane, int64_t po,
                                      Handle sads, int64_t so, Handle table, int64_t to,
                                      int64_t pitch, int64_t stride, uint32_t width,
                                      uint32_t height, uint32_t count, uint32_t capacity) {
    blockSADs(9, g, l, plane, po, sads, so, table, to, pitch, stride, width, height, count, capacity);
}

void GPUSADKernelsOpenCL::blockSADs32(const Size& g, const Size& l, Handle plane, int64_t po,
                                      Handle sads, int64_t so, Handle table, int64_t to,
                                      int64_t pitch, int64_t stride, uint32_t width,
                                      uint32_t height, uint32_t count, uint32_t capacity) {
    blockSADs(10, g, l, plane, po, sads, so, table, to, pitch, stride, width, height, count, capacity);
}

// The order is the variant number: index 2 is Addr64Wf32 here and in make, and openCLVariantIndex
// has to give the same number for that variant's name. Reordering one of them alone would pair an
// object with another variant's program.
std::array<OpenCLProgramBlob, 4> GPUSADKernelsOpenCLTraits::blobs() {
    using namespace gpu_programs;
    return {OpenCLProgramBlob{kSADKernelsAddr32Wf32, kSADKernelsAddr32Wf32_size},
            OpenCLProgramBlob{kSADKernelsAddr32Wf64, kSADKernelsAddr32Wf64_size},
            OpenCLProgramBlob{kSADKernelsAddr64Wf32, kSADKernelsAddr64Wf32_size},
            OpenCLProgramBlob{kSADKernelsAddr64Wf64, kSADKernelsAddr64Wf64_size}};
}

// Gives null for a number outside 0 to 3, so the caller has to test the result.
std::unique_ptr<GPUSADKernelsOpenCL> GPUSADKernelsOpenCLTraits::make(uint32_t variant) {
    switch (variant) {
        case 0: return std::make_unique<GPUSADKernelsOpenCLAddr32Wf32>();
        case 1: return std::make_unique<GPUSADKernelsOpenCLAddr32Wf64>();
        case 2: return std::make_unique<GPUSADKernelsOpenCLAddr64Wf32>();
        case 3: return std::make_unique<GPUSADKernelsOpenCLAddr64Wf64>();
        default: return nullptr;
    }
}

}  // namespace brelka
