// Profile analysis: the arithmetic on a device noise profile that is neither filtering nor
// file handling.
//
//  - Band rows: the rows of the three profile matrices (one per brightness band of 32
//    levels) are set, merged, filled from measured band samples and fitted where they were
//    not measured. The fine-tuning and profile-building jobs call these.
//  - The brightness model: the frame's noise as a function of brightness, which the
//    uniform-area search divides its candidate scores by (profile_analysis_brightness.cpp).
//  - reduceFrame and chooseSampleFrame for the uniform-area search and the editor.
//  - The figures of the profile pages: completeness, quality rating and statistics.
//
// None of these ever store NaN or infinity in a row: levels that are not finite are
// refused, zero levels are never divided by, and fits that cannot be evaluated fall back
// on a lower-order fit or on the nearest measured level.
#pragma once

#include "engine/core/image_types.h"
#include "engine/core/profile_matrix_set.h"
#include "engine/runtime/numeric_interpolators.h"
#include "engine/profile/engine_job_kind.h"
#include "engine/profile/stage_handle.h"
#include "engine/profile/stage_run.h"

#include <array>
#include <cstdint>
#include <span>

namespace brelka {

class DeviceNoiseProfile;
class EngineJobThread;
class FilterInstance;
class GrowingMemoryStack;
class Image;
struct NoiseParameters;

// ---- bands and band rows ------------------------------------------------------------------

inline constexpr float kBandWidth = 32.0f;
// A row whose level is above this is marked `high`.
inline constexpr float kHighBandLevel = 3.0f;

// The band of a brightness mean: trunc((mean + 16) / 32) clamped to 0..8 (NaN gives 0).
int bandOfMean(double mean);

// A fresh row: the level, weights 1.0, count 0, estimated, not marked, `high` by the level.
void initBandRow(ProfileMatrixRow& row, float level);

// How setBandRow treats a row that holds a measurement (an empty, estimated or marked row
// is always set).
enum BandRowMode : int32_t {
    BandRowRaise = 0,    // set when the level rises and no mark is given
    BandRowLower = 1,    // set when the level falls and no mark is given
    BandRowMerge = 2,    // updateBandRow
    BandRowReplace = 3,  // always set
};

// Sets the row (level, the five weights, count 1, not estimated, `marked` = mark, `high`
// by the level) as `mode` decides; other modes do nothing. A level or a weight that is not
// finite leaves the row as it is.
void setBandRow(ProfileMatrixRow& row, const float* weights, uint8_t mark, int32_t mode, float level);

// Merges one measurement: an empty, estimated or marked row is set as by setBandRow;
// otherwise, without `mark`, the level and each weight become the mean of the old and the
// new value and the count grows by one (not estimated, `high` by the new level); with
// `mark` a measured row stays unchanged. Values that are not finite are refused.
void updateBandRow(ProfileMatrixRow& row, const float* weights, uint8_t mark, float level);

// Measured samples of one channel per band (the noise ratios of the blocks whose mean fell
// into the band). Samples that are not finite are ignored.
using BandSamples = std::array<std::span<const float>, kProfileBands>;

// The quantile that turns a band's samples into its level.
inline constexpr double kBandQuantile = 0.66;
// Samples a band needs to count, in strict and in lenient fills.
inline constexpr int64_t kStrictBandSamples = 8;
inline constexpr int64_t kLenientBandSamples = 4;

// Fills one channel's rows from band samples: every band with enough samples becomes a
// measured row of their 0.66 quantile; when some of those bands already held a measured
// level, the mean ratio new / old rescales the rows of the other bands that hold a level
// (measured or estimated), which become estimated. Rows of level 0 take no part in the
// ratio.
void fillBandRows(const BandSamples& samples, ProfileMatrix& matrix, bool strict);

// The mean ratio of measured band levels (0.66 quantile of bands with more than 8 samples)
// to the matrix's levels (rows of level 0 left out); -1 when fewer than 2 bands take part.
double profileScaleEstimate(const BandSamples& samples, const ProfileMatrix& matrix);

// Refills the rows that were not cleanly measured from a least-squares polynomial over the
// cleanly measured rows (band index, level): a measured row of a positive finite level that
// is neither estimated, marked nor high. Without `mark`, rows that are already estimated
// stay. A refilled row gets the fitted level clamped to [minLevel, maxLevel], weights 1.0,
// count 0, estimated, `high` by the level; its `marked` byte is kept. Between the first and
// the last point the fit goes through all points (3 terms above 2 points, else 2); below the
// first point a line through the first two when the first point lies below band 3, else the
// first level; above the last likewise with the last two points from band 6 on.
void fitMatrixRows(ProfileMatrix& matrix, bool mark, float minLevel, float maxLevel);

inline constexpr float kFitMinLevel = 0.2f;
inline constexpr float kFitMaxLevel = 3.0f;
// fitMatrixRows on the three channel matrices with the levels 0.2 to 3.0.
void fitAllMatrices(ProfileMatrixSet& matrices, bool mark);

// ---- comparing two analyses --------------------------------------------------------------

// Tolerances of the compared values of two analysis records (noise_analysis.h). A value
// compared by ratio counts fully while a's value is at most 0.75 tolerance times b's and
// not at all from 1.25 times on; a value compared by relative difference d = max / min - 1
// counts fully up to d = 0.75 tolerance x scale and not at all from 1.25 tolerance x scale.
// A tolerance of 0 leaves its values out.
struct AnalysisTolerances {
    // By ratio: band 0's plain level over its robust noise (texture raises it above 1).
    float texture = 0.0f;
    // By ratio: the heterogeneity weights w_0 and w_1 of bands 0 and 1, each times the side
    // of the blocks it was measured on (so that areas of any size compare alike).
    float heterogeneity = 0.0f;
    // By relative difference: the robust noise of each scale that both records measured.
    float scaleLevels = 0.0f;
    // By relative difference: the robust noise of band 1 over band 0 (the noise spectrum).
    float spectrum = 0.0f;
};

// The tolerances and scale of one comparison mode.
struct AnalysisComparison {
    AnalysisTolerances tolerances;
    float scale = 1.0f;
};

// The comparisons of sample blocks against a profile's tables, by mode: 0 close (the
// block's noise must look like the profile's), 1 normal, 2 lenient (gathering samples for
// brightness bands that have few). Measured on 32 x 32 blocks of Gaussian noise analysed
// with two scales against a 256 x 256 profile plane: at least 95 blocks in 100 of any
// strength compare as 1 in every mode, while noise of another spectrum (a 3 x 3 mean) and
// an edge of 5 noise sigmas stay below 0.5 (below 0.25 in modes 0 and 1).
inline constexpr AnalysisComparison kBlockComparisons[3] = {
    {{1.6f, 2.0f, 2.0f, 0.3f}, 1.0f},
    {{1.8f, 2.0f, 2.0f, 0.35f}, 1.0f},
    {{2.0f, 2.2f, 2.0f, 0.35f}, 1.25f},
};

// The similarity of two analysis records in [0, 1]: the product of the factors of every
// compared value (see AnalysisTolerances). Values that either record did not measure are
// left out; the per-scale levels are compared only while both records hold them.
double compareAnalyses(const NoiseParameters& a, const NoiseParameters& b, const AnalysisTolerances& tolerances,
                       double scale);

// ---- the profile pages' figures -----------------------------------------------------------

// How well the 27 rows are measured, in [0, 1]: a measured row adds 1/27, an estimated row
// 1/81; a high or marked row takes away 1/27, a row of level 0 1/81.
float matrixCompleteness(const ProfileMatrixSet& matrices);

// The quality rating in [0, 1]: 0 for a profile whose model is not built; otherwise the
// product of the completeness, channel-uniformity and size factors, halved once for each
// clipped-channel warning.
float profileQuality(const DeviceNoiseProfile& profile);

// The noise magnitudes the profile page shows: the weighted total, the total of the noise
// tables alone, one value per scale and one per channel of the profile's colour model
// (scaled so that their norm is the total).
void profileStatistics(const DeviceNoiseProfile& profile, float& total, float& totalUnweighted,
                       float perScale[5], float& channelY, float& channelCb, float& channelCr);

// ---- the brightness model -----------------------------------------------------------------

inline constexpr int kBrightnessBuckets = 8;
inline constexpr double kBrightnessBucketWidth = 32.0;
using BrightnessModel = LinearInterpolator<double>;

// The last steps of buildBrightnessModel, from the summed bucket accumulators: buckets with
// at least `minCount` values give their mean, the missing ones are filled from polynomial
// fits over the valid buckets (never with a value that is not positive and finite), the
// inner buckets are smoothed, and the model receives the 8 bucket centres. No valid bucket
// gives the constant 1. Answers false only when the model refuses its points.
bool brightnessModelFromBuckets(const double (&sums)[kBrightnessBuckets],
                                const int64_t (&counts)[kBrightnessBuckets], int64_t minCount,
                                BrightnessModel& model);

// Builds the frame's brightness-to-noise model on the handle's CPU threads (job kind 6 and
// the calling thread, with the handle's scratch stacks; progress and cancellation are the
// run's): every 16 x 16 block of the frame that is not clipped adds the
// local noise of its pixels to the bucket of their brightness. False when a worker failed
// or the job was cancelled.
bool buildBrightnessModel(const StageRun& run, StageHandle handle, const Image& image, BrightnessModel& model);

// What one worker of buildBrightnessModel reads and fills (profile_analysis_brightness.cpp).
struct BrightnessModelWork;
// The arguments of job kind 6: the worker's work and its scratch stack.
struct ProfileAnalysisArgs {
    static constexpr EngineJobKind kKind = EngineJobKind::ProfileAnalysis;
    const BrightnessModelWork* work = nullptr;
    GrowingMemoryStack* scratch = nullptr;
};
// The body of job kind 6: one worker of buildBrightnessModel.
bool runProfileAnalysisJob(EngineJobThread& job);

// ---- frame reduction and sample frames ----------------------------------------------------

// Three float planes of floor(width / e) x floor(height / e), each sample the mean of an
// e x e block of the image's channel on the 0..255 scale (16-bit samples divided by 257);
// the part beyond the last whole block is ignored. False, writing nothing, without planes,
// for e below 1 or a missing destination.
bool reduceFrame(const Image& image, float* planeR, float* planeG, float* planeB, int64_t e);

// Among `count` frames, the one in which the sample area (x, y, width, height of `image`)
// shows the same noise more strongly: uniform wherever `image` is, a noise magnitude 1.05
// to 2 times as large with scale magnitudes in the same proportions, and the largest such
// magnitude. Answers its index, or -1 when none qualifies or the job was cancelled.
int64_t chooseSampleFrame(FilterInstance& instance, int64_t x, int64_t y, int64_t width, int64_t height,
                          const Image& image, const Image* const* frames, int64_t count);

// chooseSampleFrame of the sample area `area`, measured in the colour model of `profile`
// (null: the default model), with the job's cancellation.
int64_t findSampleFrame(JobProgress& job, const DeviceNoiseProfile* profile, const PlaneRect& area, const Image& image,
                        const Image* const* frames, int64_t count);

}  // namespace brelka
