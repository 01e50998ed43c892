// The brightness-to-noise model of a frame: from the per-bucket sums of local noise values
// to the 8-point linear model.
#include "engine/profile/building/profile_analysis.h"

#include "engine/core/image.h"
#include "engine/runtime/memory_stack.h"
#include "engine/runtime/numeric.h"
#include "engine/core/sample_convert.h"
#include "engine/core/tile_tree.h"
#include "engine/filter/planes/colour_transforms.h"
#include "engine/filter/noise_analysis/noise_analysis_local.h"
#include "engine/profile/building/channel_deviation.h"
#include "engine/profile/engine_job_thread.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/building/sample_area.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace brelka {

namespace {

bool usable(double v) { return std::isfinite(v) && v > 0.0; }

// Bucket k lies in the lower or the upper third of the brightness range by its centre.
bool inLowerThird(int k) { return (k + 0.5) * kBrightnessBucketWidth < 256.0 / 3.0; }
bool inUpperThird(int k) { return (k + 0.5) * kBrightnessBucketWidth > 512.0 / 3.0; }

// Linear interpolation between the valid buckets around k (both exist: k lies between the
// first and the last valid bucket).
double interpolateBetween(const double* value, const bool* valid, int k) {
    int left = k - 1;
    while (!valid[left]) --left;
    int right = k + 1;
    while (!valid[right]) ++right;
    const double t = static_cast<double>(k - left) / (right - left);
    return value[left] + t * (value[right] - value[left]);
}

// The tiles of the brightness model.
constexpr int64_t kModelTileSide = 96;
constexpr int64_t kModelTileOverlap = 12;
constexpr int64_t kModelMinPaddedSide = 48;
// Blocks of this side whose clipped share exceeds kClippedChannelShare in any channel are
// left out.
constexpr int64_t kClipBlockSide = 16;
// A bucket needs values from this share of the frame's pixels (1 / 1024) to count.
constexpr int64_t kBucketPixelShare = 1024;
constexpr uint32_t kTileScratchId = 0xB81C0001;

// The per-thread accumulators of the buckets.
struct BucketSums {
    double sums[kBrightnessBuckets] = {};
    int64_t counts[kBrightnessBuckets] = {};
};

}  // namespace

// What one brightness-model worker reads and fills.
struct BrightnessModelWork {
    const Image* image = nullptr;
    TileTree* tree = nullptr;
    const AFT_NoiseParams* reference = nullptr;
    BucketSums* buckets = nullptr;
};

namespace {

// Adds the local noise of one tile's unclipped inner pixels to the buckets.
void measureTile(const Image& image, const TileRecord& tile, const AFT_NoiseParams& reference,
                 GrowingMemoryStack& stack, BucketSums& out) {
    const int64_t w = tile.width;
    const int64_t h = tile.height;
    const int64_t n = w * h;
    float* planes[3] = {};
    float* mask = nullptr;
    float* brightness = nullptr;
    float* noise = nullptr;
    const size_t bytes = static_cast<size_t>(n) * sizeof(float);
    MemoryStackScope scratch(stack, kTileScratchId,
                             {{&planes[0], bytes}, {&planes[1], bytes}, {&planes[2], bytes}, {&mask, bytes},
                              {&brightness, bytes}, {&noise, bytes}});
    const int64_t sampleBytes = image.bytesPerSample();
    for (int c = 0; c < 3; ++c) {
        const auto* source = static_cast<const uint8_t*>(image.plane(c)) + (tile.y * image.width() + tile.x) * sampleBytes;
        ConvertSampleRows(source, image.bitDepth(), image.rowBytes(), planes[c], ImageBitDepth::Float,
                          w * static_cast<int64_t>(sizeof(float)), w, h);
    }
    // Clipped blocks take no part.
    std::fill(mask, mask + n, 1.0f);
    for (int64_t by = 0; by < h; by += kClipBlockSide) {
        for (int64_t bx = 0; bx < w; bx += kClipBlockSide) {
            const int64_t bw = std::min(kClipBlockSide, w - bx);
            const int64_t bh = std::min(kClipBlockSide, h - by);
            const auto fractions = sampleClippedFractions(image, tile.x + bx, tile.y + by, bw, bh);
            if (*std::max_element(fractions.begin(), fractions.end()) <= kClippedChannelShare) continue;
            for (int64_t y = by; y < by + bh; ++y) std::fill(mask + y * w + bx, mask + y * w + bx + bw, 0.0f);
        }
    }
    LumaExtractors[ColourModelYCrCb](planes[0], planes[1], planes[2], planes[0], n);
    localNoisePass(planes[0], mask, w, h, &reference, brightness, noise, stack);

    const int64_t x0 = tile.innerX - tile.x;
    const int64_t y0 = tile.innerY - tile.y;
    for (int64_t y = y0; y < y0 + tile.innerHeight; ++y) {
        for (int64_t x = x0; x < x0 + tile.innerWidth; ++x) {
            const int64_t i = y * w + x;
            if (!(mask[i] >= 0.5f) || !std::isfinite(noise[i]) || !std::isfinite(brightness[i])) continue;
            const int k = std::clamp(static_cast<int>(brightness[i] * kBrightnessBuckets / 256.0f), 0,
                                     kBrightnessBuckets - 1);
            out.sums[k] += noise[i];
            ++out.counts[k];
        }
    }
}

// Takes tiles until none is left; false when the job was cancelled.
bool brightnessModelWorker(JobProgress& job, const BrightnessModelWork& work, GrowingMemoryStack& stack) {
    const Image& image = *work.image;
    const double frameArea = static_cast<double>(image.width()) * static_cast<double>(image.height());
    const float span = job.progressSpan();
    for (;;) {
        if (job.cancelRequested()) return false;
        TileRecord* tile = work.tree->takeTile(0, 0, nullptr);
        if (tile == nullptr) return true;
        measureTile(image, *tile, *work.reference, stack, *work.buckets);
        job.addProgress(static_cast<float>(span * (tile->innerWidth * tile->innerHeight) / frameArea));
    }
}

}  // namespace

