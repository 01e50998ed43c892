#include "app/gpu_device_preferences.h"

#include <gtest/gtest.h>

#include <string>

namespace brelka {
namespace {

class GpuDevicePreferencesTest : public ::testing::Test {
protected:
    GpuDevicePreferencesTest() : holder_(&defaults_) { defaults_.memoryPercent = 80; }

    static GpuRegistrySnapshot registry(std::vector<std::string> ids, int defaultDevice = -1) {
        GpuRegistrySnapshot snapshot;
        snapshot.deviceIds = std::move(ids);
        snapshot.defaultDevice = defaultDevice;
        return snapshot;
    }

    BaseOptionsDefaults defaults_;
    GpuDevicePreferences holder_;
};

TEST(DeviceText, SplitHonoursEscapes) {
    const auto entries = splitDeviceText("A\\=B\\;D=1,100;;plain=0,50;noequals;x\\\\=1,7;tail\\");
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].id, "A=B;D");
    EXPECT_EQ(entries[0].rest, "1,100");
    EXPECT_EQ(entries[0].raw, "A\\=B\\;D=1,100");
    EXPECT_EQ(entries[1].id, "plain");
    EXPECT_EQ(entries[2].id, "");  // an entry without "=" names no device
    EXPECT_EQ(entries[3].id, "x\\");
    EXPECT_EQ(entries[3].rest, "1,7");
    EXPECT_EQ(entries[4].id, "");  // "tail" with a dangling backslash and no "="
}

TEST_F(GpuDevicePreferencesTest, ExplicitChoiceRoundTripsUnchanged) {
    // The stored text names a device with every escaped character, a device the registry
    // does not hold at the moment, and percentages outside 5..100.
    const std::string stored = "A\\=B\\;D=1,100;Gone=1,60;GPU 2=0,3;C\\\\=1,250";
    holder_.setStored(true, stored, true);
    const auto reg = registry({"A=B;D", "GPU 2", "C\\"});
    const GPUDeviceSelection& selection = holder_.selection(reg);
    EXPECT_EQ(selection.use[0], 1);
    EXPECT_EQ(selection.memoryPercent[0], 100);
    EXPECT_EQ(selection.use[1], 0);
    EXPECT_EQ(selection.memoryPercent[1], 80);  // 3 is ignored, the default stays
    EXPECT_EQ(selection.use[2], 1);
    EXPECT_EQ(selection.memoryPercent[2], 80);  // 250 is ignored
    EXPECT_EQ(selection.count, 2);
    EXPECT_EQ(selection.useOnlyGPU, 1);
    // Reading the selection does not rewrite the stored form.
    EXPECT_TRUE(holder_.textCurrent());
    EXPECT_EQ(holder_.devicesText(reg), stored);
    EXPECT_TRUE(holder_.useOnlyGpuStored(reg));
    EXPECT_FALSE(holder_.automatic());
}

TEST_F(GpuDevicePreferencesTest, ChangedSelectionKeepsAbsentDevices) {
    holder_.setStored(true, "Gone\\;1=1,60;A=0,90", false);
    const auto reg = registry({"A", "B"});
    GPUDeviceSelection changed = holder_.selection(reg);
    EXPECT_EQ(changed.memoryPercent[0], 90);
    EXPECT_FALSE(holder_.setSelection(changed, reg));  // the same selection is no change
    changed.use[1] = 1;
    changed.memoryPercent[1] = 40;
    changed.recount();
    EXPECT_TRUE(holder_.setSelection(changed, reg));
    EXPECT_FALSE(holder_.textCurrent());
    EXPECT_EQ(holder_.devicesText(reg), "A=0,90;B=1,40;Gone\\;1=1,60");
    EXPECT_FALSE(holder_.useOnlyGpuStored(reg));

    // The device that was absent comes back: its stored choice is still there.
    const auto back = registry({"Gone;1", "A", "B"});
    const GPUDeviceSelection& later = holder_.selection(back);
    EXPECT_EQ(later.use[0], 1);
    EXPECT_EQ(later.memoryPercent[0], 60);
    EXPECT_EQ(later.use[2], 1);
    EXPECT_EQ(later.count, 2);
}

TEST_F(GpuDevicePreferencesTest, SelectionMadeForOneRegistryIsWrittenBeforeAnother) {
    holder_.setStored(true, "", false);
    const auto two = registry({"A", "B"});
    GPUDeviceSelection selection = holder_.selection(two);
    selection.use[1] = 1;  // B
    selection.recount();
    ASSERT_TRUE(holder_.setSelection(selection, two));
    // The registry now lists B first: the choice follows the device, not the index.
    const GPUDeviceSelection& moved = holder_.selection(registry({"B", "A"}));
    EXPECT_EQ(moved.use[0], 1);
    EXPECT_EQ(moved.use[1], 0);
}

TEST_F(GpuDevicePreferencesTest, AutomaticChoiceTakesTheDefaultsDevice) {
    defaults_.useOnlyGpu = true;
    holder_.setStored(false, "A=0,50", false);  // no UseOnlyGPU stored: automatic
    const auto reg = registry({"A", "B"}, 1);
    const GPUDeviceSelection& selection = holder_.selection(reg);
    EXPECT_EQ(selection.use[0], 0);  // the text is not read in automatic mode
    EXPECT_EQ(selection.use[1], 1);
    EXPECT_EQ(selection.memoryPercent[0], 80);
    EXPECT_EQ(selection.useOnlyGPU, 1);
    // The automatic choice is written out by the next save and then becomes explicit.
    EXPECT_FALSE(holder_.textCurrent());
    EXPECT_EQ(holder_.devicesText(reg), "A=0,80;B=1,80");
    EXPECT_TRUE(holder_.useOnlyGpuStored(reg));
    EXPECT_FALSE(holder_.automatic());

    // Without a device to select the use-only-GPU flag stays clear.
    GpuDevicePreferences empty(&defaults_);
    empty.setStored(false, "", false);
    EXPECT_EQ(empty.selection(registry({})).count, 0);
    EXPECT_EQ(empty.selection(registry({})).useOnlyGPU, 0);
}

TEST_F(GpuDevicePreferencesTest, PlainReadingByPosition) {
    std::string text = "A\\;x=1,55;B=0;C;D=7,12abc";
    for (int i = 0; i < 20; ++i) text += ";E" + std::to_string(i) + "=1,9";
    holder_.setStored(true, text, true);
    DeviceIdList ids;
    const GPUDeviceSelection plain = holder_.plainSelection(registry({}), &ids);
    EXPECT_EQ(ids[0], "A;x");
    EXPECT_EQ(plain.use[0], 1);
    EXPECT_EQ(plain.memoryPercent[0], 55);
    EXPECT_EQ(ids[1], "B");
    EXPECT_EQ(plain.use[1], 0);
    EXPECT_EQ(plain.memoryPercent[1], 0);  // missing parts read as 0
    EXPECT_EQ(ids[2], "");
    EXPECT_EQ(plain.memoryPercent[2], 0);
    EXPECT_EQ(ids[3], "D");
    EXPECT_EQ(plain.use[3], 1);
    EXPECT_EQ(plain.memoryPercent[3], 12);
    EXPECT_EQ(ids[15], "E11");  // at most 16 entries
    EXPECT_EQ(plain.count, 14);
    EXPECT_EQ(plain.useOnlyGPU, 1);
}

}  // namespace
}  // namespace brelka
