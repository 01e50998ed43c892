// The advanced noise-profile panel on the noise-profile page in the test editor window over
// the fixture clip: the groups by profile kind, the mono look and its restyling once per
// change of the colour kind, the sliders' steps and resets, no write-back of the panel's own
// edits, the equalizer's drags and channel choice, and the selection's level.
#include "ui/pages/profile_page_advanced_side_panel.h"

#include "engine/core/device_noise_profile.h"
#include "host/tasks/profile_fields.h"
#include "ui/editor/support/editor_environment.h"
#include "ui/editor/support/test_editor_window.h"
#include "ui/pages/equalizer_panel.h"
#include "ui/pages/profile_page.h"
#include "ui/pages/profile_stats_panel_advanced.h"
#include "ui/support/qt_warning_scope.h"
#include "ui/widgets/controls/equalizer_widget.h"
#include "ui/widgets/controls/labels.h"
#include "ui/widgets/sidepanel/side_panel_group_box.h"
#include "ui/widgets/sidepanel/side_panel_scroll_area.h"
#include "ui/widgets/sidepanel/sliders.h"
#include "ui/widgets/views/profile_page_view.h"

#include <QAction>
#include <QApplication>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

// Opens a real profile page over a synthetic clip and checks that the advanced panel, the task's
// current profile and the window state stay in step. open() builds the task and the page, attaches
// the page to the window, hands over the task and finally announces the profile, so the tests
// start from a filled panel. Edits go from a slider or an equalizer signal into the profile and
// its history, and changes made elsewhere come back to the controls through the task's signals.
// Layout tests measure positions before and after a change of clip or profile instead of relying
// on fixed pixels.
int qInitResources_generic_profiles();

namespace brelka {
namespace {

using test::EditorEnvironment;
using test::TestEditorWindow;

class AdvancedPanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The comma expression runs the registration and yields true. As a function-local static
        // it runs once per process, even if the suite is set up again.
        static const bool registered = (qInitResources_generic_profiles(), true);
        (void)registered;
    }
    void open(bool mono = false, bool readyProfile = true) {
        synthetic::TaskFramesOptions options;
        options.mono = mono;
        task_ = EditorEnvironment::makeTask(options, readyProfile);
        page_ = new ProfilePage;
        panel_ = qobject_cast<ProfilePageAdvancedSidePanel*>(page_->advancedSidePanel());
        ASSERT_NE(panel_, nullptr);
        window_.setCentralWidget(page_);
        // Page and mode are set before the page is attached, and the task comes after that, so the
        // panel meets the task as a change in a page that is already connected.
        window_.setPage(page_, kProfilePage);
        window_.setEditorMode(kAdvancedMode);
        ASSERT_TRUE(page_->attachToEditor(&window_, kProfilePage));
        window_.setTask(task_.task.get());
        window_.resize(1100, 900);
        window_.show();
        // Lets the pending show and layout events run. Without this the visibility and geometry
        // checks could read values from before the first layout.
        QApplication::processEvents();
        // The profile as the task announces it after a change.
        announce();
    }
    void announce() {
        // All four flags are set here; the test without a profile sends the same signal with none
        // of them set.
        emit task_.task->profileChanged(task_.task.get(), true, true, true, true);
        window_.updateControlsState();
    }
    ProfileVariant& variant() { return task_.task->currentProfile(); }
    ProfilePageView* view() { return page_->view(); }
    EqualizerWidget& equalizer() { return *panel_->equalizerPanel()->equalizer; }
    // Series run from 0 to 2 and bands from 0 to 8. The reference is looked up on each call, so a
    // check reads the style as it is at that moment.
    const EqualizerPointStyle& point(int series, int band) { return equalizer().series(series).pointStyles[band]; }

    EditorEnvironment env_;
    TestEditorWindow window_;
    test::EditorTask task_;
    ProfilePage* page_ = nullptr;
    ProfilePageAdvancedSidePanel* panel_ = nullptr;
};

