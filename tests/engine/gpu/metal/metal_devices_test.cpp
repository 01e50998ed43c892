// The Metal back end's devices: records, checks, memory, names, the model table's family
// code and wavefront width, the program-provider table and the back end's start-up.
#include "support/metal_backend_fixture.h"

#include "engine/gpu/gpu_device_models.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/gpu_manager.h"
#include "platform/host_memory.h"

#include <utility>

namespace brelka::test {
namespace {

namespace mtl = platform::metal;

struct DeviceCase {
    const char* name;
    bool lowPower;
    bool providerHasBinary;
    int32_t wavefront;
    bool passes;
    const char* refusal;  // the line after the memory line, when refused
};

class MetalDeviceTable : public MetalBackEndTest {
protected:
    std::vector<mtl::DeviceDescription> devices() const override {
        std::vector<mtl::DeviceDescription> list;
        for (const DeviceCase& c : cases()) list.push_back(standInDevice(c.name, 256ull << 20, false, c.lowPower));
        return list;
    }
    static std::vector<DeviceCase> cases() {
        return {
            {"AMD Radeon Pro 5500M", false, true, 32, true, nullptr},
            {"Radeon Pro 5500MX", false, true, 32, false, "This device is not supported\n"},
            {"AMD Radeon Pro Vega 56", false, true, 64, true, nullptr},
            {"AMD Radeon Pro 560X", true, true, 64, false, "Integrated GPUs are not supported\n"},
            {"AMD Radeon RX 580", false, false, 64, false, "No binary found for this device\n"},
        };
    }
};

TEST_F(MetalDeviceTable, ChecksRefuseWhatTheFilterCannotUse) {
    ASSERT_TRUE(registerMetalProgramProvider(TestProvider::functions(0)));
    const std::vector<DeviceCase> table = cases();
    ASSERT_EQ(api_->getDeviceCount(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].name);
        const auto device = static_cast<uint8_t>(i);
        TestProvider::at(0).hasBinary = table[i].providerHasBinary;
        std::string report;
        EXPECT_EQ(api_->checkDevice(device, "/tmp/", report), table[i].passes);
        std::string expected = "Checking Metal GPU " + std::to_string(i + 1) + ":\nGPU device name is: " +
                               table[i].name + "\n256 MB total\n";
        if (table[i].refusal) expected += table[i].refusal;
        EXPECT_EQ(report, expected);
        EXPECT_EQ(getMetalWavefrontWidth(table[i].name), table[i].wavefront);
    }
    // The provider was asked with the record's name.
    EXPECT_EQ(TestProvider::at(0).names.front(), "AMD Radeon Pro 5500M");
    const GPUMetalApi::DeviceInfo& matched = api_->getDeviceInfo(0);
    EXPECT_EQ(matched.familyCode, 0);
    EXPECT_EQ(matched.generation, 11);
    EXPECT_EQ(matched.archCode, 1102);
    EXPECT_EQ(api_->getDeviceArchCode(2), 0 + api_->getDeviceInfo(2).archCode);
    EXPECT_EQ(api_->getDeviceInfo(1).familyCode, 99);
    EXPECT_EQ(api_->getDeviceInfo(1).generation, 0);
    EXPECT_FALSE(api_->getDeviceInfo(0).fullName.has_value());
}

TEST(MetalModels, FamilyCodeAndWavefrontFollowTheModelTable) {
    for (const GPUDeviceModel& model : gpuDeviceModels()) {
        SCOPED_TRACE(model.pattern);
        const std::string name = std::string("AMD Radeon ") + model.pattern;
        EXPECT_EQ(getMetalFamilyCode(name.c_str()), 0);
        EXPECT_EQ(getMetalWavefrontWidth(name.c_str()), model.generation >= 11 ? 32 : 64);
    }
    EXPECT_EQ(getMetalFamilyCode("Apple M1"), 99);
    EXPECT_EQ(getMetalWavefrontWidth("Apple M1"), 32);
}

class MetalTwinDevices : public MetalBackEndTest {
protected:
    std::vector<mtl::DeviceDescription> devices() const override {
        return {standInDevice("AMD Radeon Pro W5700X"), standInDevice("AMD Radeon Pro W5700X")};
    }
};

TEST_F(MetalTwinDevices, DevicesNamedAlikeAreNumbered) {
    EXPECT_EQ(api_->getDeviceInfo(0).displayName, "AMD Radeon Pro W5700X #1");
    EXPECT_EQ(api_->getDeviceInfo(1).displayName, "AMD Radeon Pro W5700X #2");
    // Unique ids are the registry ids, and lead back to the device.
    const uint64_t second = api_->getDeviceUIDAt(1);
    EXPECT_NE(api_->getDeviceUIDAt(0), second);
    EXPECT_EQ(api_->findDeviceByUID(second), 1);
    EXPECT_EQ(api_->findDeviceByUID(second + 1000), kNoGPUDevice);
    EXPECT_EQ(api_->getNativeDeviceUID(api_->getDeviceInfo(1).device.get()), second);
}

// --- memory ---

struct MemoryCase {
    platform::OperatingSystemVersion system;
    bool unified;
    std::optional<platform::PageStatistics> pages;
    uint64_t expected;  // kUnknownMemory: unknown
};

class MetalMemory : public MetalBackEndTest, public ::testing::WithParamInterface<MemoryCase> {
protected:
    static constexpr uint64_t kWorkingSet = 4ull << 30;
    std::vector<mtl::DeviceDescription> devices() const override {
        return {standInDevice("AMD Radeon Pro Vega 56", kWorkingSet, GetParam().unified)};
    }
    platform::OperatingSystemVersion systemVersion() const override { return GetParam().system; }
};

TEST_P(MetalMemory, AvailableMemoryFromThePageCounts) {
    platform::setPageStatistics(GetParam().pages);
    bool limited = true;
    uint64_t total = 0, available = 0;
    EXPECT_TRUE(api_->getDeviceMemory(0, limited, total, available, false));
    EXPECT_FALSE(limited);
    EXPECT_EQ(total, kWorkingSet);
    EXPECT_EQ(available, GetParam().expected);
}

constexpr uint64_t kUnknown = GPUApi::kUnknownMemory;
INSTANTIATE_TEST_SUITE_P(
    Cases, MetalMemory,
    ::testing::Values(
        // More than 4 GiB free: the whole working set.
        MemoryCase{{12, 6, 0}, true, platform::PageStatistics{1u << 20, 1u << 19, 1u << 18}, 4ull << 30},
        // Fewer: the page sum times 4096.
        MemoryCase{{10, 15, 0}, true, platform::PageStatistics{1000, 200, 30}, 1230ull * 4096},
        MemoryCase{{10, 14, 6}, true, platform::PageStatistics{1000, 200, 30}, kUnknown},
        MemoryCase{{12, 6, 0}, false, platform::PageStatistics{1000, 200, 30}, kUnknown}));

// --- providers ---

template <int I>
void distinctRelease(uint8_t) {}

template <int... I>
std::vector<void (*)(uint8_t)> distinctReleases(std::integer_sequence<int, I...>) {
    return {distinctRelease<I>...};
}

TEST(MetalProviders, SeventeenthRegistrationIsRefused) {
    testing::FatalReportRecorder fatal;
    const std::vector<void (*)(uint8_t)> releases = distinctReleases(std::make_integer_sequence<int, 17>{});
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(registerMetalProgramProvider({nullptr, nullptr, nullptr, releases[i]}));
    EXPECT_TRUE(fatal.reports().empty());
    EXPECT_FALSE(registerMetalProgramProvider({nullptr, nullptr, nullptr, releases[16]}));
    ASSERT_EQ(fatal.reports().size(), 1u);
    EXPECT_STREQ(fatal.reports()[0].title.c_str(), "Assertion failed");
    // Unregistering keeps the others in order.
    unregisterMetalProgramProvider({nullptr, nullptr, nullptr, releases[3]});
    std::vector<MetalProgramProvider> left = registeredMetalProgramProviders();
    ASSERT_EQ(left.size(), 15u);
    EXPECT_EQ(left[2].release, releases[2]);
    EXPECT_EQ(left[3].release, releases[4]);
    for (int i = 0; i < 16; ++i) unregisterMetalProgramProvider({nullptr, nullptr, nullptr, releases[i]});
    EXPECT_TRUE(registeredMetalProgramProviders().empty());
}

// --- start-up ---

class MetalStartUp : public MetalBackEndTest {
protected:
    bool startBackEnd() const override { return false; }

