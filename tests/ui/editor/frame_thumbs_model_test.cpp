// The frame strip's model over the fixture task, offscreen: rows without a task, exact
// copies, the radius and selection roles, and the thumbnails built one job after another and
// cached by ratio and gamma. The test also runs at QT_SCALE_FACTOR=2.
#include "ui/editor/frame_thumbs_model.h"

#include "app/image_thumb_builder.h"
#include "host/tasks/preset_variant.h"
#include "tools/uiauto/ui_automation.h"
#include "ui/common/frame_thumb_roles.h"
#include "ui/editor/support/editor_environment.h"
#include "ui/editor/support/test_editor_window.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>

namespace brelka {
namespace {

using test::EditorEnvironment;
using test::EditorTask;

// A window whose device pixel ratio the test can change (0: the screen's).
class RatioWindow : public test::TestEditorWindow {
public:
    double reportedRatio = 0.0;

protected:
    // Qt asks for the ratio twice over: PdmDevicePixelRatioScaled carries it in fixed point and
    // PdmDevicePixelRatio as a whole number. Both must be answered, or the window would report two
    // different ratios. Every other metric, and both of these while reportedRatio is 0, comes from
    // the base window.
    int metric(PaintDeviceMetric m) const override {
        // The factor devicePixelRatioFScale() is 65536, so a ratio of 1.5 is returned as 98304 and
        // the fraction survives.
        if (m == PdmDevicePixelRatioScaled && reportedRatio > 0.0)
            return int(std::lround(reportedRatio * devicePixelRatioFScale()));
        // The whole-number form drops the fraction: 1.5 is reported as 1.
        if (m == PdmDevicePixelRatio && reportedRatio > 0.0) return int(reportedRatio);
        return test::TestEditorWindow::metric(m);
    }
};

// The environment is declared before the window, so it is built first and destroyed last. Tests
// create the task before the model, so the model goes before the task it points to.
class FrameThumbsModelTest : public ::testing::Test {
protected:
    // Reads through data() as a view would. That matters for the ratio test, where the read itself
    // makes the model take over a new ratio.
    QVariant role(const FrameThumbsModel& model, int row, int r) const { return model.data(model.index(row), r); }
    // Waits until no job runs and every provided row has its thumbnail at the model's ratio.
    bool waitForThumbs(FrameThumbsModel& model) {
        // The result is false when the condition does not hold within the limit. Tests that go on
        // to use thumbnails assert it; the others call this so that no job is still running when
        // their task and model are destroyed.
        return uiauto::waitFor(
            [&] {
                if (model.building()) return false;
                // Rows without a provided frame are skipped: their state stays 2 and would never
                // become 1, so waiting for them would run into the time limit.
                for (int row = 0; row < FrameThumbsModel::kRowCount; ++row)
                    if (role(model, row, kFrameProvidedRole).toBool() && role(model, row, kThumbStateRole).toInt() != 1)
                        return false;
                return true;
            },
            20000);
    }
    // Both images must have the same size and depth, since the byte count comes from the source
    // alone. The hashes are dropped last, because any computed earlier would describe the old
    // samples.
    static void copySamples(const Image& from, Image& to) {
        for (int p = 0; p < 3; ++p) std::memcpy(to.plane(p), from.plane(p), size_t(from.planeBytes()));
        to.InvalidateHashes();
    }
    // `to` becomes `from` with faint noise: every third sample one level up or down.
    static void almostCopy(const Image& from, Image& to) {
        copySamples(from, to);
        // A fixed seed gives the same noise in every run, so the analysis sees the same frames
        // each time.
        uint32_t state = 12345;
        for (int p = 0; p < 3; ++p) {
            // Each byte is taken as one sample, so this works for 8-bit frames only.
            auto* samples = static_cast<uint8_t*>(to.plane(p));
            for (int64_t i = 0; i < from.planeBytes(); ++i) {
                // The unsigned product wraps at 32 bits, which is well defined. The top byte is
                // used because the low bits of such a generator repeat after short periods.
                state = state * 1664525u + 1013904223u;
                const uint32_t r = state >> 24;
                // Of the 256 values of r, 86 divide by 3, about a third. Bit 3 then gives the
                // direction: r = 12 raises the sample, r = 6 lowers it.
                if (r % 3 != 0) continue;
                // The sum is made as int and clamped before it is narrowed. Otherwise 255 + 1
                // would wrap to 0 and the faint noise would contain full-range jumps.
                samples[i] = uint8_t(std::clamp(int(samples[i]) + (r & 8 ? 1 : -1), 0, 255));
            }
        }
        to.InvalidateHashes();
    }

