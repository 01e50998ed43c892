// Band rows of the profile matrices: setting, merging, filling from band samples and
// fitting; the completeness score; the frame reduction of the uniform-area search.
#include "engine/profile/building/profile_analysis.h"

#include "engine/core/image.h"
#include "engine/core/image_types.h"
#include "engine/runtime/numeric.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace brelka {

namespace {

// Keeps the rows of the profile matrices and derives the figures read from them; its state lives
// in the rows the caller passes in. The count and the estimated, marked and high flags say how far
// a row can be relied on, and the functions steer by them. Measurements enter through setBandRow,
// updateBandRow or fillBandRows, after which fitMatrixRows replaces rows that are not clean, so
// fitting needs at least one clean row to change anything. matrixCompleteness then scores the
// flags. reduceFrame stands apart and averages image blocks into planes the caller has allocated.
bool finiteWeights(const float* weights) {
    for (int i = 0; i < kProfileRowWeights; ++i) {
        if (!std::isfinite(weights[i])) return false;
    }
    return true;
}

// Starts the row's history afresh: earlier merges are forgotten because the count returns to 1.
// The comparison for `high` is strict, so a level of exactly 3.0 is not high. Values are stored
// unchecked; callers test them for being finite first.
void writeRow(ProfileMatrixRow& row, const float* weights, uint8_t mark, float level) {
    row.level = level;
    std::copy(weights, weights + kProfileRowWeights, row.weights);
    row.count = 1;
    row.estimated = 0;
    row.marked = mark;
    row.high = level > kHighBandLevel ? 1 : 0;
}

// An estimated row of `level` with neutral weights; `marked` is left to the caller.
void writeEstimatedRow(ProfileMatrixRow& row, float level) {
    row.level = level;
    std::fill(row.weights, row.weights + kProfileRowWeights, 1.0f);
    row.count = 0;
    row.estimated = 1;
    row.high = level > kHighBandLevel ? 1 : 0;
}

// A row that nothing measured or that only carries a derived or marked level.
bool replaceable(const ProfileMatrixRow& row) { return row.count == 0 || row.estimated != 0 || row.marked != 0; }

// The finite samples of one band.
std::vector<float> finiteSamples(std::span<const float> samples) {
    std::vector<float> kept;
    kept.reserve(samples.size());
    for (float v : samples) {
        if (std::isfinite(v)) kept.push_back(v);
    }
    return kept;
}

// A usable level to divide by: positive-or-negative but not zero, and finite.
bool divisibleLevel(float level) { return level != 0.0f && std::isfinite(level); }

// Value of the fit at `x`, or `fallback` when the fit cannot be evaluated.
double fittedValue(const double* coefficients, int terms, double x, double fallback) {
    const double v = evalPolynomial(coefficients, terms, x);
    return std::isfinite(v) ? v : fallback;
}

}  // namespace

int bandOfMean(double mean) {
    // NaN has to leave here, since std::clamp would let it through and converting it to int is
    // undefined.
    if (!(mean == mean)) return 0;
    // The shift by 16 centres the bands on multiples of 32: a mean of 15 gives band 0, 16 to below
    // 48 gives band 1, and 255 gives trunc(271 / 32) = 8. Clamping before the cast keeps huge or
    // infinite means within int range.
    const double band = std::trunc((mean + 16.0) / kBandWidth);
    return static_cast<int>(std::clamp(band, 0.0, static_cast<double>(kProfileBands - 1)));
}

void initBandRow(ProfileMatrixRow& row, float level) {
    row.level = level;
    std::fill(row.weights, row.weights + kProfileRowWeights, 1.0f);
    row.count = 0;
    row.estimated = 1;
    row.marked = 0;
    row.high = level > kHighBandLevel ? 1 : 0;
    row.padding = 0;
}

