// The noise analysis of one plane: how strong its noise is in each band of the filter's
// pyramid, how that noise depends on brightness, and how uniform the plane is. The result
// fills a NoiseParameters record: the analysis record (below) and, for the full analysis,
// the spatial filter's noise values in the level table (spatial_noise_levels.h).
//
// Method (docs/noise-analysis.md tells it at length): the plane is split into the bands of
// the filter's own pyramid (band_pyramid.h). Each band is cut into square blocks of
// coefficients; a block's brightness is the mean of the plane under it. Per brightness
// level (16 levels of 16 over the channel's range) and per band the noise is a trimmed
// root mean square of the coefficients, corrected to a Gaussian standard deviation, over
// the blocks whose energy lies within a small factor of that noise, found in a few rounds.
// Blocks with texture or edges carry more energy than noise alone and drop out, so texture
// does not inflate the estimate. A level far above a fit through the others holds texture
// and is measured again against the fit. Levels with too few blocks stay unset.
//
//   GrowingMemoryStack stack;
//   NoiseParameters noise;
//   analyseNoise(plane, width, height, NoiseAnalysisOptions{}, noise, stack);
//   const float sigma0 = analysisBandNoise(noise, 0);   // band 0, in band units
#pragma once

#include "engine/core/aft_noise_params.h"
#include "engine/core/noise_parameters.h"

#include <array>
#include <cstdint>

