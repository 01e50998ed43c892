// The advanced filter-settings panel on the test editor window with the fixture task, on a
// stand-in filter-settings page that switches preview modes as the page does: the defaults
// shown, the tuning checks (what they show, keep out of the settings, disable and store), the
// warnings and the temporal controls' ranges, names and tips.
#include "ui/pages/preview_page_advanced_side_panel.h"

#include "app/benchmark_runner.h"
#include "engine/profile/temporal/minimum_radii.h"
#include "host/tasks/preset_variant.h"
#include "host/tasks/zk_task.h"
#include "ui/common/hooks.h"
#include "ui/editor/common_editor_page.h"
#include "ui/editor/support/editor_environment.h"
#include "ui/editor/support/test_editor_window.h"
#include "ui/editor/support/test_select_view.h"
#include "ui/editor/variant_toolbar.h"
#include "ui/editor/viewer_frame.h"
#include "ui/pages/preview_page_simple_side_panel.h"
#include "ui/support/golden_image.h"
#include "ui/support/qt_warning_scope.h"
#include "ui/widgets/controls/icon_and_tab_widgets.h"
#include "ui/widgets/controls/labels.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/sidepanel/side_panel_group_box.h"
#include "ui/widgets/sidepanel/side_panel_scroll_area.h"
#include "ui/widgets/sidepanel/sliders.h"
#include "ui/widgets/style/application_stylist.h"
#include "tools/uiauto/ui_automation.h"

#include <QCheckBox>
#include <QLabel>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace brelka {
namespace {

using test::EditorEnvironment;

using TestView = test::TestSelectView;

// The window's minimum radii from the engine's formula.
class RadiusWindow : public test::TestEditorWindow {
public:
    // Both overrides pass the full settings to one formula and pick a single member of its result.
    // The warning tests therefore follow the engine's own minimums, and a change of that formula
    // can change which rows of their table show a warning.
    int minDustAndScratchesRadius(const UserFilterParameters& s) const override {
        return minimumTemporalRadii(s, 0.0).dustAndScratches;
    }
    int minRepeatedFramesRadius(const UserFilterParameters& s) const override {
        return minimumTemporalRadii(s, 0.0).repeatedFrames;
    }
};

// The page's preview-mode switch: the same mode again goes back to "Final Result".
class StandInPreviewPage : public CommonEditorPage {
    Q_OBJECT

public:
    // Both panels are built on the page and then registered in one call. Tests reach them through
    // the two raw pointers below, so these must be set before anything reads panel_.
    StandInPreviewPage() {
        simple = new PreviewPageSimpleSidePanel(this);
        advanced = new PreviewPageAdvancedSidePanel(this);
        setSidePanels(simple, advanced);
    }
    // The index argument is ignored, and the two flags handed to the view are opposites of each
    // other. The view is created on viewerFrame, so the frame has to exist by the time this is
    // called.
    ZoomView* createZoomView(bool isMain, int) override {
        return new TestView(viewerFrame, kPreviewPage, isMain, !isMain);
    }

    PreviewPageSimpleSidePanel* simple = nullptr;
    PreviewPageAdvancedSidePanel* advanced = nullptr;

public slots:
    // One slot serves both "Begin" and "Finish". With mode 5 running, a request for 5 gives
    // kFinalResultPreview, while a request for 6 goes straight to 6. The parameter type carries
    // its namespace; a string-based Qt connection compares signatures as written, so its spelling
    // would matter there.
    void switchPreviewMode(brelka::PreviewMode mode) {
        setPreviewMode(previewMode() == mode ? kFinalResultPreview : mode);
    }
    // Takes one step back in the history of the current preset, reached through the window, so a
    // task must be set first. It changes the settings without going through a panel control.
    void undo() { editorWindow()->task()->currentPreset().undoRedo(true, -1); }
};

class AdvancedSidePanelTest : public ::testing::Test {
protected:
    void SetUp() override { attach(); }
    // Builds the window, the page and the task in a fixed order. The ASSERT below leaves only this
    // method, but a fatal failure during SetUp makes GoogleTest skip the test body, so no test
    // runs with panel_ still null.
    void attach(bool mono = false) {
        synthetic::TaskFramesOptions options;
        // A mono source is chosen here, before the task is made, because the rows for Cr and Cb
        // depend on the source and not on the settings.
        options.mono = mono;
        task_ = EditorEnvironment::makeTask(options);
        window_.setEditorMode(kAdvancedMode);
        page_ = new StandInPreviewPage;
        window_.setCentralWidget(page_);
        window_.setPage(page_, kPreviewPage);
        ASSERT_TRUE(page_->attachToEditor(&window_, kPreviewPage));
        // The task is set after the page is attached, so the panel gets its settings through the
        // window. The window receives a plain pointer; task_ keeps the object.
        window_.setTask(task_.task.get());
        window_.resize(1000, 760);
        window_.show();
        panel_ = page_->advanced;
    }
    PresetVariant& preset() { return task_.task->currentPreset(); }
    // Edits a copy and hands it over with one setCurrent call, so several changed fields arrive
    // together and untouched fields keep their values. Writing to preset().current directly would
    // bypass that call.
    void setSettings(const std::function<void(UserFilterParameters&)>& change) {
        UserFilterParameters s = preset().current;
        change(s);
        preset().setCurrent(s, false);
    }
    // Clicks "Begin" or "Finish" of a tuning group.
    static void clickTuning(CollapsibleGroupBox* group) {
        // The ASSERT leaves this helper and not the calling test. A test that relies on the check
        // having started has to assert the preview mode itself after the call.
        ASSERT_NE(group->toggleButton(), nullptr);
        // The same button starts and ends a check: a first click requests the mode, and a second
        // click requests it again, which switchPreviewMode turns into the final result.
        group->toggleButton()->click();
    }
    // A group or row counts as enabled while its contents are; any other control by its own state.
    static bool enabledInPanel(QWidget* widget) {
        // The cast gives null for anything that is not a group box, and such widgets fall through
        // to the next line. A group is asked about its contents because its own enabled flag does
        // not answer that question.
        if (auto* group = qobject_cast<SidePanelGroupBox*>(widget)) return group->isContentsEnabled();
        // isEnabledTo looks at the widget and its parents up to, but not including, the window. A
        // control inside a disabled row counts as disabled, while the window's own state has no
        // effect.
        return widget->isEnabledTo(widget->window());
    }