void setBandRow(ProfileMatrixRow& row, const float* weights, uint8_t mark, int32_t mode, float level) {
    if (mode == BandRowMerge) {
        updateBandRow(row, weights, mark, level);
        return;
    }
    if (weights == nullptr || !std::isfinite(level) || !finiteWeights(weights)) return;
    bool set = false;
    switch (mode) {
        // An equal level does not replace a measured row. With 1.2 stored, an unmarked 1.5 is
        // written with count 1, while 1.1 or a marked 1.5 changes nothing.
        case BandRowRaise: set = replaceable(row) || (level > row.level && mark == 0); break;
        case BandRowLower: set = replaceable(row) || (level < row.level && mark == 0); break;
        case BandRowReplace: set = true; break;
        default: break;
    }
    if (set) writeRow(row, weights, mark, level);
}

void updateBandRow(ProfileMatrixRow& row, const float* weights, uint8_t mark, float level) {
    if (weights == nullptr || !std::isfinite(level) || !finiteWeights(weights)) return;
    if (replaceable(row)) {
        writeRow(row, weights, mark, level);
        return;
    }
    if (mark != 0) return;
    // The old and new values weigh the same whatever the count, so the order of measurements
    // matters: 1.0, 2.0 and 4.0 give 1.5 and then 2.75, not their plain mean of 2.33.
    row.level = 0.5f * (row.level + level);
    for (int i = 0; i < kProfileRowWeights; ++i) row.weights[i] = 0.5f * (row.weights[i] + weights[i]);
    // The count stops at its maximum because signed overflow would be undefined.
    if (row.count < INT32_MAX) ++row.count;
    row.estimated = 0;
    row.high = row.level > kHighBandLevel ? 1 : 0;
}

void fillBandRows(const BandSamples& samples, ProfileMatrix& matrix, bool strict) {
    const int64_t needed = strict ? kStrictBandSamples : kLenientBandSamples;
    // Remembers which rows this call measured, so that the rescaling pass below leaves them alone.
    bool counted[kProfileBands] = {};
    double ratioSum = 0.0;
    int ratioCount = 0;
    for (int band = 0; band < kProfileBands; ++band) {
        const std::vector<float> kept = finiteSamples(samples[band]);
        // Counted after the non-finite samples are dropped: 10 samples with 3 NaN leave 7, too few
        // for a strict fill but enough for a lenient one.
        if (static_cast<int64_t>(kept.size()) < needed) continue;
        const float v = sampleQuantile(kept.data(), static_cast<int64_t>(kept.size()), kBandQuantile);
        if (!std::isfinite(v)) continue;
        counted[band] = true;
        ProfileMatrixRow& row = matrix.rows[band];
        // A row of level 0 says nothing about the scale of the new measurement.
        if (row.count > 0 && divisibleLevel(row.level)) {
            // The ratio has to be taken before writeRow overwrites the old level. Estimated rows
            // carry count 0 and so do not contribute.
            const double ratio = static_cast<double>(v) / row.level;
            if (std::isfinite(ratio)) {
                ratioSum += ratio;
                ++ratioCount;
            }
        }
        const float neutral[kProfileRowWeights] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
        writeRow(row, neutral, 0, v);
    }
    if (ratioCount == 0) return;
    // For example, old levels 1.0 and 2.0 remeasured as 1.2 and 2.8 give ratios 1.2 and 1.4, so r
    // = 1.3 and an unmeasured row of 0.8 becomes 1.04.
    const double r = ratioSum / ratioCount;
    for (int band = 0; band < kProfileBands; ++band) {
        ProfileMatrixRow& row = matrix.rows[band];
        if (counted[band] || (row.count <= 0 && row.estimated == 0)) continue;
        const float level = static_cast<float>(row.level * r);
        if (!std::isfinite(level)) continue;
        // A formerly measured row loses its weights and count here, so a later fill no longer
        // takes it into the ratio. Its mark survives.
        writeEstimatedRow(row, level);
    }
}

