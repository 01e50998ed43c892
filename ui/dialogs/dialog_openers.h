// Puts the openers of this target's dialogs into the interface's hook record
// (ui/common/hooks.h), so that the editor window, which sits below this target, can run
// them. The module does so at load; tests that drive the editor may do the same.
#pragma once

namespace brelka {

void installDialogOpeners();

}  // namespace brelka
