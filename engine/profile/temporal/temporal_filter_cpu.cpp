// The CPU temporal filter: per tile of the temporal tile tree, the central frame and the
// compensated neighbours as float planes, each neighbour's per-pixel weight from its temporal
// residual and its coarse change mask, and the weighted mean written back in the frame's
// sample format. The formulas are described in docs/temporal-filter.md.
#include "engine/core/image.h"
#include "engine/runtime/engine_error.h"
#include "engine/runtime/fatal_error.h"
#include "engine/runtime/memory_stack.h"
#include "engine/core/sample_convert.h"
#include "engine/core/user_filter_parameters.h"
#include "engine/filter/gpu_engine_services.h"
#include "engine/core/tile_tree.h"
#include "engine/core/validated_settings.h"
#include "engine/filter/planes/auxiliary_passes.h"
#include "engine/filter/planes/buffer_set.h"
#include "engine/filter/job_progress.h"
#include "engine/kernels/colour_kernels.h"
#include "engine/kernels/plane_kernels.h"
#include "engine/filter/planes/plane_resample.h"
#include "engine/profile/temporal/temporal_stage.h"

#include <algorithm>
#include <vector>
#include <bit>
#include <cmath>

namespace brelka {

namespace {

constexpr uint32_t kTemporalTileTag = 0x8F1A0170;

// Candidate pairs, signed distances in units of the effective radius, in order.
constexpr std::array<std::array<int32_t, 2>, 3> kNarrowPairs = {{{-1, 1}, {-1, -2}, {1, 2}}};
constexpr std::array<std::array<int32_t, 2>, 10> kWidePairs = {
    {{-1, 1}, {-1, 2}, {-2, 1}, {-2, 2}, {-1, -2}, {-1, -3}, {-2, -3}, {1, 2}, {1, 3}, {2, 3}}};

constexpr ColourMatrix kIdentity = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};

// The noise of the 8 x 8 block mean of a frame difference, per unit of pixel noise sigma:
// two frames' noise (sqrt 2) averaged over 64 pixels (1/8).
constexpr float kCoarseNoisePerSigma = 0.17677670f;
// The coarse change mask's threshold offset: the rounding of 8-bit samples.
constexpr float kCoarseOffset = 0.5f;

float positiveOr(float v, float fallback) { return std::isfinite(v) && v > 0.0f ? v : fallback; }

// The neighbour at a signed distance, as pairNeighbours chose it; -1 when none.
int32_t neighbourAt(const NeighbourPairs& pairs, int32_t distance) {
    if (distance == 0) return -1;
    const int32_t d = std::abs(distance);
    if (d > kMaxFrameSetRadius) return -1;
    return distance > 0 ? pairs.later[d - 1] : pairs.earlier[d - 1];
}

// The noise variance of single pixels by 8-bit level, per plane: the sum of the plane
// table's band variances (the bands split a pixel's noise between them).
using PixelVarianceTables = std::array<std::array<float, 256>, 3>;

PixelVarianceTables pixelVarianceTables(const StageRun& run) {
    PixelVarianceTables tables{};
    const auto planes = run.noiseTables;
    for (size_t p = 0; p < 3; ++p)
        for (size_t k = 0; k < 256; ++k) {
            float sum = 0.0f;
            for (int b = 0; b < kNoiseTableBands; ++b) sum += std::max(planes[p].variance[b][k], 0.0f);
            tables[p][k] = sum;
        }
    return tables;
}

int64_t floatBytes(int64_t n) { return std::max<int64_t>(n, 0) * static_cast<int64_t>(sizeof(float)); }

// The scratch planes of one worker, sized for the largest padded tile.
struct TileBuffers {
    float* centre[3] = {};
    float* diffA[3] = {};
    float* diffB[3] = {};
    float* accum[3] = {};
    float* weightSum = nullptr;
    float* energy = nullptr;
    float* residualA = nullptr;
    float* residualB = nullptr;
    float* weight = nullptr;
    float* maskFull = nullptr;
    float* scratch = nullptr;
    float* levels[3] = {};   // half size
    float* sigma[3] = {};    // half size
    float* maskA = nullptr;  // coarse size
    float* maskB = nullptr;
};

class TileFilter {
public:
    TileFilter(const TemporalStageData& data, const PixelVarianceTables& variance, GrowingMemoryStack& stack,
               const TileBuffers& buffers)
        : data_(data), variance_(variance), stack_(stack), b_(buffers), central_(*data.central),
          planes_(data.central->colourPlaneCount()) {}