TEST_F(AdvancedPanelTest, ConstructionPlacesThePanels) {
    open();
    EXPECT_EQ(panel_->statisticsPanel()->parentWidget(), panel_->secondScrollGroup());
    EXPECT_EQ(panel_->statisticsPanel()->height(), ProfilePageAdvancedSidePanel::kStatisticsHeight);
    EXPECT_EQ(panel_->equalizerPanel()->parentWidget(), panel_->equalizerGroup());
    EXPECT_EQ(panel_->equalizerPanel()->height(), ProfilePageAdvancedSidePanel::kEqualizerHeight);
    EXPECT_EQ(panel_->scrollArea()->windowTitle(), QStringLiteral("Profile Tuning"));
    EXPECT_EQ(panel_->statisticsPanel()->noiseLevelSelectionLabel->text(), QStringLiteral("-"));
    // isVisibleTo() asks whether the label would show if the panel did, so the answer does not
    // depend on the window being on screen.
    EXPECT_FALSE(panel_->statisticsPanel()->advancedMatchLabel->isVisibleTo(panel_));
    EXPECT_EQ(panel_->tuningWidgets().tuningGroup->title(), QStringLiteral("Profile Check and Tuning"));
    // Pins the order of the rows: index 1 is Cr among the channels, index 4 is the ultra low band
    // among the frequencies.
    EXPECT_EQ(SidePanelScrollArea::settingName(panel_->channelSliders()[1]), QStringLiteral("Cr Noise Level"));
    EXPECT_EQ(SidePanelScrollArea::settingName(panel_->frequencySliders()[4]), QStringLiteral("Ultra Low Freq Noise Level"));
    // Action 0 means all channels and is the starting choice. The channel actions are shifted by
    // one against the series: action 1 selects series 0, action 2 selects series 1.
    EXPECT_TRUE(panel_->channelActions()[0]->isChecked());
    EXPECT_EQ(panel_->equalizerPanel()->rgbButton->defaultAction(), panel_->channelActions()[0]);
    // The statistics follow the built profile.
    EXPECT_NE(panel_->statisticsPanel()->noiseLevelLabel->text(), QStringLiteral("55.5"));
}

TEST_F(AdvancedPanelTest, GroupsByProfileKind) {
    open();
    EXPECT_TRUE(panel_->equalizerGroup()->isContentVisible());
    EXPECT_TRUE(panel_->secondScrollGroup()->isContentVisible());
    EXPECT_TRUE(panel_->tuningWidgets().noiseLevelSlider->isVisibleTo(panel_));
    // A generic profile: no overall row, no equalizer, no statistics.
    page_->toggleGenericProfile();
    window_.updateControlsState();
    // Stops here if the toggle did not give a generic profile, since the checks below would then
    // say nothing about that kind.
    ASSERT_TRUE(isGenericProfile(variant().profile));
    EXPECT_FALSE(panel_->tuningWidgets().noiseLevelSlider->isVisibleTo(panel_));
    EXPECT_FALSE(panel_->overallValueLabel()->isVisibleTo(panel_));
    EXPECT_FALSE(panel_->equalizerGroup()->isContentVisible());
    EXPECT_FALSE(panel_->secondScrollGroup()->isContentVisible());
    // No profile: both groups hidden; the sliders stay until a change of content comes.
    page_->newProfile();
    window_.updateControlsState();
    EXPECT_FALSE(panel_->equalizerGroup()->isContentVisible());
    EXPECT_FALSE(panel_->secondScrollGroup()->isContentVisible());
    // With no profile the slider is given a value of its own. A notification with no flag set must
    // leave that 1.3 alone.
    panel_->channelSliders()[0]->setFloatValue(1.3f);
    emit task_.task->profileChanged(task_.task.get(), false, false, false, false);
    EXPECT_FLOAT_EQ(panel_->channelSliders()[0]->floatValue(), 1.3f);
}

TEST_F(AdvancedPanelTest, MonoSourceLookAndOneRestylePerKindChange) {
    open(true);
    EXPECT_FALSE(panel_->equalizerPanel()->channelButtonsWidget->isVisibleTo(panel_));
    EXPECT_FALSE(panel_->equalizerPanel()->line1Widget->isVisibleTo(panel_));
    for (QWidget* widget : panel_->chromaRowWidgets()) EXPECT_FALSE(widget->isVisibleTo(panel_));
    // A mono source keeps only series 1, drawn from black to white. It is also the primary series,
    // so an edit has one curve to act on.
    EXPECT_FALSE(equalizer().series(0).visible);
    EXPECT_FALSE(equalizer().series(2).visible);
    EXPECT_EQ(equalizer().series(1).activeColor, QColor(Qt::black));
    EXPECT_EQ(equalizer().series(1).stripEndColor, QColor(Qt::white));
    EXPECT_EQ(equalizer().primarySeries(), 1);
    // All channels are refused for a mono source: green stays checked.
    panel_->channelActions()[0]->trigger();
    EXPECT_EQ(equalizer().primarySeries(), 1);
    EXPECT_TRUE(panel_->channelActions()[2]->isChecked());

    // Kept as a base value, since opening the clip may already have restyled the panel. Only the
    // differences matter below.
    const int restyles = panel_->sourceKindRestyles();
    // Another mono frame: nothing restyled.
    window_.emitSrcImageChanged(false);
    EXPECT_EQ(panel_->sourceKindRestyles(), restyles);
    // A colour clip: once; again colour: not again.
    test::EditorTask colour = EditorEnvironment::makeTask();
    // One task change and two image signals follow, yet the counter may rise by one only, because
    // the kind changes just once.
    window_.setTask(colour.task.get());
    window_.emitSrcImageChanged(true);
    window_.emitSrcImageChanged(false);
    EXPECT_EQ(panel_->sourceKindRestyles(), restyles + 1);
    EXPECT_TRUE(equalizer().series(0).visible);
    EXPECT_EQ(equalizer().series(1).activeColor, QColor(0, 128, 0));
    // With colour back, the choice returns to all channels, written as -1.
    EXPECT_EQ(equalizer().primarySeries(), -1);
    window_.setTask(task_.task.get());
    window_.emitSrcImageChanged(true);
    EXPECT_EQ(panel_->sourceKindRestyles(), restyles + 2);
    // task_ is declared after window_ and so is destroyed before it. The window lets go of the
    // task while both still exist.
    window_.setTask(nullptr);
}

