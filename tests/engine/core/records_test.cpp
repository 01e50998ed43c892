// The shared engine records: their byte layouts, defaults and range repair.
#include "engine/core/aft_noise_params.h"
#include "engine/core/noise_model.h"
#include "engine/core/noise_parameters.h"
#include "engine/core/plane_filter_settings.h"
#include "engine/core/profile_matrix_set.h"
#include "engine/core/user_filter_parameters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace brelka {
namespace {

// Reads a T at a byte offset through memcpy, so neither alignment nor the real type of the field
// matters. The caller must keep offset plus sizeof(T) inside the record.
template <class T>
T at(const void* record, size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof value);
    return value;
}

// The factory record, read by byte offset: the positions that the preset modes and the
// upgrade of older presets write, with the factory values of the editor's fields.
TEST(UserFilterParameters, FactoryDefaultsSitAtTheirOffsets) {
    const UserFilterParameters& d = factoryDefaultSettings();
    struct FloatCase {
        size_t offset;
        float value;
    };
    // The offsets are written out as numbers, so a field that is moved, resized or given another
    // default fails here even when the code using its name still compiles.
    const FloatCase floats[] = {
        {4, 1.0f},   {8, 1.0f},   {24, 1.0f},  {28, 1.0f},  {40, 1.0f},  {44, 0.0f},  {48, 1.0f},
        {56, 1.0f},  {60, 0.4f},  {64, 0.8f},  {68, 0.8f},  {76, 1.5f},  {80, 1.5f},  {84, 1.0f},
        {92, 1.0f},  {100, 0.5f}, {104, 0.3f}, {108, 0.0f}, {116, 1.0f}, {120, 0.0f}, {128, 1.0f},
        {140, 1.0f}, {148, 1.0f}, {152, 0.0f}, {160, 1.0f}, {164, 0.0f}, {168, 0.0f}, {212, 1.0f},
        {224, 1.5f}, {236, 1.0f}, {272, 0.75f}, {276, 1.0f}, {284, 1.0f}, {296, 1.0f}, {300, 1.0f},
        {312, 1.0f}, {320, 1.0f}, {336, 1.0f}, {352, 0.0f}, {356, 0.0f},
    };
    for (const FloatCase& c : floats) EXPECT_EQ(at<float>(&d, c.offset), c.value) << "float at " << c.offset;

    struct ByteCase {
        size_t offset;
        uint8_t value;
    };
    const ByteCase bytes[] = {{0, 1},   {72, 1},  {96, 0},  {112, 0}, {144, 0}, {145, 1},
                              {179, 1}, {184, 1}, {188, 1}, {205, 1}, {216, 0}, {217, 0},
                              {228, 0}, {242, 1}, {244, 1}, {256, 0}, {268, 0}, {308, 0}};
    for (const ByteCase& c : bytes) EXPECT_EQ(at<uint8_t>(&d, c.offset), c.value) << "byte at " << c.offset;

    struct IntCase {
        size_t offset;
        int32_t value;
    };
    const IntCase ints[] = {{208, 2}, {220, 0}, {232, 0}, {260, 0}, {264, 0}, {304, 0},
                            {340, 1}, {344, 1}, {348, 1}, {360, 0}};
    for (const IntCase& c : ints) EXPECT_EQ(at<int32_t>(&d, c.offset), c.value) << "int at " << c.offset;

    // Four bytes are compared, so the NUL after the tag counts as well and the tag fills 776 to
    // 779.
    EXPECT_EQ(0, std::memcmp(reinterpret_cast<const char*>(&d) + 776, "50d", 4));
    const auto* raw = reinterpret_cast<const uint8_t*>(&d);
    // The two loops cover the bytes on both sides of the tag, 364 to 775 and 780 to 2827, where
    // the factory record holds nothing but zeros.
    for (size_t i = 364; i < 776; ++i) ASSERT_EQ(raw[i], 0) << i;
    for (size_t i = 780; i < 2828; ++i) ASSERT_EQ(raw[i], 0) << i;
}

TEST(UserFilterParameters, ValueInitialisedRecordEqualsTheFactoryRecordByteForByte) {
    auto record = std::make_unique<UserFilterParameters>();
    // The comparison takes in padding bytes too, so a field that brings in a gap without a member
    // to fill it can break this equality.
    EXPECT_EQ(0, std::memcmp(record.get(), &kFactoryDefaultSettings, sizeof(UserFilterParameters)));
}

