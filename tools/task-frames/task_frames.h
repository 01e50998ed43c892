// Synthetic frames of an effect instance as the host hands them to a task: fifteen frames
// (320 x 240 unless set) of a textured scene that moves slightly from slot to slot, with a
// flat region of known noise, in 8-bit, 16-bit or float, colour or mono, optionally
// interlaced (the odd rows a half-step later). Chosen slots can be placeholders
// (zero-filled, fingerprint 1), missing, a repeat of the slot before them, or of another
// size than the central frame. A profile is built from the flat region of the central
// frame, with that frame recorded as its source.
//
// The task and editor tests and the interface gallery's editor scenes share these frames.
//
//   TaskFrames clip({.depth = ImageBitDepth::UInt16, .missing = {0, 1}});
//   task.setVideoFrames(clip.frames);
#pragma once

#include "engine/core/device_noise_profile.h"
#include "engine/core/image_io.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace brelka::synthetic {

struct TaskFramesOptions {
    ImageBitDepth depth = ImageBitDepth::UInt8;
    bool interlaced = false;
    bool mono = false;
    int64_t width = 320;
    int64_t height = 240;
    std::vector<int> placeholders;
    std::vector<int> missing;
    // Slots that hold the same samples as the slot before them (a repeated frame).
    std::vector<int> repeated;
    // Slots whose frame is 16 pixels narrower than the others.
    std::vector<int> mismatched;
    float sigma = 5.0f;
    // A slot whose flat region is 1.5 times as noisy (-1: none).
    int noisiestSlot = -1;
    bool buildProfile = true;
};

// A rectangle of pixels (left, top, width, height).
struct FrameRegion {
    int64_t left = 0;
    int64_t top = 0;
    int64_t width = 0;
    int64_t height = 0;
};

class TaskFrames {
public:
    static constexpr int kFrameCount = 15;
    static constexpr int kCentralFrame = 7;
    // The default frame size.
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    explicit TaskFrames(const TaskFramesOptions& options = {});

    // The flat region of a frame of the given size: 16 pixels in from the left and right
    // edges, all rows (the whole frame when it is narrower than 64 pixels).
    static FrameRegion flatRegionOf(int64_t width, int64_t height);
    FrameRegion flatRegion() const { return flatRegionOf(width_, height_); }
    int64_t width() const { return width_; }
    int64_t height() const { return height_; }

    std::array<ImageIO*, kFrameCount> frames{};
    std::array<std::unique_ptr<ImageIO>, kFrameCount> owned;
    // Built from the central frame's flat region (empty without buildProfile, or when the
    // region is too small to build from).
    DeviceNoiseProfile profile;

private:
    int64_t width_;
    int64_t height_;
};

}  // namespace brelka::synthetic
