// Repeated-pattern analysis and removal of the block-matching stage.
#include "engine/runtime/fatal_error.h"
#include "engine/kernels/plane_kernels.h"
#include "engine/filter/block_matching/sad_filter.h"
#include "engine/filter/block_matching/sad_filter_p.h"
#include "engine/filter/block_matching/sad_filter_statics.h"
#include "engine/filter/block_matching/smoothing_object.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace brelka {
namespace {

// The search constants of the pattern analysis.
constexpr int64_t kSearchRadius = 24;
constexpr int64_t kBlockSize = 32;
constexpr int64_t kBorder = 8;
constexpr int64_t kHalfPattern = 12;  // selected; the other 12 are their opposites
constexpr int64_t kPatternLength = SADAnalysis::kPatternLength;
constexpr int64_t kExclusion = 2;
constexpr int kMaxPatterns = 5;
constexpr float kThreshold = 0.1f;
constexpr float kTiledThreshold = 0.15f;
constexpr int64_t kSmallestSide = 28;  // 3 x side >= 83
constexpr int64_t kUntiledSide = 89;
// sqrt(24) - 1: the quality is 0 for uncorrelated blocks and 1 for identical ones.
constexpr double kQualityDivisor = 3.898979663848877;

bool channelValid(int channel, const char* function) {
    if (channel >= 0 && channel < SADAnalysis::kChannels) return true;
    reportFatal(kTitleAssertion, "SAD stage: channel out of range", function, __LINE__, sad::kSite | 30,
                static_cast<uint64_t>(channel));
    return false;
}

// The plane repeated 3 x 3: every row three times side by side, the rows three times.
void tile3x3(const float* plane, int64_t width, int64_t height, float* tiled) {
    const int64_t tiledWidth = 3 * width;
    for (int64_t y = 0; y < height; ++y)
        for (int k = 0; k < 3; ++k)
            std::memcpy(tiled + y * tiledWidth + k * width, plane + y * width, static_cast<size_t>(width) * sizeof(float));
    const size_t block = static_cast<size_t>(tiledWidth * height) * sizeof(float);
    std::memcpy(tiled + tiledWidth * height, tiled, block);
    std::memcpy(tiled + 2 * tiledWidth * height, tiled, block);
}

// Tiles along one axis: at least 3, about one every 24 pixels.
struct TileAxis {
    int64_t count;
    int64_t step;
    explicit TileAxis(int64_t size) : count(((size - 81) / 24) | 3), step((size - 81) / (count - 1)) {}
    int64_t at(int64_t i) const { return kSearchRadius + i * step; }
};

std::atomic<int64_t> analysisCount{0};

}  // namespace

int64_t SADFilter::patternAnalysisCount() { return analysisCount.load(std::memory_order_relaxed); }

void SADFilter::analysePatterns(const float* first, const float* second, int64_t width, int64_t height, int channel,
                                SADAnalysis& analysis) {
    if (!channelValid(channel, __func__)) return;
    if (width < kSmallestSide || height < kSmallestSide) return;  // the channel stays unanalysed
    analysisCount.fetch_add(1, std::memory_order_relaxed);
    resize(width, height);
    if (width >= kUntiledSide && height >= kUntiledSide) {
        analyseAtWorkingSize(first, second, channel, analysis, kThreshold);
        return;
    }
    // A small frame is analysed as a 3 x 3 tiling by a stage of the tiled size, so that this
    // stage keeps its own size (and its normalisation planes) for filterPlane.
    float* tiledFirst = nullptr;
    float* tiledSecond = nullptr;
    const int64_t tiledBytes = 9 * width * height * static_cast<int64_t>(sizeof(float));
    MemoryStackScope scratch(stack_, sad::kTagPatterns, {{&tiledFirst, tiledBytes}, {&tiledSecond, tiledBytes}});
    tile3x3(first, width, height, tiledFirst);
    tile3x3(second, width, height, tiledSecond);
    SADFilter tiled(3 * width, 3 * height, stack_);
    tiled.setProgress(progress_);
    tiled.setThreads(threads_);
    tiled.analyseAtWorkingSize(tiledFirst, tiledSecond, channel, analysis, kTiledThreshold);
}

