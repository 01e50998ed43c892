// The stage context of a filtering job: what every stage of the job and the device lease
// need to know of the frame set and the settings. Built once per job, read by the stages.
//
//   StageContext context;
//   createSpatialStageContext(context, source, settings.spatialQualityMode, instance.tileOverlap(), false);
//   // or, with neighbour frames in engine order (central, +1, -1, ..., +r, -r):
//   createTemporalStageContext(context, frames, radius, lumaOnly, estimateNoise, mode, sizeClass, overlap,
//                              noiseImages);
#pragma once

#include "engine/filter/block_matching/sad_analysis.h"

#include <array>
#include <cstdint>
#include <span>

namespace brelka {

class Image;

// The largest frame set a context holds: the central frame and ten neighbours on each side.
inline constexpr int64_t kMaxStageFrames = 21;

class StageContext {
public:
    StageContext() { patterns_.reset(); }

    // The frames in engine order, the central frame first.
    std::span<const Image* const> frames() const { return {frames_.data(), static_cast<size_t>(frameCount_)}; }
    const Image* centralFrame() const { return frameCount_ > 0 ? frames_[0] : nullptr; }
    int64_t temporalRadius() const { return temporalRadius_; }
    bool lumaOnly() const { return lumaOnly_; }
    bool noiseEstimation() const { return noiseEstimation_; }
    int64_t mode() const { return mode_; }
    int64_t sizeClass() const { return sizeClass_; }
    int64_t tileOverlap() const { return tileOverlap_; }
    bool noiseImages() const { return noiseImages_; }
    // The frame set's repeated-pattern analysis for the block-matching stage: not analysed
    // when the context is made; the job analyses the frame before its spatial stage
    // (analyseFramePatterns) and every tile and level reads it.
    const SADAnalysis& patterns() const { return patterns_; }
    SADAnalysis& patterns() { return patterns_; }

private:
    friend void createSpatialStageContext(StageContext&, const Image&, int64_t, int64_t, bool);
    friend void createTemporalStageContext(StageContext&, std::span<const Image* const>, int64_t, bool, bool,
                                           int64_t, int64_t, int64_t, bool);

    std::array<const Image*, kMaxStageFrames> frames_{};
    int64_t frameCount_ = 0;
    int64_t temporalRadius_ = 0;
    bool lumaOnly_ = false;
    bool noiseEstimation_ = false;
    int64_t mode_ = 0;
    int64_t sizeClass_ = 0;
    int64_t tileOverlap_ = 0;
    bool noiseImages_ = false;
    SADAnalysis patterns_;
};

// A job without neighbour frames: the source alone, radius 0, the settings' size value as
// the size class, no luma-only or noise-estimation flag.
void createSpatialStageContext(StageContext& context, const Image& source, int64_t sizeValue, int64_t tileOverlap,
                               bool noiseImages);

// A job with neighbour frames. The radius is limited to what the frame list holds
// ((count - 1) / 2, at most 10, never negative); frames beyond 1 + 2 x radius are not kept.
// A null frame or an empty list is reported ("Assertion failed"): a null neighbour leaves
// the central frame alone (radius 0), an empty list or a null central frame no frame.
void createTemporalStageContext(StageContext& context, std::span<const Image* const> frames, int64_t temporalRadius,
                                bool lumaOnly, bool noiseEstimation, int64_t mode, int64_t sizeClass,
                                int64_t tileOverlap, bool noiseImages);

}  // namespace brelka