TEST(UserFilterParameters, RepairPutsIndexFieldsBackInRange) {
    UserFilterParameters s;
    EXPECT_FALSE(s.repair());

    // Each value lies outside its field's range: for the radius 5 is still accepted and 6 is not.
    // The unsigned quality mode takes its largest value, the bit pattern of -1.
    s.temporalRadius = 6;
    s.spatialQualityMode = -1;
    s.temporalQualityMode = 0xFFFFFFFFu;
    s.sharpeningRange[1] = 3;
    s.detailMode = 7;
    s.colourMode = 3;
    s.maskDisplayMode = 9;
    s.currentPanelTab = 3;
    // A non-zero last byte leaves the description without its terminating NUL, which repair has to
    // restore.
    s.description[kSettingsDescriptionSize - 1] = 'x';
    // The checked readers return the default for a bad value but leave the record alone, which is
    // why repair below still finds something to change.
    EXPECT_EQ(checkedTemporalRadius(s), 2);
    EXPECT_EQ(checkedSpatialQualityMode(s), 0);
    EXPECT_EQ(checkedTemporalQualityMode(s), 0u);
    EXPECT_EQ(checkedSharpeningRange(s, 1), 1);
    // The index is checked like the value: 7 lies outside the array and gives the default 1
    // instead of reading past it.
    EXPECT_EQ(checkedSharpeningRange(s, 7), 1);
    EXPECT_EQ(checkedDetailMode(s), 0);
    EXPECT_EQ(checkedColourMode(s), 0);
    EXPECT_EQ(checkedMaskDisplayMode(s), 0);

    EXPECT_TRUE(s.repair());
    // Comparing the whole record covers fields without a checked reader above, such as the panel
    // tab and the description, and shows that repair touched nothing else.
    EXPECT_EQ(0, std::memcmp(&s, &kFactoryDefaultSettings, sizeof s));

    // Values in range are kept.
    s.temporalRadius = 5;
    s.sharpeningRange[2] = 0;
    s.colourMode = 2;
    // False means that nothing had to be changed, so the return value tells whether the record was
    // altered.
    EXPECT_FALSE(s.repair());
    EXPECT_EQ(checkedTemporalRadius(s), 5);
    EXPECT_EQ(checkedSharpeningRange(s, 2), 0);
}

TEST(PlaneFilterSettings, RepairAndCheckedIndices) {
    PlaneFilterSettings p;
    EXPECT_EQ(p.levelCount, 5);
    EXPECT_EQ(p.mode, 0);
    EXPECT_FALSE(p.repair());

    p.levelCount = 6;
    p.mode = 5;
    p.sharpenPasses[4] = -1;
    EXPECT_EQ(checkedLevelCount(p), kDefaultPlaneLevelCount);
    EXPECT_EQ(checkedFilterMode(p), kDefaultFilterMode);
    EXPECT_EQ(checkedSharpenPasses(p, 4), 0);
    // Index 4 is the last entry; 5 is answered with 0 without touching the array.
    EXPECT_EQ(checkedSharpenPasses(p, 5), 0);
    EXPECT_TRUE(p.repair());
    EXPECT_EQ(p.levelCount, 5);
    EXPECT_EQ(p.mode, 0);
    EXPECT_EQ(p.sharpenPasses[4], 0);

    // Fewer levels than the default 5 are valid, and mode 4 is the highest accepted, one below the
    // 5 refused above.
    p.levelCount = 3;
    p.mode = 4;
    p.sharpenPasses[0] = 2;
    EXPECT_FALSE(p.repair());
    EXPECT_EQ(checkedFilterMode(p), 4);
}

TEST(NoiseParameters, TableInitialisationMarksEveryEntryUnset) {
    NoiseParameters table;
    for (float v : table.levels) ASSERT_EQ(v, kLevelUnset);
    for (float v : table.analysis) ASSERT_EQ(v, kAnalysisUnset);
    // levelTable gives a view of the record's own array and not a copy, so the scaling further
    // down changes the record itself.
    EXPECT_EQ(table.levelTable().data(), table.levels);

    // The static default is the same table.
    EXPECT_EQ(0, std::memcmp(&defaultNoiseParameters(), &table, sizeof table));
    // Each call returns the same object, so callers may hold on to its address.
    EXPECT_EQ(&defaultNoiseParameters(), &defaultNoiseParameters());

    // The level table operations work on the record's block.
    table.levels[levelScalarIndex(0, 1)] = 2.0f;
    scaleChannelLevels(table.levelTable(), 1, 0.5f);
    EXPECT_EQ(table.levels[levelScalarIndex(0, 1)], 1.0f);
}