// A widget's top and its reset button's left edge in the scroll area's content.
QPoint inContent(const QWidget* widget, const SidePanelScrollArea& area) {
    // The point is relative to the scrolled content and not to the viewport, so the scroll
    // position does not affect it. The widget must be a descendant of that content.
    return widget->mapTo(area.widget(), QPoint(0, 0));
}

TEST_F(AdvancedPanelTest, MonoClipClosesTheChromaRowsGap) {
    open();
    SidePanelScrollArea& area = *panel_->scrollArea();
    // Rows in a collapsed group have no useful position, so everything is opened before measuring.
    area.expandAll();
    const std::array<PreciseSlider*, 3>& sliders = panel_->channelSliders();
    const int overallY = inContent(panel_->tuningWidgets().noiseLevelSlider, area).y();
    const int lumaY = inContent(sliders[0], area).y();
    // The row distance is measured and not written down, which keeps the test independent of style
    // and font.
    const int pitch = lumaY - overallY;
    // A pitch of 0 would let the position checks below pass for rows that were never laid out.
    ASSERT_GT(pitch, 0);
    // In their own box the Cr and Cb rows keep the group's row pitch and reset column.
    EXPECT_EQ(inContent(sliders[1], area).y(), lumaY + pitch);
    EXPECT_EQ(inContent(sliders[2], area).y(), lumaY + 2 * pitch);
    // Both factors leave 1.0, so each row has something to reset and its button can be compared.
    sliders[0]->setFloatValue(1.5f);
    sliders[1]->setFloatValue(1.5f);
    QToolButton* lumaReset = area.resetButtonOf(sliders[0]);
    QToolButton* crReset = area.resetButtonOf(sliders[1]);
    ASSERT_NE(lumaReset, nullptr);
    ASSERT_NE(crReset, nullptr);
    EXPECT_TRUE(crReset->isVisibleTo(panel_));
    EXPECT_EQ(inContent(crReset, area).x(), inContent(lumaReset, area).x());
    EXPECT_EQ(inContent(crReset, area).y() - inContent(lumaReset, area).y(), pitch);
    // Positions with the chroma rows present, the reference for both switches below.
    const int frequenciesY = inContent(panel_->frequencySliders()[0], area).y();
    const int contentHeight = area.widget()->height();

    // A mono clip: the two rows go and everything below moves up by them (but for the
    // one-pixel gap above their box, which a hidden box keeps).
    synthetic::TaskFramesOptions options;
    options.mono = true;
    test::EditorTask mono = EditorEnvironment::makeTask(options);
    window_.setTask(mono.task.get());
    window_.emitSrcImageChanged(true);
    window_.updateControlsState();
    for (QWidget* widget : panel_->chromaRowWidgets()) EXPECT_FALSE(widget->isVisibleTo(panel_));
    // With a pitch of 24 pixels, for example, the frequencies move up by 2 * 24 - 1 = 47. The
    // content must shrink by the same amount, or a blank strip would remain at its end.
    EXPECT_EQ(inContent(panel_->frequencySliders()[0], area).y(), frequenciesY - 2 * pitch + 1);
    EXPECT_EQ(area.widget()->height(), contentHeight - 2 * pitch + 1);

    // Colour again: the rows come back where they were.
    window_.setTask(task_.task.get());
    window_.emitSrcImageChanged(true);
    window_.updateControlsState();
    // The way back must restore the exact coordinates. A leftover of even one pixel would add up
    // over repeated switches.
    EXPECT_EQ(inContent(sliders[2], area).y(), lumaY + 2 * pitch);
    EXPECT_EQ(inContent(panel_->frequencySliders()[0], area).y(), frequenciesY);
    EXPECT_EQ(area.widget()->height(), contentHeight);
    // The mono task is local to this test while the window belongs to the fixture, so the window
    // must not be left holding a task here.
    window_.setTask(nullptr);
}

