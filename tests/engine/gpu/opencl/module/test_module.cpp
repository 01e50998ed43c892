/*
 * Provides a small OpenCL kernel set with two kernels, whose module can be made to fail on demand.
 * The four free functions form the module table. They consult the shared switches first, then pass
 * the work on to TestKernelModule, which uses TestKernelTraits for the program variants, the leaf
 * types and the table of sets per slot. The launch methods turn typed parameters into the argument
 * pointers, sizes and positions that launch() takes.
 */
#include "engine/gpu/opencl/module/test_module.h"

namespace brelka::gpu_programs {
extern const unsigned char kTestKernelsAddr32Wf32[];
extern const size_t kTestKernelsAddr32Wf32_size;
extern const unsigned char kTestKernelsAddr32Wf64[];
extern const size_t kTestKernelsAddr32Wf64_size;
extern const unsigned char kTestKernelsAddr64Wf32[];
extern const size_t kTestKernelsAddr64Wf32_size;
extern const unsigned char kTestKernelsAddr64Wf64[];
extern const size_t kTestKernelsAddr64Wf64_size;
}  // namespace brelka::gpu_programs

namespace brelka::test {
namespace {

// The += has no right operand, so this source fails to compile.
constexpr char kBrokenSource[] = "__kernel void add_one(__global uint* data) { data[0] +=; }";

// Kernel positions and size positions differ, as in the real sets.
constexpr OpenCLKernelEntry kEntries[] = {
    {"add_one", 1, 0},
    {"scale_by", 0, 1},
};
// These positions must match the first number of each entry above, since launch() picks the kernel
// by them.
constexpr size_t kAddOne = 1;
constexpr size_t kScaleBy = 0;

// The leaves differ only in their program; the kernels are the same.
template <uint32_t Variant>
class GPUTestKernelsOpenCLLeaf : public GPUTestKernelsOpenCL {};

bool probe(const char* variant) { return TestKernelModule::probe(variant); }

bool getBinary(const char* variant, int32_t& tag, const uint8_t*& data, size_t& length) {
    // Checked first, so this switch wins when both are set.
    if (testModuleSwitches().failGetBinary) return false;
    if (testModuleSwitches().brokenSource) {
        tag = 3;
        data = reinterpret_cast<const uint8_t*>(kBrokenSource);
        // Leaves out the terminating null, which is not part of the source.
        length = sizeof kBrokenSource - 1;
        return true;
    }
    return TestKernelModule::getProgramVariant(variant, tag, data, length);
}

bool createKernels(uint8_t device, uint8_t slot, int32_t tag, cl_device_id deviceId,
                   cl_program program) {
    if (testModuleSwitches().failCreateKernels) return false;
    // A set that could not be created returns here and is not counted, so kernelsCreated holds
    // successes only.
    if (!TestKernelModule::createKernelSet(device, slot, tag, deviceId, program)) return false;
    ++testModuleSwitches().kernelsCreated;
    return true;
}

void releaseKernels(uint8_t slot) {
    // The table has to be read before the set is destroyed. Releasing a slot without a set is not
    // counted.
    if (TestKernelTraits::table().at(slot)) ++testModuleSwitches().kernelsReleased;
    TestKernelModule::destroyKernelSet(slot);
}

}  // namespace

bool GPUTestKernelsOpenCL::createKernels(uint8_t device, uint8_t slot, cl_device_id deviceId,
                                         cl_program program) {
    return OpenCLKernelObject::createKernels(device, slot, deviceId, program, kEntries);
}

void GPUTestKernelsOpenCL::addOne(const GPULaunchSize& groups, const GPULaunchSize& local,
                                  GPUBufferHandle buffer, int64_t offset, uint32_t count) {
    // The regular launch: the true argument sizes, positions in order and key 0.
    addOneRaw(groups, local, buffer, offset, count, {sizeof(cl_mem), sizeof(cl_ulong), sizeof(cl_uint)},
              {0, 1, 2}, 0);
}

// Takes argument sizes, positions and key from the caller, so a test can launch with values other
// than those addOne passes.
void GPUTestKernelsOpenCL::addOneRaw(const GPULaunchSize& groups, const GPULaunchSize& local,
                                     GPUBufferHandle buffer, int64_t offset, uint32_t count,
                                     std::array<size_t, 3> sizes,
                                     std::array<uint32_t, 3> maskedPositions, uint32_t key) {
    const cl_mem memory = static_cast<cl_mem>(buffer);
    const cl_ulong elementOffset = static_cast<cl_ulong>(offset);
    // Holds pointers to this function's parameters and locals, so they are valid only until it
    // returns.
    const void* const arguments[] = {&memory, &elementOffset, &count};
    launch(kAddOne, "tstAddOne1", groups, local, arguments, sizes, maskedPositions, key);
}

void GPUTestKernelsOpenCL::scaleBy(const GPULaunchSize& groups, const GPULaunchSize& local,
                                   GPUBufferHandle buffer, int64_t offset, uint32_t factor,
                                   uint32_t count) {
    const cl_mem memory = static_cast<cl_mem>(buffer);
    const cl_ulong elementOffset = static_cast<cl_ulong>(offset);
    const void* const arguments[] = {&memory, &elementOffset, &factor, &count};
    // Sizes and positions run parallel to `arguments`: entry i of each describes the same kernel
    // argument, so all three change together when an argument is added.
    static constexpr size_t kSizes[] = {sizeof(cl_mem), sizeof(cl_ulong), sizeof(cl_uint),
                                        sizeof(cl_uint)};
    static constexpr uint32_t kPositions[] = {0, 1, 2, 3};
    launch(kScaleBy, "tstScaleBy", groups, local, arguments, kSizes, kPositions, 0);
}

GPUKernelSetTable<GPUTestKernels>& TestKernelTraits::table() {
    // Created on first use, so it does not depend on the initialisation order of other files.
    static GPUKernelSetTable<GPUTestKernels> sets;
    return sets;
}

std::array<OpenCLProgramBlob, 4> TestKernelTraits::blobs() {
    using namespace gpu_programs;
    // The order is the variant number: 32-bit addresses before 64-bit, and within each the 32-wide
    // program before the 64-wide one. Addr64Wf32 is therefore variant 2.
    return {OpenCLProgramBlob{kTestKernelsAddr32Wf32, kTestKernelsAddr32Wf32_size},
            OpenCLProgramBlob{kTestKernelsAddr32Wf64, kTestKernelsAddr32Wf64_size},
            OpenCLProgramBlob{kTestKernelsAddr64Wf32, kTestKernelsAddr64Wf32_size},
            OpenCLProgramBlob{kTestKernelsAddr64Wf64, kTestKernelsAddr64Wf64_size}};
}

std::unique_ptr<GPUTestKernelsOpenCL> TestKernelTraits::make(uint32_t variant) {
    switch (variant) {
        case 0: return std::make_unique<GPUTestKernelsOpenCLLeaf<0>>();
        case 1: return std::make_unique<GPUTestKernelsOpenCLLeaf<1>>();
        case 2: return std::make_unique<GPUTestKernelsOpenCLLeaf<2>>();
        case 3: return std::make_unique<GPUTestKernelsOpenCLLeaf<3>>();
        // An unknown variant gives no set, so callers have to check for null.
        default: return nullptr;
    }
}

TestModuleSwitches& testModuleSwitches() {
    // A single instance shared by the module functions and the tests. Its values carry over from
    // one test to the next unless they are reset.
    static TestModuleSwitches switches;
    return switches;
}

OpenCLKernelModule testOpenCLModule() {
    return OpenCLKernelModule{probe, getBinary, createKernels, releaseKernels};
}

GPUTestKernelsOpenCL* testKernelSet(uint8_t slot) {
    // The downcast relies on make() creating only types derived from GPUTestKernelsOpenCL. An
    // empty slot stays null.
    return static_cast<GPUTestKernelsOpenCL*>(TestKernelTraits::table().at(slot));
}

}  // namespace brelka::test
