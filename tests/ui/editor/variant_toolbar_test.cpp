// The variant toolbar on the test editor window over the fixture task, and the vertical scroll
// panel's held button.
#include "ui/editor/variant_toolbar.h"

#include "host/tasks/zk_task.h"
#include "tools/uiauto/ui_automation.h"
#include "ui/editor/support/editor_environment.h"
#include "ui/editor/support/test_editor_window.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/sidepanel/draggable_scroll_area.h"
#include "ui/widgets/sidepanel/side_panel_scroll_area.h"

#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace brelka {
namespace {

using test::EditorEnvironment;
using test::TestEditorWindow;

// Tests call attach() themselves instead of finding a toolbar ready, so they can choose the page
// and prepare the variants first. Until then toolbar_ is null and switchButton() must not be used.
class VariantToolbarTest : public ::testing::Test {
protected:
    void attach(int pageIndex) {
        toolbar_ = new VariantToolbar(&window_);
        // The window owns the toolbar from here on; toolbar_ only points to it.
        window_.setCentralWidget(toolbar_);
        toolbar_->attach(&window_, pageIndex);
        window_.setTask(task_.task.get());
        window_.show();
    }
    void addVariants(int count) {
        // The copies go straight into the task, with no variant manager involved, so the window is
        // told to refresh its controls afterwards.
        for (int i = 0; i < count; ++i) task_.task->duplicateVariant(&task_.task->currentPreset(), 2);
        window_.updateControlsState();
    }
    // The index counts from 0 while the labels count from 1: switchButton(3) reads "Variant #4".
    // at() requires an index within the list.
    SquareButton* switchButton(int i) const { return toolbar_->variantButtons().at(i).switchButton; }