    std::string startManager(std::vector<mtl::DeviceDescription> list, platform::OperatingSystemVersion version) {
        platform::setProcessInfo(std::make_unique<VersionInfo>(version));
        mtl::Configuration configuration;
        configuration.devices = std::move(list);
        EXPECT_TRUE(mtl::setConfiguration(configuration));
        GPUManagerOptions options;
        options.backEnds.push_back(metalBackEndEntry());
        options.temporaryFolder = "/tmp/";
        GPUManager manager;
        accepted_ = manager.init(nullptr, "Start", std::move(options));
        std::string report = manager.report();
        manager.deinit();
        return report;
    }
    int accepted_ = -1;
};

TEST_F(MetalStartUp, DefaultSystemContributesOnlyTheVersionLine) {
    EXPECT_EQ(startManager({}, {10, 15, 7}),
              "Start\n\n\nMacOS 11.0 or newer is required for Metal support in Brelka Video.\n");
    EXPECT_EQ(accepted_, 0);
    std::string report;
    EXPECT_FALSE(isMetalAvailable(&report));
    EXPECT_EQ(report, "MacOS 11.0 or newer is required for Metal support in Brelka Video.\n");
}

TEST_F(MetalStartUp, NoDeviceNoBackEnd) {
    EXPECT_EQ(startManager({}, {12, 6, 0}), "Start\n\n\n");
    EXPECT_EQ(accepted_, 0);
}

TEST_F(MetalStartUp, TwoDevicesAreCheckedAndAccepted) {
    const std::string report = startManager(
        {standInDevice("AMD Radeon Pro Vega 56", 8ull << 30), standInDevice("AMD Radeon Pro 5500M", 4ull << 30)},
        {12, 6, 0});
    EXPECT_EQ(report,
              "Start\n\n\n"
              "Metal initialized successfully.\n"
              "Checking Metal GPU 1:\n"
              "GPU device name is: AMD Radeon Pro Vega 56\n"
              "8192 MB total\n"
              "Check passed - will attempt to use the device\n"
              "Checking Metal GPU 2:\n"
              "GPU device name is: AMD Radeon Pro 5500M\n"
              "4096 MB total\n"
              "Check passed - will attempt to use the device\n");
    EXPECT_EQ(accepted_, 2);
    EXPECT_EQ(gpuBackEnd(kGPUBackEndMetal), nullptr);  // deinit took it out of the table
}

}  // namespace
}  // namespace brelka::test
