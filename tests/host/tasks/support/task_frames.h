// The task tests' frames: fifteen synthetic 320 x 240 frames of a textured scene that moves
// slightly from slot to slot, with a flat region of known noise, in 8-bit, 16-bit or float,
// optionally interlaced (the odd rows a half-step later); chosen slots can be placeholders
// (zero-filled, fingerprint 1) or missing. A profile is built from the flat region of the
// central frame, with that frame recorded as its source.
#pragma once

#include "engine/core/device_noise_profile.h"
#include "engine/core/image_io.h"
#include "host/tasks/zk_task.h"

#include <QRect>

#include <array>
#include <memory>
#include <vector>

namespace brelka::test {

struct TaskFramesOptions {
    ImageBitDepth depth = ImageBitDepth::UInt8;
    bool interlaced = false;
    std::vector<int> placeholders;
    std::vector<int> missing;
    float sigma = 5.0f;
    // A slot whose flat region is 1.5 times as noisy (-1: none).
    int noisiestSlot = -1;
    bool buildProfile = true;
};

class TaskFrames {
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    // The flat region, the same in every frame.
    static QRect flatRegion() { return QRect(16, 0, 288, 240); }

    explicit TaskFrames(const TaskFramesOptions& options = {});

    ZkTask::Frames frames{};
    std::array<std::unique_ptr<ImageIO>, ZkTask::kFrameCount> owned;
    // Built from the central frame's flat region (empty without buildProfile).
    DeviceNoiseProfile profile;
};

}  // namespace brelka::test
