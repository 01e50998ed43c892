// Deviations of local noise estimates from a plane's noise model, and the reference table
// measured on generated noise.
#include "engine/profile/building/channel_deviation.h"

#include "engine/runtime/locks.h"
#include "engine/runtime/memory_stack.h"
#include "engine/runtime/zk_static.h"
#include "engine/core/sample_convert.h"
#include "engine/filter/noise_analysis/noise_analysis.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace brelka {

namespace {

constexpr uint32_t kBlockScratchId = 0xCD0E7A01;
constexpr uint32_t kReferenceScratchId = 0xCD0E7A02;

// The entries of an AFT_NoiseParams block that carry a deviation.
template <class F>
void forEachDeviationEntry(F&& f) {
    f(AFT_NoiseParams::kLevel);
    for (int row : AFT_NoiseParams::kWeightRows)
        for (int k = 0; k < AFT_NoiseParams::kRowLength; ++k) f(row + k);
    for (int row : AFT_NoiseParams::kScaleRows)
        for (int k = 0; k < AFT_NoiseParams::kRowLength; ++k) f(row + k);
    for (int index : AFT_NoiseParams::kReferenceLevels) f(index);
}

// Squared relative deviation of the block's value from the model's, each taken relative to
// its normaliser: x = (v / m) / (n / n'), deviation max(|x|, 1 / |x|) - 1.
double squaredDeviation(double v, double m, double n, double nModel) {
    if (v == 0.0 || m == 0.0 || n == 0.0 || nModel == 0.0) return double(kZeroValueDeviation) * kZeroValueDeviation;
    const double x = std::abs((v / m) / (n / nModel));
    if (!std::isfinite(x) || x == 0.0) return double(kZeroValueDeviation) * kZeroValueDeviation;
    const double d = std::max(x, 1.0 / x) - 1.0;
    return d * d;
}

// Adds the squared deviations of one block's record to the sums. A pair in which either
// value is unset (or not finite) was not measured on one side and adds nothing.
void addDeviations(const float* block, const float* model, double* sums) {
    auto measured = [](float v) { return std::isfinite(v) && analysisValueSet(v); };
    const int r0 = AFT_NoiseParams::kReferenceLevels[0];
    const int r1 = AFT_NoiseParams::kReferenceLevels[1];
    forEachDeviationEntry([&](int i) {
        if (!measured(block[i]) || !measured(model[i])) return;
        double n = 1.0, nModel = 1.0;
        if (i == AFT_NoiseParams::kLevel) {
            // The level is compared relative to how the second reference level stands to the
            // first, in each record.
            if (!measured(block[r0]) || !measured(block[r1]) || !measured(model[r0]) || !measured(model[r1])) return;
            if (block[r0] == 0.0f || model[r0] == 0.0f) {
                sums[i] += double(kZeroValueDeviation) * kZeroValueDeviation;
                return;
            }
            n = static_cast<double>(block[r1]) / block[r0];
            nModel = static_cast<double>(model[r1]) / model[r0];
        }
        sums[i] += squaredDeviation(block[i], model[i], n, nModel);
    });
}

// Block origins along one side: 0, 16, ... up to (side - 32) / 16 (side - 17 for a side
// below 32).
int64_t lastBlockIndex(int64_t side) {
    return (side < kDeviationBlock ? side - 17 : side - kDeviationBlock) / kDeviationStep;
}

struct ReferenceTable {
    std::atomic<bool> ready{false};
    CriticalSection lock;
    AFT_NoiseParams table;
};

constinit ZkStatic<ReferenceTable> gReferenceTable{45, 0xCD0E7A10};

void computeReference(AFT_NoiseParams& out) {
    GrowingMemoryStack stack;
    constexpr int64_t n = kReferencePlaneSide * kReferencePlaneSide;
    float* plane = nullptr;
    MemoryStackScope scratch(stack, kReferenceScratchId, {{&plane, n * sizeof(float)}});
    uint32_t state = kReferenceNoiseSeed;
    NoiseRowFloats(plane, n, state);
    NoiseParameters model;
    analyseNoise(plane, kReferencePlaneSide, kReferencePlaneSide, areaAnalysisOptions(kAnalysisBands), model, stack);
    channelDeviation(plane, kReferencePlaneSide, kReferencePlaneSide, model, out, false, stack);
}

}  // namespace

void channelDeviation(const float* plane, int64_t width, int64_t height, const NoiseParameters& modelTable,
                      AFT_NoiseParams& out, bool useReference, GrowingMemoryStack& stack) {
    out = AFT_NoiseParams();
    if (plane != nullptr && width > 16 && height > 16) {
        const int64_t nx = lastBlockIndex(width);
        const int64_t ny = lastBlockIndex(height);
        // A plane narrower or lower than a block gives one block clipped to the plane.
        const int64_t bw = std::min(kDeviationBlock, width);
        const int64_t bh = std::min(kDeviationBlock, height);
        float* block = nullptr;
        MemoryStackScope scratch(stack, kBlockScratchId, {{&block, bw * bh * static_cast<int64_t>(sizeof(float))}});
        double sums[AFT_NoiseParams::kSize] = {};
        NoiseParameters record;
        const NoiseAnalysisOptions options = areaAnalysisOptions(kDeviationScales);
        for (int64_t j = 0; j <= ny; ++j) {
            for (int64_t i = 0; i <= nx; ++i) {
                const float* origin = plane + j * kDeviationStep * width + i * kDeviationStep;
                for (int64_t row = 0; row < bh; ++row)
                    std::memcpy(block + row * bw, origin + row * width, static_cast<size_t>(bw) * sizeof(float));
                analyseNoise(block, bw, bh, options, record, stack);
                addDeviations(record.analysis, modelTable.analysis, sums);
            }
        }
        const double blocks = static_cast<double>((nx + 1) * (ny + 1));
        forEachDeviationEntry([&](int i) { out.values[i] = static_cast<float>(std::sqrt(sums[i] / blocks)); });
    }
    if (useReference) {
        const AFT_NoiseParams& reference = referenceDeviationTable();
        forEachDeviationEntry([&](int i) { out.values[i] = std::max(out.values[i], reference.values[i]); });
    }
}

const AFT_NoiseParams& referenceDeviationTable() {
    ReferenceTable& holder = gReferenceTable.get();
    if (!holder.ready.load(std::memory_order_acquire)) {
        LockGuard guard(holder.lock);
        if (!holder.ready.load(std::memory_order_relaxed)) {
            computeReference(holder.table);
            holder.ready.store(true, std::memory_order_release);
        }
    }
    return holder.table;
}

}  // namespace brelka
