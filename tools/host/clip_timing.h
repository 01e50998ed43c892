// Frame rate, field order and the host's time base for a clip.
#pragma once

#include "platform/hostapi/effect_api.h"

#include <cstdint>

namespace brelka::standin {

enum class FieldOrder {
    None,        // progressive: one render per frame
    UpperFirst,  // two renders per frame, the upper field (even rows) first
    LowerFirst,  // two renders per frame, the lower field (odd rows) first
};

struct ClipTiming {
    int32_t fpsNumerator = 25;
    int32_t fpsDenominator = 1;
    FieldOrder fieldOrder = FieldOrder::None;
};

// Host times for a clip: one frame lasts frameStep ticks of 1 / scale seconds, one field
// half of that. Steps are at least 100 ticks, so an effect's small offsets (a hundredth of
// a step) stay inside the frame they aim at.
struct TimeBase {
    platform::hostapi::TimeScale scale = 0;
    platform::hostapi::TimeValue frameStep = 0;
    platform::hostapi::TimeValue fieldStep = 0;
    platform::hostapi::TimeValue duration = 0;

    // Throws HostError for a bad frame rate or a clip too long for 32-bit times.
    static TimeBase of(const ClipTiming& timing, int32_t frameCount);

    // The frame at time t given in 1 / timeScale seconds (floor; may lie outside the clip),
    // and for interlaced clips which of its two fields (0 first, 1 second).
    struct Position {
        int64_t frame = 0;
        int32_t field = 0;
    };
    Position at(platform::hostapi::TimeValue t, platform::hostapi::TimeScale timeScale) const;
};

// The rows (0 even, 1 odd) of the field rendered `fieldIndex`-th (0 first, 1 second).
inline int32_t fieldParity(FieldOrder order, int32_t fieldIndex) {
    const int32_t first = order == FieldOrder::LowerFirst ? 1 : 0;
    return fieldIndex == 0 ? first : 1 - first;
}

}  // namespace brelka::standin