void SADFilter::analyseAtWorkingSize(const float* first, const float* second, int channel, SADAnalysis& analysis,
                                     float threshold) {
    const int64_t w = width_, h = height_, pixels = w * h;
    const SADOffsetSet& ring = sadFilterStatics().ring;
    const MotionKernelTable& k = motionKernels();
    const int64_t planeFloats = pixels * static_cast<int64_t>(sizeof(float));

    PaddedPlane q;
    uint8_t* qBlock = nullptr;
    float *work = nullptr, *box = nullptr, *cleaned = nullptr;
    MemoryStackScope scratch(stack_, sad::kTagPatterns,
                             {{&qBlock, sad::planeBytes(q, w, h, kBorder, 1)},
                              {&work, planeFloats},
                              {&box, planeFloats},
                              {&cleaned, planeFloats}});
    q.attach(qBlock);

    // The working plane: the companion plane sharpened against its 3 x 3 mean.
    smoothing().boxMean3x3(second, box, cleaned);
    AddPlanes(second, box, work, pixels);

    const TileAxis columns(w), rows(h);
    const int64_t rowBytes = w * static_cast<int64_t>(sizeof(float));
    // The best pattern of one row of tiles; the first tile wins among equal qualities.
    struct RowBest {
        float quality = 0.0f;
        SADDisplacement pairs[kPatternLength] = {};
    };
    std::vector<RowBest> best(static_cast<size_t>(rows.count));
    const SADBlockMatch match{kSearchRadius, kBlockSize, kBorder, k.sad32, k.pairSad32};
    const SADCandidateList candidates = ring.nearList();
    const SADSpreadChoice choice{kHalfPattern, kHalfPattern, kSearchRadius, kExclusion};
    auto searchRow = [&](int64_t i, uint32_t* sads) {
        RowBest& row = best[static_cast<size_t>(i)];
        row.quality = 0.0f;
        alignas(32) float meanBlock[kBlockSize * kBlockSize];
        for (int64_t j = 0; j < columns.count; ++j) {
            const int64_t tx = columns.at(j), ty = rows.at(i);
            candidateSADs(q, tx, ty, match, candidates, sads);
            SADDisplacement pairs[kPatternLength] = {};
            uint64_t sumBest = 0, sumWorst = 0;
            selectSpread(sads, candidates, choice, pairs, sumBest, sumWorst);
            for (int64_t m = 0; m < kHalfPattern; ++m)
                pairs[kHalfPattern + m] = {static_cast<int8_t>(-pairs[m].dx), static_cast<int8_t>(-pairs[m].dy)};

            // The deviation that the mean of 24 independent blocks would have. Every
            // displaced block lies inside the plane: tiles keep 24 pixels from the edges.
            double variances = 0.0;
            auto blockAt = [&](const SADDisplacement& d) { return work + (ty + d.dy) * w + (tx + d.dx); };
            for (const SADDisplacement& d : pairs) {
                const float* b = blockAt(d);
                const float mean = k.blockSumF32(b, rowBytes) / 1024.0f;
                const double sigma = BlockRmsDeviation32(b, rowBytes, mean);
                variances += sigma * sigma;
            }
            const double independent = std::sqrt(variances) / static_cast<double>(kPatternLength);
            if (independent < 0.001) continue;

            std::fill(meanBlock, meanBlock + kBlockSize * kBlockSize, 0.0f);
            for (const SADDisplacement& d : pairs) {
                const float* b = blockAt(d);
                for (int64_t y = 0; y < kBlockSize; ++y)
                    AddPlanes(meanBlock + y * kBlockSize, b + y * w, meanBlock + y * kBlockSize, kBlockSize);
            }
            ScalePlane(meanBlock, meanBlock, kBlockSize * kBlockSize, 1.0f / static_cast<float>(kPatternLength));
            const float meanOfMean = k.blockSumF32(meanBlock, kBlockSize * sizeof(float)) / 1024.0f;
            const double together = BlockRmsDeviation32(meanBlock, kBlockSize * sizeof(float), meanOfMean);
            const float quality = static_cast<float>((together / independent - 1.0) / kQualityDivisor);
            if (quality > row.quality) {
                row.quality = quality;
                std::copy(pairs, pairs + kPatternLength, row.pairs);
            }
        }
    };

    float* qualities = analysis.qualities[channel];
    for (int iteration = 0; iteration < kMaxPatterns; ++iteration) {
        sad::normaliseTo8(work, w, q);
        q.mirrorBorders(kBorder);
        qualities[iteration] = 0.0f;
        SADDisplacement* pattern = analysis.patterns[channel][iteration];
        // Tile rows in parallel; taken in row order, the result is that of one pass over
        // the tiles, rows outer.
        sad::forEachRow(rows.count, threads_, ring.nearCount, stack_, searchRow);
        for (const RowBest& row : best) {
            if (row.quality > qualities[iteration]) {
                qualities[iteration] = row.quality;
                std::copy(row.pairs, row.pairs + kPatternLength, pattern);
            }
        }
        // Each accepted pattern is clearly there and weaker than the one before.
        if (qualities[iteration] < threshold) {
            qualities[iteration] = 0.0f;
            break;
        }
        if (iteration > 0 && qualities[iteration] > qualities[iteration - 1]) {
            qualities[iteration] = 0.0f;
            break;
        }
        removePattern(work, work, nullptr, pattern, kPatternLength);
    }

    const float* source = first;
    if (qualities[0] > 0.0f) {
        removePatterns(first, cleaned, channel, nullptr, box, analysis);
        source = cleaned;
    }
    for (int pass = 0; pass < 2; ++pass)
        measureLevels(source, work, analysis.levelLow[pass][channel], analysis.levelHigh[pass][channel],
                      kSADPassParams[pass]);
}