double profileScaleEstimate(const BandSamples& samples, const ProfileMatrix& matrix) {
    double sum = 0.0;
    int bands = 0;
    for (int band = 0; band < kProfileBands; ++band) {
        const float level = matrix.rows[band].level;
        if (!divisibleLevel(level)) continue;
        const std::vector<float> kept = finiteSamples(samples[band]);
        // Nine finite samples are the least that pass, one more than a strict fill asks for. The
        // row's count is not consulted, so estimated levels take part too.
        if (kept.size() <= static_cast<size_t>(kStrictBandSamples)) continue;
        const double ratio =
            sampleQuantile(kept.data(), static_cast<int64_t>(kept.size()), kBandQuantile) / static_cast<double>(level);
        if (!std::isfinite(ratio)) continue;
        sum += ratio;
        ++bands;
    }
    return bands >= 2 ? sum / bands : -1.0;
}

void fitMatrixRows(ProfileMatrix& matrix, bool mark, float minLevel, float maxLevel) {
    double x[kProfileBands];
    double y[kProfileBands];
    bool clean[kProfileBands] = {};
    int points = 0;
    for (int band = 0; band < kProfileBands; ++band) {
        const ProfileMatrixRow& row = matrix.rows[band];
        // A level of 0 (or one that is not finite) is no measurement to fit through.
        clean[band] = row.count != 0 && row.estimated == 0 && row.marked == 0 && row.high == 0 &&
                      std::isfinite(row.level) && row.level > 0.0f;
        if (clean[band]) {
            // Points are gathered in band order, which makes x ascending; `first`, `last` and the
            // two end lines rely on that. The whole pass finishes before any row is rewritten, so
            // refilled levels never feed the fit.
            x[points] = band;
            y[points] = row.level;
            ++points;
        }
    }
    if (points == 0) return;
    const int first = static_cast<int>(x[0]);
    const int last = static_cast<int>(x[points - 1]);

    double inner[kMaxPolynomialTerms] = {};
    double below[kMaxPolynomialTerms] = {};
    double above[kMaxPolynomialTerms] = {};
    int innerTerms = 0, belowTerms = 0, aboveTerms = 0;
    if (points >= 2) {
        innerTerms = fitPolynomial(x, y, points, inner, points > 2 ? 3 : 2);
        // With levels 0.8 at band 2 and 1.2 at band 4 the line falls by 0.2 per band, giving 0.6
        // at band 1 and 0.4 at band 0.
        if (first < 3) belowTerms = fitPolynomial(x, y, 2, below, 2);
        if (last >= 6) aboveTerms = fitPolynomial(x + points - 2, y + points - 2, 2, above, 2);
    }

    // std::clamp is undefined when its bounds are reversed, so the limits are accepted in either
    // order.
    const float low = std::min(minLevel, maxLevel);
    const float high = std::max(minLevel, maxLevel);
    for (int band = 0; band < kProfileBands; ++band) {
        ProfileMatrixRow& row = matrix.rows[band];
        // A measured row above 3.0 is high and hence not clean, so its level is replaced by the
        // fit even without `mark`.
        if (clean[band] || (!mark && row.estimated != 0)) continue;
        double value;
        if (points == 1) {
            value = y[0];
        } else if (band < first) {
            value = belowTerms > 0 ? fittedValue(below, belowTerms, band, y[0]) : y[0];
        } else if (band > last) {
            value = aboveTerms > 0 ? fittedValue(above, aboveTerms, band, y[points - 1]) : y[points - 1];
        } else {
            // The nearest measured level stands in for a fit that cannot be evaluated.
            int nearest = 0;
            for (int p = 1; p < points; ++p) {
                // The strict comparison settles ties for the lower band: with points at 2 and 4,
                // band 3 takes the level of band 2.
                if (std::abs(x[p] - band) < std::abs(x[nearest] - band)) nearest = p;
            }
            value = innerTerms > 0 ? fittedValue(inner, innerTerms, band, y[nearest]) : y[nearest];
        }
        writeEstimatedRow(row, std::clamp(static_cast<float>(value), low, high));
    }
}

