// The equalizer panel's form and the equalizer routines over profiles of the fixture clip:
// the set-up, the point styles (measured, hand-edited, unmeasured, out of range, marked by the
// measuring code, mono green), the sizes by primary series and marked band, one drag as one
// undo entry, mono edits of all three channels, the source kind's series look and the
// statistics refresh.
#include "ui/pages/equalizer_logic.h"

#include "engine/profile/building/profile_analysis.h"
#include "host/tasks/profile_fields.h"
#include "ui/editor/support/editor_environment.h"
#include "ui/pages/equalizer_panel.h"
#include "ui/pages/profile_stats_panel_advanced.h"
#include "ui/widgets/controls/equalizer_widget.h"
#include "ui/widgets/controls/labels.h"
#include "ui/widgets/style/theme_colors.h"
#include "tools/uiauto/ui_automation.h"

#include <QLabel>
#include <QPalette>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace brelka {
namespace {

using test::EditorEnvironment;

// The expected fill of points whose level does not come from a measurement: those edited by hand
// and those never measured.
const QColor kYellow(255, 255, 0);

// Holds a panel with its equalizer set up in the palette's colours, and the context handed to the
// equalizer routines. Tests change the context, for instance to mono, before they load a profile.
class EqualizerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The colours must be built first, as both the set-up and the context read them. The grid
        // colour in the context is also the fill of out-of-range points, which the style tests
        // rely on.
        colors_ = buildPaletteColors(QPalette());
        setUpEqualizer(*panel_.equalizer, colors_);
        context_.gridColor = colors_.graphShadeColor;
    }
    EqualizerWidget& widget() { return *panel_.equalizer; }
    // Returns the style the widget holds now, so it shows what a load or an edit wrote to it, not
    // a freshly computed one.
    const EqualizerPointStyle& style(int series, int band) { return widget().series(series).pointStyles[band]; }

    EditorEnvironment env_;
    ThemeColors colors_;
    EqualizerPanel panel_;
    EqualizerContext context_;
};

TEST_F(EqualizerTest, FormAndSetUp) {
    EXPECT_EQ(panel_.objectName(), QStringLiteral("equalizerPanel"));
    EXPECT_EQ(panel_.equalizer->height(), 200);
    for (QToolButton* button : panel_.channelButtons()) EXPECT_EQ(button->size(), QSize(23, 23));
    EXPECT_EQ(panel_.fineTuningLabel->size(), QSize(55, 17));
    // The scale is in percent around the measured level: 0 leaves it as it is, -100 takes it to
    // nothing and 200 triples it.
    EXPECT_EQ(widget().minimum(), -100.0);
    EXPECT_EQ(widget().maximum(), 200.0);
    EXPECT_EQ(widget().step(), 5.0);
    EXPECT_EQ(widget().seriesCount(), 3);
    EXPECT_EQ(widget().pointCount(), 9);
    EXPECT_EQ(widget().series(1).activeColor, QColor(0, 128, 0));
    EXPECT_EQ(widget().series(2).stripEndColor, QColor(0, 0, 255));
    // No clamp at the maximum: a value above it stays.
    widget().setValue(0, 4, 250.0);
    // Out-of-range values have to survive in the widget, because a later test drags to 250 and
    // expects the matching level in the profile.
    EXPECT_EQ(widget().value(0, 4), 250.0);
}