bool runProfileAnalysisJob(EngineJobThread& job) {
    const auto* args = job.arguments<ProfileAnalysisArgs>();
    if (job.instance == nullptr || args == nullptr || args->work == nullptr || args->scratch == nullptr) return false;
    return brightnessModelWorker(*job.instance, *args->work, *args->scratch);
}

bool buildBrightnessModel(const StageRun& run, StageHandle handle, const Image& image, BrightnessModel& model) {
    if (image.plane(0) == nullptr || image.width() <= 0 || image.height() <= 0) return false;
    const int64_t threads = std::max<int64_t>(1, handle.cpuThreadCount());
    handle.ensureScratchStacks(threads);
    const AFT_NoiseParams& reference = referenceDeviationTable();

    HeapTileTree tree;
    tree.setFrameTiling({image.width(), image.height(), kModelTileSide, kModelTileOverlap, kModelMinPaddedSide, 1});
    if (!tree.allocateRecords(4 * tree.cellCount()) || !tree.buildLevels()) return false;
    tree.prepareForTaking();

    std::vector<BucketSums> buckets(static_cast<size_t>(threads));
    std::vector<BrightnessModelWork> work(static_cast<size_t>(threads));
    for (size_t i = 0; i < work.size(); ++i) work[i] = {&image, &tree, &reference, &buckets[i]};
    const bool ok = runParallelStage(
        handle, EngineJobKind::ProfileAnalysis, threads,
        [&](EngineJobThread& worker) {
            worker.setArguments(ProfileAnalysisArgs{&work[static_cast<size_t>(worker.workerIndex())],
                                                    &handle.scratchStack(worker.workerIndex())});
        },
        [&] { return brightnessModelWorker(run.job, work[0], handle.scratchStack(0)); });
    if (!ok || run.job.cancelRequested()) return false;

    double sums[kBrightnessBuckets] = {};
    int64_t counts[kBrightnessBuckets] = {};
    for (const BucketSums& b : buckets) {
        for (int k = 0; k < kBrightnessBuckets; ++k) {
            sums[k] += b.sums[k];
            counts[k] += b.counts[k];
        }
    }
    return brightnessModelFromBuckets(sums, counts, image.width() * image.height() / kBucketPixelShare, model);
}

bool brightnessModelFromBuckets(const double (&sums)[kBrightnessBuckets], const int64_t (&counts)[kBrightnessBuckets],
                                int64_t minCount, BrightnessModel& model) {
    constexpr int n = kBrightnessBuckets;
    double value[n];
    bool valid[n];
    double px[n];
    double py[n];
    int points = 0;
    for (int k = 0; k < n; ++k) {
        valid[k] = false;
        value[k] = 0.0;
        if (counts[k] > 0 && counts[k] >= minCount) {
            const double mean = sums[k] / static_cast<double>(counts[k]);
            // A mean that is not positive and finite is no noise level to model.
            if (usable(mean)) {
                valid[k] = true;
                value[k] = mean;
                px[points] = k;
                py[points] = mean;
                ++points;
            }
        }
    }

    if (points == 0) {
        for (double& v : value) v = 1.0;
    } else if (points == 1) {
        for (double& v : value) v = py[0];
    } else if (points < n) {
        const int first = static_cast<int>(px[0]);
        const int last = static_cast<int>(px[points - 1]);
        double inner[kMaxPolynomialTerms] = {};
        const int innerTerms = fitPolynomial(px, py, points, inner, points >= 3 ? 3 : 2);
        for (int k = first + 1; k < last; ++k) {
            if (valid[k]) continue;
            const double v = evalPolynomial(inner, innerTerms, k);
            value[k] = usable(v) ? v : interpolateBetween(value, valid, k);
        }
        // Downward from the first valid bucket: a line through the first two points when it
        // lies in the lower third, else its value; a value that is not positive repeats the
        // bucket above.
        double lowFit[kMaxPolynomialTerms] = {};
        const int lowTerms = inLowerThird(first) ? fitPolynomial(px, py, 2, lowFit, 2) : 0;
        for (int k = first - 1; k >= 0; --k) {
            const double v = lowTerms > 0 ? evalPolynomial(lowFit, lowTerms, k) : value[first];
            value[k] = usable(v) ? v : value[k + 1];
        }
        double highFit[kMaxPolynomialTerms] = {};
        const int highTerms = inUpperThird(last) ? fitPolynomial(px + points - 2, py + points - 2, 2, highFit, 2) : 0;
        for (int k = last + 1; k < n; ++k) {
            const double v = highTerms > 0 ? evalPolynomial(highFit, highTerms, k) : value[last];
            value[k] = usable(v) ? v : value[k - 1];
        }
    }

    // Smooth the inner buckets from the unsmoothed values; the end buckets stay.
    double smoothed[n];
    smoothed[0] = value[0];
    smoothed[n - 1] = value[n - 1];
    for (int k = 1; k < n - 1; ++k) smoothed[k] = 0.25 * value[k - 1] + 0.5 * value[k] + 0.25 * value[k + 1];

    double centres[n];
    for (int k = 0; k < n; ++k) centres[k] = (k + 0.5) * kBrightnessBucketWidth;
    return model.setup(centres, smoothed, n);
}

namespace {
[[maybe_unused]] const bool kJobRegistered = registerEngineJob(EngineJobKind::ProfileAnalysis, &runProfileAnalysisJob);
}  // namespace

}  // namespace brelka
