// The editor tests' environment: a temporary settings folder named by "Ts5PR_QX_PATH", the
// preferences object (with cross-process names of this process only) and the application
// layer started, for the scope of one test; and tasks over the synthetic task frames, with
// or without a ready noise profile.
//
//   EditorEnvironment env;
//   EditorTask t = env.makeTask({.depth = ImageBitDepth::UInt16});
//   t.task->setWorkingImageIndex(8);
#pragma once

#include "app/application.h"
#include "host/tasks/zk_task.h"
#include "tools/task-frames/task_frames.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace brelka::test {

// A real task over its own frames (the frames live as long as the task).
struct EditorTask {
    std::unique_ptr<synthetic::TaskFrames> frames;
    std::unique_ptr<ZkTask> task;
};

class EditorEnvironment {
public:
    EditorEnvironment();
    ~EditorEnvironment();
    EditorEnvironment(const EditorEnvironment&) = delete;
    EditorEnvironment& operator=(const EditorEnvironment&) = delete;

    QString settingsFolder() const { return folder_.path(); }
    BrelkaVideoOptions& options() { return *applicationOptions(); }

    // A task over frames made with `options`; with `readyProfile` its current profile
    // variant holds the profile built from the central frame's flat region.
    static EditorTask makeTask(const synthetic::TaskFramesOptions& options = {}, bool readyProfile = true);

private:
    QTemporaryDir folder_;
    QByteArray savedFolderVariable_;
    bool hadFolderVariable_ = false;
};

}  // namespace brelka::test