TEST_F(EqualizerTest, PointStylesByTheirKind) {
    struct Case {
        const char* name;
        ProfileMatrixRow point;
        int series;
        bool mono;
        QColor fill;
        QColor outline;
    };
    // Each row differs from the one it is copied from by a single flag, so a change in style can
    // be put down to that flag. A positive count makes a row measured; a default row has none.
    ProfileMatrixRow measured;
    measured.count = 3;
    ProfileMatrixRow edited = measured;
    edited.estimated = 1;
    ProfileMatrixRow unmeasured;
    ProfileMatrixRow high = measured;
    high.high = 1;
    ProfileMatrixRow marked = high;
    marked.marked = 1;
    // The order of precedence shows where several flags are set. The marked row also has high set
    // and still gets black and white, and a high row gets the grid colour although it is measured.
    // Those two kinds replace the outline too, while yellow points keep the outline of their
    // series.
    const Case cases[] = {
        {"measured red", measured, 0, false, QColor(255, 96, 96), QColor(192, 0, 0)},
        {"measured green", measured, 1, false, QColor(64, 220, 64), QColor(0, 96, 0)},
        {"measured blue", measured, 2, false, QColor(128, 128, 255), QColor(0, 0, 192)},
        {"edited", edited, 2, false, kYellow, QColor(0, 0, 192)},
        {"never measured", unmeasured, 0, false, kYellow, QColor(192, 0, 0)},
        {"out of range", high, 1, false, colors_.graphShadeColor, colors_.graphShadeColor},
        {"measuring mark", marked, 1, false, Qt::black, Qt::white},
        {"mono green", measured, 1, true, QColor(96, 96, 96), Qt::black},
        {"mono green unmeasured", unmeasured, 1, true, kYellow, Qt::black},
    };
    for (const Case& c : cases) {
        // A copy for each case keeps one case's mono setting from leaking into the next.
        EqualizerContext context = context_;
        context.mono = c.mono;
        const EqualizerPointStyle s = equalizerPointStyle(c.point, c.series, 0, context);
        EXPECT_EQ(s.fillColor, c.fill) << c.name;
        EXPECT_EQ(s.outlineColor, c.outline) << c.name;
        EXPECT_EQ(s.radius, 2) << c.name;
    }
    // Sizes: primary series and marked band.
    EqualizerContext context = context_;
    // A point has radius 2, plus 1 in the primary series, plus 1 on the marked band of its own
    // series. Series 1, band 5 has both and gets 4; series 1, band 4 is only in the primary series
    // and gets 3.
    context.primarySeries = 1;
    context.markedBands = {3, 5, -1};
    EXPECT_EQ(equalizerPointStyle(measured, 0, 3, context).radius, 3);
    EXPECT_EQ(equalizerPointStyle(measured, 1, 4, context).radius, 3);
    EXPECT_EQ(equalizerPointStyle(measured, 1, 5, context).radius, 4);
    // Marked bands are held per series: band 3 is marked for series 0 only, and -1 means none for
    // series 2, so the radius stays 2.
    EXPECT_EQ(equalizerPointStyle(measured, 2, 3, context).radius, 2);
}

TEST_F(EqualizerTest, FineTuningTurnsUnmeasuredPointsIntoMeasuredOnes) {
    DeviceNoiseProfile fresh;
    // A default profile has no measured rows, so all 27 points must come out yellow.
    loadEqualizer(widget(), fresh, context_);
    for (int s = 0; s < 3; ++s)
        for (int b = 0; b < 9; ++b) EXPECT_EQ(style(s, b).fillColor, kYellow);
    // The fixture clip's profile after auto fine-tuning holds measured bands.
    test::EditorTask t = EditorEnvironment::makeTask();
    t.task->autoFineTune();
    // Fine-tuning runs on a thread of the task, and the profile is taken by reference below, so
    // the test waits for the thread to end before it reads any row.
    ASSERT_TRUE(uiauto::waitFor([&] { return t.task->thread() == nullptr; }, 60000));
    const DeviceNoiseProfile& built = t.task->currentProfile().profile;
    loadEqualizer(widget(), built, context_);
    int light = 0;
    for (int b = 0; b < 9; ++b) {
        const ProfileMatrixRow& row = built.matrices.matrices[0].rows[b];
        EXPECT_EQ(widget().value(0, b), equalizerValue(row.level));
        // Only rows that are measured and carry no flag must have the plain red fill. The others
        // are passed over, and the counter proves that at least one row was really checked.
        if (row.count > 0 && row.estimated == 0 && row.high == 0 && row.marked == 0) {
            EXPECT_EQ(style(0, b).fillColor, QColor(255, 96, 96)) << b;
            ++light;
        }
    }
    EXPECT_GT(light, 0) << "the fixture's profile has measured red bands";
}

TEST_F(EqualizerTest, OneDragIsOneUndoEntryAndChangesOnlyItsChannel) {
    test::EditorTask t = EditorEnvironment::makeTask();
    ProfileVariant& variant = t.task->currentProfile();
    loadEqualizer(widget(), variant.profile, context_);
    // This is a copy, while variant is a reference into the task. The edits below change the
    // task's profile, and the copy keeps the old levels to compare with.
    const DeviceNoiseProfile before = variant.profile;
    const size_t entries = variant.history.undoStack().size();
    // The begin and end calls bracket the drag, so both moves inside them end up in a single undo
    // entry and one undo goes back to the state before the first move.
    variant.beginEqualizerChange();
    editEqualizerPoint(variant, widget(), 0, 4, 40.0, context_);
    editEqualizerPoint(variant, widget(), 0, 4, 250.0, context_);
    variant.endEqualizerChange();
    ASSERT_EQ(variant.history.undoStack().size(), entries + 1);
    EXPECT_EQ(variant.history.undoStack().back()->undoText, QStringLiteral("Undo Adjust Equalizer"));
    const ProfileMatrixRow& red = variant.profile.matrices.matrices[0].rows[4];
    // The level is 1 + value / 100, so 250 gives 3.5. The intermediate 40 leaves no trace: were
    // the moves added up, the level would be higher.
    EXPECT_FLOAT_EQ(red.level, 3.5f);
    EXPECT_EQ(red.high, 1);
    EXPECT_EQ(red.estimated, 1);
    EXPECT_EQ(red.marked, 0);
    // The point is now both edited and out of range, and the out-of-range fill wins over yellow.
    EXPECT_EQ(style(0, 4).fillColor, colors_.graphShadeColor);
    for (int s : {1, 2})
        EXPECT_EQ(variant.profile.matrices.matrices[s].rows[4].level, before.matrices.matrices[s].rows[4].level);
    variant.undoRedo(true, -1);
    EXPECT_EQ(variant.profile.matrices.matrices[0].rows[4].level, before.matrices.matrices[0].rows[4].level);
}

