// A scripted OpenCL implementation for the back end's enumeration tests: platforms and
// devices described by the test answer the platform and device queries, with failures on
// request. Only the enumeration entry points are present. Making one installs its table
// as the process-wide OpenCL table; destroying it puts the previous table back.
#pragma once

#include "platform/opencl/opencl_functions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace brelka::test {

struct FakeCLDevice {
    std::string name = "AMD Radeon Pro 560";
    cl_device_type type = CL_DEVICE_TYPE_GPU;
    cl_uint addressBits = 32;
    cl_ulong memory = cl_ulong{4} << 30;
    size_t maxWorkGroupSize = 256;
    std::string version = "OpenCL 1.2 ";
    std::string driver = "1.2 (Oct 28 2019,LC)";
    std::string extensions = "cl_khr_byte_addressable_store cl_khr_fp64";
    cl_device_info failingQuery = 0;  // a query that answers failingCode
    cl_int failingCode = CL_OUT_OF_RESOURCES;
};

struct FakeCLPlatform {
    std::string vendor = "Apple";
    bool vendorFails = false;
    std::string profile = "FULL_PROFILE";
    std::string version = "OpenCL 1.2 (Oct 28 2019 20:19:41)";
    bool deviceCountFails = false;
    std::vector<FakeCLDevice> devices;
};

struct FakeCLScript {
    bool platformsFail = false;
    std::vector<FakeCLPlatform> platforms;
};

class FakeOpenCL {
public:
    explicit FakeOpenCL(FakeCLScript script);
    ~FakeOpenCL();
    FakeOpenCL(const FakeOpenCL&) = delete;
    FakeOpenCL& operator=(const FakeOpenCL&) = delete;

    const platform::opencl::OpenCLFunctions& table() const { return table_; }
    // The script, which the test may change between calls.
    FakeCLScript& script();
    // How often each device query was asked.
    int64_t deviceQueries(cl_device_info what) const;

private:
    platform::opencl::OpenCLFunctions table_;
    const platform::opencl::OpenCLFunctions* previous_ = nullptr;
};

}  // namespace brelka::test
