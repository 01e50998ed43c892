/*
 * Keeps the editor routine in one atomic pointer and calls it on a task.
 */
#include "host/tasks/editor_runner.h"

#include "host/tasks/zk_task.h"

#include <atomic>

namespace brelka {

namespace {
std::atomic<RunEditorFunction> installed{nullptr};
}

RunEditorFunction setRunEditorFunction(RunEditorFunction run) { return installed.exchange(run); }

RunEditorFunction runEditorFunction() { return installed.load(); }

void runEditor(ZkTask& task) {
    task.setEditorValues(0, task.startPage());
    // Loaded once, so the pointer tested is the one called.
    if (RunEditorFunction run = installed.load()) run(task);
}

}  // namespace brelka