TEST_F(AdvancedPanelTest, HiddenTuningGroupKeepsItsZeroHeightWhileItsContentChanges) {
    // Declared first so that its lifetime covers the whole test, open() included.
    test::QtWarningScope warnings;
    open();
    SidePanelScrollArea& area = *panel_->scrollArea();
    CollapsibleGroupBox* tuning = panel_->tuningWidgets().tuningGroup;
    page_->toggleGenericProfile();
    window_.updateControlsState();
    // The subgroup has to be showing at this point, otherwise hiding it later would not change the
    // content of the hidden group.
    ASSERT_TRUE(panel_->tuningWidgets().genericNoiseGroup->isContentVisible());
    area.expandAll();
    // Both heights are taken fully expanded. The content must later be shorter by exactly this
    // group: of 900 pixels with a group of 300, 600 remain.
    const int shownHeight = tuning->height();
    const int contentHeight = area.widget()->height();
    // No profile: the group hides first, then its generic-noise subgroup hides inside it.
    page_->newProfile();
    window_.updateControlsState();
    ASSERT_FALSE(tuning->isContentVisible());
    ASSERT_FALSE(panel_->tuningWidgets().genericNoiseGroup->isContentVisible());
    EXPECT_EQ(tuning->height(), 0);
    EXPECT_EQ(area.widget()->height(), contentHeight - shownHeight);
    // Expanding and collapsing everything recalculates the heights, and none of these passes may
    // give the hidden group its height back.
    area.expandAll();
    area.collapseAll();
    area.expandAll();
    EXPECT_EQ(tuning->height(), 0);
    EXPECT_EQ(area.widget()->height(), contentHeight - shownHeight);
    // Taking the subgroup's height off a parent that is already at 0 would give a negative height,
    // so every group in the content is checked.
    for (const SidePanelGroupBox* group : area.widget()->findChildren<SidePanelGroupBox*>()) {
        EXPECT_GE(group->height(), 0) << group->title().toStdString();
    }
    window_.setTask(nullptr);
}

TEST_F(AdvancedPanelTest, SliderStepsResetsAndNoWriteBack) {
    open();
    PreciseSlider* luminance = panel_->channelSliders()[0];
    const int before = luminance->preciseValue();
    // A page step is 20 units, and one unit is a hundredth of the factor. Starting from 0 the
    // slider shows 20 and the profile holds 1.2.
    luminance->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(luminance->preciseValue(), before + 20);
    EXPECT_FLOAT_EQ(variant().profile.filterDefaults[7], 1.0f + float(before + 20) / 100.0f);
    // The row's reset returns the factor to 1.0.
    QToolButton* reset = panel_->scrollArea()->resetButtonOf(luminance);
    ASSERT_NE(reset, nullptr);
    reset->click();
    EXPECT_FLOAT_EQ(variant().profile.filterDefaults[7], 1.0f);
    // The panel's own edit is not written back into its controls.
    luminance->setPreciseValue(35);
    const float stored = variant().profile.filterDefaults[7];
    EXPECT_FLOAT_EQ(stored, 1.35f);
    EXPECT_EQ(luminance->preciseValue(), 35);
    // A change from elsewhere is shown, rounded to the step.
    DeviceNoiseProfile copy = variant().profile;
    // Entry 8 belongs to the second channel slider, as entry 7 does to the first. 1.42 is 42 units
    // above 1.0 and is shown as 40.
    copy.filterDefaults[8] = 1.42f;
    // Replaced through the variant, because a plain write into the profile's array would notify
    // nobody.
    variant().replaceProfile(copy, false);
    EXPECT_EQ(panel_->channelSliders()[1]->preciseValue(), 40);
    // The generic strength's reset gives 25.
    page_->toggleGenericProfile();
    PreciseSlider* generic = panel_->tuningWidgets().genericNoiseSlider;
    generic->setPreciseValue(10);
    // The generic strength is stored as it stands, 10 as 10.0, and not as a factor around 1.0 like
    // the channel levels.
    EXPECT_FLOAT_EQ(variant().profile.filterDefaults[0], 10.0f);
    QToolButton* genericReset = panel_->scrollArea()->resetButtonOf(generic);
    ASSERT_NE(genericReset, nullptr);
    genericReset->click();
    EXPECT_FLOAT_EQ(variant().profile.filterDefaults[0], 25.0f);
}