    void filter(const TileRecord& tile);

private:
    void loadPlanes(const Image& image, float* const* out) const;
    void buildNoiseEnergy();
    // Converts neighbour k, balanced, into its difference from the centre, and measures its
    // residual and its coarse change mask.
    void measure(int32_t k, float* const* diff, float* residual, float* mask);
    // The weight of one residual (the larger of a pair's) times the coarse mask.
    void weightFrom(const float* residual, const float* mask);
    // accum += weight x (centre + diff) for `copies` neighbours whose differences are given.
    void accumulate(float* const* diffA, float* const* diffB);
    void writeBack(const TileRecord& tile);

    const TemporalStageData& data_;
    const PixelVarianceTables& variance_;
    GrowingMemoryStack& stack_;
    const TileBuffers& b_;
    const Image& central_;
    int planes_;
    int64_t x_ = 0, y_ = 0, width_ = 0, height_ = 0, count_ = 0;
    float coarseNoise_ = 0.0f;
};

void TileFilter::loadPlanes(const Image& image, float* const* out) const {
    const int64_t bps = image.bytesPerSample();
    const int64_t stride = image.rowBytes();
    for (int p = 0; p < planes_; ++p) {
        const auto* base = static_cast<const uint8_t*>(image.plane(p));
        ConvertSampleRows(base + (y_ * image.width() + x_) * bps, image.bitDepth(), stride, out[p],
                          ImageBitDepth::Float, width_ * static_cast<int64_t>(sizeof(float)), width_, height_);
    }
}

void TileFilter::buildNoiseEnergy() {
    // Per-pixel noise from the 2 x 2 means of the centre (steadier levels than single
    // pixels), expanded back: energy = 2 x the sum of the planes' noise variances, the
    // variance the noise of two frames gives the summed squared plane differences.
    const int64_t hw = width_ >> 1, hh = height_ >> 1, half = hw * hh;
    const auto table = [&](int p) { return variance_[static_cast<size_t>(planes_ == 1 ? 0 : p)].data(); };
    if (half <= 0) {
        // A tile without a half-size level: the noise of the plane's mid level.
        float variance = 0.0f;
        for (int p = 0; p < planes_; ++p) variance += variance_[static_cast<size_t>(p)][128];
        const uint32_t pattern = std::bit_cast<uint32_t>(2.0f * variance);
        FillWords(b_.energy, &pattern, floatBytes(count_));
        coarseNoise_ = kCoarseNoisePerSigma * std::sqrt(variance / static_cast<float>(planes_));
        return;
    }
    for (int p = 0; p < planes_; ++p) decimateRows(b_.centre[p], b_.levels[p], width_, height_);
    const float* l1 = planes_ == 1 ? b_.levels[0] : b_.levels[1];
    const float* l2 = planes_ == 1 ? b_.levels[0] : b_.levels[2];
    NoiseSigmaFromLevels(b_.levels[0], l1, l2, table(0), table(1), table(2), b_.sigma[0], b_.sigma[1], b_.sigma[2],
                         kIdentity.data(), half);
    float* energyHalf = b_.levels[0];
    SquarePlane(b_.sigma[0], energyHalf, half);
    for (int p = 1; p < planes_; ++p) AddScaledSquarePlane(energyHalf, b_.sigma[p], energyHalf, half, 1.0f);
    const float meanVariance = MeanPlane(energyHalf, half) / static_cast<float>(planes_);
    coarseNoise_ = kCoarseNoisePerSigma * std::sqrt(std::max(meanVariance, 0.0f));
    ScalePlane(energyHalf, energyHalf, half, 2.0f);
    expandPlane(energyHalf, b_.energy, hw, hh, (width_ & 1) != 0, (height_ & 1) != 0);
}

void TileFilter::measure(int32_t k, float* const* diff, float* residual, float* mask) {
    const Image& neighbour = *data_.neighbours[static_cast<size_t>(k)];
    const NeighbourBalance& balance = data_.balance[static_cast<size_t>(k)];
    loadPlanes(neighbour, diff);
    for (int p = 0; p < planes_; ++p) {
        const float gain = balance.gain[static_cast<size_t>(p)], offset = balance.offset[static_cast<size_t>(p)];
        if (gain != 1.0f || offset != 0.0f) AffinePlane(diff[p], diff[p], count_, gain, offset);
        SubtractPlanes(diff[p], b_.centre[p], diff[p], count_);
    }
    const TemporalPass& pass = data_.pass;
    const std::array<float, kResidualScales> fine = {pass.detailThreshold[0], pass.detailThreshold[1],
                                                     pass.detailThreshold[2]};
    temporalResidual(std::span<const float* const>(diff, static_cast<size_t>(planes_)), b_.energy, width_, height_,
                     fine, residual, stack_);

    // Coarse changes of the brightness (mean of the planes) and, in colour, of the balance
    // between red and blue; the second mask multiplies the first.
    if (planes_ == 1) {
        CopyBytes(b_.scratch, diff[0], floatBytes(count_));
    } else {
        WeightedSum3(diff[0], diff[1], diff[2], b_.scratch, count_, 1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f);
    }
    coarseChangeMask(b_.scratch, width_, height_,
                     {coarseNoise_, pass.flickerTolerance, pass.detailThreshold[3] * pass.changeScale, kCoarseOffset},
                     nullptr, mask, stack_);
    if (planes_ == 3) {
        LinearCombination2(diff[0], diff[2], b_.scratch, count_, 1.0f, -1.0f);
        coarseChangeMask(b_.scratch, width_, height_,
                         {coarseNoise_ * 1.41421356f, pass.flickerTolerance,
                          pass.detailThreshold[4] * pass.changeScale, kCoarseOffset},
                         mask, mask, stack_);
    }
}

void TileFilter::weightFrom(const float* residual, const float* mask) {
    const TemporalPass& pass = data_.pass;
    // Full weight while the residual stays within 1 + threshold, none from
    // 1 + threshold x (1 + 2 / gamma) on, falling as (1 - r)^2 in between.
    const float start = 1.0f + pass.noiseThreshold;
    const float end = start + 2.0f * pass.noiseThreshold / pass.gamma;
    RampPlane(residual, b_.weight, count_, start, end, 1.0f, 0.0f);
    SquarePlane(b_.weight, b_.weight, count_);
    expandChangeMask(mask, width_, height_, b_.maskFull, b_.scratch);
    MultiplyPlanes(b_.weight, b_.maskFull, b_.weight, count_);
}

void TileFilter::accumulate(float* const* diffA, float* const* diffB) {
    const float copies = diffB != nullptr ? 2.0f : 1.0f;
    for (int p = 0; p < planes_; ++p) {
        ScaledProductAddPlanes(b_.weight, b_.centre[p], b_.accum[p], b_.accum[p], count_, copies);
        ScaledProductAddPlanes(b_.weight, diffA[p], b_.accum[p], b_.accum[p], count_, 1.0f);
        if (diffB != nullptr) ScaledProductAddPlanes(b_.weight, diffB[p], b_.accum[p], b_.accum[p], count_, 1.0f);
    }
    ScaledAddOffsetPlanes(b_.weightSum, b_.weight, b_.weightSum, count_, copies, 0.0f);
}

void TileFilter::writeBack(const TileRecord& tile) {
    // The weighted mean over the inner area, divided exactly (a frame no neighbour adds to
    // comes back unchanged), then converted into the output's sample format.
    Image& output = *data_.output;
    const int64_t bps = output.bytesPerSample();
    if (data_.weights != nullptr) {
        // The central frame counts with weight 1 in the sum.
        for (int64_t row = 0; row < tile.innerHeight; ++row) {
            const float* sums = b_.weightSum + (tile.offsetY + row) * width_ + tile.offsetX;
            float* share = data_.weights + (tile.innerY + row) * output.width() + tile.innerX;
            for (int64_t i = 0; i < tile.innerWidth; ++i) share[i] = 1.0f / sums[i];
        }
    }
    for (int p = 0; p < planes_; ++p) {
        for (int64_t row = 0; row < tile.innerHeight; ++row) {
            const int64_t at = (tile.offsetY + row) * width_ + tile.offsetX;
            float* values = b_.accum[p] + at;
            const float* sums = b_.weightSum + at;
            for (int64_t i = 0; i < tile.innerWidth; ++i) values[i] /= sums[i];
        }
        auto* base = static_cast<uint8_t*>(output.plane(p));
        ConvertSampleRows(b_.accum[p] + tile.offsetY * width_ + tile.offsetX, ImageBitDepth::Float,
                          width_ * static_cast<int64_t>(sizeof(float)),
                          base + (tile.innerY * output.width() + tile.innerX) * bps, output.bitDepth(),
                          output.rowBytes(), tile.innerWidth, tile.innerHeight);
    }
}

void TileFilter::filter(const TileRecord& tile) {
    x_ = tile.x;
    y_ = tile.y;
    width_ = tile.width;
    height_ = tile.height;
    count_ = width_ * height_;
    loadPlanes(central_, b_.centre);
    buildNoiseEnergy();
    for (int p = 0; p < planes_; ++p) CopyBytes(b_.accum[p], b_.centre[p], floatBytes(count_));
    const float one = 1.0f;
    const uint32_t pattern = std::bit_cast<uint32_t>(one);
    FillWords(b_.weightSum, &pattern, floatBytes(count_));

    const TemporalPass& pass = data_.pass;
    for (int32_t i = 0; i < pass.pairCount; ++i) {
        const int32_t a = pass.pairs[static_cast<size_t>(i)][0], b = pass.pairs[static_cast<size_t>(i)][1];
        measure(a, b_.diffA, b_.residualA, b_.maskA);
        measure(b, b_.diffB, b_.residualB, b_.maskB);
        // A pair counts with the weight of its worse member, so that the two sides of the
        // central frame stay balanced.
        MaxPlanes(b_.residualA, b_.residualB, b_.residualA, count_);
        const int64_t coarse = (width_ >> kChangeMaskLevel) * (height_ >> kChangeMaskLevel);
        MultiplyPlanes(b_.maskA, b_.maskB, b_.maskA, coarse);
        weightFrom(b_.residualA, b_.maskA);
        accumulate(b_.diffA, b_.diffB);
    }
    for (int32_t i = 0; i < pass.aloneCount; ++i) {
        measure(pass.alone[static_cast<size_t>(i)], b_.diffA, b_.residualA, b_.maskA);
        weightFrom(b_.residualA, b_.maskA);
        accumulate(b_.diffA, nullptr);
    }
    writeBack(tile);
}

}  // namespace