    EditorEnvironment env_;
    TestEditorWindow window_;
    test::EditorTask task_ = EditorEnvironment::makeTask();
    VariantToolbar* toolbar_ = nullptr;
};

TEST_F(VariantToolbarTest, AddAndRemoveButtonsFollowTheVariantCount) {
    attach(kPreviewPage);
    EXPECT_EQ(toolbar_->titleLabel()->text(), QStringLiteral("Profile and Preset:"));
    // An ASSERT, since the next line reads entry 0 and must not run on an empty list.
    ASSERT_EQ(toolbar_->variantButtons().size(), 1);
    EXPECT_FALSE(toolbar_->variantButtons()[0].removeButton->isEnabled());
    EXPECT_TRUE(toolbar_->addButton()->isEnabled());
    EXPECT_EQ(toolbar_->addButton()->toolTip(), QStringLiteral("Make a new variant of filtration"));

    // Three copies make four variants, the count at which the add button goes off and its tooltip
    // changes to the reason.
    addVariants(3);
    ASSERT_EQ(toolbar_->variantButtons().size(), 4);
    EXPECT_EQ(switchButton(3)->text(), QStringLiteral("Variant #4"));
    EXPECT_FALSE(toolbar_->addButton()->isEnabled());
    EXPECT_EQ(toolbar_->addButton()->toolTip(),
              QStringLiteral("Maximum number of variants exceeded - remove one or more to make a new variant"));
    EXPECT_TRUE(toolbar_->variantButtons()[0].removeButton->isEnabled());
    // The records sit side by side, 4 pixels apart, the remove button inside each frame.
    const VariantToolbar::VariantRecord& first = toolbar_->variantButtons()[0];
    const VariantToolbar::VariantRecord& second = toolbar_->variantButtons()[1];
    EXPECT_EQ(second.frame->x(), first.frame->width() + 4);
    // With a switch button 80 pixels wide the remove button starts at x 79.
    EXPECT_EQ(first.removeButton->x(), first.switchButton->width() - 1);
    // The container's own x is part of the sum: a container at x 90 and 200 pixels wide puts the
    // add button at 294.
    EXPECT_EQ(toolbar_->addButton()->x(), toolbar_->buttonsContainer()->x() + toolbar_->buttonsContainer()->width() + 4);

    // The click changes the list of records, so the references first and second, which point into
    // it, are not used after this line.
    EXPECT_TRUE(uiauto::click(toolbar_->variantButtons()[1].removeButton));
    EXPECT_EQ(task_.task->variantCount(), 3);
    EXPECT_EQ(toolbar_->variantButtons().size(), 3);
    EXPECT_TRUE(toolbar_->addButton()->isEnabled());
}

TEST_F(VariantToolbarTest, InputAndOutputPagesAreInactive) {
    for (int page : {kInputPage, kOutputPage}) {
        VariantToolbar toolbar;
        // attach() alone is called, without setting a task on the window, so the checks read the
        // state a toolbar has right after it is attached. Each toolbar is destroyed at the end of
        // its round while the window lives on.
        toolbar.attach(&window_, page);
        EXPECT_FALSE(toolbar.isActive());
        EXPECT_FALSE(toolbar.titleLabel()->isEnabled());
        EXPECT_FALSE(toolbar.buttonsContainer()->isEnabled());
        EXPECT_FALSE(toolbar.addButton()->isEnabled());
    }
}

TEST_F(VariantToolbarTest, AVariantWithoutAReadyProfileCannotBeShownOnTheFilterPage) {
    addVariants(1);
    task_.task->profileVariant(1).profile.noiseModel.built = 0;
    // The copy left index 1 active. Index 0 is made current before the toolbar is attached, so the
    // variant without a ready profile is the one to switch to, not the one shown.
    task_.task->activateVariant(0);
    attach(kPreviewPage);
    EXPECT_FALSE(switchButton(1)->isEnabled());
    EXPECT_EQ(switchButton(1)->toolTip(), QStringLiteral("Cannot activate this variant as noise profile is not ready for it"));
    EXPECT_TRUE(switchButton(0)->toolTip().isEmpty());

    VariantToolbar profileBar;
    profileBar.attach(&window_, kProfilePage);
    // The same task is set a second time so that the toolbar attached just above gets its two
    // variants as well.
    window_.setTask(task_.task.get());
    ASSERT_EQ(profileBar.variantButtons().size(), 2);
    // The variant barred on the filter page can still be chosen on the profile page.
    EXPECT_TRUE(profileBar.variantButtons()[1].switchButton->isEnabled());
    EXPECT_EQ(profileBar.titleLabel()->text(), QStringLiteral("Device Noise Profile:"));
}

TEST_F(VariantToolbarTest, HoldingTheRightButtonShowsAVariantForTheTimeBeing) {
    addVariants(1);
    task_.task->activateVariant(0);
    attach(kPreviewPage);
    // Press and release are sent separately, so the state while the button is held can be checked
    // in between.
    QTest::mousePress(switchButton(1), Qt::RightButton);
    EXPECT_EQ(task_.task->comparedVariantIndex(), 1);
    EXPECT_TRUE(switchButton(1)->isChecked());
    EXPECT_FALSE(switchButton(0)->isChecked());
    QTest::mouseRelease(switchButton(1), Qt::RightButton);
    // -1 means that no variant is being compared. The current index is still 0, so holding the
    // button showed variant 2 without activating it.
    EXPECT_EQ(task_.task->comparedVariantIndex(), -1);
    EXPECT_EQ(task_.task->currentVariantIndex(), 0);
    EXPECT_TRUE(switchButton(0)->isChecked());
    EXPECT_FALSE(switchButton(1)->isChecked());
}

TEST_F(VariantToolbarTest, ClickingTheActiveVariantGoesBackToThePreviousOne) {
    addVariants(1);  // variant 2 is active now, variant 1 before it
    attach(kPreviewPage);
    ASSERT_EQ(task_.task->currentVariantIndex(), 1);
    // Index 1 is active, so this click goes back to index 0. The second click on the same button
    // finds it inactive and activates index 1 in the usual way.
    EXPECT_TRUE(uiauto::click(switchButton(1)));
    EXPECT_EQ(task_.task->currentVariantIndex(), 0);
    EXPECT_TRUE(switchButton(0)->isChecked());
    EXPECT_TRUE(uiauto::click(switchButton(1)));
    EXPECT_EQ(task_.task->currentVariantIndex(), 1);
}

TEST(VerticalScrollPanel, AHeldButtonKeepsScrolling) {
    VerticalScrollPanel panel;
    EXPECT_EQ(panel.scrollDownButton->autoRepeatInterval(), 70);
    EXPECT_EQ(panel.scrollUpButton->direction(), 0);
    EXPECT_EQ(panel.scrollDownButton->direction(), 1);
    // The panel's builder grows the content by the rows it adds; here one tall content.
    panel.scrollAreaWidgetContents->setFixedHeight(1500);
    panel.show();
    QScrollBar* bar = panel.scrollArea->verticalScrollBar();
    // Without a range to scroll, the held button could not move the bar, so the press waits until
    // the layout has given one.
    ASSERT_TRUE(uiauto::waitFor([bar] { return bar->maximum() > 0; }, 30000));
    const int start = bar->value();
    QTest::mousePress(panel.scrollDownButton, Qt::LeftButton);
    int steps = 0;
    int last = start;
    EXPECT_TRUE(uiauto::waitFor(
        [&] {
            // Counts changes of the bar's value as seen at each poll; several moves between two
            // polls count as one. Three changes are required because a single one could come from
            // the press itself, without any repeat.
            if (bar->value() != last) {
                ++steps;
                last = bar->value();
            }
            return steps >= 3;
        },
        5000));
    // Ends the repeat before the panel is destroyed; the last check then confirms that the
    // movement went down, to a larger value.
    QTest::mouseRelease(panel.scrollDownButton, Qt::LeftButton);
    EXPECT_GT(bar->value(), start);
}

}  // namespace
}  // namespace brelka
