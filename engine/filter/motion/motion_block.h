// The per-block record of the motion search: one per 16 x 16 block of a pyramid level,
// in row order of the level's block grid.
#pragma once

#include <cstdint>

namespace brelka {

// The match cost of a block without a valid match.
inline constexpr uint32_t kInvalidSad = 2147483647u;

struct MotionBlock {
    int32_t x = 0;  // origin in the level: min(16 column, width - 16), min(16 row, height - 16)
    int32_t y = 0;
    float vectorX = 0.0f;  // displacement from the central block to the neighbour, level pixels;
    float vectorY = 0.0f;  // before the search it holds the predicted vector
    float candidateX[4] = {};  // the four parent candidates (doubled parent vectors)
    float candidateY[4] = {};
    float smoothedX = 0.0f;  // vector proposed by smoothing
    float smoothedY = 0.0f;
    float tolerance = 0.0f;  // refinement tolerance: noise x refine scale
    uint32_t sad = kInvalidSad;
    uint8_t refined = 0;   // the vector was refined to sub-pixel precision
    uint8_t reliable = 0;  // set after the estimation from the level-0 costs
    uint8_t reserved[2] = {};

    bool valid() const { return sad != kInvalidSad; }
};
static_assert(sizeof(MotionBlock) == 68);

}  // namespace brelka