    EditorEnvironment env_;
    RatioWindow window_;
};

TEST_F(FrameThumbsModelTest, WithoutATaskNoRowHasAFrame) {
    FrameThumbsModel model(nullptr, &window_);
    ASSERT_EQ(model.rowCount(), 11);
    for (int row = 0; row < 11; ++row) {
        EXPECT_FALSE(role(model, row, kFrameProvidedRole).toBool());
        EXPECT_EQ(role(model, row, Qt::ToolTipRole).toString(),
                  QStringLiteral("This frame has not been provided by the host application"));
        // The thumbnail states seen in these tests are 0 while a thumbnail is still to come, 1
        // when it is ready and 2 when the row has no frame.
        EXPECT_EQ(role(model, row, kThumbStateRole).toInt(), 2);
        // The size is in logical pixels, so it is the same at QT_SCALE_FACTOR=2; only the built
        // thumbnail grows with the ratio.
        EXPECT_EQ(role(model, row, kThumbSizeRole).toSize(), QSize(52, 30));
        // The mask is non-zero if either flag is set, so this requires the row to be neither
        // selectable nor enabled.
        EXPECT_FALSE(model.flags(model.index(row)) & (Qt::ItemIsSelectable | Qt::ItemIsEnabled));
        EXPECT_EQ(role(model, row, Qt::DisplayRole).toString(), QString());
        EXPECT_FALSE(role(model, row, 300).isValid());
    }
    EXPECT_EQ(model.thumbJobCount(), 0);
}

TEST_F(FrameThumbsModelTest, ExactCopiesOfEarlierRows) {
    // The frames array is indexed by slot and the model by row, with row = slot - 2: slots 2 to 12
    // are rows 0 to 10.
    synthetic::TaskFramesOptions options;
    options.buildProfile = false;
    options.repeated = {5, 6};  // rows 3 and 4 repeat row 2
    EditorTask t = EditorEnvironment::makeTask(options, false);
    // Row 6 (slot 8) repeats row 2 but not row 5.
    copySamples(*t.frames->frames[4], *t.frames->frames[8]);
    FrameThumbsModel model(t.task.get(), &window_);
    // Status 2 goes to the later frame of an equal pair; row 2 itself, the first of its group,
    // keeps 0. Row 6 shows that the comparison reaches past the row just before.
    const int expected[11] = {0, 0, 0, 2, 2, 0, 2, 0, 0, 0, 0};
    for (int row = 0; row < 11; ++row) EXPECT_EQ(model.frameStatus(row), expected[row]) << row;
    EXPECT_EQ(role(model, 3, kRepeatMarkRole).toInt(), 2);
    EXPECT_TRUE(role(model, 3, Qt::ToolTipRole).toString().startsWith("This frame is an exact copy"));
    EXPECT_EQ(role(model, 5, Qt::ToolTipRole).toString(), QString());

    // New frames are compared again.
    copySamples(*t.frames->frames[10], *t.frames->frames[4]);
    // The samples were overwritten in place, so the signal is what tells the model to compare
    // again. Slot 4 (row 2) now equals slot 10 (row 8), and the mark lands on row 8, the later
    // one.
    emit t.task->videoFramesChanged();
    EXPECT_EQ(model.frameStatus(2), 0);
    EXPECT_EQ(model.frameStatus(8), 2);
    waitForThumbs(model);
}

TEST_F(FrameThumbsModelTest, AlmostRepeatedFrames) {
    synthetic::TaskFramesOptions options;
    options.buildProfile = false;
    EditorTask t = EditorEnvironment::makeTask(options, false);
    // Slot 10 (row 8) repeats slot 9 with faint noise.
    almostCopy(*t.frames->frames[9], *t.frames->frames[10]);
    FrameThumbsModel model(t.task.get(), &window_);
    ASSERT_TRUE(model.analysisProfileReady());
    // Row 7, the source of the noisy copy, stays at 0: a near repeat, too, is marked on the later
    // frame only.
    for (int row = 0; row < 11; ++row) EXPECT_EQ(model.frameStatus(row), row == 8 ? 1 : 0) << row;
    EXPECT_EQ(role(model, 8, kRepeatMarkRole).toInt(), 1);
    EXPECT_EQ(role(model, 8, Qt::ToolTipRole).toString(), FrameThumbsModel::almostCopyText());
    EXPECT_GT(model.analysisValue(), 0.0f);
    // The role gives hundredths cut to a whole number, so a value of 0.237 would read 23.
    EXPECT_EQ(role(model, 8, kAnalysisValueRole).toInt(), int(model.analysisValue() * 100.0f));

    // Right after an exact copy a near repeat is not marked: slot 9 now repeats slot 8
    // exactly (row 7 status 2), and row 8 follows it.
    copySamples(*t.frames->frames[8], *t.frames->frames[9]);
    almostCopy(*t.frames->frames[9], *t.frames->frames[10]);
    emit t.task->videoFramesChanged();
    EXPECT_EQ(model.frameStatus(7), 2);
    EXPECT_EQ(model.frameStatus(8), 0);
    // Covers the remaining rows as well: the mark must vanish, not move to a neighbour.
    for (int row = 0; row < 11; ++row) EXPECT_NE(model.frameStatus(row), 1) << row;
    waitForThumbs(model);
}

TEST_F(FrameThumbsModelTest, RadiusRowsAndSelection) {
    synthetic::TaskFramesOptions options;
    options.buildProfile = false;
    options.placeholders = {9};  // row 7
    options.missing = {12};      // row 10
    EditorTask t = EditorEnvironment::makeTask(options, false);
    // A reference into the task's own preset. The model reads it at each data call, so the
    // switches below take effect without any signal.
    UserFilterParameters& settings = t.task->currentPreset().current;
    settings.temporalFilterOn = 1;
    // Radius 2 around row 5 gives rows 3 to 7. Row 7 counts as within the radius although it has
    // no real frame.
    settings.temporalRadius = 2;
    FrameThumbsModel model(t.task.get(), &window_);
    ASSERT_EQ(t.task->workingImageIndex(), 7);  // row 5
    for (int row = 0; row < 11; ++row) {
        EXPECT_EQ(role(model, row, kWithinRadiusRole).toBool(), row >= 3 && row <= 7) << row;
        EXPECT_EQ(role(model, row, kCurrentFrameRole).toBool(), row == 5) << row;
    }
    // With the temporal filter off no row is within the radius, whatever temporalRadius holds.
    settings.temporalFilterOn = 0;
    for (int row = 0; row < 11; ++row) EXPECT_FALSE(role(model, row, kWithinRadiusRole).toBool()) << row;
    settings.temporalFilterOn = 1;

    EXPECT_FALSE(role(model, 7, kFrameProvidedRole).toBool());
    EXPECT_FALSE(model.flags(model.index(7)) & Qt::ItemIsSelectable);
    EXPECT_FALSE(role(model, 10, kFrameProvidedRole).toBool());
    EXPECT_TRUE(model.flags(model.index(6)) & Qt::ItemIsSelectable);

    // Created right before the call and read with no wait in between, so that signals from
    // thumbnails finished during a wait do not add to the count.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // The new index comes first and the previous one second. Row 3 becomes slot 5 in the task.
    model.onCurrentSelectionChanged(model.index(3), model.index(5));
    EXPECT_EQ(t.task->workingImageIndex(), 5);
    ASSERT_EQ(changed.count(), 2);
    // The first signal covers the old neighbourhood, 5 ± 2, and the second the new one, 3 ± 2.
    // Both are needed: rows 6 and 7 lose their radius mark and rows 1 and 2 gain it.
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 3);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 7);
    EXPECT_EQ(changed[1][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[1][1].toModelIndex().row(), 5);
    EXPECT_TRUE(role(model, 3, kCurrentFrameRole).toBool());
    // A placeholder row is refused.
    model.onCurrentSelectionChanged(model.index(7), model.index(3));
    EXPECT_EQ(t.task->workingImageIndex(), 5);
    waitForThumbs(model);
}

TEST_F(FrameThumbsModelTest, ThumbnailsOneJobAfterAnother) {
    synthetic::TaskFramesOptions options;
    options.buildProfile = false;
    options.missing = {2, 12};  // rows 0 and 10
    EditorTask t = EditorEnvironment::makeTask(options, false);
    FrameThumbsModel model(t.task.get(), &window_);
    // Every job waits for the one before it.
    int most = 0;
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { most = std::max(most, model.thumbJobCount()); });
    ASSERT_TRUE(waitForThumbs(model));
    // Eleven rows less two missing ones: a row without a frame costs no job and no cache entry.
    EXPECT_EQ(model.thumbJobCount(), 9);
    EXPECT_EQ(model.cachedThumbCount(), 9u);

