/*
 * Builds a row of synthetic frames for consecutive slots, with a still, flat area for measuring
 * noise and moving texture beside it. The options can leave slots out, blank them, repeat them or
 * change their width. Frames are made in slot order because a repeat copies its predecessor. If
 * asked, a noise profile is then built from the flat area of the central frame.
 */
#include "tools/task-frames/task_frames.h"

#include "engine/core/user_filter_parameters.h"
#include "engine/profile/building/profile_build.h"
#include "engine/profile/filter_instance.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace brelka::synthetic {

namespace {

bool contains(const std::vector<int>& list, int slot) { return std::find(list.begin(), list.end(), slot) != list.end(); }

// Detail that the noise analysis must not take for noise: patches of random levels with
// sharp edges (cells of 23 x 17 pixels) and a ripple whose strength varies over the frame.
float texture(int64_t x, int64_t y, float amplitude) {
    // Integer division gives all pixels of a cell the same number: x = 0 to 22 share one column,
    // 23 starts the next. The multiplication scatters it and the top 8 bits become a level from
    // -0.5 to 0.5.
    const uint32_t cell = static_cast<uint32_t>((x / 23) * 73856093u) ^ static_cast<uint32_t>((y / 17) * 19349663u);
    const float step = static_cast<float>((cell * 2654435761u) >> 24) / 255.0f - 0.5f;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    // The ripple stays within -1 to 1, so the whole texture stays within 1.5 times the amplitude:
    // 67.5 either way for 45.
    const float ripple = 0.5f * std::sin(0.7f * fx) * (1.0f + std::sin(fy / 13.0f + fx / 29.0f));
    return amplitude * (step + ripple);
}

void fillFrame(ImageIO& frame, const TaskFramesOptions& options, int64_t w, int64_t h, int slot) {
    frame.Allocate(w, h, options.depth, options.mono);
    const FrameRegion flat = TaskFrames::flatRegionOf(w, h);
    // Each slot has its own fixed seed, so its noise differs from its neighbours' but repeats from
    // run to run.
    std::mt19937 rng(static_cast<uint32_t>(1000 + slot));
    std::normal_distribution<float> normal(0.0f, 1.0f);
    // Only the flat area of the noisiest slot gets stronger noise: sigma 4 becomes 6 there and
    // stays 4 in the texture.
    const float flatSigma = options.sigma * (slot == options.noisiestSlot ? 1.5f : 1.0f);
    const int planes = options.mono ? 1 : 3;
    for (int64_t y = 0; y < h; ++y) {
        // The scene moves one pixel per slot; the odd rows of an interlaced frame half a
        // pixel further (rounded: one more pixel every second slot).
        const int64_t shift = slot + (options.interlaced && (y & 1) != 0 ? (slot + 1) / 2 : 0);
        for (int64_t x = 0; x < w; ++x) {
            const bool inFlat = x >= flat.left && x < flat.left + flat.width && y >= flat.top && y < flat.top + flat.height;
            for (int c = 0; c < planes; ++c) {
                float v = inFlat ? 120.0f + 6.0f * c + flatSigma * normal(rng)
                                 : 100.0f + 8.0f * c + texture(x + shift + 7 * c, y, 45.0f) + options.sigma * normal(rng);
                v = std::clamp(v, 0.0f, 255.0f);
                const int64_t i = y * w + x;
                switch (options.depth) {
                    case ImageBitDepth::UInt8: frame.planeAs<uint8_t>(c)[i] = static_cast<uint8_t>(std::lround(v)); break;
                    case ImageBitDepth::UInt16:
                        // The factor 257 maps 255 to exactly 65535. Float frames stay on the
                        // 0..255 scale.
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

FrameRegion TaskFrames::flatRegionOf(int64_t width, int64_t height) {
    // Narrow frames are flat throughout. Wider ones keep 16 textured columns on each side: a width
    // of 640 gives a flat area 608 wide starting at column 16.
    if (width < 64) return {0, 0, width, height};
    return {16, 0, width - 32, height};
}

TaskFrames::TaskFrames(const TaskFramesOptions& options) : width_(options.width), height_(options.height) {
    for (int slot = 0; slot < kFrameCount; ++slot) {
        // Missing wins over the other lists, and a placeholder wins over a repeat.
        if (contains(options.missing, slot)) continue;
        auto frame = std::make_unique<ImageIO>();
        const int64_t w = contains(options.mismatched, slot) ? std::max<int64_t>(1, width_ - 16) : width_;
        const ImageIO* previous = slot > 0 ? frames[static_cast<size_t>(slot - 1)] : nullptr;
        if (contains(options.placeholders, slot)) {
            frame->Allocate(w, height_, options.depth, options.mono);
            frame->FillZero();
        } else if (contains(options.repeated, slot) && previous != nullptr && previous->width() == w) {
            frame->CopyFrom(*previous, false);
        } else {
            fillFrame(*frame, options, w, height_, slot);
        }
        // The plain pointer is taken before the move empties `frame`; `owned` then keeps the image
        // alive at the same address.
        frames[static_cast<size_t>(slot)] = frame.get();
        owned[static_cast<size_t>(slot)] = std::move(frame);
    }
    const ImageIO* central = frames[kCentralFrame];
    if (!options.buildProfile || central == nullptr || central->ContentHash() == 1) return;
    FilterInstance instance;
    instance.setProfile(&profile);
    instance.setSettings(&factoryDefaultSettings());
    const FrameRegion flat = flatRegion();
    Image area;
    // The builder sees only the cropped flat area, but the profile records the whole central frame
    // as its source, and only if both the crop and the build succeed.
    if (central->CropConvert(flat.left, flat.top, flat.width, flat.height, area, central->bitDepth()) &&
        buildProfile(instance, area, true) == 1)
        profile.setSourceImage(*central, true);
}

}  // namespace brelka::synthetic