void fitAllMatrices(ProfileMatrixSet& matrices, bool mark) {
    for (ProfileMatrix& matrix : matrices.matrices) fitMatrixRows(matrix, mark, kFitMinLevel, kFitMaxLevel);
}

// The order of the tests matters: a high or marked row costs a full share even if measured, and a
// level of 0 costs a third whatever its count. For example, 20 measured, 5 estimated and 2 marked
// rows give (60 + 5 - 6) / 81, about 0.73.
float matrixCompleteness(const ProfileMatrixSet& matrices) {
    constexpr double kRowShare = 1.0 / (kProfileChannels * kProfileBands);
    constexpr double kPartShare = kRowShare / 3.0;
    double score = 0.0;
    for (const ProfileMatrix& matrix : matrices.matrices) {
        for (const ProfileMatrixRow& row : matrix.rows) {
            if (row.high != 0 || row.marked != 0) {
                score -= kRowShare;
            } else if (row.level == 0.0f) {
                score -= kPartShare;
            } else if (row.count != 0) {
                score += kRowShare;
            } else if (row.estimated != 0) {
                score += kPartShare;
            }
        }
    }
    return static_cast<float>(std::clamp(score, 0.0, 1.0));
}

bool reduceFrame(const Image& image, float* planeR, float* planeG, float* planeB, int64_t e) {
    if (e < 1 || planeR == nullptr || planeG == nullptr || planeB == nullptr) return false;
    if (image.plane(0) == nullptr || image.width() <= 0 || image.height() <= 0) return false;
    const int64_t width = image.width();
    // Integer division drops the remainder: width 1000 with e = 16 gives 62 samples and ignores
    // the last 8 columns. An e larger than a side yields no samples, yet the answer is still true.
    const int64_t outWidth = width / e;
    const int64_t outHeight = image.height() / e;
    float* const out[3] = {planeR, planeG, planeB};
    // Combines the range conversion and the division by the block area. 65535 / 257 is 255; float
    // samples are only averaged, so they must already be on the 0..255 scale.
    const double scale = (image.bitDepth() == ImageBitDepth::UInt16 ? 1.0 / 257.0 : 1.0) / static_cast<double>(e * e);
    std::vector<double> sums(static_cast<size_t>(outWidth));
    for (int c = 0; c < 3; ++c) {
        const void* plane = image.plane(c);
        for (int64_t oy = 0; oy < outHeight; ++oy) {
            // One accumulator per output column, cleared for each output row, lets the e source
            // rows be read in memory order.
            std::fill(sums.begin(), sums.end(), 0.0);
            for (int64_t row = oy * e; row < (oy + 1) * e; ++row) {
                // Rows are taken to follow each other without padding, as the offset counts
                // samples by width alone.
                const int64_t start = row * width;
                for (int64_t ox = 0; ox < outWidth; ++ox) {
                    double sum = 0.0;
                    const int64_t from = start + ox * e;
                    switch (image.bitDepth()) {
                        case ImageBitDepth::UInt8: {
                            const uint8_t* s = static_cast<const uint8_t*>(plane) + from;
                            for (int64_t k = 0; k < e; ++k) sum += s[k];
                            break;
                        }
                        case ImageBitDepth::UInt16: {
                            const uint16_t* s = static_cast<const uint16_t*>(plane) + from;
                            for (int64_t k = 0; k < e; ++k) sum += s[k];
                            break;
                        }
                        case ImageBitDepth::Float: {
                            const float* s = static_cast<const float*>(plane) + from;
                            for (int64_t k = 0; k < e; ++k) sum += s[k];
                            break;
                        }
                    }
                    sums[static_cast<size_t>(ox)] += sum;
                }
            }
            float* dst = out[c] + oy * outWidth;
            // With e = 2, the 16-bit samples 257, 514, 771 and 1028 sum to 2570, which scales to
            // 2.5.
            for (int64_t ox = 0; ox < outWidth; ++ox) dst[ox] = static_cast<float>(sums[static_cast<size_t>(ox)] * scale);
        }
    }
    return true;
}

}  // namespace brelka
