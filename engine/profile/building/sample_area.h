// Sample area search and checks: before a noise profile is built, the engine needs a
// uniform area of the frame, a region without detail in which only noise varies.
//
//  - sizeClassPosition maps an area's smaller side onto the profile's size classes.
//  - sampleClippedFractions measures how much of an area is clipped in each channel.
//  - sampleQuality rates one channel's analysis record (below 2 means uniform).
//  - checkSampleArea judges an area the user selected and measures its noise.
//  - findUniformArea searches a frame for the best uniform square.
#pragma once

#include "engine/core/image_types.h"
#include "engine/profile/stage_handle.h"

#include <array>
#include <cstdint>

namespace brelka {

class DeviceNoiseProfile;
class FilterInstance;
class Image;
class JobProgress;
struct NoiseParameters;
struct StageRun;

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

// Uniformity thresholds (d, c) of sampleQuality for a channel the profile's colour model
// uses and for one it does not.
inline constexpr float kUsedChannelLevelRatio = 1.8f;
inline constexpr float kUsedChannelWeightLimit = 0.3f;
inline constexpr float kUnusedChannelLevelRatio = 2.7f;
inline constexpr float kUnusedChannelWeightLimit = 0.6f;
// sampleQuality below this means uniform.
inline constexpr float kUniformQualityLimit = 2.0f;

// The uniformity of one channel's analysis record (noise_analysis.h): the mean over the
// record's band entries (up to the first whose level is below 0.00001) of the larger of
// the level's ratio to the band's robust noise over d and of g, the largest of 1 and
// |w_k| / (c 0.6^k) over the first seven heterogeneity weights (up to the first unset one),
// each taken to blocks of 8 coefficients (times the entry's block side / 8).
// 1 when the first entry is already below the limit; values below 2 mean uniform.
float sampleQuality(const NoiseParameters& record, bool channelUsed);

// Scales of the magnitude analysis of checkSampleArea.
inline constexpr int kSampleScales = 5;

// Judges an area (the whole image) and measures its noise. Every output is optional (null
// when not wanted); the three bytes start at 1 and the magnitude at 0, which is what an
// image whose smaller side is under 16 pixels keeps. With the magnitudes asked for, each
// channel is analysed with five scales: scaleMagnitudes[k] is the root of the sum over the
// channels of the squared level of scale k, noiseMagnitude the root of the sum over every
// scale and channel. With any uniformity byte asked for, the planes are analysed in the
// profile's colour model and each asked byte says whether sampleQuality of its channel is
// below 2.
void checkSampleArea(FilterInstance& instance, const Image& image, uint8_t* uniformY, uint8_t* uniformCb,
                     uint8_t* uniformCr, float* noiseMagnitude, float* scaleMagnitudes);

// checkSampleArea in the colour model of `profile` (null: the default model), with the job's
// cancellation.
void measureSampleArea(JobProgress& job, const DeviceNoiseProfile* profile, const Image& image, uint8_t* uniformY,
                       uint8_t* uniformCb, uint8_t* uniformCr, float* noiseMagnitude, float* scaleMagnitudes);

// The result codes of findUniformArea.
enum UniformAreaResult : int {
    UniformAreaFound = 0,        // a good area
    UniformAreaTooSmall = 1,     // the frame is too small, no size fits or no candidate was kept
    UniformAreaSmall = 2,        // a good area smaller than 128 pixels on a side
    UniformAreaNotUniform = 3,   // the best area is not uniform enough
    UniformAreaClipped = 4,      // the best area has a clipped channel
    UniformAreaCancelled = 5,    // cancelled, or the brightness model could not be built
};

// Searches the frame for the best uniform square: the frame is reduced by a factor e (at
// most about 262,144 pixels remain), the brightness model of the frame is built, and for
// each candidate size (by the frame's area, largest first; in quick mode one size of 0.18
// times the frame width) the 64 squares with the least structure are analysed at full
// resolution and scored. On codes 0, 2, 3 and 4 the outputs give the area found (at most
// 512 pixels a side) in frame pixels. Reports progress from 0 to 1 through the instance.
int findUniformArea(FilterInstance& instance, const Image& image, bool quick, int64_t& x, int64_t& y,
                    int64_t& width, int64_t& height);

// findUniformArea in the colour model of `profile` (null: the default model): progress and
// cancellation are the run's, the brightness model and the candidates' analyses run on the
// job threads and scratch stacks of `handle`. On codes 0, 2, 3 and 4 `area` is the area found.
int searchUniformArea(const StageRun& run, StageHandle handle, const DeviceNoiseProfile* profile, const Image& image,
                      bool quick, PlaneRect& area);

}  // namespace brelka
