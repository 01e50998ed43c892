// The measurement of one band of the noise analysis: block energies and brightness, the
// robust noise per brightness level and over the band, and the heterogeneity weights.
#include "engine/filter/noise_analysis/noise_analysis_p.h"

#include "engine/runtime/numeric.h"

#include <algorithm>
#include <cmath>

namespace brelka::noise_analysis {

namespace {

struct Grid {
    int64_t side = 0;
    int64_t nx = 0;
    int64_t ny = 0;
    int64_t x0 = 0;
    int64_t y0 = 0;
    int64_t count() const { return nx * ny; }
};

Grid chooseGrid(int64_t w, int64_t h) {
    Grid g;
    // Coefficients next to a band's border see the plane's replicated edge; they stay out
    // where the band is large enough to spare them.
    const int64_t margin = std::min(w, h) >= kWideBand ? kWideMargin : std::min(w, h) >= kMidBand ? kMidMargin : 0;
    const int64_t iw = w - 2 * margin, ih = h - 2 * margin;
    for (const auto& [side, minimum] : {std::pair{kLargeBlock, kMinLargeBlocks}, std::pair{kSmallBlock, kMinSmallBlocks}}) {
        const int64_t nx = iw / side, ny = ih / side;
        if (nx * ny >= minimum) {
            g.side = side;
            g.nx = nx;
            g.ny = ny;
            // Centred, so that the coefficients left over lie at both borders.
            g.x0 = margin + (iw - nx * side) / 2;
            g.y0 = margin + (ih - ny * side) / 2;
            return g;
        }
    }
    return g;
}

// The noise sigma of values[0, n) (absolute coefficients): the mean square of the values
// up to their 90% quantile, divided by what it is for a Gaussian. Leaving out the largest
// tenth keeps what texture remains in the selected blocks from raising it, and it spreads
// far less from one noise sample to the next than a median would. 0 without values.
// Reorders values.
float trimmedSigma(float* values, int64_t n) {
    if (n <= 0) return 0.0f;
    const int64_t cut = std::max<int64_t>(1, static_cast<int64_t>(kTrimmedShare * static_cast<double>(n)));
    std::nth_element(values, values + (cut - 1), values + n);
    double squares = 0.0;
    for (int64_t i = 0; i < cut; ++i) squares += double(values[i]) * values[i];
    return static_cast<float>(std::sqrt(squares / static_cast<double>(cut) / kTrimmedSquareOfGaussian));
}

// The band, its grid and the per-block data, as the estimates below read them.
struct BandView {
    const float* band;
    int64_t w;  // row stride of the band
    Grid g;
    const BandScratch* scratch;
    float factor;  // kNoiseEnergyFactorLarge or ...Small
};

// The first estimate from the blocks order[first, last): the lower quartile of their
// energies (each divided by scale^2 of its level) as a noise sigma. Blocks without energy
// take no part; 0 when no block has any.
template <class Scale>
float seedSigma(const BandView& v, int64_t first, int64_t last, Scale scale) {
    float* e = v.scratch->groups;
    int64_t n = 0;
    for (int64_t o = first; o < last; ++o) {
        const int32_t i = v.scratch->order[o];
        const double s = scale(i);
        if (v.scratch->energy[i] > 0.0f && s > 0.0) e[n++] = static_cast<float>(v.scratch->energy[i] / (s * s));
    }
    if (n == 0) return 0.0f;
    float* q = e + static_cast<int64_t>(kSeedQuantile * static_cast<double>(n));
    std::nth_element(e, q, e + n);
    return static_cast<float>(std::sqrt(std::max(double(*q), 0.0) / kSeedQuartileOfNoise));
}

// The noise of the blocks order[first, last), each taken relative to scale(i) of its level:
// from the seed, rounds of the trimmed noise sigma of the coefficients of the blocks whose relative
// energy stays within the noise. Answers the estimate and the blocks of the last round; a
// round that keeps fewer than minBlocks blocks ends the rounds.
template <class Scale>
float roundsOfSelection(const BandView& v, int64_t first, int64_t last, Scale scale, float sigma, int64_t minBlocks,
                        int64_t& kept) {
    const float* energy = v.scratch->energy;
    kept = last - first;
    for (int round = 0; round < kSelectionRounds; ++round) {
        const double limit = double(v.factor) * sigma * sigma;
        int64_t n = 0, blocks = 0;
        float* out = v.scratch->magnitudes;
        for (int64_t o = first; o < last; ++o) {
            const int32_t i = v.scratch->order[o];
            const double s = scale(i);
            // A block without any energy (clipped, or a constant plane) tells nothing of the
            // noise.
            if (!(energy[i] > 0.0f && energy[i] <= limit * s * s)) continue;
            ++blocks;
            const float inverse = s > 0.0 ? static_cast<float>(1.0 / s) : 0.0f;
            const int64_t bx = i % v.g.nx, by = i / v.g.nx;
            const float* row = v.band + (v.g.y0 + by * v.g.side) * v.w + v.g.x0 + bx * v.g.side;
            for (int64_t y = 0; y < v.g.side; ++y, row += v.w)
                for (int64_t x = 0; x < v.g.side; ++x) out[n++] = std::fabs(row[x]) * inverse;
        }
        if (blocks < std::max<int64_t>(minBlocks, 1)) break;
        kept = blocks;
        sigma = trimmedSigma(out, n);
    }
    return sigma;
}

// A fit of the level noises over the brightness levels, refitted without the levels that
// lie more than kLevelOutlierFactor above it: a quadratic from 4 levels on, a line for 3.
// Answers false (no fit) with fewer than 3 set levels.
bool fitLevelNoise(const std::array<float, kAnalysisBrightnessLevels>& sigma,
                   const std::array<bool, kAnalysisBrightnessLevels>& set,
                   std::array<float, kAnalysisBrightnessLevels>& fit) {
    std::array<bool, kAnalysisBrightnessLevels> use = set;
    for (int round = 0; round < kLevelFitRounds; ++round) {
        double x[kAnalysisBrightnessLevels], y[kAnalysisBrightnessLevels];
        int n = 0;
        for (int j = 0; j < kAnalysisBrightnessLevels; ++j)
            if (use[static_cast<size_t>(j)]) {
                x[n] = j;
                y[n] = sigma[static_cast<size_t>(j)];
                ++n;
            }
        if (n < 3) return false;
        double c[kMaxPolynomialTerms] = {};
        const int terms = fitPolynomial(x, y, n, c, n >= 4 ? 3 : 2);
        bool changed = false;
        for (int j = 0; j < kAnalysisBrightnessLevels; ++j) {
            const auto ji = static_cast<size_t>(j);
            fit[ji] = static_cast<float>(evalPolynomial(c, terms, j));
            if (use[ji] && !(sigma[ji] <= kLevelOutlierFactor * fit[ji])) {
                use[ji] = false;
                changed = true;
            }
        }
        if (!changed) return true;
    }
    return true;
}

}  // namespace

int64_t maxBlocks(int64_t width, int64_t height) {
    return std::max<int64_t>(width / kSmallBlock, 0) * std::max<int64_t>(height / kSmallBlock, 0);
}

void measureBand(const FloatPlaneView& bandView, int level, const BrightnessSource& brightnessSource,
                 const BrightnessShape* shape, const BandScratch& scratch, BandMeasure& out) {
    const float* band = bandView.data;
    const int64_t bandStride = bandView.stride;
    const int64_t planeWidth = brightnessSource.planeWidth, planeHeight = brightnessSource.planeHeight;
    const double* integral = brightnessSource.integral;
    const float offset = brightnessSource.offset;
    out = BandMeasure{};
    out.weights.fill(kAnalysisUnset);
    out.levelNoise.fill(kAnalysisUnset);
    const Grid g = chooseGrid(bandView.width, bandView.height);
    const int64_t n = g.count();
    if (n == 0) return;
    out.measured = true;
    out.blockSide = g.side;
    out.blocks = n;
    const BandView view{band, bandStride, g, &scratch, g.side == kLargeBlock ? kNoiseEnergyFactorLarge : kNoiseEnergyFactorSmall};

    // Block energies and brightness levels.
    const int64_t stride = planeWidth + 1;
    const double area = static_cast<double>(g.side * g.side);
    double energySum = 0.0;
    std::array<int64_t, kAnalysisBrightnessLevels> levelCount{};
    std::array<double, kAnalysisBrightnessLevels> brightnessSum{};
    for (int64_t by = 0; by < g.ny; ++by) {
        for (int64_t bx = 0; bx < g.nx; ++bx) {
            const float* row = band + (g.y0 + by * g.side) * bandStride + g.x0 + bx * g.side;
            double sum = 0.0;
            for (int64_t y = 0; y < g.side; ++y, row += bandStride)
                for (int64_t x = 0; x < g.side; ++x) sum += double(row[x]) * row[x];
            const int64_t i = by * g.nx + bx;
            scratch.energy[i] = static_cast<float>(sum / area);
            energySum += sum;

            // The plane's pixels under the block.
            const int64_t px0 = std::min((g.x0 + bx * g.side) << level, planeWidth);
            const int64_t px1 = std::min((g.x0 + (bx + 1) * g.side) << level, planeWidth);
            const int64_t py0 = std::min((g.y0 + by * g.side) << level, planeHeight);
            const int64_t py1 = std::min((g.y0 + (by + 1) * g.side) << level, planeHeight);
            const int64_t pixels = (px1 - px0) * (py1 - py0);
            double brightness = 0.0;
            if (pixels > 0)
                brightness = (integral[py1 * stride + px1] - integral[py0 * stride + px1] -
                              integral[py1 * stride + px0] + integral[py0 * stride + px0]) /
                             static_cast<double>(pixels);
            const int j = analysisBrightnessLevel(brightness + offset);
            scratch.level[i] = static_cast<uint8_t>(j);
            ++levelCount[static_cast<size_t>(j)];
            brightnessSum[static_cast<size_t>(j)] += brightness;
        }
    }
    out.plain = static_cast<float>(std::sqrt(energySum / (area * static_cast<double>(n))));

    // Blocks ordered by brightness level (a counting sort keeps the grid order inside a
    // level), so that each level is one range.
    std::array<int64_t, kAnalysisBrightnessLevels + 1> start{};
    for (size_t j = 0; j < kAnalysisBrightnessLevels; ++j) start[j + 1] = start[j] + levelCount[j];
    {
        std::array<int64_t, kAnalysisBrightnessLevels> next{};
        std::copy(start.begin(), start.end() - 1, next.begin());
        for (int64_t i = 0; i < n; ++i) scratch.order[next[scratch.level[i]]++] = static_cast<int32_t>(i);
    }
    const auto unit = [](int32_t) { return 1.0; };

    // The noise of each level with enough blocks.
    std::array<float, kAnalysisBrightnessLevels> sigma{};
    std::array<bool, kAnalysisBrightnessLevels> set{};
    std::array<int64_t, kAnalysisBrightnessLevels> kept{};
    for (size_t j = 0; j < kAnalysisBrightnessLevels; ++j) {
        out.levelBlocks[j] = levelCount[j];
        if (levelCount[j] > 0) out.levelBrightness[j] = brightnessSum[j] / static_cast<double>(levelCount[j]);
        if (levelCount[j] < kMinLevelBlocks) continue;
        const float seed = seedSigma(view, start[j], start[j + 1], unit);
        sigma[j] = roundsOfSelection(view, start[j], start[j + 1], unit, seed, kMinLevelBlocks, kept[j]);
        set[j] = true;
    }
    // Levels far above the others hold texture: measured again from the blocks that are
    // noise by the fit through the other levels, or unset when too few are.
    std::array<float, kAnalysisBrightnessLevels> fit{};
    if (fitLevelNoise(sigma, set, fit)) {
        for (size_t j = 0; j < kAnalysisBrightnessLevels; ++j) {
            if (!set[j] || sigma[j] <= kLevelOutlierFactor * fit[j]) continue;
            if (!(fit[j] > 0.0f)) {
                set[j] = false;
                continue;
            }
            int64_t blocks = 0;
            const float again = roundsOfSelection(view, start[j], start[j + 1], unit, fit[j], kMinLevelBlocks, blocks);
            if (blocks >= kMinLevelBlocks && again <= kLevelOutlierFactor * fit[j]) {
                sigma[j] = again;
                kept[j] = blocks;
            } else {
                set[j] = false;
            }
        }
    }
    for (size_t j = 0; j < kAnalysisBrightnessLevels; ++j) {
        if (!set[j]) continue;
        out.levelNoise[j] = sigma[j];
        out.levelBlocks[j] = kept[j];
    }

    // The band's own brightness shape: the set levels, the others from the nearest set
    // level (the lower one on a tie), and the noise of the whole area.
    {
        BrightnessShape& s = out.shape;
        bool any = false;
        for (size_t j = 0; j < kAnalysisBrightnessLevels; ++j) any = any || (set[j] && sigma[j] > 0.0f);
        if (any) {
            for (int j = 0; j < kAnalysisBrightnessLevels; ++j) {
                for (int d = 0; d < kAnalysisBrightnessLevels; ++d) {
                    const int lo = j - d, hi = j + d;
                    if (lo >= 0 && set[static_cast<size_t>(lo)] && sigma[static_cast<size_t>(lo)] > 0.0f) {
                        s.level[static_cast<size_t>(j)] = sigma[static_cast<size_t>(lo)];
                        break;
                    }
                    if (hi < kAnalysisBrightnessLevels && set[static_cast<size_t>(hi)] && sigma[static_cast<size_t>(hi)] > 0.0f) {
                        s.level[static_cast<size_t>(j)] = sigma[static_cast<size_t>(hi)];
                        break;
                    }
                }
            }
            double squares = 0.0;
            for (int64_t i = 0; i < n; ++i) squares += double(s.level[scratch.level[i]]) * s.level[scratch.level[i]];
            s.area = static_cast<float>(std::sqrt(squares / static_cast<double>(n)));
        }
    }

    // The band's noise: every block relative to the brightness shape (the finest band's,
    // or the band's own), so that a level of stronger noise is no texture; the result is
    // the noise of the whole area.
    const BrightnessShape& useShape = shape != nullptr ? *shape : out.shape;
    const auto relative = [&](int32_t i) { return double(useShape.level[scratch.level[i]]); };
    const float seed = seedSigma(view, 0, n, relative);
    int64_t blocks = 0;
    const float rho = roundsOfSelection(view, 0, n, relative, seed, 1, blocks);
    out.robust = rho * useShape.area;
    out.kept = blocks;

    // Heterogeneity: each block's energy relative to the noise variance at its brightness,
    // and the spread of those ratios over ever larger groups of blocks.
    int64_t gx = g.nx, gy = g.ny;
    float* ratio = scratch.groups;
    for (int64_t i = 0; i < n; ++i) {
        const double s = double(rho) * relative(static_cast<int32_t>(i));
        ratio[i] = s > 0.0 ? static_cast<float>(scratch.energy[i] / (s * s)) : 0.0f;
    }
    for (int k = 0; k < kAnalysisWeights; ++k) {
        if (gx * gy < kMinWeightGroups) break;
        double sum = 0.0, squares = 0.0;
        for (int64_t i = 0; i < gx * gy; ++i) {
            sum += ratio[i];
            squares += double(ratio[i]) * ratio[i];
        }
        const double count = static_cast<double>(gx * gy);
        const double mean = sum / count;
        const double variance = std::max(squares / count - mean * mean, 0.0);
        out.weights[static_cast<size_t>(k)] = mean > 0.0 ? static_cast<float>(std::sqrt(variance) / mean) : 0.0f;
        // Groups of 2 x 2 for the next weight (an odd last row or column is dropped).
        const int64_t hx = gx / 2, hy = gy / 2;
        if (hx == 0 || hy == 0) break;
        for (int64_t y = 0; y < hy; ++y)
            for (int64_t x = 0; x < hx; ++x) {
                const float* a = ratio + (2 * y) * gx + 2 * x;
                ratio[y * hx + x] = 0.25f * (a[0] + a[1] + a[gx] + a[gx + 1]);
            }
        gx = hx;
        gy = hy;
    }
}

}  // namespace brelka::noise_analysis