TEST_F(EqualizerTest, MonoEditsAllThreeChannelsOfTheBand) {
    test::EditorTask t = EditorEnvironment::makeTask();
    ProfileVariant& variant = t.task->currentProfile();
    context_.mono = true;
    loadEqualizer(widget(), variant.profile, context_);
    variant.beginEqualizerChange();
    // The edit comes in on series 1, the one that stays visible for a mono source, and must reach
    // the profile rows of all three channels: -50 gives a level of 0.5 in each.
    editEqualizerPoint(variant, widget(), 1, 2, -50.0, context_);
    variant.endEqualizerChange();
    for (int s = 0; s < 3; ++s) {
        EXPECT_FLOAT_EQ(variant.profile.matrices.matrices[s].rows[2].level, 0.5f) << s;
        // The dragged series holds the value already; the other two follow it.
        if (s != 1) {
            EXPECT_EQ(widget().value(s, 2), -50.0) << s;
        }
        // -50 is within the scale, so high stays 0 here, unlike the drag to 250.
        EXPECT_EQ(variant.profile.matrices.matrices[s].rows[2].high, 0) << s;
    }
    EXPECT_EQ(style(1, 2).outlineColor, QColor(Qt::black));
}

TEST_F(EqualizerTest, SourceKindSetsTheSeriesLook) {
    // For a mono source the red and blue series are hidden and the green one stands for all three,
    // drawn in black with a strip that ends in white.
    applyEqualizerSourceKind(widget(), true);
    EXPECT_FALSE(widget().series(0).visible);
    EXPECT_FALSE(widget().series(2).visible);
    EXPECT_EQ(widget().series(1).activeColor, QColor(Qt::black));
    EXPECT_EQ(widget().series(1).stripEndColor, QColor(Qt::white));
    EXPECT_EQ(widget().series(0).activeColor, QColor(192, 0, 0)) << "colours kept";
    // Switching back must undo each change made for mono: visibility of the outer series and both
    // colours of the green one.
    applyEqualizerSourceKind(widget(), false);
    EXPECT_TRUE(widget().series(0).visible);
    EXPECT_TRUE(widget().series(2).visible);
    EXPECT_EQ(widget().series(1).activeColor, QColor(0, 128, 0));
    EXPECT_EQ(widget().series(1).stripEndColor, QColor(0, 255, 0));
}

TEST_F(EqualizerTest, StatisticsRefreshOnlyForAReadyProfile) {
    ProfileStatsPanelAdvanced stats;
    // The text and the 7 percent are marker values: if the refresh wrote anything for the default
    // profile, which is not ready, one of them would be lost.
    stats.noiseLevelLabel->setText(QStringLiteral("kept"));
    panel_.fineTuningLabel->setPercent(7);
    refreshProfileStatistics(stats, *panel_.fineTuningLabel, DeviceNoiseProfile());
    EXPECT_EQ(stats.noiseLevelLabel->text(), QStringLiteral("kept"));
    EXPECT_EQ(panel_.fineTuningLabel->percent(), 7);

    test::EditorTask t = EditorEnvironment::makeTask();
    const DeviceNoiseProfile& profile = t.task->currentProfile().profile;
    refreshProfileStatistics(stats, *panel_.fineTuningLabel, profile);
    float average, sample, levels[5], y, cb, cr;
    profileStatistics(profile, average, sample, levels, y, cb, cr);
    EXPECT_EQ(stats.noiseLevelLabel->text(), QString::number(double(sample), 'f', 1));
    // The completeness is a fraction, shown as a percentage rounded half up: 0.456 becomes 45.6,
    // plus 0.5 is 46.1, and floor gives 46.
    EXPECT_EQ(panel_.fineTuningLabel->percent(), int(std::floor(100.0f * matrixCompleteness(profile.matrices) + 0.5f)));
    EXPECT_EQ(panel_.fineTuningLabel->text(), QString::number(panel_.fineTuningLabel->percent()) + QStringLiteral("%"));
}

}  // namespace
}  // namespace brelka
