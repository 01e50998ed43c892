// compareAnalyses: how similar two analysis records are.
#include "engine/profile/building/profile_analysis.h"

#include "engine/runtime/numeric.h"
#include "engine/filter/noise_analysis/noise_analysis.h"

#include <algorithm>
#include <cmath>

namespace brelka {

namespace {

namespace ai = analysis_index;

// The ramp of both kinds of comparison: 1 up to 0.75 of the limit, 0 from 1.25 of it.
constexpr double kRampShape = -0.25;
// The relative difference of two values of opposite sign or of which one is 0.
constexpr double kUnrelatedDifference = 10000.0;
// Heterogeneity weights compared per band (groups of 1 and of 2 x 2 blocks).
constexpr int kHeterogeneityWeights = 2;

bool measured(float v) { return std::isfinite(v) && analysisValueSet(v); }

double ratioFactor(double x, double y, double tolerance) {
    const double r = std::abs(x / y);
    return std::isfinite(r) ? blendFraction(r, tolerance, kRampShape) : 0.0;
}

double differenceFactor(double x, double y, double limit) {
    double d = kUnrelatedDifference;
    if (x != 0.0 && y != 0.0 && (x > 0.0) == (y > 0.0)) {
        d = std::max(std::abs(x), std::abs(y)) / std::min(std::abs(x), std::abs(y)) - 1.0;
        if (!std::isfinite(d)) d = kUnrelatedDifference;
    }
    return blendFraction(d, limit, kRampShape);
}

// a[i] / a[j] when both are measured and a[j] is not 0.
bool quotient(const float* a, int i, int j, double& out) {
    if (!measured(a[i]) || !measured(a[j]) || a[j] == 0.0f) return false;
    out = static_cast<double>(a[i]) / a[j];
    return std::isfinite(out);
}

}  // namespace

double compareAnalyses(const NoiseParameters& a, const NoiseParameters& b, const AnalysisTolerances& tolerances,
                       double scale) {
    const float* x = a.analysis;
    const float* y = b.analysis;
    double similarity = 1.0;

    if (tolerances.texture != 0.0f) {
        double tx, ty;
        if (quotient(x, ai::kLevel, ai::kReference[0], tx) && quotient(y, ai::kLevel, ai::kReference[0], ty)) {
            similarity *= ratioFactor(tx, ty, tolerances.texture);
        }
    }
    if (tolerances.heterogeneity != 0.0f) {
        // A weight of pure noise falls with the side of the blocks it was measured on, so
        // each record's weights are taken times that side: records of areas of different
        // sizes compare alike.
        for (int band = 0; band < 2; ++band) {
            const float sideX = x[ai::entry(band, ai::kEntryBlockSide)];
            const float sideY = y[ai::entry(band, ai::kEntryBlockSide)];
            if (!measured(sideX) || !measured(sideY)) continue;
            for (int k = 0; k < kHeterogeneityWeights; ++k) {
                const float u = x[ai::entry(band, ai::kEntryWeights + k)];
                const float v = y[ai::entry(band, ai::kEntryWeights + k)];
                if (measured(u) && measured(v)) {
                    similarity *= ratioFactor(double(u) * sideX, double(v) * sideY, tolerances.heterogeneity);
                }
            }
        }
    }
    if (tolerances.scaleLevels != 0.0f) {
        for (int k = 0; k < kAnalysisBands; ++k) {
            const float u = x[ai::kRobustRow + k];
            const float v = y[ai::kRobustRow + k];
            if (!measured(u) || !measured(v)) break;
            similarity *= differenceFactor(u, v, tolerances.scaleLevels * scale);
        }
    }
    if (tolerances.spectrum != 0.0f) {
        double sx, sy;
        if (quotient(x, ai::kRobustRow + 1, ai::kRobustRow, sx) && quotient(y, ai::kRobustRow + 1, ai::kRobustRow, sy)) {
            similarity *= differenceFactor(sx, sy, tolerances.spectrum * scale);
        }
    }
    return std::clamp(similarity, 0.0, 1.0);
}

}  // namespace brelka
