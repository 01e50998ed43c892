// The candidate search of the uniform-area search: on a reduced luma plane, the squares of
// a given size that hold the least structure, best first.
//
// Structure is the energy of the pyramid bands of the plane (band_pyramid.h): noise, much
// weakened by the reduction, gives little of it, while edges, texture and shading of a
// few reduced pixels give much. A square's score is the sum over the bands of the mean band
// energy inside it, its brightness the mean of the plane inside it. Squares are tried
// centred on a grid of `step` pixels; the best are taken in order of their scores, each at
// least `window` pixels (along x or y) away from every one taken before.
//
//   std::array<AreaCandidate, kMaxAreaCandidates> found;
//   const int n = findAreaCandidates(luma, w, h, {radius, step, 16, 4}, found, stack);
//   for (int i = 0; i < n; ++i) ... found[i].x, found[i].y, found[i].brightness, found[i].score
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace brelka {

class CancellationSource;
class GrowingMemoryStack;

inline constexpr int kMaxAreaCandidates = 64;

struct AreaCandidate {
    int32_t x = 0;            // centre of the square in the reduced plane
    int32_t y = 0;
    float brightness = 0.0f;  // mean of the plane in the square
    float score = -1.0f;      // structure in the square, >= 0; negative after the last candidate
};

// The squares searched for and how they are spread: squares of side 2 radius + 1
// (radius >= 1; a plane narrower or lower than that gets the one position at its centre
// in that direction, the square clipped to the plane). `step` (>= 1) spaces the centres,
// `window` (>= 0) the candidates taken, `levels` (1 to 5, fewer where the plane is small)
// the bands that count. Values below their least count as that.
struct AreaSearch {
    int64_t radius = 1;
    int64_t step = 1;
    int64_t window = 0;
    int levels = 1;
};

// Searches the width x height plane for the squares of `search`. Fills `out` best first
// (lowest score; ties go to the earlier position in row order), marks the entry after the
// last with a score of -1, and answers the number of candidates. Answers 0 (every score
// -1) for an empty plane, and when `cancel` (may be null, asked once per band) asked to
// stop. Values that are not finite count as 0.
int findAreaCandidates(const float* luma, int64_t width, int64_t height, const AreaSearch& search,
                       std::span<AreaCandidate, kMaxAreaCandidates> out, GrowingMemoryStack& stack,
                       CancellationSource* cancel = nullptr);

}  // namespace brelka
