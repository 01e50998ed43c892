// The shared machinery of the OpenCL kernel sets (program variants, kernel-set objects,
// launches and the per-device tables), with the test kernel set on the machine's OpenCL.
#include "engine/gpu/gpu_device_acceptance.h"
#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/gpu_program_format.h"
#include "engine/gpu/opencl/module/test_module.h"
#include "platform/opencl/opencl_fault_injector.h"
#include "support/pocl.h"

#include "../support/recorders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <thread>

namespace brelka {
namespace {

using platform::opencl::OpenCLEntry;
using platform::opencl::OpenCLFaultInjector;
using test::GPUTestKernels;
using test::TestKernelModule;
using test::TestKernelTraits;

using Backend = test::PoCLBackend;

// Runs the action and hands back a copy of the GPUError it throws. Without a throw it records a
// failure but goes on with a default error, so the caller's later checks still run. Exceptions of
// other types pass through.
GPUError caught(const std::function<void()>& action) {
    try {
        action();
    } catch (const GPUError& error) {
        return error;
    }
    ADD_FAILURE() << "no GPUError";
    return GPUError{};
}

TEST(OpenCLProgramVariants, ProbeAcceptsTheFourVariantsOnly) {
    for (const char* name : {"LLVMIR_addr32_wf32", "LLVMIR_addr32_wf64", "LLVMIR_addr64_wf32",
                             "LLVMIR_addr64_wf64"}) {
        EXPECT_TRUE(TestKernelModule::probe(name)) << name;
    }
    // Indices follow the order of the four names above: the address width picks the pair and the
    // wavefront width the member, so 64 and 32 give 2, and 64 and 64 give 3.
    EXPECT_EQ(openCLVariantIndex("LLVMIR_addr64_wf32"), 2u);
    for (const char* name : {"LLVMIR_addr64_wf16", "LLVMIR_addr16_wf64", "llvmir_addr64_wf64",
                             "LLVMIR_addr64_wf64 ", ""}) {
        EXPECT_FALSE(TestKernelModule::probe(name)) << name;
    }
    EXPECT_FALSE(TestKernelModule::probe(nullptr));
    // The outputs start with values that differ from the expected ones, so the checks below prove
    // that a refused name overwrites all three. The pointer value 1 is never dereferenced.
    int32_t tag = 0;
    const uint8_t* program = reinterpret_cast<const uint8_t*>(1);
    size_t size = 1;
    EXPECT_FALSE(TestKernelModule::getProgramVariant("LLVMIR_addr64_wf16", tag, program, size));
    EXPECT_EQ(static_cast<uint32_t>(tag), kNoOpenCLVariant);
    EXPECT_EQ(program, nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(OpenCLProgramVariants, OneUnpackServesConcurrentCallers) {
    // An emptied cache forces the next request to unpack. The cache is shared by the tests of this
    // process, so only the difference from this count is meaningful.
    TestKernelModule::cache().release();
    const int before = TestKernelModule::cache().unpackCount();
    const uint8_t* programs[2] = {};
    size_t sizes[2] = {};
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
        // Each thread writes its own array element, so the results need no lock. The index is
        // captured by value because the loop changes it while the threads run.
        threads[i] = std::thread([&, i] {
            int32_t tag = -1;
            EXPECT_TRUE(TestKernelModule::getProgramVariant("LLVMIR_addr64_wf64", tag, programs[i],
                                                            sizes[i]));
            EXPECT_EQ(tag, 3);
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(TestKernelModule::cache().unpackCount(), before + 1);
    // Equal pointers show that both callers share one unpacked program instead of owning a copy
    // each.
    EXPECT_EQ(programs[0], programs[1]);
    ASSERT_NE(programs[0], nullptr);
    const OpenCLProgramBlob blob = TestKernelTraits::blobs()[3];
    // The packed blob begins with a 32-bit number, the size of the unpacked program.
    EXPECT_EQ(sizes[0], gpu_program::readUint32(blob.data));
    EXPECT_EQ(sizes[1], sizes[0]);
    // The variant's prologue names its widths.
    const std::string text(reinterpret_cast<const char*>(programs[0]), sizes[0]);
    EXPECT_THAT(text, ::testing::StartsWith("#define BRELKA_ADDRESS_BITS 64\n"
                                            "#define BRELKA_WAVEFRONT_WIDTH 64\n"));
    // Release comes last, after the final read through the pointers the cache handed out.
    TestKernelModule::cache().release();
}

TEST(OpenCLProgramVariants, UnregisteringAnUnusedModuleOnlyRemovesItsCallbacks) {
    TestKernelModule::cache().release();
    const int before = TestKernelModule::cache().unpackCount();
    TestKernelModule::registerKernelSet();
    // The exact count relies on an empty registry at the start; a module left registered by an
    // earlier test would break it.
    EXPECT_EQ(registeredOpenCLKernelModules().size(), 1u);
    TestKernelModule::unregisterKernelSet();
    EXPECT_TRUE(registeredOpenCLKernelModules().empty());
    EXPECT_EQ(TestKernelModule::cache().unpackCount(), before);
}

// The recorders are members, so they are in place before SetUp and through the whole test body. A
// skip in SetUp keeps the body from running on a machine without OpenCL.
class OpenCLKernelSets : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::realOpenCL()) GTEST_SKIP() << "no OpenCL platform on this machine";
    }
    test::LogRecorder log_;
    test::FatalRecorder fatal_;
};

TEST_F(OpenCLKernelSets, AProgramLackingAKernelFailsTheContextAndReleasesTheRest) {
    test::RegisteredTestModule module;
    // Locals are destroyed in reverse order: the back end goes first, then the injector, then the
    // module registration. Keep these declarations in this order, so the back end's teardown still
    // finds both.
    OpenCLFaultInjector injector(*test::realOpenCL());
    Backend api;
    // Force the variant whose program lacks "scale_by".
    api->getDeviceInfo(0).addressBits = 32;
    api->getDeviceInfo(0).wavefrontWidth = 32;
    const GPUError error = caught([&] { api->createContext(0, 5, "/tmp", false); });
    EXPECT_EQ(error.kind, static_cast<int32_t>(GPUErrorKind::InitModuleFailed));
    EXPECT_STREQ(error.operation, "initContext");
    // The first creation, add_one, succeeds and the second, scale_by, fails, which leaves exactly
    // one kernel to release.
    EXPECT_EQ(injector.calls(OpenCLEntry::clCreateKernel), 2);
    EXPECT_EQ(injector.calls(OpenCLEntry::clReleaseKernel), 1);  // add_one, created first
    EXPECT_EQ(TestKernelTraits::table().at(5), nullptr);
    EXPECT_EQ(api->contextCount(), 0u);
}

TEST_F(OpenCLKernelSets, LaunchFailuresNameTheArgumentOrTheEnqueue) {
    test::RegisteredTestModule module;
    OpenCLFaultInjector injector(*test::realOpenCL());
    Backend api;
    api->createContext(0, 5, "/tmp", false);
    test::GPUTestKernelsOpenCL* set = test::testKernelSet(5);
    ASSERT_NE(set, nullptr);
    std::vector<uint32_t> words(300);
    // Each word holds its own index, so a write to the wrong place shows up in the comparison at
    // the end.
    std::iota(words.begin(), words.end(), 0u);
    GPUBufferHandle buffer = api->mallocGPU(words.size() * 4);
    api->memcpyHtoD(words.data(), buffer, 0, words.size() * 4);

    // The count (position 2) set with a wrong size.
    const GPUError argument = caught([&] {
        // The sizes belong to the buffer, the offset and the count; 2 bytes do not fit the cl_uint
        // count. With key 0 the positions {0, 1, 2} are used as they stand.
        set->addOneRaw({1, 1, 1}, {64, 1, 1}, buffer, 0, 10, {sizeof(cl_mem), 8, 2}, {0, 1, 2}, 0);
    });
    EXPECT_EQ(argument.code, CL_INVALID_ARG_SIZE);
    EXPECT_STREQ(argument.detail, "A2");
    EXPECT_STREQ(argument.operation, "tstAddOne1");
    EXPECT_TRUE(log_.contains(argument.formatMessage()));
    EXPECT_THAT(argument.formatMessage(), ::testing::EndsWith("CL_INVALID_ARG_SIZE (-51) in tstAddOne1(A2)"));
    // A refused argument ends the launch before anything is enqueued.
    EXPECT_EQ(injector.calls(OpenCLEntry::clEnqueueNDRangeKernel), 0);

    injector.failCall(OpenCLEntry::clEnqueueNDRangeKernel, CL_OUT_OF_RESOURCES);
    // Factor 3 over 10 words. Had this launch run in spite of the error, words 1 to 9 would be
    // tripled and the final comparison would fail.
    const GPUError enqueue = caught([&] { set->scaleBy({1, 1, 1}, {64, 1, 1}, buffer, 0, 3, 10); });
    EXPECT_EQ(enqueue.code, CL_OUT_OF_RESOURCES);
    EXPECT_STREQ(enqueue.detail, "E");
    EXPECT_STREQ(enqueue.operation, "tstScaleBy");
    EXPECT_TRUE(log_.contains(enqueue.formatMessage()));

    // Masked positions with a non-zero key reach the right arguments: position i is stored
    // as i ^ (key * (i + 1)).
    const uint32_t key = 0x9E3779B9u;
    // The products wrap at 32 bits: key * 2 is 0x3C6EF372 and key * 3 is 0xDAA66D2B, so the stored
    // values are 0x9E3779B9, 0x3C6EF373 and 0xDAA66D29.
    const std::array<uint32_t, 3> masked = {0u ^ key, 1u ^ (key * 2u), 2u ^ (key * 3u)};
    // 3 times 100 gives 300 work items for a count of 250, so the surplus items must leave the
    // words past the range alone.
    set->addOneRaw({3, 1, 1}, {100, 1, 1}, buffer, 7, 250,
                   {sizeof(cl_mem), sizeof(cl_ulong), sizeof(cl_uint)}, masked, key);
    set->scaleBy({1, 1, 1}, {64, 1, 1}, buffer, 0, 2, 5);
    std::vector<uint32_t> back(words.size());
    api->memcpyDtoH(buffer, 0, back.data(), back.size() * 4);
    for (size_t i = 0; i < words.size(); ++i) {
        // The add covers words 7 to 256 and the scaling words 0 to 4, so they never overlap: word
        // 3 becomes 6, word 7 becomes 8, word 256 becomes 257 and word 257 stays.
        uint32_t expected = words[i] + (i >= 7 && i < 257 ? 1u : 0u);
        if (i < 5) expected *= 2;
        EXPECT_EQ(back[i], expected) << i;
    }
    api->freeGPU(buffer);
}

TEST_F(OpenCLKernelSets, PerDeviceTableCoversSlots0To33) {
    test::RegisteredTestModule module;
    Backend api;
    api->createContext(0, 33, "/tmp", false);
    EXPECT_NE(TestKernelTraits::table().at(33), nullptr);
    // The lookup goes through the context current on this thread and must yield the very object
    // stored in slot 33, the last one.
    EXPECT_EQ(&TestKernelTraits::table().current("launchTest"), TestKernelTraits::table().at(33));
    api->destroyContext();
    EXPECT_EQ(TestKernelTraits::table().at(33), nullptr);

    const GPUError outside = caught([&] { api->createContext(0, 34, "/tmp", false); });
    EXPECT_EQ(outside.kind, static_cast<int32_t>(GPUErrorKind::InitModuleFailed));
    EXPECT_FALSE(TestKernelTraits::table().store(34, nullptr));
    // Neither the destroyed context nor the refused one may leave a set behind in any slot.
    for (size_t slot = 0; slot < kGPUKernelSetSlots; ++slot) {
        EXPECT_EQ(TestKernelTraits::table().at(slot), nullptr) << slot;
    }
}

TEST_F(OpenCLKernelSets, LaunchersWithoutASetRaiseAndNothingCrashes) {
    Backend api;
    // No context on this thread.
    GPUError error = caught([&] { TestKernelTraits::table().current("launchTest"); });
    EXPECT_EQ(error.kind, static_cast<int32_t>(GPUErrorKind::InitModuleFailed));
    // The code stays 0 because no OpenCL call failed here.
    EXPECT_EQ(error.code, 0);
    EXPECT_STREQ(error.operation, "launchTest");
    // A context whose slot has no set (no module registered).
    api->createContext(0, 6, "/tmp", false);
    error = caught([&] { filterKernelSets().current("fillGPUBuffer"); });
    EXPECT_EQ(error.kind, static_cast<int32_t>(GPUErrorKind::InitModuleFailed));
    EXPECT_STREQ(error.operation, "fillGPUBuffer");
    // Each of the two failed lookups is reported once, and creating the context adds no report.
    EXPECT_EQ(fatal_.reports().size(), 2u);
}

}  // namespace
}  // namespace brelka
