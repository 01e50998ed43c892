/*
 * Checks the device settings and their text form, a list of name=use,percent entries separated by
 * semicolons. Settings are held by device index but stored by name, so formatting and parsing both
 * need the list of device names in index order. Parsing starts from defaults, applies the entry
 * found for each device and recounts the devices in use.
 */
#include "engine/gpu/gpu_device_settings.h"

#include <gtest/gtest.h>

#include <vector>

namespace brelka {
namespace {

GPUDeviceSettings make(std::vector<std::pair<bool, int64_t>> devices, bool gpuOnly = false) {
    GPUDeviceSettings s;
    for (size_t i = 0; i < devices.size(); ++i) {
        s.use[i] = devices[i].first;
        s.memoryPercent[i] = devices[i].second;
    }
    // The count is derived from the use flags, so it has to be refreshed after they are set
    // directly; equality and later checks would otherwise see a stale value.
    s.recount();
    s.useOnlyGPU = gpuOnly;
    return s;
}

TEST(GPUDeviceSettings, ResetAndEquality) {
    GPUDeviceSettings s;
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.memoryPercent[15], 100);
    GPUDeviceSettings other;
    EXPECT_TRUE(s.equals(other));
    other.useOnlyGPU = 1;
    EXPECT_FALSE(s == other);
    other.reset();
    other.memoryPercent[3] = 50;
    EXPECT_FALSE(s == other);
}

TEST(GPUDeviceSettings, FormatEscapesNames) {
    const std::vector<std::string> names = {"A=B;D", "Back\\slash", "Plain"};
    const GPUDeviceSettings s = make({{true, 100}, {false, 55}, {true, 5}});
    // The characters =, ; and backslash inside a name get a backslash in front. Unused devices are
    // written too, which keeps their percentage, and without names there is nothing to write.
    EXPECT_EQ(formatGPUDeviceSettings(s, names), "A\\=B\\;D=1,100;Back\\\\slash=0,55;Plain=1,5");
    EXPECT_EQ(formatGPUDeviceSettings(s, {}), "");
}

TEST(GPUDeviceSettings, RoundTrips) {
    const std::vector<std::vector<std::string>> nameSets = {
        {"A=B;D"},
        {"Radeon Pro 580 #1", "Radeon Pro 580 #2"},
        {"X;A", "A", "A=", "\\", ";", "="},  // names whose escaped forms overlap
    };
    for (const auto& names : nameSets) {
        GPUDeviceSettings s;
        for (size_t i = 0; i < names.size(); ++i) {
            s.use[i] = i % 2 == 0;
            // Six names give 5, 22, 39, 56, 73 and 90, all distinct and within the accepted 5 to
            // 100, so a swapped entry cannot go unnoticed.
            s.memoryPercent[i] = 5 + static_cast<int64_t>(i) * 17;
        }
        s.recount();
        GPUDeviceSettings back;
        parseGPUDeviceSettings(formatGPUDeviceSettings(s, names), back, names);
        EXPECT_TRUE(back == s) << formatGPUDeviceSettings(s, names);
    }
}

TEST(GPUDeviceSettings, ParseIgnoresWhatItCannotUse) {
    const std::vector<std::string> names = {"Dev"};
    struct Case {
        const char* text;
        bool use;
        int64_t percent;
    };
    // The flag and the percentage are read independently: "Dev=x,50" leaves the device off but
    // still takes 50, and "Dev=1,3" turns it on while the percentage falls back to 100.
    const Case cases[] = {
        {"Dev=1,3", true, 100},        // below 5: the default stays
        {"Dev=1,250", true, 100},      // above 100
        {"Dev=1,5", true, 5},
        {"Dev=0,100", false, 100},
        {"Dev=1,99999999999999999999999", true, 100},  // overflowing number
        {"Dev=1,-50", true, 100},
        {"Dev=1,", true, 100},
        {"Dev=1", true, 100},
        {"Dev=", false, 100},
        {"Dev=x,50", false, 50},
        {"Dev=1,50abc", true, 50},
        {"Other=1,50", false, 100},     // no entry for the device
        {"Dev", false, 100},           // no "="
        {"Dev=1,40\\", true, 40},      // trailing backslash
        {"\\", false, 100},
        {"", false, 100},
        {";;;Dev=1,70;;", true, 70},
        {"Dev=1,30;Dev=0,60", true, 30},  // the first entry counts
        {"D\\ev=1,30", true, 30},        // an escaped ordinary character is itself
        {"XDev=1,30", false, 100},       // a name must match whole
    };
    for (const Case& c : cases) {
        GPUDeviceSettings s;
        // Starts from values that no case expects together, so the checks show that parsing
        // replaces old settings instead of merging into them.
        s.use[0] = 1;
        s.memoryPercent[0] = 77;
        parseGPUDeviceSettings(c.text, s, names);
        EXPECT_EQ(s.use[0] != 0, c.use) << c.text;
        EXPECT_EQ(s.memoryPercent[0], c.percent) << c.text;
        EXPECT_EQ(s.count, c.use ? 1 : 0) << c.text;
    }
}

TEST(GPUDeviceSettings, EscapedSeparatorDoesNotStartAnEntry) {
    // "A" must not be read from inside the entry of "X;A".
    const std::vector<std::string> names = {"X;A", "A"};
    GPUDeviceSettings s;
    // A plain search for ";A=" would hit the first entry and read 1,50 for "A". The second entry
    // has another flag and percentage, so such a match would fail the checks.
    parseGPUDeviceSettings("X\\;A=1,50;A=0,60", s, names);
    EXPECT_EQ(s.use[0], 1);
    EXPECT_EQ(s.memoryPercent[0], 50);
    EXPECT_EQ(s.use[1], 0);
    EXPECT_EQ(s.memoryPercent[1], 60);
}

TEST(GPUDeviceSettings, DefaultsAndMemoryAmount) {
    const std::vector<std::string> names = {"Big", "Small", "Absent"};
    const std::vector<int64_t> defaults = {100, 40, 90};
    const uint64_t GB = uint64_t{1} << 30;
    const std::vector<uint64_t> totals = {8 * GB, 2 * GB, 8 * GB};
    GPUDeviceSettings s;
    // 3 GB covers 7 twentieths of 8 GB (35 %); 40 % of 2 GB fits; the absent device gets
    // its limited default too.
    parseGPUDeviceSettings("Big=1,;Small=1,", s, names, defaults, totals, int64_t{3} * GB);
    // A twentieth of 8 GB is 0.4 GB, and 3 / 0.4 = 7.5 is rounded down to 7 steps of 5 %. The
    // result is the smaller of this and the default: 35 against 100, and 35 against 90 for the
    // absent device.
    EXPECT_EQ(s.memoryPercent[0], 35);
    EXPECT_EQ(s.memoryPercent[1], 40);
    EXPECT_EQ(s.memoryPercent[2], 35);
    EXPECT_EQ(s.use[2], 0);
    EXPECT_EQ(s.count, 2);

    // A tiny amount still leaves 5 %; an explicit percentage wins over the default.
    parseGPUDeviceSettings("Big=1,80", s, names, defaults, totals, 1);
    // The explicit 80 is not limited by the amount, although one byte covers no twentieth at all.
    // The second device has no entry, so its default is limited and then raised to the minimum of
    // 5.
    EXPECT_EQ(s.memoryPercent[0], 80);
    EXPECT_EQ(s.memoryPercent[1], 5);
    // Without an amount the defaults stand.
    parseGPUDeviceSettings("", s, names, defaults, totals, 0);
    EXPECT_EQ(s.memoryPercent[0], 100);
    EXPECT_EQ(s.memoryPercent[1], 40);
}

}  // namespace
}  // namespace brelka
