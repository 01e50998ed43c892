// A fixture for the Metal back end's tests: stand-in devices on this machine's OpenCL device,
// an injected system version, a program provider over the stand-in's test library, the
// collected error reports, and the check that nothing of the stand-in outlives a test.
#pragma once

#include "engine/gpu/gpu_error.h"
#include "engine/gpu/metal/gpu_metal_api.h"
#include "platform/metal/metal.h"
#include "platform/metal/metal_configuration.h"
#include "platform/metal/metal_testing.h"
#include "platform/process_info.h"
#include "support/fatal_report_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace brelka::test {

class VersionInfo final : public platform::ProcessInfo {
public:
    explicit VersionInfo(platform::OperatingSystemVersion version) : version_(version) {}
    platform::OperatingSystemVersion operatingSystemVersion() const override { return version_; }

private:
    platform::OperatingSystemVersion version_;
};

// A device description as the tests name them.
platform::metal::DeviceDescription standInDevice(const std::string& name, uint64_t memoryBytes = 256ull << 20,
                                                 bool unified = false, bool lowPower = false);

// A program provider over the stand-in's test library ("scaled_copy", "reduce_sum"...):
// setUp keeps the library's pipelines per slot until release. Several providers share the
// behaviour; each has its own switches.
struct TestProvider {
    static constexpr int kCount = 3;

    bool hasBinary = true;
    bool getBinary = true;
    bool damagedLibrary = false;  // a library image that does not build
    bool setUp = true;
    int setUps = 0;
    int releases = 0;
    std::vector<std::string> names;  // device names asked by hasBinary

    static TestProvider& at(int index);
    static MetalProgramProvider functions(int index);
    static void resetAll();
};

// The pipeline of a test-library function on a slot set up by provider 0.
std::shared_ptr<platform::metal::ComputePipelineState> testPipeline(uint8_t slot, const std::string& name);
std::shared_ptr<platform::metal::Function> testFunction(uint8_t slot, const std::string& name);

class MetalBackEndTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The devices a test runs with (default: one "AMD Radeon Pro Vega 56").
    virtual std::vector<platform::metal::DeviceDescription> devices() const;
    virtual platform::OperatingSystemVersion systemVersion() const { return {12, 6, 0}; }
    // Makes and initialises the back end (SetUp does it unless this answers false).
    virtual bool startBackEnd() const { return true; }

    void makeBackEnd();
    void deleteBackEnd();

    std::vector<std::string> diagnostics();
    // The GPU error messages reported so far; the list starts empty again.
    std::vector<std::string> takeReports();

    std::unique_ptr<GPUMetalApi> api_;
    std::unique_ptr<testing::FatalReportRecorder> fatal_;
    std::string reports_;

private:
    std::unique_ptr<platform::ProcessInfo> previousInfo_;
    std::mutex diagnosticsMutex_;
    std::vector<std::string> diagnostics_;
};

// Encodes one scaled_copy dispatch (dst[i] = src[i] * scale, count elements) on the queue.
// The argument buffer is kept in `arguments` until the caller drops it.
void encodeScaledCopy(MetalQueue& queue, uint8_t slot, platform::metal::Device& device,
                      const std::shared_ptr<platform::metal::Buffer>& dst,
                      const std::shared_ptr<platform::metal::Buffer>& src, float scale,
                      uint32_t count, std::vector<std::shared_ptr<platform::metal::Buffer>>& arguments);

}  // namespace brelka::test
