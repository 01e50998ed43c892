/*
 * Copies control values into parameters and records in one shared flag whether anything differed,
 * and brings a side panel's two scroll buttons into line with its scroll area. The flag is raised
 * here but not lowered, so a caller clears it once, passes it through a run of calls and tests it
 * at the end.
 */
#include "ui/editor/side_panel_helpers.h"

#include "ui/editor/variant_toolbar.h"
#include "ui/widgets/sidepanel/draggable_scroll_area.h"
#include "ui/widgets/sidepanel/side_panel_scroll_area.h"

#include <cmath>

namespace brelka {
namespace {

template <typename T>
void assignIfDifferent(T& target, T value, bool differs, bool& changed) {
    if (!differs) return;
    target = value;
    changed = true;
}

}  // namespace

void setIfChanged(float& target, float value, bool& changed) {
    assignIfDifferent(target, value, std::isnan(target) || std::isnan(value) || target != value, changed);
}

void setIfChanged(int& target, int value, bool& changed) { assignIfDifferent(target, value, target != value, changed); }

void setIfChanged(bool& target, bool value, bool& changed) { assignIfDifferent(target, value, target != value, changed); }

void updateScrollButtons(::SidePanelScrollArea* area) {
    if (area == nullptr || area->parentWidget() == nullptr) return;
    auto* panel = qobject_cast<VerticalScrollPanel*>(area->parentWidget()->parentWidget());
    // The cast also gives null for a missing grandparent, so an area that is nested differently
    // ends here.
    if (panel == nullptr) return;
    panel->scrollUpButton->setEnabled(area->canScrollUp());
    panel->scrollDownButton->setEnabled(area->canScrollDown());
}

}  // namespace brelka
