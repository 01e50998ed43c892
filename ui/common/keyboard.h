// The modifier keys held in the current system event.
#pragma once

namespace brelka {

// False when there is no current event (no interface application).
bool isCommandKeyDown();
bool isShiftKeyDown();

}  // namespace brelka