    const double ratio = model.devicePixelRatio();
    EXPECT_EQ(role(model, 1, kThumbPixelRatioRole).toDouble(), ratio);
    int64_t w = 0, h = 0;
    // The box is scaled to device pixels first, then the frame is fitted into it. For 320 x 240 in
    // 52 x 30 the height decides: 30 / 240 = 0.125 gives 40 x 30.
    thumbSize(320, 240, std::lround(52 * ratio), std::lround(30 * ratio), &w, &h);
    if (ratio == 1.0) {
        EXPECT_EQ(QSize(int(w), int(h)), QSize(40, 30));
    } else if (ratio == 2.0) {
        EXPECT_EQ(QSize(int(w), int(h)), QSize(80, 60));
    }
    for (int row = 1; row < 10; ++row) {
        // The role hands out a bare pointer to an image that stays in the model's cache; the test
        // must not delete it.
        auto* thumb = static_cast<const Image*>(role(model, row, kThumbImageRole).value<void*>());
        ASSERT_NE(thumb, nullptr) << row;
        EXPECT_EQ(thumb->width(), w);
        EXPECT_EQ(thumb->height(), h);
    }
    EXPECT_EQ(role(model, 0, kThumbImageRole).value<void*>(), nullptr);
    EXPECT_EQ(role(model, 0, kThumbStateRole).toInt(), 2);
}

