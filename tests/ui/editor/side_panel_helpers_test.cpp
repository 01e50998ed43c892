/*
 * Checks two side panel helpers: an assignment that raises a flag when the value differs, and the
 * refresh of a scroll panel's two arrow buttons. The first runs on plain locals; the second runs
 * on a shown panel whose buttons are compared at both ends of the scroll range.
 */
#include "ui/editor/side_panel_helpers.h"

#include "tools/uiauto/ui_automation.h"
#include "ui/editor/variant_toolbar.h"
#include "ui/widgets/sidepanel/draggable_scroll_area.h"
#include "ui/widgets/sidepanel/side_panel_scroll_area.h"

#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brelka {
namespace {

TEST(SetIfChanged, ReportsRealChangesAndAnyNotANumber) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    bool changed = false;
    float f = 1.5f;
    setIfChanged(f, 1.5f, changed);
    EXPECT_FALSE(changed);
    setIfChanged(f, 2.0f, changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(f, 2.0f);
    // Cleared by hand before the next case, since a true left over from the step before would
    // satisfy EXPECT_TRUE by itself.
    changed = false;
    float n = nan;
    // NaN compares unequal even to itself, so storing NaN over NaN still counts as a change.
    setIfChanged(n, nan, changed);
    EXPECT_TRUE(changed);
    changed = false;
    setIfChanged(f, nan, changed);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(std::isnan(f));

    changed = false;
    int i = 3;
    setIfChanged(i, 3, changed);
    EXPECT_FALSE(changed);
    setIfChanged(i, 4, changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(i, 4);
    changed = false;
    bool b = true;
    setIfChanged(b, true, changed);
    EXPECT_FALSE(changed);
    setIfChanged(b, false, changed);
    EXPECT_TRUE(changed);
    EXPECT_FALSE(b);
}

TEST(UpdateScrollButtons, FollowTheAreasWayUpAndDown) {
    VerticalScrollPanel panel;
    panel.scrollAreaWidgetContents->setFixedHeight(1500);
    panel.show();
    QScrollBar* bar = panel.scrollArea->verticalScrollBar();
    // The range may only be known once the event loop has run the layout. With a maximum of 0 the
    // top and the bottom would be the same position and the checks below would mean nothing.
    ASSERT_TRUE(uiauto::waitFor([bar] { return bar->maximum() > 0; }, 30000));
    updateScrollButtons(panel.scrollArea);
    EXPECT_FALSE(panel.scrollUpButton->isEnabled());
    EXPECT_TRUE(panel.scrollDownButton->isEnabled());
    bar->setValue(bar->maximum());
    updateScrollButtons(panel.scrollArea);
    EXPECT_TRUE(panel.scrollUpButton->isEnabled());
    EXPECT_FALSE(panel.scrollDownButton->isEnabled());
    // An area outside a scroll panel is left alone.
    ::SidePanelScrollArea loose;
    updateScrollButtons(&loose);
    updateScrollButtons(nullptr);
}

}  // namespace
}  // namespace brelka
