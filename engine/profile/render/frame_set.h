// Frame sets: the central frame and its temporal neighbours that every temporal job
// filters, and the check that all of them agree.
//
// A set of radius r holds 2r + 1 frames. Callers hand it over in time order (the caller's
// order): index 0 is the frame r steps back, index r the central frame, index 2r the frame
// r steps ahead. Every stage works in the engine's order instead: position 0 is the
// central frame, then +1, -1, +2, -2, ..., +r, -r, so neighbour d (1 <= d <= r) sits at
// positions 2d - 1 (later) and 2d (earlier).
//
//   std::array<Image*, kMaxFrameSetSize> engine{};
//   if (validateFrameSet(frames, r, "Rendering frame") && toEngineOrder(frames, r, engine))
//       ...  // engine[0] is the central frame
#pragma once

#include <cstdint>
#include <span>

namespace brelka {

class Image;

// The widest set the engine keeps neighbour images for (20 neighbours).
inline constexpr int32_t kMaxFrameSetRadius = 10;
inline constexpr int64_t kMaxFrameSetSize = 2 * kMaxFrameSetRadius + 1;

// 2r + 1, or 1 for a negative radius.
constexpr int64_t frameSetSize(int32_t radius) { return radius < 0 ? 1 : 2 * int64_t{radius} + 1; }

// The time offset held at engine position k: 0, +1, -1, +2, -2, ...
constexpr int64_t engineTimeOffset(int64_t position) {
    return position <= 0 ? 0 : (position % 2 == 1 ? (position + 1) / 2 : -position / 2);
}
// The engine position of a time offset (the inverse of engineTimeOffset).
constexpr int64_t enginePosition(int64_t timeOffset) {
    return timeOffset > 0 ? 2 * timeOffset - 1 : -2 * timeOffset;
}

// Fills the first 2r + 1 entries of `engineOrder` from `callerOrder` (a negative radius
// counts as 0). Answers false, writing nothing, when either span is shorter than the set.
// Missing frames (null entries) stay null.
bool toEngineOrder(std::span<Image* const> callerOrder, int32_t radius, std::span<Image*> engineOrder);

// True when the set in caller's order is usable: every side frame that is present holds
// samples and has the central frame's width, height, mono flag, bit depth, field and
// gamma. A null side entry is a frame missing near the end of a clip and is skipped.
// A radius of 0 or less always passes. The central frame must be present and hold
// samples, and `frames` must hold 2r + 1 entries (a shorter span is reported as a broken
// call and fails).
//
// At the first failure, counted from offset -r upward, a non-null `caller` gets this text
// in the error log (the central frame itself failing shows as side frame 0):
//   "<caller>: Incorrect Input Data.\nCentral Frame (0): Width=.., Height=.., BitDepth=..,
//    Field=.., Gamma=.. \n   Side Frame (<offset>): Width=.., ..."
// The check never throws.
bool validateFrameSet(std::span<Image* const> frames, int32_t radius, const char* caller);

}  // namespace brelka
