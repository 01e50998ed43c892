// What the motion compensator needs of the filter instance that drives it. The filter
// instance lives above this library, so it hands itself over through this interface.
//
// Every operation may be called from several worker threads at once (and from the frame
// feed's thread while a render waits for its frames); implementations only read.
#pragma once

#include "engine/core/noise_model.h"
#include "engine/core/validated_settings.h"

#include <array>
#include <cstdint>

namespace brelka {

// What blockNoiseLevels reads for one pyramid level, for the device road: per plane a table
// of 257 noise variances indexed by the block mean (rounded, clamped to 0..256) and the
// plane's weight (its noise level s entering as s x s x 0.0625 for planes 0 and 2 and
// s x s x 0.25 for plane 1). The level's sigma is
// sqrt(max(w2 t2[m2] + w0 t0[m0] + w1 t1[m1], 0) / (w2 + w1 + w0)), 0 when the weights sum
// to no positive value.
struct MotionNoiseTables {
    static constexpr int kEntries = 257;
    std::array<std::array<float, kEntries>, 3> variance{};
    std::array<float, 3> weight{};
};

class MotionInstance {
public:
    virtual ~MotionInstance() = default;

    // The filter settings of the job: motion scale and mode, level scales, smoothing.
    virtual const ValidatedSettings& filterSettings() = 0;
    // The motion noise floors of the working noise profile.
    virtual const MotionNoiseFloors& motionNoiseFloors() = 0;
    // A hash of the working noise profile; analyses are cached per frame content and
    // profile, so the hash must change whenever the profile does.
    virtual uint64_t noiseProfileHash() = 0;
    // The noise level of `count` blocks whose mean levels (0..255) in planes 0, 1 and 2 are
    // mean0[i], mean1[i] and mean2[i], for the frequency band of pyramid level `level`;
    // out[i] receives the level's noise sigma on the 0..255 scale.
    virtual void blockNoiseLevels(const float* mean0, const float* mean1, const float* mean2, int64_t count,
                                  int64_t level, float* out) = 0;
    // The tables behind blockNoiseLevels for pyramid level `level`; false when the instance
    // has none to give (the device road then cannot measure block noise).
    virtual bool motionNoiseTables(int64_t level, MotionNoiseTables& out) {
        (void)level;
        (void)out;
        return false;
    }
    // The configured number of CPU threads of the filter stages (at least 1).
    virtual int64_t cpuThreadCount() = 0;
};

}  // namespace brelka
