// The two filter-settings side panels in the real editor window with the fixture task: a
// slider drag and its undo through the page, a group reset, "Noise Level Check" from the
// advanced panel, and the conversion on entering Beginner Mode.
#include "ui/pages/preview_page.h"

#include "host/tasks/preset_variant.h"
#include "ui/editor/editor_page_factory.h"
#include "ui/editor/filtration_task_editor_form.h"
#include "ui/editor/support/editor_environment.h"
#include "ui/pages/editor_pages.h"
#include "ui/pages/preview_page_advanced_side_panel.h"
#include "ui/pages/preview_page_simple_side_panel.h"
#include "ui/pages/support/real_pages_fixture.h"
#include "ui/widgets/controls/icon_and_tab_widgets.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/sidepanel/side_panel_group_box.h"
#include "ui/widgets/sidepanel/side_panel_scroll_area.h"
#include "ui/widgets/sidepanel/sliders.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace brelka {
namespace {

// Opens the editor window on the preview page, works one of its two settings panels and then
// checks the task's current preset, which the page and both panels share. An edit travels from a
// control into the preset and its undo stack, and an undo travels back through a panel's button to
// the preset and the slider. SetUp resolves both panels first, and a failed cast there keeps the
// test body from running with a null pointer. Each test then enters advanced mode before it
// touches a control.
class SidePanelsWindowTest : public test::RealPagesFixture {
protected:
    void SetUp() override {
        RealPagesFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(openPreviewPage());
        simple_ = qobject_cast<PreviewPageSimpleSidePanel*>(page_->simpleSidePanel());
        advanced_ = qobject_cast<PreviewPageAdvancedSidePanel*>(page_->advancedSidePanel());
        ASSERT_NE(simple_, nullptr);
        ASSERT_NE(advanced_, nullptr);
    }
    PresetVariant& preset() { return task_.task->currentPreset(); }
    size_t undoCount() { return preset().history.undoStack().size(); }
    // An empty stack gives an empty text, so a comparison fails plainly instead of calling back()
    // on nothing.
    QString lastUndoText() {
        const auto& stack = preset().history.undoStack();
        return stack.empty() ? QString() : stack.back()->undoText;
    }
    void advancedMode() {
        window_->setEditorMode(kAdvancedMode);
        ASSERT_TRUE(advanced_->isVisible());
    }

    PreviewPageSimpleSidePanel* simple_ = nullptr;
    PreviewPageAdvancedSidePanel* advanced_ = nullptr;
};

TEST_F(SidePanelsWindowTest, DragMakesOneEntryThatThePageUndoes) {
    advancedMode();
    const float before = preset().current.temporalNoiseLevel;
    const size_t entries = undoCount();
    PreciseSlider* slider = advanced_->temporalNoiseLevelSlider;
    // Holding the slider down brackets the five values that follow. The release closes the drag,
    // so the stack may grow by one entry, not by five.
    slider->setSliderDown(true);
    for (int value : {10, 25, 40, 55, 70}) slider->setPreciseValue(value);
    slider->setSliderDown(false);
    // The slider counts hundredths above 1.0: the last value, 70, gives 1 + 70 / 100 = 1.7.
    EXPECT_FLOAT_EQ(preset().current.temporalNoiseLevel, 1.7f);
    ASSERT_EQ(undoCount(), entries + 1);
    EXPECT_TRUE(lastUndoText().startsWith(QStringLiteral("Undo Temporal Noise Level: "))) << lastUndoText().toStdString();
    advanced_->undoButton->click();
    EXPECT_FLOAT_EQ(preset().current.temporalNoiseLevel, before);
    EXPECT_FLOAT_EQ(slider->floatValue(), before);
}

TEST_F(SidePanelsWindowTest, GroupResetMakesOneEntry) {
    advancedMode();
    advanced_->dustGroup->checkBox()->setChecked(true);
    advanced_->dustThresholdSlider->setPreciseValue(300);
    advanced_->dustAmountSlider->setPreciseValue(50);
    // Taken after the three edits, so whatever they recorded is not counted as part of the reset.
    const size_t entries = undoCount();
    SidePanelScrollArea* temporal = advanced_->settingsPages()[PreviewPageSidePanel::kTemporalTab];
    QToolButton* reset = temporal->resetButtonOf(advanced_->dustGroup);
    ASSERT_NE(reset, nullptr);
    reset->click();
    EXPECT_EQ(undoCount(), entries + 1);
    // The text is a path, the tab's title and then the group's title.
    EXPECT_EQ(lastUndoText(), QStringLiteral("Undo Reset Temporal Filter > Dust and Scratches"));
    EXPECT_FLOAT_EQ(preset().current.dustThreshold, PreviewPageSidePanel::currentDefaults().dustThreshold);
}

TEST_F(SidePanelsWindowTest, NoiseLevelCheckFromThePanel) {
    advancedMode();
    UserFilterParameters s = preset().current;
    // Switched on beforehand, so an unchecked spatial group later on can only come from the check
    // mode.
    s.spatialFilterOn = 1;
    preset().setCurrent(s, false);
    advanced_->noiseLevelCheckGroup->toggleButton()->click();
    ASSERT_EQ(page_->previewMode(), 5);
    EXPECT_FALSE(advanced_->spatialFilterGroup->isChecked());
    EXPECT_FALSE(advanced_->filterSettingsTabs->isTabEnabled(PreviewPageSidePanel::kSpatialTab));
    EXPECT_FALSE(advanced_->filterSettingsTabs->isTabEnabled(PreviewPageSidePanel::kGeneralTab));
    // An edit during the check must store its own value (1 + 50 / 100 = 1.5) without carrying the
    // group's unchecked look into the preset, where the spatial filter stays on.
    advanced_->temporalNoiseLevelSlider->setPreciseValue(50);
    EXPECT_FLOAT_EQ(preset().current.temporalNoiseLevel, 1.5f);
    EXPECT_EQ(preset().current.spatialFilterOn, 1);
    advanced_->noiseLevelCheckGroup->toggleButton()->click();
    EXPECT_EQ(page_->previewMode(), kFinalResultPreview);
    EXPECT_TRUE(advanced_->spatialFilterGroup->isChecked());
}

TEST_F(SidePanelsWindowTest, EnteringBeginnerModeConvertsWithOneEntry) {
    advancedMode();
    UserFilterParameters s = preset().current;
    s.temporalNoiseLevel = 2.0f;
    preset().setCurrent(s, false);
    // Counted after the preset was written directly, so the difference is the conversion alone.
    const size_t entries = undoCount();
    window_->setEditorMode(kBeginnerMode);
    EXPECT_TRUE(simple_->isVisible());
    ASSERT_EQ(undoCount(), entries + 1);
    EXPECT_EQ(lastUndoText(), QStringLiteral("Undo convert settings to Beginner Mode"));
    EXPECT_FLOAT_EQ(preset().current.temporalNoiseLevel, PreviewPageSidePanel::currentDefaults().temporalNoiseLevel);
    // The beginner panel's own button must bring back the 2.0 that the conversion replaced.
    simple_->undoButton->click();
    EXPECT_FLOAT_EQ(preset().current.temporalNoiseLevel, 2.0f);
}

}  // namespace
}  // namespace brelka