void prepareTemporalPass(TemporalStageData& data, const ValidatedSettings& settings) {
    TemporalPass& pass = data.pass;
    pass = TemporalPass{};
    const int32_t radius = std::clamp(data.radius, 0, kMaxFrameSetRadius);
    pass.radius = radius;
    const float strength = positiveOr(data.strength, 1.0f);
    pass.effectiveRadius = std::clamp(static_cast<int32_t>(strength + 0.95f), 1, std::max(radius, 1));
    const float level = settings.temporalNoiseLevel;
    pass.noiseThreshold = 0.64f * strength * level;
    pass.gamma = settings.temporalGamma;
    pass.changeScale = level;
    pass.flickerTolerance = std::sqrt(colourBalanceLimit(settings));

    bandFactors(settings, pass.detailThreshold);

    std::array<uint8_t, kMaxNeighbours> inPair{};
    if (settings.framePairsOn != 0) {
        const int32_t e = pass.effectiveRadius;
        const bool wide = settings.framePairMode == 1 && radius >= 2 * e;
        const std::span<const std::array<int32_t, 2>> table =
            wide ? std::span<const std::array<int32_t, 2>>(kWidePairs) : std::span<const std::array<int32_t, 2>>(kNarrowPairs);
        const int32_t maximum = wide ? 4 : 1;
        for (const auto& candidate : table) {
            if (pass.pairCount >= maximum) break;
            const int32_t da = candidate[0] * e, db = candidate[1] * e;
            if (std::abs(da) > radius || std::abs(db) > radius) continue;
            const int32_t a = neighbourAt(data.pairs, da), b = neighbourAt(data.pairs, db);
            if (a < 0 || b < 0 || a == b) continue;
            pass.pairs[static_cast<size_t>(pass.pairCount++)] = {a, b};
            inPair[static_cast<size_t>(a)] = 1;
            inPair[static_cast<size_t>(b)] = 1;
        }
    }
    for (int32_t i = 0; i < 2 * radius; ++i)
        if (data.flags[static_cast<size_t>(i)] == 0 && inPair[static_cast<size_t>(i)] == 0 &&
            data.neighbours[static_cast<size_t>(i)] != nullptr)
            pass.alone[static_cast<size_t>(pass.aloneCount++)] = i;
}