void SADFilter::removePattern(const float* input, float* output, float* accumulator, const SADDisplacement* pairs,
                              int64_t count) {
    const int64_t w = width_, h = height_, pixels = w * h;
    count = std::clamp<int64_t>(count, 0, kSADListLength);
    const int64_t planeFloats = pixels * static_cast<int64_t>(sizeof(float));
    float *estimate = nullptr, *counts = nullptr, *level = nullptr, *local = nullptr;
    MemoryStackScope scratch(stack_, sad::kTagRemove,
                             {{&estimate, planeFloats},
                              {&counts, w * static_cast<int64_t>(sizeof(float))},
                              {&level, planeFloats},
                              {&local, planeFloats}});

    // The mean of the plane at the pattern's displacements that fall inside the frame. Per
    // row, the count of such displacements at each pixel is the prefix sum of +1 where a
    // displacement's columns begin and -1 where they end.
    auto estimateRow = [&](int64_t y, float* c) {
        float* e = estimate + y * w;
        std::fill(e, e + w, 0.0f);
        std::fill(c, c + w, 0.0f);
        for (int64_t m = 0; m < count; ++m) {
            const int64_t dx = pairs[m].dx, dy = pairs[m].dy;
            const int64_t x0 = std::max<int64_t>(0, -dx), x1 = std::min(w, w - dx);
            if (x1 <= x0 || y + dy < 0 || y + dy >= h) continue;
            AddPlanes(e + x0, input + (y + dy) * w + x0 + dx, e + x0, x1 - x0);
            c[x0] += 1.0f;
            if (x1 < w) c[x1] -= 1.0f;
        }
        float inside = 0.0f;
        for (int64_t x = 0; x < w; ++x) {
            inside += c[x];
            e[x] = inside > 0.0f ? e[x] / inside : 0.0f;
        }
    };
    if (threads_ > 1) {
        ZkParallelFor(h, threads_, [&](int64_t y) {
            std::vector<float> rowCounts(static_cast<size_t>(w));
            estimateRow(y, rowCounts.data());
        });
    } else {
        for (int64_t y = 0; y < h; ++y) estimateRow(y, counts);
    }

    // Where the estimate is much weaker than the plane's local level the pattern is absent.
    smoothPlane(input, level, 16);
    smoothPlane(estimate, local, 2);
    DivideOffsetPlanes(level, local, level, pixels, 1e-4f);
    const float t = 0.64f * std::sqrt(static_cast<float>(count));
    RampTimesPlane(level, estimate, estimate, pixels, t, 1.5f * t, 1.0f, 0.0f);

    if (accumulator) AddPlanes(accumulator, estimate, accumulator, pixels);
    SubtractPlanes(input, estimate, output, pixels);
}

void SADFilter::removePatterns(const float* input, float* output, int channel, float* accumulator, float* scratch,
                               const SADAnalysis& analysis) {
    const int64_t pixels = width_ * height_;
    const int64_t bytes = pixels * static_cast<int64_t>(sizeof(float));
    if (accumulator) std::fill(accumulator, accumulator + pixels, 0.0f);
    if (!channelValid(channel, __func__)) {
        if (output != input) CopyBytes(output, input, bytes);
        return;
    }
    const float* current = input;
    for (int slot = 0; slot < SADAnalysis::kSlots && analysis.qualities[channel][slot] > 0.0f; ++slot) {
        float* target = slot % 2 == 0 ? output : scratch;
        removePattern(current, target, accumulator, analysis.patterns[channel][slot], kPatternLength);
        current = target;
    }
    if (current != output) CopyBytes(output, current, bytes);
}

}  // namespace brelka
