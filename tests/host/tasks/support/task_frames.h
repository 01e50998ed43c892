// The task tests' frames: the synthetic task frames (tools/task-frames) under the tests'
// names, and the flat region as a rectangle of the toolkit.
#pragma once

#include "host/tasks/zk_task.h"
#include "tools/task-frames/task_frames.h"

#include <QRect>

namespace brelka::test {

using TaskFramesOptions = synthetic::TaskFramesOptions;
using TaskFrames = synthetic::TaskFrames;

static_assert(TaskFrames::kFrameCount == ZkTask::kFrameCount && TaskFrames::kCentralFrame == ZkTask::kCentralFrame);

inline QRect flatRect(const synthetic::FrameRegion& r) {
    return QRect(static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.width), static_cast<int>(r.height));
}
inline QRect flatRect(const TaskFrames& clip) { return flatRect(clip.flatRegion()); }
// The flat region of the default frame size.
inline QRect flatRect() { return flatRect(TaskFrames::flatRegionOf(TaskFrames::kWidth, TaskFrames::kHeight)); }

}  // namespace brelka::test
