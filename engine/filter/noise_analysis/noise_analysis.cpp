// The noise analysis of one plane: band decomposition, band measurement, the analysis
// record and the spatial filter's noise values.
#include "engine/filter/noise_analysis/noise_analysis.h"

#include "engine/core/noise_levels.h"
#include "engine/runtime/memory_stack.h"
#include "engine/filter/planes/band_pyramid.h"
#include "engine/filter/planes/buffer_set.h"
#include "engine/filter/noise_analysis/level_record.h"
#include "engine/filter/noise_analysis/noise_analysis_p.h"
#include "engine/filter/spatial/spatial_noise_levels.h"

#include <algorithm>
#include <cmath>

namespace brelka {

namespace noise_analysis {

namespace {

constexpr uint32_t kAnalysisBuffersTag = 0x4E41424Eu;  // "NABN"
// Plane values are clamped to this magnitude, so that no sum of the pyramid overflows.
constexpr float kLargestValue = 1.0e7f;

// One NaN would otherwise spread into later sums of the integral table. Infinities become 0 rather
// than the limit, while a finite 2e7 becomes 1e7.
float safeValue(float v) { return std::isfinite(v) ? std::clamp(v, -kLargestValue, kLargestValue) : 0.0f; }

// Pyramid levels whose band can be formed: the level below must not be empty.
int formableBands(const PyramidGeometry& geometry, int scales) {
    int bands = 0;
    // The count stops at the first empty level, so the bands form an unbroken run from 0: with
    // levels 1 and 2 filled and level 3 empty it is 2. The test reads index scales at most, so
    // scales must be clamped before the call.
    while (bands < scales && geometry.width[static_cast<size_t>(bands + 1)] > 0 &&
           geometry.height[static_cast<size_t>(bands + 1)] > 0)
        ++bands;
    return bands;
}

}  // namespace

// Measures the bands from fine to coarse on a sanitised copy of the plane. False means stopped
// before the end, with bands possibly half filled, so the caller must not use them; an empty plane
// answers true with a mean of 0 and no band measured.
bool measurePlane(const float* plane, int64_t width, int64_t height, int scales, float offset,
                  GrowingMemoryStack& stack, CancellationSource* cancel,
                  std::array<BandMeasure, kAnalysisBands>& bands, double& mean) {
    for (BandMeasure& b : bands) {
        b = BandMeasure{};
        b.weights.fill(kAnalysisUnset);
        b.levelNoise.fill(kAnalysisUnset);
    }
    mean = 0.0;
    if (plane == nullptr || width <= 0 || height <= 0) return true;
    scales = std::clamp(scales, 0, kAnalysisBands);

    PyramidGeometry geometry;
    computePyramidGeometry(geometry, width, height);
    const int formed = formableBands(geometry, scales);
    const int64_t pixels = geometry.size[0];
    const int64_t blocks = maxBlocks(width, height);

    float* copy = nullptr;
    float* pyramid = nullptr;
    float* work0 = nullptr;
    float* work1 = nullptr;
    double* integral = nullptr;
    BandScratch scratch;
    BufferSet buffers(stack);
    // All work memory is taken at once. Block arrays are sized by maxBlocks, which counts the
    // smallest blocks over the whole plane, and the floor of 1 keeps a request from being empty
    // when the plane is narrower than one block.
    takeBuffers(buffers, kAnalysisBuffersTag,
                {{&copy, pixels * int64_t{sizeof(float)}},
                 {&pyramid, geometry.bufferFloats() * int64_t{sizeof(float)}},
                 {&work0, pixels * int64_t{sizeof(float)}},
                 {&work1, std::max<int64_t>(geometry.size[1], 1) * int64_t{sizeof(float)}},
                 {&integral, (width + 1) * (height + 1) * int64_t{sizeof(double)}},
                 {&scratch.magnitudes, pixels * int64_t{sizeof(float)}},
                 {&scratch.energy, std::max<int64_t>(blocks, 1) * int64_t{sizeof(float)}},
                 {&scratch.groups, std::max<int64_t>(blocks, 1) * int64_t{sizeof(float)}},
                 {&scratch.level, std::max<int64_t>(blocks, 1)},
                 {&scratch.order, std::max<int64_t>(blocks, 1) * int64_t{sizeof(int32_t)}}});

    // The plane made safe, and its summed-area table (in double, exact for any size of
    // 8-bit-scale values) for the brightness of blocks.
    const int64_t stride = width + 1;
    // A row and a column of zeros in front let a rectangle be summed from four corners without a
    // border case. The plane 1 2 / 3 4 gives the rows 0 0 0, 0 1 3 and 0 4 10; the pixel 4 comes
    // back as 10 - 3 - 4 + 1, and the mean is 10 / 4 = 2.5.
    std::fill(integral, integral + stride, 0.0);
    for (int64_t y = 0; y < height; ++y) {
        const float* in = plane + y * width;
        float* row = copy + y * width;
        double* above = integral + y * stride;
        double* out = above + stride;
        out[0] = 0.0;
        double running = 0.0;
        for (int64_t x = 0; x < width; ++x) {
            row[x] = safeValue(in[x]);
            running += row[x];
            out[x + 1] = above[x + 1] + running;
        }
    }
    mean = integral[height * stride + width] / static_cast<double>(pixels);
    // The mean is already set, so a plane too small for a band still reports it.
    if (formed == 0) return true;

    if (buildBandPyramid(geometry, formed, copy, pyramid, work0, work1, cancel)) return false;
    const BrightnessSource brightness{integral, width, height, offset};
    // Band 0 gives the brightness shape against which the other bands are measured.
    for (int l = 0; l < formed; ++l) {
        if (cancel != nullptr && cancel->cancelRequested()) return false;
        const auto li = static_cast<size_t>(l);
        BandMeasure& m = bands[li];
        const FloatPlaneView band{pyramid + geometry.offset[li], geometry.width[li], geometry.height[li],
                                  geometry.width[li]};
        measureBand(band, l, brightness, l == 0 ? nullptr : &bands[0].shape, scratch, m);
        // A band that kept few blocks may rest on texture alone: its noise, as a white-noise
        // sigma, stays within a factor of the finer band's (noise spectra change slowly).
        if (l > 0 && m.measured && m.kept < kReliableBlocks && bands[li - 1].measured) {
            const Calibration& cal = calibration();
            // Dividing by the finer band's bandNoise gives a white-noise sigma, and multiplying by
            // this band's turns it back into band units. With a finer robust of 2.0 and bandNoise
            // 0.8 and 0.2, that is 2.5 and then 0.5, times kCoarseBandFactor. The finer value may
            // itself have been lowered here, so the limit carries on from band to band.
            const float limit = kCoarseBandFactor * bands[li - 1].robust * cal.bandNoise[li] / cal.bandNoise[li - 1];
            m.robust = std::min(m.robust, limit);
        }
    }
    return true;
}

}  // namespace noise_analysis

using namespace noise_analysis;

NoiseAnalysisOptions levelAnalysisOptions(int scales, float brightnessOffset) {
    NoiseAnalysisOptions o;
    o.scales = scales;
    o.filterLevels = true;
    o.brightnessCurves = true;
    o.brightnessOffset = brightnessOffset;
    return o;
}

NoiseAnalysisOptions areaAnalysisOptions(int scales, float brightnessOffset) {
    NoiseAnalysisOptions o;
    o.scales = scales;
    o.filterLevels = false;
    o.brightnessCurves = false;
    o.brightnessOffset = brightnessOffset;
    return o;
}

namespace {

// Puts the unset marker over the table values of one level, for all modes, stages and directions.
void unsetSpatialLevel(NoiseParameters& noise, int level) {
    float* t = noise.levels;
    t[levelMagnitudeIndex(level)] = kLevelUnset;
    for (int mode = 0; mode < kFilterModes; ++mode) {
        for (int stage = 0; stage < kDirectionalStages; ++stage)
            for (int k = 0; k < kMaxDirections; ++k) t[stageNormaliserIndex(stage, mode, level, k)] = kLevelUnset;
        t[directionStageIndex(mode, level)] = kLevelUnset;
        t[finalCheckIndex(mode, level)] = kLevelUnset;
    }
}

// Writes only what was measured and relies on analyseNoise having set the other entries to unset
// beforehand.
void writeRecord(const std::array<BandMeasure, kAnalysisBands>& bands, int scales, int64_t width, int64_t height,
                 double mean, const NoiseAnalysisOptions& options, NoiseParameters& out) {
    namespace ai = analysis_index;
    const Calibration& cal = calibration();
    float* a = out.analysis;
    // This is the clamped count asked for; kBandsMeasured below can be lower.
    a[ai::kScales] = static_cast<float>(scales);
    a[ai::kWidth] = static_cast<float>(std::max<int64_t>(width, 0));
    a[ai::kHeight] = static_cast<float>(std::max<int64_t>(height, 0));
    a[ai::kMean] = static_cast<float>(mean);
    a[ai::kBrightnessOffset] = options.brightnessOffset;
    int measured = 0;
    for (int b = 0; b < scales; ++b) {
        const BandMeasure& m = bands[static_cast<size_t>(b)];
        // The first unmeasured band ends the record, so measured is both a count and the index
        // where the run ends.
        if (!m.measured) break;
        ++measured;
        const float unit = cal.bandNoise[static_cast<size_t>(b)];
        a[ai::kRobustRow + b] = m.robust;
        a[ai::kPlainRow + b] = m.plain;
        a[ai::entry(b, ai::kEntryLevel)] = m.plain;
        for (int k = 0; k < kAnalysisWeights; ++k)
            a[ai::entry(b, ai::kEntryWeights + k)] = m.weights[static_cast<size_t>(k)];
        a[ai::entry(b, ai::kEntryReference)] = m.robust;
        a[ai::entry(b, ai::kEntryWhite)] = m.robust / unit;
        a[ai::entry(b, ai::kEntryKept)] = static_cast<float>(m.kept);
        a[ai::entry(b, ai::kEntryBlocks)] = static_cast<float>(m.blocks);
        a[ai::entry(b, ai::kEntryBlockSide)] = static_cast<float>(m.blockSide);
        if (b < 2) {
            for (int k = 0; k < kAnalysisWeights; ++k) a[ai::kWeightRow[b] + k] = m.weights[static_cast<size_t>(k)];
            a[ai::kReference[b]] = m.robust / unit;
        }
        if (b == 0) a[ai::kLevel] = m.plain / unit;
        if (options.brightnessCurves) {
            for (int j = 0; j < kAnalysisBrightnessLevels; ++j) {
                const auto ji = static_cast<size_t>(j);
                // An empty level keeps its count at the unset marker, not at 0. A level that has
                // blocks but no usable noise gets its count only, so the two cases stay distinct.
                if (m.levelBlocks[ji] == 0) continue;
                a[ai::curveCount(b, j)] = static_cast<float>(m.levelBlocks[ji]);
                if (analysisValueSet(m.levelNoise[ji])) a[ai::curve(b, j)] = m.levelNoise[ji] / unit;
                // The level was chosen with the offset added, but the mean is stored without it:
                // 10 with an offset of 128 lands in level 8 and is stored as 10.
                if (b == 0) a[ai::brightnessMean(j)] = static_cast<float>(m.levelBrightness[ji]);
            }
        }
    }
    a[ai::kBandsMeasured] = static_cast<float>(measured);

    // The level table then stays as analyseNoise cleared it.
    if (!options.filterLevels) return;
    // The filter's values: every band as white noise of the sigma that gives its noise,
    // through the filter's own calibration; bands without a measured noise stay unset.
    std::array<float, kSpatialLevels> white{};
    for (int b = 0; b < kSpatialLevels; ++b) {
        const BandMeasure& m = bands[static_cast<size_t>(b)];
        // A measured band with zero noise keeps white at 0 and so is treated like an unmeasured
        // one.
        if (b < measured && m.robust > 0.0f) white[static_cast<size_t>(b)] = m.robust / cal.bandNoise[static_cast<size_t>(b)];
    }
    // This takes all levels at once, zeros included, so the unset markers must be written after
    // it.
    writeSpatialNoiseLevels(out, white);
    for (int b = 0; b < kSpatialLevels; ++b)
        if (!(white[static_cast<size_t>(b)] > 0.0f)) unsetSpatialLevel(out, b);
}

}  // namespace

bool analyseNoise(const float* plane, int64_t width, int64_t height, const NoiseAnalysisOptions& options,
                  NoiseParameters& out, GrowingMemoryStack& stack, CancellationSource* cancel) {
    // Both tables are reset before measuring, so a cancelled call leaves no values of an earlier
    // analysis.
    initLevelRecord(out);
    clearLevelTable(out.levelTable());
    // writeRecord indexes bands up to scales, so the clamp is needed here besides the one in
    // measurePlane.
    const int scales = std::clamp(options.scales, 0, kAnalysisBands);
    std::array<BandMeasure, kAnalysisBands> bands;
    double mean = 0.0;
    if (!measurePlane(plane, width, height, scales, options.brightnessOffset, stack, cancel, bands, mean)) return false;
    writeRecord(bands, scales, width, height, mean, options, out);
    return true;
}

// ---- reading the record -------------------------------------------------------------------------

namespace {
float entryOrUnset(const NoiseParameters& record, int index) {
    const float v = record.analysis[index];
    return std::isfinite(v) && analysisValueSet(v) ? v : kAnalysisUnset;
}
}  // namespace

float analysisBandNoise(const NoiseParameters& record, int band) {
    if (band < 0 || band >= kAnalysisBands) return kAnalysisUnset;
    return entryOrUnset(record, analysis_index::kRobustRow + band);
}

float analysisBandWhiteNoise(const NoiseParameters& record, int band) {
    if (band < 0 || band >= kAnalysisBands) return kAnalysisUnset;
    return entryOrUnset(record, analysis_index::entry(band, analysis_index::kEntryWhite));
}

float analysisBrightnessNoise(const NoiseParameters& record, int band, int level) {
    if (band < 0 || band >= kAnalysisBands || level < 0 || level >= kAnalysisBrightnessLevels) return kAnalysisUnset;
    return entryOrUnset(record, analysis_index::curve(band, level));
}

int analysisBrightnessLevel(double brightness) {
    // The negated test also catches NaN, whose conversion to int would be undefined.
    if (!(brightness >= 0.0)) return 0;
    const double j = std::floor(brightness / kAnalysisBrightnessStep);
    // The upper end is compared as a double before the cast, so a huge brightness cannot overflow
    // int. 40 gives 2.5 and level 2; 300 gives 18 and is held at 15.
    return j >= kAnalysisBrightnessLevels - 1 ? kAnalysisBrightnessLevels - 1 : static_cast<int>(j);
}

AnalysisEntry analysisEntry(const NoiseParameters& record, int band) {
    AnalysisEntry e;
    e.weights.fill(kAnalysisUnset);
    // The record has room for 8 entries but the analysis fills 5 at most, so bands 5 to 7 are
    // accepted and read as unset.
    if (band < 0 || band >= analysis_index::kEntries) return e;
    const float* a = record.analysis;
    e.level = a[analysis_index::entry(band, analysis_index::kEntryLevel)];
    for (int k = 0; k < kAnalysisWeights; ++k)
        e.weights[static_cast<size_t>(k)] = a[analysis_index::entry(band, analysis_index::kEntryWeights + k)];
    e.reference = a[analysis_index::entry(band, analysis_index::kEntryReference)];
    return e;
}

}  // namespace brelka
