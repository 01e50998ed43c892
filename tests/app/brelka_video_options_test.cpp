// The plug-in's preferences: defaults, the keys only the plug-in has, the playback setters,
// the processing-skipped flag and the two free helpers.
#include "app/brelka_video_options.h"
#include "host/instance_render.h"

#include "app/settings/settings_stores.h"
#include "support/app_fixture.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

namespace brelka {
namespace {

class BrelkaVideoOptionsTest : public ::testing::Test {
protected:
    // Opens the main store and passes its ownership to the test. The check makes sure that it lies
    // in the test's own folder, so that no test writes into the user's real preferences.
    std::unique_ptr<QSettings> openStore() {
        MainSettingsStore main = openMainSettingsStore();
        EXPECT_TRUE(main.fromEnvironmentFolder);
        // The store is a member of a local object, so it is not moved implicitly on return; a
        // unique_ptr would not compile without the std::move.
        return std::move(main.store);
    }
    // Reads one key through a separate QSettings object on the same file. A missing key gives
    // -100, which differs from every value the tests expect, so an unwritten 0 is noticed.
    int stored(const char* key) {
        QSettings store(folder_.settingsFile(), QSettings::IniFormat);
        return store.value(QLatin1String(key), -100).toInt();
    }

    test::EnvironmentFolder folder_;
};

// Builds the options from the application's defaults, from custom ones and from none. The memory
// percentage tells the sources apart: 50 from the application, 80 built in.
TEST_F(BrelkaVideoOptionsTest, DefaultsObjectComesFromTheSourceOrTheBuiltInValues) {
    const ZtOptionsDefaults application = applicationOptionsDefaults();
    BrelkaVideoOptions given(&application, false, false);
    // The base class must refer to the defaults embedded in this object. The cast to the base type
    // makes the two addresses comparable.
    EXPECT_EQ(&given.defaults(), static_cast<const BaseOptionsDefaults*>(&given.ztDefaults()));
    EXPECT_EQ(given.ztDefaults().memoryPercent, 50);
    EXPECT_EQ(given.colorTheme, 1);

    ZtOptionsDefaults custom;
    custom.colorTheme = 0;
    custom.gamma = 2;
    BrelkaVideoOptions fromCustom(&custom, false, false);
    EXPECT_EQ(fromCustom.colorTheme, 0);  // the base read the embedded copy while constructed
    EXPECT_EQ(fromCustom.defGamma, 2);

    BrelkaVideoOptions none(nullptr, false, false);
    const ZtOptionsDefaults& d = none.ztDefaults();
    EXPECT_EQ(d.colorTheme, 1);
    EXPECT_EQ(d.memoryPercent, 80);
    EXPECT_EQ(d.deviceId, -1);
    EXPECT_EQ(d.deviceInterface, 3);
    EXPECT_FALSE(d.useOnlyGpu);
    EXPECT_EQ(d.gamma, 0);
    EXPECT_TRUE(none.fitWindowToFrame);
    EXPECT_TRUE(none.showScanTypeDialog);
    EXPECT_TRUE(none.showCustomNotification);
    EXPECT_EQ(none.playbackRadius, 5);
    EXPECT_TRUE(none.stopPlaybackOnCurrentFrame);
    EXPECT_FALSE(none.defInterlaced);
}

// With both keys set to 1 the zoom option wins and the window option is turned off while loading.
// The next save writes that 0 back, so the stored preference changes too.
TEST_F(BrelkaVideoOptionsTest, AutoZoomToFitTurnsFitWindowToFrameOff) {
    auto store = openStore();
    store->setValue(QStringLiteral("AutoZoomToFit"), 1);
    store->setValue(QStringLiteral("FitWindowToFrame"), 1);
    store->setValue(QStringLiteral("ShowScanTypeDialog"), 0);
    store->setValue(QStringLiteral("ShowCustomNotification"), 0);
    store->sync();

    BrelkaVideoOptions options(nullptr, false, false);
    options.setStores(store.get(), store.get());
    options.reloadFromStore();
    EXPECT_FALSE(options.fitWindowToFrame);
    EXPECT_FALSE(options.showScanTypeDialog);
    EXPECT_FALSE(options.showCustomNotification);
    ASSERT_TRUE(options.saveToStore(true, false));
    EXPECT_EQ(stored("FitWindowToFrame"), 0);

    options.autoZoomToFit = false;
    // The cleared zoom option has to be saved before the reload. Otherwise the reload would read
    // AutoZoomToFit as 1 again and turn the window option off once more.
    ASSERT_TRUE(options.saveToStore(true, false));
    store->setValue(QStringLiteral("FitWindowToFrame"), 1);
    options.reloadFromStore();
    EXPECT_TRUE(options.fitWindowToFrame);

    // Without a general store the plug-in's keys are neither read nor written.
    BrelkaVideoOptions detached(nullptr, false, false);
    // The opposite of the default true, so a load that reset the value would be noticed.
    detached.fitWindowToFrame = false;
    detached.load();
    detached.save(true, true);
    EXPECT_FALSE(detached.fitWindowToFrame);
}

// A first object reads the defaults from a store without playback keys and then writes all four. A
// second object on the same store shows that only readPlaybackDefaults picks them up.
TEST_F(BrelkaVideoOptionsTest, PlaybackDefaultsAreReadOnRequestAndStoredAtOnce) {
    auto store = openStore();
    ZtOptionsDefaults defaults;
    defaults.gamma = 1;
    BrelkaVideoOptions options(&defaults, false, false);
    options.setStores(store.get(), store.get());
    options.readPlaybackDefaults();
    EXPECT_FALSE(options.defInterlaced);
    EXPECT_EQ(options.defGamma, 1);
    EXPECT_EQ(options.playbackRadius, 5);
    EXPECT_TRUE(options.stopPlaybackOnCurrentFrame);

    // Each of the four new values differs from the one just read, so the stored values can only
    // come from the setters.
    options.setDefInterlaced(true);
    options.setDefGamma(2);
    options.setPlaybackRadius(3);
    options.setStopPlaybackOnCurrentFrame(false);
    store->sync();  // the setters leave flushing to the store
    EXPECT_EQ(stored("DefInterlaced"), 1);
    EXPECT_EQ(stored("DefGamma"), 2);
    EXPECT_EQ(stored("PlaybackRadius"), 3);
    EXPECT_EQ(stored("StopPlaybackOnCurrentFrame"), 0);

    BrelkaVideoOptions other(&defaults, false, false);
    other.setStores(store.get(), store.get());
    other.reloadFromStore();  // load does not read the playback keys
    // The store already holds 3 here; the 5 is the built-in value.
    EXPECT_EQ(other.playbackRadius, 5);
    other.readPlaybackDefaults();
    EXPECT_TRUE(other.defInterlaced);
    EXPECT_EQ(other.defGamma, 2);
    EXPECT_EQ(other.playbackRadius, 3);
    EXPECT_FALSE(other.stopPlaybackOnCurrentFrame);
}

// Uses three objects on one shared block. The second constructor argument asks for a shared
// skipped flag, the third for shared options, and the flag is shared only if both are given.
TEST_F(BrelkaVideoOptionsTest, ProcessingSkippedFlagIsSharedOnlyWhenAskedFor) {
    // The process tag in the keys keeps test processes that run at the same time out of each
    // other's block.
    const OptionsSharingKeys keys = test::sharingKeys(test::processTag() + QStringLiteral("-skip"));
    BrelkaVideoOptions local(nullptr, false, true, keys);
    BrelkaVideoOptions shared(nullptr, true, true, keys);
    BrelkaVideoOptions sharedToo(nullptr, true, true, keys);
    ASSERT_TRUE(local.isShared());
    // An ASSERT, because the checks below read byte 0 of this block, where the shared flag is kept
    // as 0 or 1.
    ASSERT_NE(shared.extraBlockBytes(), nullptr);
    EXPECT_FALSE(local.sharesSkippedFlag());
    EXPECT_TRUE(shared.sharesSkippedFlag());

    // The process-local flag stays out of the cross-process block.
    local.setProcessingSkipped(true);
    EXPECT_TRUE(local.processingSkipped());
    EXPECT_EQ(shared.extraBlockBytes()[0], 0);
    EXPECT_FALSE(shared.processingSkipped());

    shared.setProcessingSkipped(true);
    EXPECT_EQ(shared.extraBlockBytes()[0], 1);
    EXPECT_TRUE(sharedToo.processingSkipped());
    shared.setProcessingSkipped(false);
    EXPECT_FALSE(sharedToo.processingSkipped());
    // The local flag belongs to the whole process and outlives the object, so it is cleared for
    // the tests that follow.
    local.setProcessingSkipped(false);

    // Without a block a shared flag falls back to the process-wide one.
    BrelkaVideoOptions unshared(nullptr, true, false);
    EXPECT_FALSE(unshared.sharesSkippedFlag());
}

// Whole frames are not interlaced and separated fields are. A single upper or lower field counts
// as interlaced unless bothFieldsOnly is set. Without a field the user's default decides.
TEST(EffectiveInterlacedTest, FieldModesAndTheDefault) {
    BrelkaVideoOptions options(nullptr, false, false);
    struct Case {
        std::optional<ImageField> field;
        bool bothFieldsOnly;
        bool expected;
    };
    const Case cases[] = {
        {ImageField::Whole, false, false},     {ImageField::Upper, false, true},
        {ImageField::Lower, false, true},      {ImageField::Separated, false, true},
        {ImageField::Whole, true, false},      {ImageField::Upper, true, false},
        {ImageField::Lower, true, false},      {ImageField::Separated, true, true},
    };
    for (const Case& c : cases) {
        // The field may be dereferenced because every row of the table has one; the empty case is
        // checked after the loop.
        EXPECT_EQ(options.effectiveInterlaced(c.field, c.bothFieldsOnly), c.expected)
            << static_cast<int>(*c.field) << " " << c.bothFieldsOnly;
    }
    EXPECT_FALSE(options.effectiveInterlaced(std::nullopt, true));
    options.defInterlaced = true;
    EXPECT_TRUE(options.effectiveInterlaced(std::nullopt, false));
}

TEST(PlaybackCentreTest, Table) {
    struct Case {
        int64_t current, first, count, radius, step;
        int64_t expected;
        bool outside;
    };
    // The window has 2 * radius + 1 positions, step frames apart. If it fits, the centre is kept
    // between first + radius * step and the matching place at the end: radius 5 in 100 to 199
    // allows 105 to 194. If it does not fit, the centre is first + step * (count / step / 2), so
    // 10 frames from 100 give 105.
    const Case cases[] = {
        {3, 100, 10, 5, 1, 105, true},      // window of 11 in 10 frames: the middle
        {104, 100, 10, 5, 1, 105, false},
        {150, 100, 100, 5, 1, 150, false},  // fits: unchanged
        {101, 100, 100, 5, 1, 105, false},  // clamped to the first full window
        {199, 100, 100, 5, 1, 194, false},  // ... and to the last
        {50, 100, 100, 5, 1, 105, true},    // before the range: the window starts at its beginning
        {250, 100, 100, 5, 1, 105, true},   // after it: the same
        {1000, 0, 10000, 2, 100, 1000, false},
        {0, 0, 10000, 2, 100, 200, false},
        {0, 0, 400, 2, 100, 200, false},    // 5 steps of 100 do not fit 400: 100 * (400 / 100 / 2)
        {7, 5, 0, 0, 0, 5, true},           // empty range and no step: its start
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so the check fails if the function does
        // not write it.
        bool outside = !c.outside;
        EXPECT_EQ(playbackCentre(c.current, c.first, c.count, c.radius, c.step, outside), c.expected)
            << c.current << " " << c.first << " " << c.count << " " << c.radius << " " << c.step;
        EXPECT_EQ(outside, c.outside) << c.current;
    }
}

// The playback window and the render's window are one routine: the same answers for the
// clip's start and end, a position outside, a clip shorter than the window and no step.
TEST(PlaybackCentreTest, TheSameWindowAsTheRender) {
    struct Case {
        int64_t current, first, count, radius, step;
    };
    // The clip of 11 frames covers 2 to 12. Radius 5 needs exactly 11 frames and still fits,
    // radius 7 needs 15 and does not. The last two rows have step 0, one with an empty clip and
    // one with frames.
    const Case cases[] = {
        {2, 2, 11, 2, 1},   {12, 2, 11, 2, 1},  {0, 2, 11, 2, 1},    {40, 2, 11, 2, 1},
        {7, 2, 11, 5, 1},   {7, 2, 11, 7, 1},   {500, 0, 1000, 3, 100}, {999, 0, 1000, 1, 100},
        {3, 0, 0, 0, 0},    {3, 1, 10, 2, 0},
    };
    for (const Case& c : cases) {
        // The two flags start different, so they cannot come out equal if both functions leave
        // them alone.
        bool outsideA = false, outsideB = true;
        EXPECT_EQ(playbackCentre(c.current, c.first, c.count, c.radius, c.step, outsideA),
                  windowCentre(c.current, c.first, c.count, c.radius, c.step, outsideB))
            << c.current << " " << c.first << " " << c.count << " " << c.radius << " " << c.step;
        EXPECT_EQ(outsideA, outsideB) << c.current;
    }
}

}  // namespace
}  // namespace brelka
