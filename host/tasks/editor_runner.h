// The editor window's modal run on a task. The plug-in module installs the editor library's
// open routine at load; until one is installed, a run ends at once as a window closed
// without applying.
#pragma once

namespace brelka {

class ZkTask;

// Runs the editor window modally on `task` and returns when it has closed; the task's
// applied flag tells whether the user applied.
using RunEditorFunction = void (*)(ZkTask& task);

// Installs `run` (null removes it); answers the previous one.
RunEditorFunction setRunEditorFunction(RunEditorFunction run);
RunEditorFunction runEditorFunction();

// Runs the installed editor on the task; without one the task's applied flag is cleared.
void runEditor(ZkTask& task);

}  // namespace brelka