TEST_F(AdvancedPanelTest, OneDragOneUndoEntryAndTheGridColourAboveTheRange) {
    open();
    const size_t entries = variant().history.undoStack().size();
    const DeviceNoiseProfile before = variant().profile;
    // The equalizer's signals are emitted directly, so no mouse geometry is involved. Begin and
    // end enclose changes to two bands, and both must land in one history entry.
    emit equalizer().valueChangeBegin(0, 3);
    emit equalizer().valueChanged(0, 3, 0.0, 120.0);
    emit equalizer().valueChanged(0, 5, 0.0, 230.0);
    emit equalizer().valueChangeEnd(0, 5);
    ASSERT_EQ(variant().history.undoStack().size(), entries + 1);
    EXPECT_EQ(variant().history.undoStack().back()->undoText, QStringLiteral("Undo Adjust Equalizer"));
    // The level follows the same rule as the sliders, 1 + 230 / 100 = 3.3. It is stored in full
    // and the row is flagged as high, which the point shows by filling with its outline colour.
    EXPECT_FLOAT_EQ(variant().profile.matrices.matrices[0].rows[5].level, 3.3f);
    EXPECT_EQ(variant().profile.matrices.matrices[0].rows[5].high, 1);
    EXPECT_EQ(point(0, 5).fillColor, point(0, 5).outlineColor);
    // On a colour clip a drag in series 0 must leave the other channels as they were.
    EXPECT_EQ(variant().profile.matrices.matrices[1].rows[3].level, before.matrices.matrices[1].rows[3].level);
    EXPECT_EQ(panel_->equalizerPanel()->fineTuningLabel->percent(), fineTuningPercent(variant().profile));
    page_->undo();
    // One undo brings back both bands, including band 3, where the drag began.
    EXPECT_EQ(variant().profile.matrices.matrices[0].rows[3].level, before.matrices.matrices[0].rows[3].level);
    EXPECT_EQ(variant().profile.matrices.matrices[0].rows[5].level, before.matrices.matrices[0].rows[5].level);
}

TEST_F(AdvancedPanelTest, MonoDragChangesAllThreeChannels) {
    open(true);
    // Only series 1 is dragged, the one a mono source shows. All three matrices must still receive
    // 1 + 50 / 100 = 1.5, so that the hidden channels do not fall behind.
    emit equalizer().valueChangeBegin(1, 4);
    emit equalizer().valueChanged(1, 4, 0.0, 50.0);
    emit equalizer().valueChangeEnd(1, 4);
    for (int s = 0; s < 3; ++s) EXPECT_FLOAT_EQ(variant().profile.matrices.matrices[s].rows[4].level, 1.5f) << s;
}

TEST_F(AdvancedPanelTest, SelectionLevelAndMarkedBands) {
    open();
    panel_->setEqPrimarySeries(-1);
    view()->clearSelection();
    EXPECT_EQ(panel_->statisticsPanel()->noiseLevelSelectionLabel->text(), QStringLiteral("-"));
    for (int s = 0; s < 3; ++s)
        for (int b = 0; b < 9; ++b) EXPECT_EQ(point(s, b).radius, 2) << "no single primary, none marked";
    view()->setSelectionRect(QRect(60, 20, 100, 100));
    const QString text = panel_->statisticsPanel()->noiseLevelSelectionLabel->text();
    EXPECT_NE(text, QStringLiteral("-"));
    // The label shows the page's own measurement with one decimal, so 3.14 would read 3.1.
    EXPECT_EQ(text, QString::number(double(page_->selectionMeasurement().score), 'f', 1));
    const int band = page_->markedBands()[0];
    // A negative value would mean that no band is marked, and it is used as an index below.
    ASSERT_GE(band, 0);
    // The radius builds up in steps: 2 for a plain point, one more for a marked band and one more
    // in the primary series. A marked point there has 4 and its unmarked neighbour 3.
    EXPECT_EQ(point(0, band).radius, 3);
    panel_->channelActions()[1]->trigger();
    EXPECT_EQ(equalizer().primarySeries(), 0);
    EXPECT_EQ(point(0, band).radius, 4);
    // The remainder wraps band 8 round to band 0, so the neighbour is always a valid band.
    EXPECT_EQ(point(0, (band + 1) % 9).radius, 3);
}

}  // namespace
}  // namespace brelka