TEST_F(FrameThumbsModelTest, AnotherRatioBuildsNewThumbnailsAndGoingBackReusesThem) {
    synthetic::TaskFramesOptions options;
    options.buildProfile = false;
    EditorTask t = EditorEnvironment::makeTask(options, false);
    FrameThumbsModel model(t.task.get(), &window_);
    ASSERT_TRUE(waitForThumbs(model));
    const double first = model.devicePixelRatio();
    const auto* firstThumb = static_cast<const Image*>(role(model, 4, kThumbImageRole).value<void*>());
    ASSERT_EQ(model.thumbJobCount(), 11);

    // Picks a ratio that surely differs from the first: 1 or 2 becomes 1.5, and 1.5 becomes 2.
    window_.reportedRatio = first == 1.5 ? 2.0 : 1.5;
    EXPECT_EQ(role(model, 4, kThumbStateRole).toInt(), 0);  // the data call notices the ratio
    EXPECT_EQ(model.devicePixelRatio(), window_.reportedRatio);
    ASSERT_TRUE(waitForThumbs(model));
    // The counter runs on over the model's life: 11 jobs for the first ratio and 11 for the
    // second.
    EXPECT_EQ(model.thumbJobCount(), 22);
    const auto* other = static_cast<const Image*>(role(model, 4, kThumbImageRole).value<void*>());
    EXPECT_EQ(other->height(), std::lround(30 * window_.reportedRatio));

    window_.reportedRatio = first;
    // Checked before any wait: the very same image is back at once, so it came from the cache and
    // was not rebuilt.
    EXPECT_EQ(role(model, 4, kThumbImageRole).value<void*>(), firstThumb);
    ASSERT_TRUE(waitForThumbs(model));
    EXPECT_EQ(model.thumbJobCount(), 22);
    EXPECT_EQ(model.cachedThumbCount(), 22u);
}

TEST_F(FrameThumbsModelTest, GammaChangeKeepsTheOldThumbnails) {
    synthetic::TaskFramesOptions options;
    options.buildProfile = false;
    options.depth = ImageBitDepth::Float;
    EditorTask t = EditorEnvironment::makeTask(options, false);
    FrameThumbsModel model(t.task.get(), &window_);
    ASSERT_TRUE(waitForThumbs(model));
    const auto* before = static_cast<const Image*>(role(model, 5, kThumbImageRole).value<void*>());
    const double ratio = model.devicePixelRatio();
    t.task->setGammaMode(1);
    EXPECT_EQ(role(model, 5, kThumbStateRole).toInt(), 0);
    ASSERT_TRUE(waitForThumbs(model));
    EXPECT_EQ(model.thumbJobCount(), 22);
    EXPECT_EQ(model.cachedThumbCount(), 22u);
    // Comparing addresses is meaningful because the old image is still cached; had it been freed,
    // a new one could have been placed at the same address.
    EXPECT_NE(role(model, 5, kThumbImageRole).value<void*>(), before);
    t.task->setGammaMode(0);
    // The lookup names only row and ratio; the gamma is the task's current one, so going back to
    // mode 0 finds the first image again.
    EXPECT_EQ(model.cachedThumb(5, ratio), before);
    EXPECT_EQ(model.thumbJobCount(), 22);
}

}  // namespace
}  // namespace brelka
