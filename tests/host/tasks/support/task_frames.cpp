/*
 * Paints a clip of synthetic frames, one per slot, and can measure a noise profile on the central
 * one. The constructor walks the slots: a missing slot is skipped, a placeholder becomes an
 * allocated frame of zeros, and the remaining slots go to fillFrame. One array owns the frames and
 * a second holds plain pointers to them, so those pointers are valid only while this object lives.
 * The profile comes last because it is measured on the finished central frame.
 */
#include "host/tasks/support/task_frames.h"

#include "engine/core/user_filter_parameters.h"
#include "engine/profile/building/profile_build.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/support/sample_frames.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace brelka::test {

namespace {

bool contains(const std::vector<int>& list, int slot) { return std::find(list.begin(), list.end(), slot) != list.end(); }

void fillFrame(ImageIO& frame, const TaskFramesOptions& options, int slot) {
    const int64_t w = TaskFrames::kWidth, h = TaskFrames::kHeight;
    frame.Allocate(w, h, options.depth, false);
    const QRect flat = TaskFrames::flatRegion();
    // Slot 7 is seeded with 1007, slot 8 with 1008: the noise differs between slots yet repeats
    // from run to run.
    std::mt19937 rng(static_cast<uint32_t>(1000 + slot));
    std::normal_distribution<float> normal(0.0f, 1.0f);
    const float flatSigma = options.sigma * (slot == options.noisiestSlot ? 1.5f : 1.0f);
    for (int64_t y = 0; y < h; ++y) {
        // The scene moves one pixel per slot; the odd rows of an interlaced frame half a
        // pixel further (rounded: one more pixel every second slot).
        const int64_t shift = slot + (options.interlaced && (y & 1) != 0 ? (slot + 1) / 2 : 0);
        for (int64_t x = 0; x < w; ++x) {
            const bool inFlat = flat.contains(static_cast<int>(x), static_cast<int>(y));
            for (int c = 0; c < 3; ++c) {
                // Either branch draws one normal value per sample. The flat levels are 120, 126
                // and 132 for the three planes.
                float v = inFlat ? 120.0f + 6.0f * c + flatSigma * normal(rng)
                                 : 100.0f + 8.0f * c + sample_frames::texture(x + shift + 7 * c, y, 45.0f) +
                                       options.sigma * normal(rng);
                v = std::clamp(v, 0.0f, 255.0f);
                const int64_t i = y * w + x;
                switch (options.depth) {
                    case ImageBitDepth::UInt8: frame.planeAs<uint8_t>(c)[i] = static_cast<uint8_t>(std::lround(v)); break;
                    case ImageBitDepth::UInt16:
                        // 255 * 257 = 65535, so the 8-bit range fills the 16-bit one exactly.
                        frame.planeAs<uint16_t>(c)[i] = static_cast<uint16_t>(std::lround(v * 257.0f));
                        break;
                    case ImageBitDepth::Float: frame.planeAs<float>(c)[i] = v; break;
                }
            }
        }
    }
    frame.InvalidateHashes();
}

}  // namespace

TaskFrames::TaskFrames(const TaskFramesOptions& options) {
    for (int slot = 0; slot < ZkTask::kFrameCount; ++slot) {
        if (contains(options.missing, slot)) continue;
        auto frame = std::make_unique<ImageIO>();
        if (contains(options.placeholders, slot)) {
            frame->Allocate(kWidth, kHeight, options.depth, false);
            frame->FillZero();
        } else {
            fillFrame(*frame, options, slot);
        }
        // The plain pointer must be taken before the move below empties the local owner.
        frames[static_cast<size_t>(slot)] = frame.get();
        owned[static_cast<size_t>(slot)] = std::move(frame);
    }
    const ImageIO* central = frames[ZkTask::kCentralFrame];
    if (!options.buildProfile || central == nullptr || central->ContentHash() == 1) return;
    FilterInstance instance;
    instance.setProfile(&profile);
    instance.setSettings(&factoryDefaultSettings());
    const QRect flat = flatRegion();
    Image area;
    // The source image is recorded only after both the crop and the build succeeded.
    if (central->CropConvert(flat.x(), flat.y(), flat.width(), flat.height(), area, central->bitDepth()) &&
        buildProfile(instance, area, true) == 1)
        profile.setSourceImage(*central, true);
}

}  // namespace brelka::test
