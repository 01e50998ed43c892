// The motion noise floor of a noise profile: how much a small local search improves the
// match of unrelated 16 x 16 and 32 x 32 blocks of the profile's frame, per pyramid level.
// The motion search treats an improvement below it as noise. Blocks are paired with blocks
// of a copy of the detail level rotated by 180 degrees, so that no pair shares content.
#pragma once

#include "engine/core/image.h"
#include "engine/core/noise_model.h"

#include <cstdint>
#include <span>

namespace brelka {

class GrowingMemoryStack;

// The seed of the position generator, so that estimates are repeatable.
inline constexpr uint32_t kMotionFloorSeed = 0x7495F1A5u;

// out[0..15]: the mean gain of 16 x 16 blocks searched within 2 pixels, per level;
// out[16..31]: 32 x 32 blocks within 1 pixel. Levels after the last halve from level to
// level; a frame smaller than 16 x 16 gives zeros.
void estimateMotionNoiseFloor(const Image& frame, std::span<float, 2 * kMotionLevels> out, GrowingMemoryStack& stack);

// The same into the profile record's floors.
void estimateMotionNoiseFloor(const Image& frame, MotionNoiseFloors& floors, GrowingMemoryStack& stack);

}  // namespace brelka