    // Members are built in the order of declaration and destroyed in reverse, so the environment
    // exists before the window and outlives it. Keep it first.
    EditorEnvironment env_;
    test::QtWarningScope warnings_;
    RadiusWindow window_;
    test::EditorTask task_;
    // Both raw pointers are filled in by attach and are not deleted by the fixture. panel_ is the
    // advanced panel of page_, so it must not be used after the page is gone.
    StandInPreviewPage* page_ = nullptr;
    PreviewPageAdvancedSidePanel* panel_ = nullptr;
};

TEST_F(AdvancedSidePanelTest, FactoryDefaultsAsShown) {
    // The fixture task may start with other settings, so the factory values are stored explicitly
    // before the labels are read.
    preset().setCurrent(kFactoryDefaultSettings, false);
    PreviewPageAdvancedSidePanel& p = *panel_;
    // The level's range starts below zero: its label signs the zero.
    EXPECT_EQ(p.temporalNoiseLevelLabel->text(), QStringLiteral("+0%"));
    EXPECT_EQ(p.temporalAmountLabel->text(), QStringLiteral("100%"));
    // The label shows the complement of the stored rate: a rate of 1.0 is full speed and reads 0%,
    // and a rate of 0.25 reads 75%.
    EXPECT_EQ(p.repeatRateLabel->text(), QStringLiteral("0%"));
    EXPECT_EQ(p.repeatRateDescription->text(), QStringLiteral("Full speed, no repeated frames"));
    EXPECT_EQ(p.radiusSlider->value(), 2);
    // The array is indexed by FilterGroup. Null entries and groups that cannot collapse are
    // skipped, since they have no collapsed state to compare.
    for (size_t i = 0; i < p.stateGroups().size(); ++i) {
        const CollapsibleGroupBox* group = p.stateGroups()[i];
        if (group == nullptr || !group->isCollapsible()) continue;
        // The index is cast back to the enum to find the one exception: SpatialAmount must be
        // open, and every other collapsible group in the array must be collapsed.
        EXPECT_EQ(group->isCollapsed(), static_cast<FilterGroup>(i) != FilterGroup::SpatialAmount)
            << group->title().toStdString();
    }
    // The null test comes first, so a missing group is reported as a failed check and is not
    // dereferenced.
    EXPECT_TRUE(p.repeatedFramesCheckGroup != nullptr && !p.repeatedFramesCheckGroup->isCollapsed());
    // The repeat-rate texts.
    EXPECT_EQ(PreviewPageAdvancedSidePanel::repeatRateText(0.25f),
              QStringLiteral("Reduced speed, 75% of repeated frames"));
    // A rate of zero has a sentence of its own. Without that case the text would follow the
    // pattern above and speak of 100% of repeated frames.
    EXPECT_EQ(PreviewPageAdvancedSidePanel::repeatRateText(0.0f),
              QStringLiteral("Zero speed, all frames are the same"));
    // The same rate now goes through the settings, which shows that the description and the
    // percentage label are both refreshed when the preset changes.
    setSettings([](UserFilterParameters& s) { s.repeatRate = 0.25f; });
    EXPECT_EQ(p.repeatRateDescription->text(), QStringLiteral("Reduced speed, 75% of repeated frames"));
    EXPECT_EQ(p.repeatRateLabel->text(), QStringLiteral("75%"));
}

// Follows one check from start to end and keeps two things apart: what the controls display while
// the mode forces values, and what the preset holds.
TEST_F(AdvancedSidePanelTest, NoiseLevelCheckShowsItsModeAndWritesOnlyWhatItDoesNotForce) {
    // Both filters are switched on beforehand because the mode shows them off. Had they been off
    // already, the checks on stored values could not tell a forced value from a kept one.
    setSettings([](UserFilterParameters& s) {
        s.spatialFilterOn = 1;
        s.dustFilterOn = 1;
    });
    PreviewPageAdvancedSidePanel& p = *panel_;
    clickTuning(p.noiseLevelCheckGroup);
    ASSERT_EQ(page_->previewMode(), 5);
    // The button's state is 1 while its check runs and goes back to 0 when the check ends.
    EXPECT_EQ(p.noiseLevelCheckGroup->toggleButton()->state(), 1);
    // The mode's adjustment is shown, not stored.
    EXPECT_FALSE(p.dustGroup->isChecked());
    // The check box above is clear while the field is still 1. This is the central rule of the
    // check: a forced value reaches the controls but not the preset.
    EXPECT_EQ(preset().current.dustFilterOn, 1);
    // The other two tabs are locked, and the temporal tab, which holds the control being tuned,
    // stays open.
    EXPECT_FALSE(p.filterSettingsTabs->isTabEnabled(PreviewPageSidePanel::kSpatialTab));
    EXPECT_FALSE(p.filterSettingsTabs->isTabEnabled(PreviewPageSidePanel::kGeneralTab));
    EXPECT_TRUE(p.filterSettingsTabs->isTabEnabled(PreviewPageSidePanel::kTemporalTab));
    EXPECT_TRUE(p.noiseLevelCheckGroup->titleLabel()->toolTip().endsWith(QStringLiteral("Click Finish to finalize the tuning process.")));
    EXPECT_FALSE(enabledInPanel(p.temporalAmountGroup));
    EXPECT_FALSE(enabledInPanel(p.localFlickerCheckRow));
    EXPECT_FALSE(enabledInPanel(p.repeatedFramesGroup));
    // The row of the running check must stay enabled, or "Finish" could not be clicked.
    EXPECT_TRUE(enabledInPanel(p.noiseLevelCheckRow));
    EXPECT_TRUE(p.noiseLevelCheckRow->isHighlighted());
    // The group being tuned may not be folded away during the check. It becomes collapsible again
    // once the check has ended.
    EXPECT_FALSE(p.temporalNoiseGroup->isCollapsible());
    // A change made during the check is written; the forced fields keep their values.
    p.temporalNoiseLevelSlider->setPreciseValue(50);
    // The slider counts percent relative to a neutral level of 1, so 50 is stored as 1 + 50 / 100
    // = 1.5.
    EXPECT_FLOAT_EQ(preset().current.temporalNoiseLevel, 1.5f);
    // Moving the slider makes the panel write settings while its controls still show forced
    // values. If it copied every control, both filter switches would be stored as 0 here.
    EXPECT_EQ(preset().current.spatialFilterOn, 1);
    EXPECT_EQ(preset().current.dustFilterOn, 1);
    EXPECT_EQ(preset().current.maskDisplayMode, 0);
    // "Finish" returns to the final result and shows the stored values again.
    clickTuning(p.noiseLevelCheckGroup);
    // This second click sends mode 5 while mode 5 is active, so the page falls back to the final
    // result.
    EXPECT_EQ(page_->previewMode(), kFinalResultPreview);
    // The check box returns to the stored 1, which was never overwritten, so nothing has to be
    // restored in the preset.
    EXPECT_TRUE(p.dustGroup->isChecked());
    EXPECT_TRUE(p.filterSettingsTabs->isTabEnabled(PreviewPageSidePanel::kSpatialTab));
    EXPECT_TRUE(enabledInPanel(p.temporalAmountGroup));
    EXPECT_TRUE(p.temporalNoiseGroup->isCollapsible());
    EXPECT_FALSE(p.noiseLevelCheckGroup->titleLabel()->toolTip().contains(QStringLiteral("Click Finish")));
}

// A check can also end without "Finish". Here a settings change from outside the panel removes the
// filter that the check depends on.
TEST_F(AdvancedSidePanelTest, CheckEndsWhenItsFilterIsSwitchedOff) {
    PreviewPageAdvancedSidePanel& p = *panel_;
    // The test means something only if the temporal filter is on at first; otherwise the undo step
    // would change nothing.
    ASSERT_EQ(preset().current.temporalFilterOn, 1);
    // An undo step that switches the temporal filter off.
    UserFilterParameters off = preset().current;
    off.temporalFilterOn = 0;
    // The pushed record holds the settings that undo goes back to. It is pushed before the check
    // begins, while the current settings still have the filter on.
    preset().pushHistory(off, QStringLiteral("Undo on"), QStringLiteral("Redo on"));
    clickTuning(p.localFlickerCheckGroup);
    ASSERT_EQ(page_->previewMode(), 6);
    // While the local flicker check runs, the row of the other check and the frame flicker row are
    // locked, so a second check cannot be started from there.
    EXPECT_FALSE(enabledInPanel(p.noiseLevelCheckRow));
    EXPECT_FALSE(enabledInPanel(p.frameFlickerRow));
    page_->undo();
    EXPECT_EQ(preset().current.temporalFilterOn, 0);
    // Nobody clicked the button between the undo and this line: the panel left the mode by itself
    // when the new settings arrived. The button state must follow, or it would still offer
    // "Finish".
    EXPECT_EQ(page_->previewMode(), kFinalResultPreview);
    EXPECT_EQ(p.localFlickerCheckGroup->toggleButton()->state(), 0);
}

TEST_F(AdvancedSidePanelTest, GroupThatMayNotCollapseStaysOpenAndIsStoredOpen) {
    PreviewPageAdvancedSidePanel& p = *panel_;
    // The check makes the temporal noise group non-collapsible, which is the condition the next
    // steps need.
    clickTuning(p.noiseLevelCheckGroup);
    ASSERT_EQ(page_->previewMode(), 5);
    // A byte of 1 means collapsed and 0 means open; groupStateByte returns a reference, so it can
    // be assigned. The request to collapse is refused, and the panel writes 0 back so that the
    // preset agrees with the screen.
    setSettings([](UserFilterParameters& s) { groupStateByte(s, FilterGroup::TemporalNoise) = 1; });
    EXPECT_FALSE(p.temporalNoiseGroup->isCollapsed());
    EXPECT_EQ(groupStateByte(preset().current, FilterGroup::TemporalNoise), 0);
    // Other groups take their bytes.
    setSettings([](UserFilterParameters& s) { groupStateByte(s, FilterGroup::JitterOfDetails) = 0; });
    EXPECT_FALSE(p.jitterGroup->isCollapsed());
    // This is the opposite direction: the group is collapsed as a widget, and its byte in the
    // preset has to follow.
    p.jitterGroup->setCollapsed(true);
    EXPECT_EQ(groupStateByte(preset().current, FilterGroup::JitterOfDetails), 1);
}

// Each warning depends on the temporal radius being below the minimum its own feature needs, so
// the two are checked independently for each set of settings.
TEST_F(AdvancedSidePanelTest, WarningsFollowTheMinimumRadii) {
    PreviewPageAdvancedSidePanel& p = *panel_;
    // A warning row is judged by whether its content is visible, not by its text or tip, which can
    // be set while the row is hidden.
    const auto shown = [](SidePanelGroupBox* row) { return row->isContentVisible(); };
    struct Case {
        const char* name;
        bool dustOn;
        int dustMode;
        int radius;
        float repeatRate;
        bool dustWarning;
        bool repeatWarning;
    };
    // Traced examples: aggressive dust mode warns at radius 1 but not at 2, so its minimum is 2,
    // and with the dust filter off the same mode is ignored. A repeat rate of 0.33 also needs
    // radius 2, while a rate of 1.0 is content with 1.
    const Case cases[] = {
        {"dust off, radius 1, aggressive", false, 1, 1, 1.0f, false, false},
        {"dust off, radius 1, half repeated", false, 0, 1, 0.2f, false, true},
        {"dust on, normal, radius 1", true, 0, 1, 1.0f, false, false},
        {"dust on, aggressive, radius 1", true, 1, 1, 1.0f, true, false},
        {"dust on, aggressive, radius 2", true, 1, 2, 1.0f, false, false},
        {"repeat 1/3, radius 1", false, 0, 1, 0.33f, false, true},
        {"repeat 1/3, radius 2", false, 0, 2, 0.33f, false, false},
    };
    // The cases run on one panel without a reset. Each one sets all four fields, so none inherits
    // a value, and a case that expects no warning also proves that the previous one was taken
    // down.
    for (const Case& c : cases) {
        setSettings([&c](UserFilterParameters& s) {
            s.dustFilterOn = c.dustOn ? 1 : 0;
            s.dustMode = c.dustMode;
            s.temporalRadius = c.radius;
            s.repeatRate = c.repeatRate;
        });
        EXPECT_EQ(shown(p.dustWarning), c.dustWarning) << c.name;
        EXPECT_EQ(shown(p.repeatedFramesWarning), c.repeatWarning) << c.name;
    }
    EXPECT_EQ(p.dustWarning->toolTip(),
              QStringLiteral("Dust and Scratches filter requires more input frames to work correctly.\nPlease "
                             "increase Radius in Temporal Filter section."));
}

TEST_F(AdvancedSidePanelTest, SliderValuesAndSnapping) {
    PreviewPageAdvancedSidePanel& p = *panel_;
    p.temporalNoiseLevelSlider->setPreciseValue(50);
    EXPECT_FLOAT_EQ(preset().current.temporalNoiseLevel, 1.5f);
    p.temporalNoiseLevelSlider->setPreciseValue(-100);
    // The lowest position gives 1 - 100 / 100 = 0, so the level cannot become negative.
    EXPECT_FLOAT_EQ(preset().current.temporalNoiseLevel, 0.0f);
    p.temporalAmountSlider->setPreciseValue(0);
    // Zero is shown as a word, not as 0%. The two spaces on each side belong to the text and count
    // in the comparison.
    EXPECT_EQ(p.temporalAmountLabel->text(), QStringLiteral("  off  "));
    EXPECT_FLOAT_EQ(preset().current.temporalAmount, 0.0f);
    // Dragging the repeat rate snaps to the fixed positions (a tie goes to the higher one).
    auto* fixed = qobject_cast<FixedPosSlider*>(p.repeatRateSlider);
    // The snapping positions exist only on FixedPosSlider, so the cast must succeed before they
    // are read.
    ASSERT_NE(fixed, nullptr);
    // The positions are copied into a QList through their iterators, so the comparison does not
    // depend on the container the slider returns.
    EXPECT_EQ(QList<int>(fixed->positions().begin(), fixed->positions().end()),
              PreviewPageAdvancedSidePanel::repeatRatePositions());
    // The first and last value go down to the nearer position, 36 to 33 and 72 to 70, and 45 is
    // the tie that goes up to 50.
    for (const auto& [dragged, snapped] : {std::pair{36, 33}, std::pair{45, 50}, std::pair{72, 70}}) {
        // A drag is imitated: press, the sliderMoved signal with the raw position, release.
        // Setting the value directly would not take this path.
        fixed->setSliderDown(true);
        emit fixed->sliderMoved(dragged);
        fixed->setSliderDown(false);
        EXPECT_EQ(fixed->preciseValue(), snapped) << dragged;
        // The stored rate is the complement of the snapped position: 33 gives 0.67 and 70 gives
        // 0.30. These have no exact float form, so a small tolerance is used.
        EXPECT_NEAR(preset().current.repeatRate, 1.0f - snapped / 100.0f, 1e-6) << dragged;
    }
}

// Every temporal control at its minimum and maximum, with the field it stores, its name and
// its tool tip's first line.
TEST_F(AdvancedSidePanelTest, TemporalControlsTable) {
    PreviewPageAdvancedSidePanel& p = *panel_;
    struct SliderCase {
        PreciseSlider* slider;
        const char* name;
        const char* tipStart;
        float minimum;
        float maximum;
        // An accessor per row lets one loop read a different settings field for each slider.
        std::function<float(const UserFilterParameters&)> field;
    };
    // The repeat rate is the one row whose limits run backwards: the slider counts repeated
    // frames, so its lowest position stores 1.0 and its highest 0.0.
    const SliderCase sliders[] = {
        {p.temporalNoiseLevelSlider, "Temporal Noise Level", "Noise Level determines the balance", 0.0f, 2.5f,
         [](const auto& s) { return s.temporalNoiseLevel; }},
        {p.localFlickerSlider, "Local Flicker Threshold", "The strength of local (part of frame) flicker", 0.0f, 50.0f,
         [](const auto& s) { return s.localFlickerThreshold; }},
        {p.frameFlickerSlider, "Full Frame Flicker Threshold", "The strength of whole-frame flicker", 0.0f, 50.0f,
         [](const auto& s) { return s.frameFlickerThreshold; }},
        {p.temporalAmountSlider, "Temporal Noise Reduction Amount", "Amount of temporal noise reduction", 0.0f, 1.0f,
         [](const auto& s) { return s.temporalAmount; }},
        {p.repeatRateSlider, "Repeat Rate", "Amount of repeated frames", 1.0f, 0.0f,
         [](const auto& s) { return s.repeatRate; }},
        {p.jitterThresholdSlider, "Filter Threshold", "Jitter filter's threshold determines", 0.0f, 4.0f,
         [](const auto& s) { return s.jitterThreshold; }},
        {p.dustThresholdSlider, "Dust and Scratches Threshold", "Threshold controls the aggressiveness", 0.0f, 5.0f,
         [](const auto& s) { return s.dustThreshold; }},
        {p.dustAmountSlider, "Dust and Scratches Amount", "Adjust amount of reduction applied by this filter", 0.0f,
         1.0f, [](const auto& s) { return s.dustAmount; }},
    };
    for (const SliderCase& c : sliders) {
        EXPECT_EQ(SidePanelScrollArea::settingName(c.slider), QLatin1String(c.name));
        EXPECT_TRUE(c.slider->toolTip().startsWith(QLatin1String(c.tipStart))) << c.name;
        // The limits are read from the slider, so the loop checks how they map to the field, and
        // the raw limits are tested separately below. The maximum is set last, so a write that
        // never arrives shows up in at least one of the two comparisons.
        c.slider->setPreciseValue(c.slider->preciseMinimum());
        EXPECT_FLOAT_EQ(c.field(preset().current), c.minimum) << c.name;
        c.slider->setPreciseValue(c.slider->preciseMaximum());
        EXPECT_FLOAT_EQ(c.field(preset().current), c.maximum) << c.name;
    }
    // These limits explain the stored ranges: 1 + 150 / 100 = 2.5 for the noise level and 1 + 300
    // / 100 = 4.0 for the jitter threshold. The dust threshold has no such offset, so its 500 is
    // simply 5.0.
    EXPECT_EQ(p.temporalNoiseLevelSlider->preciseMinimum(), -100);
    EXPECT_EQ(p.temporalNoiseLevelSlider->preciseMaximum(), 150);
    EXPECT_EQ(p.jitterThresholdSlider->preciseMinimum(), -100);
    EXPECT_EQ(p.jitterThresholdSlider->preciseMaximum(), 300);
    EXPECT_EQ(p.dustThresholdSlider->preciseMaximum(), 500);
    // The radius, the two combo boxes and the check boxes.
    p.radiusSlider->setValue(1);
    // The radius is stored as the slider shows it, with no scaling. Both ends are tried, 1 and 5.
    EXPECT_EQ(preset().current.temporalRadius, 1);
    p.radiusSlider->setValue(5);
    EXPECT_EQ(preset().current.temporalRadius, 5);
    EXPECT_EQ(SidePanelScrollArea::settingName(p.radiusSlider), QStringLiteral("Radius"));
    // textFor formats the value it is given; the slider itself still stands at 5.
    EXPECT_EQ(p.radiusSlider->textFor(3), QStringLiteral("3"));
    p.temporalQualityCombo->setCurrentActionCode(1, -1);
    EXPECT_EQ(preset().current.temporalQualityMode, 1u);
    // The closed combo box shows a shorter text than its menu entry, so the two are checked
    // separately and should not be merged into one string.
    EXPECT_EQ(p.temporalQualityCombo->text(), QStringLiteral("High"));
    EXPECT_EQ(p.temporalQualityCombo->actionsMenu()->actions().last()->text(), QStringLiteral("High (Slower)"));
    EXPECT_EQ(SidePanelScrollArea::settingName(p.temporalQualityCombo), QStringLiteral("Temporal Quality Mode"));
    p.dustModeCombo->setCurrentActionCode(1, -1);
    EXPECT_EQ(preset().current.dustMode, 1);
    EXPECT_EQ(p.dustModeCombo->text(), QStringLiteral("Aggressive"));
    p.extendedFiltrationCheck->setChecked(true);
    EXPECT_EQ(preset().current.extendedJitter, 1);
    EXPECT_EQ(p.extendedFiltrationCheck->toolTip(), QStringLiteral("More aggressive reduction of jitter of fine details"));
    p.adaptCheck->setChecked(true);
    EXPECT_EQ(preset().current.adaptToChangingNoise, 1);
    p.dustGroup->checkBox()->setChecked(true);
    EXPECT_EQ(preset().current.dustFilterOn, 1);
    // The temporal filter is switched off last, so every control above was tested with the filter
    // on.
    p.temporalFilterGroup->checkBox()->setChecked(false);
    EXPECT_EQ(preset().current.temporalFilterOn, 0);
    // Tips of the groups.
    EXPECT_EQ(p.jitterGroup->titleLabel()->toolTip(),
              QStringLiteral("This filter reduces jitter of fine details (\"heat haze\" effect) caused by video "
                             "compression or inaccurate profiling"));
    EXPECT_TRUE(p.repeatedFramesGroup->titleLabel()->toolTip().contains(QStringLiteral("- clips shot in \"slow shutter\"")));
    EXPECT_TRUE(p.localFlickerCheckGroup->titleLabel()->toolTip().startsWith(QStringLiteral("Check the Local Flicker mask")));
}

TEST_F(AdvancedSidePanelTest, TuningHelpShowsTheExamplePages) {
    QList<int> pages;
    // Starts from a copy of the current hooks and replaces one entry, so the other hooks stay as
    // they were. The lambda writes to the local list, which is declared before the scoped object
    // and therefore outlives it.
    UiHooks hooks = uiHooks();
    hooks.openExampleDialog = [&](QWidget*, int pageNumber) { pages.append(pageNumber); };
    ScopedUiHooks scoped(hooks);
    PreviewPageAdvancedSidePanel& p = *panel_;
    for (CollapsibleGroupBox* group : {p.noiseLevelCheckGroup, p.localFlickerCheckGroup, p.repeatedFramesCheckGroup}) {
        ASSERT_NE(group->helpIcon(), nullptr);
        // The signal is emitted directly, so this tests the connection from the group to the
        // dialog and not the mouse handling of the icon.
        emit group->helpRequested();
    }
    ASSERT_NE(p.jitterHelpIcon, nullptr);
    emit p.jitterHelpIcon->pressed(nullptr);
    // The list compares order as well as content: noise level opens page 4, local flicker 5,
    // repeated frames 2, and the jitter icon 8.
    EXPECT_EQ(pages, QList<int>({4, 5, 2, 8}));
}

// This check differs from the noise level one in what it locks: the noise and dust groups are
// disabled, and the repeated frames group stays usable.
TEST_F(AdvancedSidePanelTest, RepeatedFramesCheckLocksAndHighlights) {
    PreviewPageAdvancedSidePanel& p = *panel_;
    clickTuning(p.repeatedFramesCheckGroup);
    ASSERT_EQ(page_->previewMode(), 3);
    EXPECT_FALSE(enabledInPanel(p.temporalNoiseGroup));
    EXPECT_FALSE(enabledInPanel(p.dustGroup));
    EXPECT_TRUE(p.repeatedFramesGroup->isHighlighted());
    EXPECT_TRUE(p.temporalFilterGroup->isHighlighted());
    EXPECT_FALSE(p.repeatedFramesGroup->isCollapsed());
    // With the header control locked, the temporal filter cannot be switched off by its check box
    // while the check needs it.
    EXPECT_FALSE(p.temporalFilterGroup->isHeaderControlEnabled());
    // The forced temporal amount is not written while the check runs.
    const float amount = preset().current.temporalAmount;
    p.repeatRateSlider->setPreciseValue(50);
    // Position 50 stores 1 - 50 / 100 = 0.5, so the value under test is written at once, while the
    // amount compared below must not change.
    EXPECT_FLOAT_EQ(preset().current.repeatRate, 0.5f);
    EXPECT_FLOAT_EQ(preset().current.temporalAmount, amount);
    clickTuning(p.repeatedFramesCheckGroup);
    EXPECT_TRUE(p.temporalFilterGroup->isHeaderControlEnabled());
    EXPECT_FALSE(p.temporalFilterGroup->isHighlighted());
}

// The spatial and general pages' slider rows by name.
PreciseSlider* sliderNamed(SidePanelScrollArea* area, const QString& name) {
    // The search goes through all nested children and returns the first exact match, so names must
    // be unique within one page. An unknown name gives null.
    for (PreciseSlider* slider : area->findChildren<PreciseSlider*>()) {
        if (SidePanelScrollArea::settingName(slider) == name) return slider;
    }
    return nullptr;
}

// The value label of a slider row: the editable label beside it.
EditableLabel* valueLabelOf(PreciseSlider* slider) {
    // Only direct children of the slider's own parent are searched, so labels in nested or
    // neighbouring rows cannot be picked up by mistake.
    for (auto* label : slider->parentWidget()->findChildren<EditableLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Slider and label are paired by position: a slider at y = 40 belongs to the label at y =
        // 41. The rows must have been laid out before this is called, and a change of that
        // one-pixel offset makes the function return null.
        if (label->y() == slider->y() + 1) return label;
    }
    return nullptr;
}

// Puts a line break between the parts and none after the last, which matters because the tips are
// compared as whole strings.
QString joined(std::initializer_list<QString> parts) { return QStringList(parts).join(QLatin1Char('\n')); }

TEST_F(AdvancedSidePanelTest, SpatialAndGeneralControlsTable) {
    PreviewPageAdvancedSidePanel& p = *panel_;
    // The pages are looked up by tab constant, so the same slider search can be limited to one
    // page at a time.
    SidePanelScrollArea* spatial = p.settingsPages()[PreviewPageSidePanel::kSpatialTab];
    SidePanelScrollArea* general = p.settingsPages()[PreviewPageSidePanel::kGeneralTab];
    using Field = std::function<float(const UserFilterParameters&)>;
    struct Case {
        SidePanelScrollArea* area;
        const char* name;
        float minimum;
        float maximum;
        const char* minimumText;
        const char* maximumText;
        Field field;
    };
    // Each helper returns an accessor that holds its index by value, so the accessor stays valid
    // after the helper has returned.
    const auto amount = [](int c) { return [c](const UserFilterParameters& s) { return s.channelReduction[c]; }; };
    const auto band = [](int b) { return [b](const UserFilterParameters& s) { return s.bandReduction[b]; }; };
    const auto level = [](int b) { return [b](const UserFilterParameters& s) { return s.bandNoiseLevel[b]; }; };
    // Four scales occur in the table. Amounts store 0 to 1 and read off to 100%; levels and
    // thresholds relative to the profile store 0 to 2.5 and read -100% to +150%; sharpening stores
    // 0 to 2.5 and reads off to 250%; ranges store 0 to 2 and read -1 to +1.
    const Case cases[] = {
        {spatial, "Luminance Reduction Amount", 0.0f, 1.0f, "  off  ", "100%", amount(0)},
        {spatial, "Cr Reduction Amount", 0.0f, 1.0f, "  off  ", "100%", amount(1)},
        {spatial, "Cb Reduction Amount", 0.0f, 1.0f, "  off  ", "100%", amount(2)},
        {spatial, "High Freq Reduction Amount", 0.0f, 1.0f, "  off  ", "100%", band(0)},
        {spatial, "Mid Freq Reduction Amount", 0.0f, 1.0f, "  off  ", "100%", band(1)},
        {spatial, "Low Freq Reduction Amount", 0.0f, 1.0f, "  off  ", "100%", band(2)},
        {spatial, "Very Low Freq Reduction Amount", 0.0f, 1.0f, "  off  ", "100%", band(3)},
        {spatial, "Ultra Low Freq Reduction Amount", 0.0f, 1.0f, "  off  ", "100%", band(4)},
        {spatial, "Overall Noise Level", 0.0f, 2.5f, "-100%", "+150%",
         [](const UserFilterParameters& s) { return s.overallNoiseLevel; }},
        {spatial, "Luminance Noise Level", 0.0f, 2.5f, "-100%", "+150%",
         [](const UserFilterParameters& s) { return s.channelNoiseLevel[0]; }},
        {spatial, "Cr Noise Level", 0.0f, 2.5f, "-100%", "+150%",
         [](const UserFilterParameters& s) { return s.channelNoiseLevel[1]; }},
        {spatial, "Cb Noise Level", 0.0f, 2.5f, "-100%", "+150%",
         [](const UserFilterParameters& s) { return s.channelNoiseLevel[2]; }},
        {spatial, "High Freq Noise Level", 0.0f, 2.5f, "-100%", "+150%", level(0)},
        {spatial, "Mid Freq Noise Level", 0.0f, 2.5f, "-100%", "+150%", level(1)},
        {spatial, "Low Freq Noise Level", 0.0f, 2.5f, "-100%", "+150%", level(2)},
        {spatial, "Very Low Freq Noise Level", 0.0f, 2.5f, "-100%", "+150%", level(3)},
        {spatial, "Ultra Low Freq Noise Level", 0.0f, 2.5f, "-100%", "+150%", level(4)},
        {spatial, "Dots Removal Threshold", 0.0f, 2.5f, "-100%", "+150%",
         [](const UserFilterParameters& s) { return s.dotThreshold; }},
        {spatial, "Lines Removal Threshold", 0.0f, 2.5f, "-100%", "+150%",
         [](const UserFilterParameters& s) { return s.lineThreshold; }},
        {spatial, "High Freq Artifact Removal Threshold", 0.0f, 2.5f, "-100%", "+150%",
         [](const UserFilterParameters& s) { return s.artifactBandThreshold[0]; }},
        {spatial, "Mid Freq Artifact Removal Threshold", 0.0f, 2.5f, "-100%", "+150%",
         [](const UserFilterParameters& s) { return s.artifactBandThreshold[1]; }},
        {spatial, "Low Freq Artifact Removal Threshold", 0.0f, 2.5f, "-100%", "+150%",
         [](const UserFilterParameters& s) { return s.artifactBandThreshold[2]; }},
        {spatial, "High Freq Edge Smoothing Threshold", 0.0f, 1.0f, "  off  ", "100%",
         [](const UserFilterParameters& s) { return s.edgeSmoothing[0]; }},
        {spatial, "Mid Freq Edge Smoothing Threshold", 0.0f, 1.0f, "  off  ", "100%",
         [](const UserFilterParameters& s) { return s.edgeSmoothing[1]; }},
        {spatial, "Low Freq Edge Smoothing Threshold", 0.0f, 1.0f, "  off  ", "100%",
         [](const UserFilterParameters& s) { return s.edgeSmoothing[2]; }},
        {spatial, "High Freq Sharpening Amount", 0.0f, 2.5f, "  off  ", "250%",
         [](const UserFilterParameters& s) { return s.bandSharpening[0]; }},
        {spatial, "Mid Freq Sharpening Amount", 0.0f, 2.5f, "  off  ", "250%",
         [](const UserFilterParameters& s) { return s.bandSharpening[1]; }},
        {spatial, "Low Freq Sharpening Amount", 0.0f, 2.5f, "  off  ", "250%",
         [](const UserFilterParameters& s) { return s.bandSharpening[2]; }},
        {spatial, "Sharpening High Freq Radius", 0.0f, 2.0f, "-1", "+1",
         [](const UserFilterParameters& s) { return float(s.sharpeningRange[0]); }},
        {spatial, "Sharpening Mid Freq Radius", 0.0f, 2.0f, "-1", "+1",
         [](const UserFilterParameters& s) { return float(s.sharpeningRange[1]); }},
        {spatial, "Sharpening Low Freq Radius", 0.0f, 2.0f, "-1", "+1",
         [](const UserFilterParameters& s) { return float(s.sharpeningRange[2]); }},
        {spatial, "Luminance Sharpening Amount", 0.0f, 2.5f, "  off  ", "250%",
         [](const UserFilterParameters& s) { return s.channelSharpening[0]; }},
        {spatial, "Cr Sharpening Amount", 0.0f, 2.5f, "  off  ", "250%",
         [](const UserFilterParameters& s) { return s.channelSharpening[1]; }},
        {spatial, "Cb Sharpening Amount", 0.0f, 2.5f, "  off  ", "250%",
         [](const UserFilterParameters& s) { return s.channelSharpening[2]; }},
        {general, "Mix with original amount", 0.0f, 1.0f, "  off  ", "100%",
         [](const UserFilterParameters& s) { return s.mixAmount; }},
        {general, "Luminance mix with original amount", 0.0f, 1.0f, "  off  ", "100%",
         [](const UserFilterParameters& s) { return s.channelMixAmount[0]; }},
        {general, "Cr mix with original amount", 0.0f, 1.0f, "  off  ", "100%",
         [](const UserFilterParameters& s) { return s.channelMixAmount[1]; }},
        {general, "Cb mix with original amount", 0.0f, 1.0f, "  off  ", "100%",
         [](const UserFilterParameters& s) { return s.channelMixAmount[2]; }},
    };
    // Every group that holds these controls switched on, so that their rows take edits.
    setSettings([](UserFilterParameters& s) {
        s.artifactRemovalOn = 1;
        s.edgeSmoothingOn = 1;
        s.sharpeningOn = 1;
        s.mixWithOriginalOn = 1;
    });
    for (const Case& c : cases) {
        PreciseSlider* slider = sliderNamed(c.area, QLatin1String(c.name));
        // A missing slider or label ends the whole test here, since the lines below would
        // dereference it. The name in the message tells which row it was.
        ASSERT_NE(slider, nullptr) << c.name;
        EditableLabel* label = valueLabelOf(slider);
        ASSERT_NE(label, nullptr) << c.name;
        slider->setPreciseValue(slider->preciseMinimum());
        EXPECT_FLOAT_EQ(c.field(preset().current), c.minimum) << c.name;
        // Field and label are compared at the same position, so a label that is not refreshed
        // after an edit is caught as well as a wrong scale.
        EXPECT_EQ(label->text(), QLatin1String(c.minimumText)) << c.name;
        slider->setPreciseValue(slider->preciseMaximum());
        EXPECT_FLOAT_EQ(c.field(preset().current), c.maximum) << c.name;
        EXPECT_EQ(label->text(), QLatin1String(c.maximumText)) << c.name;
    }
    // Tips built from their pieces.
    const QString amountLines = joined({QStringLiteral("- high values -> more reduction of detected noise"),
                                        QStringLiteral("- low values  -> less reduction of detected noise")});
    PreciseSlider* cr = sliderNamed(spatial, QStringLiteral("Cr Reduction Amount"));
    EXPECT_EQ(cr->toolTip(), QStringLiteral("Adjust amount of noise reduction applied to Cr channel component\n") +
                                 amountLines);
    // The label's tip opens with the amount itself and the slider's with "Adjust"; the explaining
    // lines are shared. The two openings must stay different.
    EXPECT_EQ(valueLabelOf(cr)->toolTip(),
              QStringLiteral("Amount of noise reduction applied to Cr channel component\n") + amountLines);
    PreciseSlider* veryLow = sliderNamed(spatial, QStringLiteral("Very Low Freq Noise Level"));
    EXPECT_EQ(veryLow->toolTip(),
              QStringLiteral("Adjust estimation of noise level in very low-frequency component (relative to noise "
                             "profile)\n- positive values  -> more image elements are considered noise\n- negative "
                             "values -> fewer image elements are considered noise"));
    // The row name says "Mid", but the tip has to say "medium-frequency", so the tip cannot be
    // built from the name alone.
    EXPECT_EQ(sliderNamed(spatial, QStringLiteral("Mid Freq Artifact Removal Threshold"))->toolTip(),
              QStringLiteral("Adjust artifact removal threshold in medium-frequency component (relative to noise "
                             "profile)\n- positive values  -> more dots and lines are considered noise\n- negative "
                             "values -> fewer dots and lines are considered noise"));
    EXPECT_EQ(sliderNamed(spatial, QStringLiteral("Low Freq Edge Smoothing Threshold"))->toolTip(),
              QStringLiteral("Adjust strength of edge smoothing in low-frequency component\n- high values -> more "
                             "smoothing of edges\n- low values  -> less smoothing, keep edges rough"));
    EXPECT_EQ(sliderNamed(spatial, QStringLiteral("Sharpening Mid Freq Radius"))->toolTip(),
              QStringLiteral("Adjustment of the frequency range to be sharpened:\n-1 - sharpening is applied to "
                             "narrower frequency range\n 0 - sharpening is applied to normal frequency range of "
                             "medium-frequency component (default)\n+1 - sharpening is applied to wider frequency "
                             "range"));
    // The row has a tip of its own, separate from the slider's. Index 1 is the middle band, as in
    // the sharpening arrays of the settings.
    EXPECT_EQ(p.rangeRows[1]->toolTip(), QStringLiteral("Example of sharpened medium-frequency details"));
    EXPECT_EQ(sliderNamed(general, QStringLiteral("Cb mix with original amount"))->toolTip(),
              QStringLiteral("Adjust mixing of filter effect and original frame in Cb channel component\n- high values "
                             "-> more of filter effect, less of original frame\n- low values  -> less of filter "
                             "effect, more of original frame"));
    // The default text is read before code 1 is chosen, and the same code is then found unchanged
    // in the field.
    EXPECT_EQ(p.spatialQualityCombo->text(), QStringLiteral("Normal"));
    p.spatialQualityCombo->setCurrentActionCode(1, -1);
    EXPECT_EQ(preset().current.spatialQualityMode, 1);
    p.preventOverSharpeningCheck->setChecked(false);
    EXPECT_EQ(preset().current.preventOverSharpening, 0);
    EXPECT_EQ(p.preventOverSharpeningCheck->toolTip(), QStringLiteral("Use higher-quality halo-free sharpening method"));
    // The performance block.
    EXPECT_EQ(p.measureButton->size(), QSize(97, 22));
    EXPECT_EQ(p.optimizeButton->size(), QSize(97, 22));
    EXPECT_EQ(p.speedSettingsLabel->size(), QSize(277, 280));
    EXPECT_EQ(p.speedResultLabel->size(), QSize(277, 20));
    EXPECT_EQ(p.speedStatusLabel->size(), QSize(16, 16));
}

TEST_F(AdvancedSidePanelTest, SharpeningRangesAndTheirRows) {
    PreviewPageAdvancedSidePanel& p = *panel_;
    PreciseSlider* range = p.rangeSliders[0];
    ASSERT_NE(range, nullptr);
    // The field counts 0, 1, 2 while the slider shows -1, 0, +1, so the stored value is the slider
    // position plus 1. That keeps the field from going negative.
    EXPECT_EQ(preset().current.sharpeningRange[0], 1);
    EXPECT_EQ(range->preciseValue(), 0) << "the default field value 1 sits in the middle";
    range->setPreciseValue(-1);
    EXPECT_EQ(preset().current.sharpeningRange[0], 0);
    range->setPreciseValue(1);
    EXPECT_EQ(preset().current.sharpeningRange[0], 2);
    // A band set to "  off  " disables its range row at the next update.
    setSettings([](UserFilterParameters& s) {
        s.sharpeningOn = 1;
        s.bandSharpening[0] = 1.0f;
    });
    // The range rows are re-evaluated in this update, so it is called explicitly after the
    // settings change and before the rows are read.
    window_.updateControlsState();
    EXPECT_TRUE(enabledInPanel(p.rangeRows[0]));
    EXPECT_FALSE(enabledInPanel(p.rangeRows[1])) << "the mid band is off by default";
    // This slider controls the first band: setting it to zero is what locks rangeRows[0] after the
    // next update.
    p.fineSharpeningSlider->setPreciseValue(0);
    EXPECT_EQ(valueLabelOf(p.fineSharpeningSlider)->text(), QStringLiteral("  off  "));
    window_.updateControlsState();
    EXPECT_FALSE(enabledInPanel(p.rangeRows[0]));
}

// This check works on the spatial page. It shows raised reduction amounts so the noise level can
// be tuned, and the amounts the user stored must come through untouched.
TEST_F(AdvancedSidePanelTest, FilterTuningAssistShowsFullAmountsAndWritesTheRest) {
    PreviewPageAdvancedSidePanel& p = *panel_;
    SidePanelScrollArea* spatial = p.settingsPages()[PreviewPageSidePanel::kSpatialTab];
    // A copy and not a reference, because preset().current changes during the test and the
    // original values are needed afterwards.
    const UserFilterParameters stored = preset().current;
    clickTuning(p.filterTuningAssistGroup);
    ASSERT_EQ(page_->previewMode(), 2);
    EXPECT_FALSE(enabledInPanel(p.noiseReductionAmountGroup));
    EXPECT_FALSE(enabledInPanel(p.sharpeningGroup));
    EXPECT_FALSE(p.spatialFilterGroup->isHeaderControlEnabled());
    EXPECT_FALSE(p.filterSettingsTabs->isTabEnabled(PreviewPageSidePanel::kTemporalTab));
    EXPECT_FALSE(p.filterSettingsTabs->isTabEnabled(PreviewPageSidePanel::kGeneralTab));
    EXPECT_TRUE(p.filterTuningAssistGroup->isHighlighted());
    EXPECT_TRUE(p.noiseLevelGroup->isHighlighted());
    for (const char* name : {"Luminance Reduction Amount", "Cr Reduction Amount", "Cb Reduction Amount"}) {
        PreciseSlider* slider = sliderNamed(spatial, QLatin1String(name));
        // All three channels read 90% although their stored amounts were not changed. After
        // "Finish" the luminance row reads 40% again.
        EXPECT_EQ(valueLabelOf(slider)->text(), QStringLiteral("90%")) << name;
    }
    sliderNamed(spatial, QStringLiteral("Cr Noise Level"))->setPreciseValue(50);
    // The noise level is not forced by this mode, so the edit is stored at once as 1 + 50 / 100 =
    // 1.5.
    EXPECT_FLOAT_EQ(preset().current.channelNoiseLevel[1], 1.5f);
    // That edit must not carry the forced amounts along, so the three channels and all five bands
    // are compared with the copy taken before the check.
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(preset().current.channelReduction[c], stored.channelReduction[c]);
    for (int b = 0; b < 5; ++b) EXPECT_FLOAT_EQ(preset().current.bandReduction[b], stored.bandReduction[b]);
    clickTuning(p.filterTuningAssistGroup);
    EXPECT_EQ(valueLabelOf(sliderNamed(spatial, QStringLiteral("Luminance Reduction Amount")))->text(),
              QStringLiteral("40%"));
}

TEST_F(AdvancedSidePanelTest, NoiseLevelCheckShowsTheSpatialFilterOff) {
    PreviewPageAdvancedSidePanel& p = *panel_;
    setSettings([](UserFilterParameters& s) { s.spatialFilterOn = 1; });
    clickTuning(p.noiseLevelCheckGroup);
    EXPECT_FALSE(p.spatialFilterGroup->isChecked());
    // An edit on the temporal page causes a write while the spatial group is shown as off. The
    // stored switch must still be 1 after it.
    p.temporalNoiseLevelSlider->setPreciseValue(25);
    EXPECT_EQ(preset().current.spatialFilterOn, 1);
    clickTuning(p.noiseLevelCheckGroup);
    EXPECT_TRUE(p.spatialFilterGroup->isChecked());
}

TEST_F(AdvancedSidePanelTest, MixWithOriginalSwitchesItsGroup) {
    PreviewPageAdvancedSidePanel& p = *panel_;
    setSettings([](UserFilterParameters& s) {
        s.mixWithOriginalOn = 1;
        s.mixAmount = 0.5f;
    });
    EXPECT_TRUE(enabledInPanel(p.mixGroup));
    // Switching the group off locks its contents but does not reset them: the slider and the field
    // both keep 0.5, so the mix comes back when the group is switched on.
    p.mixWithOriginalGroup->checkBox()->setChecked(false);
    EXPECT_EQ(preset().current.mixWithOriginalOn, 0);
    EXPECT_FALSE(enabledInPanel(p.mixGroup));
    EXPECT_FALSE(p.mixAmountSlider->isEnabled());
    // floatValue is in the units of the field, unlike preciseValue, which is in the units of the
    // scale; 0.5 here is position 50.
    EXPECT_FLOAT_EQ(p.mixAmountSlider->floatValue(), 0.5f);
    EXPECT_FLOAT_EQ(preset().current.mixAmount, 0.5f);
    // The group is switched on again first, so that the slider takes the next edit.
    p.mixWithOriginalGroup->checkBox()->setChecked(true);
    p.mixAmountSlider->setPreciseValue(0);
    EXPECT_EQ(p.mixAmountLabel->text(), QStringLiteral("  off  "));
    EXPECT_FLOAT_EQ(preset().current.mixAmount, 0.0f);
}

TEST_F(AdvancedSidePanelTest, CheckSpeedFillsTheResultLabel) {
    PreviewPageAdvancedSidePanel& p = *panel_;
    ASSERT_TRUE(p.measureButton->isEnabled());
    // The click only starts the measurement, which goes on while the test waits. Reading the label
    // right away would be too early.
    p.measureButton->click();
    ASSERT_TRUE(uiauto::waitFor([&] { return !p.benchmarkRunner()->isRunning(); }, 120000));
    // A second wait is needed because the button is enabled again separately from the runner
    // stopping. The button marks the end of the panel's own work.
    ASSERT_TRUE(uiauto::waitFor([&] { return p.measureButton->isEnabled(); }, 30000));
    // The unit is checked and not the number, because the speed depends on the machine.
    EXPECT_TRUE(p.speedResultLabel->text().contains(QStringLiteral("frames/sec"))) << p.speedResultLabel->text().toStdString();
}

// The temporal page at the defaults and during "Noise Level Check", against reviewed pictures.
TEST_F(AdvancedSidePanelTest, TemporalPagePictures) {
    PreviewPageAdvancedSidePanel& p = *panel_;
    preset().setCurrent(kFactoryDefaultSettings, false);
    // The panel gets a fixed size before the first picture, since both pictures are compared with
    // stored images. The second is taken from the same panel, so only the check differs.
    p.resize(290, 700);
    EXPECT_TRUE(test::matchesGolden(test::grabImage(&p), QStringLiteral("pages/preview_advanced_temporal")));
    clickTuning(p.noiseLevelCheckGroup);
    EXPECT_TRUE(test::matchesGolden(test::grabImage(&p), QStringLiteral("pages/preview_advanced_temporal_check")));
}

// Replaces the base SetUp instead of extending it: calling both would run attach twice and build a
// second page and task.
class MonoAdvancedSidePanelTest : public AdvancedSidePanelTest {
protected:
    void SetUp() override { attach(true); }
};

TEST_F(MonoAdvancedSidePanelTest, MonoSourceDisablesTheChromaRows) {
    PreviewPageAdvancedSidePanel& p = *panel_;
    setSettings([](UserFilterParameters& s) {
        s.sharpeningOn = 1;
        s.mixWithOriginalOn = 1;
    });
    // Explicit update after the settings change, so the rows are judged by the current state of
    // both the settings and the mono source.
    window_.updateControlsState();
    // Two channels in three places make 6. The count is asserted before the loop, because an empty
    // list would let the loop below pass without checking anything.
    ASSERT_EQ(p.chromaRows.size(), 6) << "Cr and Cb of the noise levels, the sharpening channels and the mix";
    for (QWidget* row : p.chromaRows) EXPECT_FALSE(enabledInPanel(row));
    // The chroma reduction amounts are in a group of their own and not among the six rows, so the
    // group is checked separately.
    EXPECT_FALSE(enabledInPanel(p.chrominanceGroup));
    SidePanelScrollArea* spatial = p.settingsPages()[PreviewPageSidePanel::kSpatialTab];
    for (const char* name : {"Luminance Noise Level", "Luminance Sharpening Amount", "Luminance Reduction Amount"}) {
        // Looks up to the panel only. The luminance rows must stay enabled, which shows that the
        // mono source locks single rows and not whole groups.
        EXPECT_TRUE(sliderNamed(spatial, QLatin1String(name))->isEnabledTo(&p)) << name;
    }
    // Index 0 is luminance, as in channelMixAmount, so this slider stays usable while the two
    // after it are locked.
    EXPECT_TRUE(p.mixChannelSliders[0]->isEnabledTo(&p));
}

}  // namespace
}  // namespace brelka

#include "preview_page_advanced_side_panel_test.moc"
