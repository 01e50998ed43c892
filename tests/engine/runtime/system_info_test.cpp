/*
 * Checks how the operating system version is worked out and what is reported about processors, CPU
 * features, memory and the call stack. The version tests put a fake in place of the process-wide
 * platform::ProcessInfo, change its answers and compare the three numbers from osVersion as one
 * text. The processor, memory and backtrace tests read the real machine, so they check bounds and
 * relations instead of exact values.
 */
#include "engine/runtime/system_info.h"

#include "platform/process_info.h"

#include <gtest/gtest.h>

#include <map>

namespace brelka {
namespace {

// The public fields are the answers, so a test can still change them once the fake is installed.
// The legacy version is fixed at 10.9.5, different from the default 10.15.7, so the result shows
// which of the two queries was used.
class FakeProcessInfo : public platform::ProcessInfo {
public:
    platform::OperatingSystemVersion version{10, 15, 7};
    bool answers = true;
    std::map<std::string, std::string> env;
    std::optional<std::string> build;

    bool answersOperatingSystemVersion() const override { return answers; }
    platform::OperatingSystemVersion operatingSystemVersion() const override { return version; }
    platform::OperatingSystemVersion legacySystemVersion() const override { return {10, 9, 5}; }
    std::optional<std::string> environmentVariable(const std::string& name) const override {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::string> propertyListString(const std::string& path,
                                                  const std::string& key) const override {
        // Any other path or key gets no value, so the build is found only through exactly this
        // file and key.
        if (path != "/System/Library/CoreServices/SystemVersion.plist" || key != "ProductBuildVersion")
            return std::nullopt;
        return build;
    }
};

class OsVersionTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto fake = std::make_unique<FakeProcessInfo>();
        // The raw pointer is taken before the move gives the fake away, and is valid until
        // TearDown puts the previous object back.
        info = fake.get();
        previous = platform::setProcessInfo(std::move(fake));
    }
    void TearDown() override { platform::setProcessInfo(std::move(previous)); }
    std::string version() {
        int a, b, c;
        osVersion(a, b, c);
        return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c);
    }
    FakeProcessInfo* info = nullptr;
    std::unique_ptr<platform::ProcessInfo> previous;
};

TEST_F(OsVersionTest, VersionRules) {
    struct Case {
        platform::OperatingSystemVersion reported;
        bool compat;
        std::optional<std::string> build;
        const char* expected;
    };
    // A reported 10.16 is refined from the build text: 21G115 gives 12.0.0 and 20A5364e gives
    // 11.0.0. A reported 12.3.1 stands, although a build is there to read.
    const Case cases[] = {
        {{10, 15, 7}, false, "19H2", "10.15.7"},   // below 10.16: the plist is not read
        {{10, 16, 0}, false, "21G115", "12.0.0"},
        {{10, 16, 0}, false, "20A5364e", "11.0.0"},
        {{10, 16, 0}, true, "21G115", "10.16.0"},  // SYSTEM_VERSION_COMPAT keeps 10.16
        {{10, 16, 0}, false, "2", "10.16.0"},      // build text too short
        {{10, 16, 0}, false, std::nullopt, "10.16.0"},
        {{12, 3, 1}, false, "21G115", "12.3.1"},
    };
    for (const Case& c : cases) {
        info->version = c.reported;
        // The rows share one fake, so the variable set by the compat row must go before the next
        // row.
        info->env.clear();
        if (c.compat) info->env["SYSTEM_VERSION_COMPAT"] = "1";
        info->build = c.build;
        EXPECT_EQ(version(), c.expected) << c.reported.major << "." << c.reported.minor;
    }
}

TEST_F(OsVersionTest, LegacySelectorsWithoutVersionQuery) {
    info->answers = false;
    EXPECT_EQ(version(), "10.9.5");
}

TEST(OsVersionDefault, StandInAnswersCatalina) {
    int a, b, c;
    osVersion(a, b, c);
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, 15);
    EXPECT_EQ(c, 7);
}

TEST(SystemInfo, ProcessorCounts) {
    systemInfoInit();
    const SystemInfo& s = systemInfo();
    EXPECT_GE(s.logicalProcessors, 1);
    EXPECT_GE(s.physicalProcessors, 1);
    EXPECT_LE(s.physicalProcessors, s.logicalProcessors);
    EXPECT_LE(s.brand.size(), 48u);
    if (s.avx2 || s.fma) {
        EXPECT_TRUE(s.avx);
    }
}

TEST(SystemInfo, PhysicalClamp) {
    // Zero or less falls back to the logical count, a larger count is cut to it, and the result is
    // at least 1, even for 4 against 0.
    EXPECT_EQ(clampPhysicalProcessors(0, 8), 8);
    EXPECT_EQ(clampPhysicalProcessors(-1, 8), 8);
    EXPECT_EQ(clampPhysicalProcessors(4, 8), 4);
    EXPECT_EQ(clampPhysicalProcessors(16, 8), 8);
    EXPECT_EQ(clampPhysicalProcessors(4, 0), 1);
}

TEST(SystemInfo, RestrictNeverEnablesMissingFeatures) {
    // This has to be a copy taken first, because the calls below change what systemInfo() answers.
    const SystemInfo before = systemInfo();
    restrictSystemFeatures(false, false, false, true);
    EXPECT_FALSE(systemInfo().avx);
    EXPECT_FALSE(systemInfo().avx2);
    EXPECT_FALSE(systemInfo().fma);
    // Allowing everything brings back the values from before, so an earlier restriction does not
    // stick.
    restrictSystemFeatures(true, true, true, true);
    EXPECT_EQ(systemInfo().avx, before.avx);
    EXPECT_EQ(systemInfo().avx2, before.avx2);
}

TEST(SystemInfo, MemoryAndBacktrace) {
    EXPECT_GT(physicalMemoryBytes(), 64ull << 20);
    void* frames[16];
    uintptr_t load = 0;
    const int n = captureBacktrace(frames, 16, load);
    EXPECT_GT(n, 0);
    EXPECT_NE(load, 0u);
    EXPECT_EQ(cpuidLeaf(0) > 0, true);
}

}  // namespace
}  // namespace brelka
