// A test suite on one GPU session (support/pocl_session.h) with a device memory stack and float
// planes moved to and from the device. After each test the planes' buffers are freed and the
// stack must be back at depth 0.
#pragma once

#include "engine/gpu/gpu_memory_stack.h"
#include "engine/gpu/gpu_types.h"
#include "engine/gpu/setup/support/pocl_session.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace brelka::test {

class DevicePlaneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { session_ = new PoCLSession; }
    static void TearDownTestSuite() {
        delete session_;
        session_ = nullptr;
    }
    void SetUp() override {
        if (!session_->ready()) GTEST_SKIP() << "no OpenCL device on this machine";
        stack_ = std::make_unique<GrowingMemoryStackGPU>(&api());
    }
    void TearDown() override {
        for (GPUBufferHandle buffer : buffers_) api().freeGPU(buffer);
        buffers_.clear();
        if (stack_) {
            EXPECT_EQ(stack_->depth(), 0);
            stack_->releaseAll();
        }
    }

    GPUApi& api() { return session_->api(); }
    // A device copy of the plane (64 spare bytes behind it), freed after the test.
    GPUBuffer upload(const std::vector<float>& plane) {
        GPUBufferHandle buffer = api().mallocGPU(plane.size() * sizeof(float) + 64);
        buffers_.push_back(buffer);
        api().memcpyHtoD(plane.data(), buffer, 0, plane.size() * sizeof(float));
        api().synchronize();
        return GPUBuffer{buffer, 0, 2};
    }
    // The first n floats of the buffer, once the queue has finished.
    std::vector<float> download(const GPUBuffer& buffer, size_t n) {
        std::vector<float> plane(n);
        api().synchronize();
        api().memcpyDtoH(buffer.buffer, buffer.byteOffset(), plane.data(), n * sizeof(float));
        api().synchronize();
        return plane;
    }

    inline static PoCLSession* session_ = nullptr;
    std::unique_ptr<GrowingMemoryStackGPU> stack_;
    std::vector<GPUBufferHandle> buffers_;
    brelka::testing::FatalReportRecorder fatal_;
};

}  // namespace brelka::test