namespace brelka {

class CancellationSource;
class GrowingMemoryStack;

// ---- the analysis record ------------------------------------------------------------------
//
// NoiseParameters::analysis holds 700 floats; kAnalysisUnset (-1.0) marks an entry that was
// not measured. Its first 51 floats are the summary that the deviation blocks
// (AFT_NoiseParams) mirror index for index:
//
//   0        level           plain noise of band 0 (RMS of every coefficient, texture
//                            included) as a white-noise sigma on the plane's scale
//   1..8     weight row 0    heterogeneity weights w_0..w_7 of band 0 (see entries)
//   17..24   weight row 1    heterogeneity weights of band 1
//   33..40   scale row 0     robust noise sigma of band k, in band units (k < 5)
//   41..48   scale row 1     plain RMS of band k, in band units
//   49       reference 0     robust noise of band 0 as a white-noise sigma
//   50       reference 1     robust noise of band 1 as a white-noise sigma
//
// then a header, one entry per band (the entries that the uniformity rating walks) and the
// brightness curves:
//
//   51 scales analysed, 52 width, 53 height, 54 mean of the plane, 55 brightness offset,
//   56 bands measured
//   64 + 16 b + ...   entry of band b (b < 8, bands beyond the last measured are unset):
//       +0 level      plain RMS of the band's blocks (band units); unset ends the entries
//       +1..+8        heterogeneity weights w_0..w_7: the coefficient of variation of the
//                     block energies (each divided by its brightness level's noise) over
//                     groups of 2^k x 2^k blocks; pure noise gives about 0.18 x 0.5^k
//                     (8 x 8 blocks; twice that for 4 x 4 blocks),
//                     texture, edges and patches of other noise keep it high; unset from
//                     the first k at which fewer than 4 groups remain
//       +9 reference  robust noise sigma of the band (band units)
//       +10           the same as a white-noise sigma
//       +11, +12      blocks kept (within the noise), blocks in all
//       +13           block side in coefficients
//   192 + 16 b + j    robust noise of band b at brightness level j as a white-noise sigma
//   272 + 16 b + j    blocks of that level (those kept when it was measured)
//   352 + j           mean brightness of band 0's blocks of level j (plane units)
//
// "White-noise sigma": the standard deviation of white noise whose band has the same noise;
// for white noise every band gives the plane's sigma, for noise of a camera the bands
// differ by its spectrum. Band units are the coefficients themselves.
namespace analysis_index {
inline constexpr int kLevel = AFT_NoiseParams::kLevel;
inline constexpr int kWeightRow[2] = {AFT_NoiseParams::kWeightRows[0], AFT_NoiseParams::kWeightRows[1]};
inline constexpr int kRobustRow = AFT_NoiseParams::kScaleRows[0];
inline constexpr int kPlainRow = AFT_NoiseParams::kScaleRows[1];
inline constexpr int kReference[2] = {AFT_NoiseParams::kReferenceLevels[0], AFT_NoiseParams::kReferenceLevels[1]};
inline constexpr int kScales = 51;
inline constexpr int kWidth = 52;
inline constexpr int kHeight = 53;
inline constexpr int kMean = 54;
inline constexpr int kBrightnessOffset = 55;
inline constexpr int kBandsMeasured = 56;

inline constexpr int kEntryStart = 64;
inline constexpr int kEntrySize = 16;
inline constexpr int kEntries = 8;
inline constexpr int kEntryLevel = 0;
inline constexpr int kEntryWeights = 1;
inline constexpr int kEntryReference = 9;
inline constexpr int kEntryWhite = 10;
inline constexpr int kEntryKept = 11;
inline constexpr int kEntryBlocks = 12;
inline constexpr int kEntryBlockSide = 13;
constexpr int entry(int band, int field) { return kEntryStart + kEntrySize * band + field; }

inline constexpr int kCurveStart = 192;
inline constexpr int kCurveCountStart = 272;
inline constexpr int kBrightnessMeanStart = 352;
constexpr int curve(int band, int level) { return kCurveStart + 16 * band + level; }
constexpr int curveCount(int band, int level) { return kCurveCountStart + 16 * band + level; }
constexpr int brightnessMean(int level) { return kBrightnessMeanStart + level; }
inline constexpr int kRecordEnd = kBrightnessMeanStart + 16;
}  // namespace analysis_index

static_assert(analysis_index::entry(analysis_index::kEntries, 0) == analysis_index::kCurveStart);
static_assert(analysis_index::kRecordEnd <= kNoiseAnalysisSize);

// Bands the analysis measures at most (the filter's pyramid levels).
inline constexpr int kAnalysisBands = 5;
// Weights per heterogeneity row.
inline constexpr int kAnalysisWeights = 8;
// Brightness levels: level j holds the blocks whose brightness (mean + offset) lies in
// [16 j, 16 j + 16); the ends take everything below and above.
inline constexpr int kAnalysisBrightnessLevels = 16;
inline constexpr float kAnalysisBrightnessStep = 16.0f;
// Brightness offset of a colour-difference channel (values about 0 on the 0..255 scale).
inline constexpr float kColourDifferenceOffset = 128.0f;

// ---- the analysis ---------------------------------------------------------------------------

struct NoiseAnalysisOptions {
    // Bands to analyse (0 to 5); a band too small for 4 blocks of 4 x 4 stays unset.
    int scales = kAnalysisBands;
    // Write the spatial filter's noise values (level magnitudes, normalisers and residual
    // magnitudes of every mode) for the measured bands through the filter's calibration.
    bool filterLevels = true;
    // Keep the per-brightness-level curves in the record.
    bool brightnessCurves = true;
    // Added to the plane's values before their brightness level is taken: 0 for luma and
    // colour planes, kColourDifferenceOffset for colour differences.
    float brightnessOffset = 0.0f;
};

// The two analyses of the engine: the level analysis of profile building (five bands,
// everything filled) and the area analysis of sample areas and candidates (the bands that
// fit, without the filter's values and the brightness curves).
NoiseAnalysisOptions levelAnalysisOptions(int scales = kAnalysisBands, float brightnessOffset = 0.0f);
NoiseAnalysisOptions areaAnalysisOptions(int scales = kAnalysisBands, float brightnessOffset = 0.0f);

// Analyses the width x height float plane (row-major, on the 0..255 scale; values that are
// not finite count as 0) into `out`: the analysis record is rewritten completely and the
// level table cleared, then the filter's values of the measured bands are written when the
// options ask for them. Scratch memory comes from `stack` in one group and goes back before
// the call returns. `cancel` (may be null) is asked once per band; when it answers true
// the record stays unset and the call answers false. An empty plane leaves every entry
// unset (and answers true).
bool analyseNoise(const float* plane, int64_t width, int64_t height, const NoiseAnalysisOptions& options,
                  NoiseParameters& out, GrowingMemoryStack& stack, CancellationSource* cancel = nullptr);

// ---- reading the record -----------------------------------------------------------------------

// True when an entry holds a measurement.
constexpr bool analysisValueSet(float v) { return v >= 0.0f; }

// Robust noise sigma of band b in band units (scale row 0), kAnalysisUnset when not measured.
float analysisBandNoise(const NoiseParameters& record, int band);
// The same as a white-noise sigma.
float analysisBandWhiteNoise(const NoiseParameters& record, int band);
// Robust noise of band b at brightness level j as a white-noise sigma, kAnalysisUnset when
// too few blocks measured it (or the curves were not kept).
float analysisBrightnessNoise(const NoiseParameters& record, int band, int level);
// The brightness level of a plane value (the offset already added).
int analysisBrightnessLevel(double brightness);

// One entry as the uniformity rating reads it.
struct AnalysisEntry {
    float level = kAnalysisUnset;
    std::array<float, kAnalysisWeights> weights{};
    float reference = kAnalysisUnset;
};
AnalysisEntry analysisEntry(const NoiseParameters& record, int band);

}  // namespace brelka
