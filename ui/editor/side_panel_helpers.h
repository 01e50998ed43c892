// Small helpers of the side panels: set-if-changed for building filter parameters from the
// controls, and the scroll buttons of a side panel's vertical scroll panel.
#pragma once

class SidePanelScrollArea;

namespace brelka {

// When `value` differs from `target` (for float also when either is not a number), `target`
// takes it and `changed` becomes true; otherwise nothing happens.
void setIfChanged(float& target, float value, bool& changed);
void setIfChanged(int& target, int value, bool& changed);
void setIfChanged(bool& target, bool value, bool& changed);

// The area's parent's parent is its VerticalScrollPanel: its up and down buttons are enabled
// exactly when the area can scroll that way. Anything else is left alone.
void updateScrollButtons(::SidePanelScrollArea* area);

}  // namespace brelka
