// Sample area search and checks: before a noise profile is built, the engine needs a
// uniform area of the frame, a region without detail in which only noise varies.
//
//  - sizeClassPosition maps an area's smaller side onto the profile's size classes.
//  - sampleClippedFractions measures how much of an area is clipped in each channel.
//  - sampleQuality rates one channel's analysis record (below 2 means uniform).
//  - checkSampleArea judges an area the user selected and measures its noise.
//  - findUniformArea searches a frame for the best uniform square.
#pragma once

#include <array>
#include <cstdint>

namespace brelka {

class Image;

// The smaller side of each size class.
inline constexpr std::array<int64_t, 5> kSizeClassSides = {16, 32, 64, 128, 256};

// The position of an area's smaller side m among the size classes: 0 below 16, 5 from 256
// on, and k + (m - s[k-1]) / (s[k] - s[k-1]) between (16 gives 1.0, 48 gives 2.5).
float sizeClassPosition(int64_t width, int64_t height);

// A channel's share of clipped samples above which it counts as clipped.
inline constexpr float kClippedChannelShare = 0.33f;

// Per colour channel, the share of samples of the rectangle that lie at either end of the
// sample range (0 or 255 for 8-bit samples, 0 or 65535 for 16-bit ones, at or beyond 0 and
// 255 for floats). All zeros without planes or for a rectangle not inside the image.
std::array<float, 3> sampleClippedFractions(const Image& image, int64_t x, int64_t y, int64_t width,
                                            int64_t height);
// The same over the whole image.
std::array<float, 3> sampleClippedFractions(const Image& image);

}  // namespace brelka