TEST(AFT_NoiseParams, DefaultIsZero) {
    const AFT_NoiseParams& d = defaultChannelNoiseParams();
    for (float v : d.values) EXPECT_EQ(v, 0.0f);
    // The last float of the second weight row is index 24 and that of the second scale row 48; a
    // changed row start or length shows here.
    EXPECT_EQ(AFT_NoiseParams::kWeightRows[1] + AFT_NoiseParams::kRowLength - 1, 24);
    EXPECT_EQ(AFT_NoiseParams::kScaleRows[1] + AFT_NoiseParams::kRowLength - 1, 48);
    EXPECT_EQ(AFT_NoiseParams::kReferenceLevels[1], AFT_NoiseParams::kSize - 1);
}

TEST(NoiseModel, DefaultsAndRepair) {
    auto model = std::make_unique<NoiseModel>();
    EXPECT_EQ(model->channelMode, 1);
    EXPECT_EQ(model->built, 0);
    EXPECT_EQ(model->sizeClass, 0);
    for (const NoiseParameters& t : model->tables) {
        EXPECT_EQ(0, std::memcmp(&t, &defaultNoiseParameters(), sizeof t));
    }
    for (const AFT_NoiseParams& p : model->channelParams) {
        for (float v : p.values) EXPECT_EQ(v, 0.0f);
    }
    for (float v : model->auxBlock.floor16) EXPECT_EQ(v, 0.0f);
    for (float v : model->auxBlock.floor32) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(model->warnings[2], 0);
    EXPECT_EQ(model->padding, 0);

    EXPECT_FALSE(model->repair());
    model->channelMode = 3;
    model->sizeClass = 6;
    // These checks take the plain value and not the model, so the bad values stay in the model
    // until repair replaces them.
    EXPECT_EQ(checkedChannelMode(model->channelMode), 1);
    EXPECT_EQ(checkedSizeClass(model->sizeClass), 0);
    EXPECT_TRUE(model->repair());
    EXPECT_EQ(model->channelMode, 1);
    EXPECT_EQ(model->sizeClass, 0);
    // The highest accepted size class and the lowest channel mode; neither may be taken for an
    // error.
    model->sizeClass = 5;
    model->channelMode = 0;
    EXPECT_FALSE(model->repair());

    // Channel use per mode: all three channels in mode 0, the first only in modes 1 and 2;
    // a bad mode is read as mode 1.
    EXPECT_TRUE(channelUsed(0, 2));
    EXPECT_TRUE(channelUsed(1, 0));
    EXPECT_FALSE(channelUsed(2, 1));
    // Mode 9 is read as mode 1, where channel 1 is unused.
    EXPECT_FALSE(channelUsed(9, 1));
    // Channel 3 does not exist, so even mode 0, which uses all channels, says no.
    EXPECT_FALSE(channelUsed(0, 3));
}

TEST(ProfileMatrixSet, DefaultsResetAndRepair) {
    ProfileMatrixSet set;
    // One row in each of the three matrices is changed, each in a different field, so a reset that
    // skips a matrix is noticed.
    set.matrices[1].rows[4].level = 3.5f;
    set.matrices[2].rows[8].count = 4;
    set.matrices[0].rows[0].high = 1;
    set.reset();
    EXPECT_EQ(set.channelCount, 3);
    for (const ProfileMatrix& m : set.matrices) {
        for (const ProfileMatrixRow& r : m.rows) {
            EXPECT_EQ(r.level, 1.0f);
            for (float w : r.weights) EXPECT_EQ(w, 1.0f);
            EXPECT_EQ(r.count, 0);
            EXPECT_EQ(r.estimated + r.marked + r.high + r.padding, 0);
        }
    }
    set.channelCount = 0;
    EXPECT_TRUE(set.repair());
    EXPECT_EQ(set.channelCount, 3);
    // A second repair finds nothing left to do, since the first one already put the count back to
    // 3.
    EXPECT_FALSE(set.repair());
}

}  // namespace
}  // namespace brelka
