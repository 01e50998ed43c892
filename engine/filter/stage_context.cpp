/*
 * Fills a StageContext for one job, from a single image or from a frame list with the central
 * frame first. Both functions start by assigning a fresh context, so a reused one keeps nothing of
 * its last job, pattern analysis included. Only frame pointers are stored: the images must outlive
 * the context.
 */
#include "engine/filter/stage_context.h"

#include "engine/runtime/fatal_error.h"

#include <algorithm>

namespace brelka {

void createSpatialStageContext(StageContext& context, const Image& source, int64_t sizeValue, int64_t tileOverlap,
                               bool noiseImages) {
    context = StageContext();
    context.frames_[0] = &source;
    context.frameCount_ = 1;
    context.sizeClass_ = sizeValue;
    context.tileOverlap_ = tileOverlap;
    context.noiseImages_ = noiseImages;
}

void createTemporalStageContext(StageContext& context, std::span<const Image* const> frames, int64_t temporalRadius,
                                bool lumaOnly, bool noiseEstimation, int64_t mode, int64_t sizeClass,
                                int64_t tileOverlap, bool noiseImages) {
    context = StageContext();
    context.lumaOnly_ = lumaOnly;
    context.noiseEstimation_ = noiseEstimation;
    context.mode_ = mode;
    context.sizeClass_ = sizeClass;
    context.tileOverlap_ = tileOverlap;
    context.noiseImages_ = noiseImages;

    int64_t usable = 0;
    while (usable < static_cast<int64_t>(frames.size()) && usable < kMaxStageFrames &&
           frames[static_cast<size_t>(usable)] != nullptr)
        ++usable;
    // Stopping at the 21-frame limit is no error; stopping earlier means that a null frame was
    // met.
    if (usable == 0 || (usable < static_cast<int64_t>(frames.size()) && usable < kMaxStageFrames)) {
        reportFatal(kTitleAssertion, "Stage context without its frames", __func__, __LINE__, 0x5C0E0001,
                    static_cast<uint64_t>(usable));
        if (usable == 0) return;
        temporalRadius = 0;
    }
    // Six usable frames allow a radius of (6 - 1) / 2 = 2, so five are copied and the sixth is
    // dropped.
    const int64_t radius = std::clamp<int64_t>(temporalRadius, 0, (usable - 1) / 2);
    context.temporalRadius_ = radius;
    context.frameCount_ = 1 + 2 * radius;
    std::copy_n(frames.begin(), context.frameCount_, context.frames_.begin());
}

}  // namespace brelka