namespace {

// The CPU filter of one worker over the tiles `next` hands out (null: none left).
template <class Next>
void filterTilesWith(const StageRun& run, const TemporalStageData& data, TileTree& tree, GrowingMemoryStack& stack,
                     Next&& next) {
    const Image& central = *data.central;
    const int planes = central.colourPlaneCount();
    const int64_t area = tree.paddedTileArea;
    const int64_t half = (area + 3) / 4 + 16;
    const int64_t coarse = area / 64 + 16;

    BufferSet buffers(stack);
    TileBuffers b;
    const auto plane = [&](int p) { return floatBytes(p < planes ? area : 0); };
    takeBuffers(buffers, kTemporalTileTag,
                {{&b.centre[0], plane(0)}, {&b.centre[1], plane(1)}, {&b.centre[2], plane(2)},
                 {&b.diffA[0], plane(0)}, {&b.diffA[1], plane(1)}, {&b.diffA[2], plane(2)},
                 {&b.diffB[0], plane(0)}, {&b.diffB[1], plane(1)}, {&b.diffB[2], plane(2)},
                 {&b.accum[0], plane(0)}, {&b.accum[1], plane(1)}, {&b.accum[2], plane(2)},
                 {&b.weightSum, floatBytes(area)}, {&b.energy, floatBytes(area)}, {&b.residualA, floatBytes(area)},
                 {&b.residualB, floatBytes(area)}, {&b.weight, floatBytes(area)}, {&b.maskFull, floatBytes(area)},
                 {&b.scratch, floatBytes(area)}, {&b.levels[0], floatBytes(half)}, {&b.levels[1], floatBytes(half)},
                 {&b.levels[2], floatBytes(half)}, {&b.sigma[0], floatBytes(half)}, {&b.sigma[1], floatBytes(half)},
                 {&b.sigma[2], floatBytes(half)}, {&b.maskA, floatBytes(coarse)}, {&b.maskB, floatBytes(coarse)}});

    const PixelVarianceTables variance = pixelVarianceTables(run);
    TileFilter filter(data, variance, stack, b);
    const double frameArea = static_cast<double>(central.width()) * static_cast<double>(central.height());
    const float span = run.job.progressSpan();
    for (;;) {
        throwIfCancelled(run.job);
        TileRecord* tile = next();
        if (tile == nullptr) break;
        if (tile->paddedArea() > area)
            reportAndThrow(kTitleAssertion, "Temporal tile larger than the stage's buffers", __func__, __LINE__,
                           kTemporalTileTag, static_cast<uint64_t>(tile->paddedArea()));
        filter.filter(*tile);
        run.job.addProgress(static_cast<float>(span * static_cast<double>(tile->innerWidth * tile->innerHeight) /
                                                frameArea));
    }
}

void collectFinest(TileRecord& tile, std::vector<TileRecord*>& out) {
    if (tile.childCount == 0 || tile.children == nullptr) {
        out.push_back(&tile);
        return;
    }
    for (int64_t i = 0; i < tile.childCount; ++i) collectFinest(tile.children[i], out);
}

}  // namespace

void filterTemporalTilesOnCpu(const StageRun& run, const TemporalStageData& data, TileTree& tree,
                              GrowingMemoryStack& stack) {
    filterTilesWith(run, data, tree, stack, [&] { return tree.takeTile(0, 0, nullptr); });
}

void filterTemporalSubtreeOnCpu(const StageRun& run, const TemporalStageData& data, TileTree& tree, TileRecord& job,
                                GrowingMemoryStack& stack) {
    std::vector<TileRecord*> finest;
    collectFinest(job, finest);
    size_t next = 0;
    filterTilesWith(run, data, tree, stack, [&]() -> TileRecord* { return next < finest.size() ? finest[next++] : nullptr; });
}

}  // namespace brelka
