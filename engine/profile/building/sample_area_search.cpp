// findUniformArea: the automatic search of a frame for the best uniform square.
//
// The frame is reduced (at most about 262,144 pixels) and searched there for the squares
// with the least structure; the best candidates of each size are then analysed at full
// resolution and scored by their uniformity, their noise relative to what the frame's
// brightness model expects at their brightness, their clipping and their size.
#include "engine/profile/building/sample_area.h"

#include "engine/core/image.h"
#include "engine/core/noise_model.h"
#include "engine/runtime/memory_stack.h"
#include "engine/core/sample_convert.h"
#include "engine/filter/planes/colour_transforms.h"
#include "engine/filter/noise_analysis/noise_analysis.h"
#include "engine/filter/noise_analysis/noise_analysis_search.h"
#include "engine/profile/engine_job_thread.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/building/noise_analysis_jobs.h"
#include "engine/profile/building/profile_analysis.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace brelka {

namespace {

// The reduction: from 8 up while the reduced frame stays above 4 pixels a side and above
// this area.
constexpr int64_t kFirstReduction = 8;
constexpr int64_t kReducedAreaLimit = 262144;
// Quick mode tries one size: this share of the frame width, at least kQuickMinSide.
constexpr double kQuickSideShare = 0.18;
constexpr int64_t kQuickMinSide = 64;
// The candidate search on the reduced luma.
constexpr int64_t kCandidateWindow = 16;
constexpr int kCandidateLevels = 4;
// A square larger than this is cut to it about its centre.
constexpr int64_t kLargestArea = 512;
// A good area smaller than this on a side answers code 2.
constexpr int64_t kSmallAreaSide = 128;
// Score terms: the preferred brightness, a channel partly clipped, and the brightness
// model's smallest usable noise.
constexpr double kPreferredBrightness = 96.0;
constexpr double kBrightnessPenaltyScale = 512.0;
constexpr float kPartlyClippedShare = 0.1f;
constexpr double kSmallestModelNoise = 0.000001;
constexpr double kNoBest = 10000.0;
constexpr uint32_t kSearchScratchId = 0x5A3E0001;

struct SizeTable {
    int64_t areaLimit;  // frame area up to which the table applies
    int count;
    int64_t sides[7];
    double weights[7];
};

constexpr SizeTable kSizeTables[3] = {
    {2621440, 6, {320, 192, 128, 96, 64, 48}, {1.0, 1.15, 1.33, 2.0, 4.0, 6.0}},
    {10485760, 7, {512, 320, 192, 128, 96, 64, 48}, {1.0, 1.15, 1.25, 2.0, 4.0, 6.0, 8.0}},
    {INT64_MAX, 7, {512, 320, 192, 128, 96, 64, 48}, {1.15, 1.33, 2.0, 4.0, 6.0, 8.0, 10.0}},
};

struct CandidateSize {
    int64_t side;
    double weight;
};

// Analyses the three planes of a candidate at once on engine job threads of kind 8, each
// with its own scratch stack (stacks 1 to 3 of the handle). False when the job was
// cancelled meanwhile.
bool analyseCandidate(JobProgress& job, StageHandle handle, float* const planes[3], int64_t side, int32_t model,
                      NoiseParameters records[3]) {
    const float difference = model != ColourModelRGB ? kColourDifferenceOffset : 0.0f;
    std::array<NoiseAnalysisPlane, 3> passes;
    for (int c = 0; c < 3; ++c) {
        passes[static_cast<size_t>(c)] = {planes[c], side, side, &records[c], c == 0 ? 0.0f : difference,
                                          &handle.scratchStack(1 + c)};
    }
    const bool ok = runNoiseAnalysisJobs(handle, EngineJobKind::AreaCandidateAnalysis, kSampleScales, passes, 3);
    return ok && !job.cancelRequested();
}

// T (the noise magnitude, coarse scales weighted up) and R (the mean ratio of each scale's
// magnitude to the next one's) of a candidate's records; false when no scale was measured.
bool scaleFigures(const NoiseParameters records[3], double& t, double& r) {
    double s[kSampleScales];
    int scales = 0;
    for (int k = 0; k < kSampleScales; ++k) {
        double sum = 0.0;
        bool all = true;
        for (int c = 0; c < 3; ++c) {
            const float level = analysisBandNoise(records[c], k);
            all = all && level >= 0.0f;
            sum += std::abs(level);
        }
        if (!all) break;
        s[scales++] = sum;
    }
    if (scales == 0) return false;
    t = 0.0;
    for (int k = 0; k < scales; ++k) t += s[k] * std::ldexp(1.0, k);
    t /= scales;
    double ratios = 0.0;
    int counted = 0;
    for (int k = 1; k < scales; ++k) {
        if (s[k] > 0.0) {
            ratios += s[k - 1] / s[k];
            ++counted;
        }
    }
    r = counted > 0 ? ratios / counted : 0.0;
    return true;
}

struct Best {
    bool kept = false;
    int64_t x = 0, y = 0, side = 0;
    double score = kNoBest;
    bool good = false;
    bool clipped = false;
};

}  // namespace

int findUniformArea(FilterInstance& instance, const Image& image, bool quick, int64_t& x, int64_t& y, int64_t& width,
                    int64_t& height) {
    PlaneRect area;
    const int result =
        searchUniformArea(instance.stageRun(), instance.stageHandle(), instance.profile(), image, quick, area);
    // The outputs stay as they were where no area was found.
    if (result != UniformAreaTooSmall && result != UniformAreaCancelled) {
        x = area.x;
        y = area.y;
        width = area.width;
        height = area.height;
    }
    return result;
}

int searchUniformArea(const StageRun& run, StageHandle handle, const DeviceNoiseProfile* profile, const Image& image,
                      bool quick, PlaneRect& area) {
    JobProgress& job = run.job;
    job.setProgress(0.0f);
    const int64_t w = image.width();
    const int64_t h = image.height();
    if (image.plane(0) == nullptr || w <= 0 || h <= 0) return UniformAreaTooSmall;

    int64_t e = kFirstReduction;
    while (w / e > 4 && h / e > 4 && (w / e) * (h / e) > kReducedAreaLimit) ++e;
    if (w <= e - 2 || h <= e - 2) return UniformAreaTooSmall;

    // The sizes to try, largest first.
    std::vector<CandidateSize> sizes;
    const int64_t fit = std::min(w, h);
    if (quick) {
        const auto side = static_cast<int64_t>(kQuickSideShare * static_cast<double>(w));
        // A quick size that does not fit the frame has no square to try.
        if (side < kQuickMinSide || side > fit) return UniformAreaTooSmall;
        sizes.push_back({side, 1.0});
    } else {
        const SizeTable* table = &kSizeTables[0];
        while (w * h > table->areaLimit) ++table;
        for (int i = 0; i < table->count; ++i)
            if (table->sides[i] <= fit) sizes.push_back({table->sides[i], table->weights[i]});
        if (sizes.empty()) {
            job.setProgress(1.0f);
            return UniformAreaTooSmall;
        }
    }

    job.setProgressSpan(0.8f);
    BrightnessModel model;
    if (!buildBrightnessModel(run, handle, image, model)) return UniformAreaCancelled;
    job.setProgress(0.83f);
    const int64_t rw = w / e;
    const int64_t rh = h / e;
    std::vector<float> reduced[3];
    for (auto& p : reduced) p.resize(static_cast<size_t>(rw * rh));
    reduceFrame(image, reduced[0].data(), reduced[1].data(), reduced[2].data(), e);
    job.setProgress(0.87f);
    std::vector<float> luma(static_cast<size_t>(rw * rh));
    LumaExtractors[ColourModelYCrCb](reduced[0].data(), reduced[1].data(), reduced[2].data(), luma.data(), rw * rh);
    job.setProgress(0.9f);
    job.setProgressSpan(0.1f);

    const int32_t colourModel =
        checkedChannelMode(profile != nullptr ? profile->noiseModel.channelMode : kDefaultChannelMode);
    // Stack 0 for the search, 1 to 3 for the analyses of the three planes.
    handle.ensureScratchStacks(4);
    GrowingMemoryStack& stack = handle.scratchStack(0);
    Best best;
    std::array<AreaCandidate, kMaxAreaCandidates> candidates;
    NoiseParameters records[3];
    for (const CandidateSize& size : sizes) {
        const int64_t L = size.side;
        if (job.cancelRequested()) return UniformAreaCancelled;
        const int64_t radius =
            std::max<int64_t>(1, static_cast<int64_t>((static_cast<double>(L) / static_cast<double>(e) - 1.0) * 0.5));
        const int64_t step = std::max<int64_t>(1, 16 / e);
        const int found = findAreaCandidates(luma.data(), rw, rh, {radius, step, kCandidateWindow, kCandidateLevels},
                                             candidates, stack, &job);

        float* planes[3] = {};
        const size_t bytes = static_cast<size_t>(L * L) * sizeof(float);
        MemoryStackScope scratch(stack, kSearchScratchId, {{&planes[0], bytes}, {&planes[1], bytes}, {&planes[2], bytes}});
        for (int i = 0; i < found && i < kMaxAreaCandidates; ++i) {
            const AreaCandidate& candidate = candidates[static_cast<size_t>(i)];
            if (candidate.score < 0.0f) break;
            if (job.cancelRequested()) return UniformAreaCancelled;
            const int64_t ax = std::clamp<int64_t>(e * candidate.x - L / 2, 0, w - L);
            const int64_t ay = std::clamp<int64_t>(e * candidate.y - L / 2, 0, h - L);
            const std::array<float, 3> clipped = sampleClippedFractions(image, ax, ay, L, L);
            int s = 0;
            bool partly = false;
            for (float f : clipped) {
                s += f > kClippedChannelShare ? 1 : 0;
                partly = partly || f > kPartlyClippedShare;
            }
            if (s > 1) continue;

            for (int c = 0; c < 3; ++c) {
                const auto* source =
                    static_cast<const uint8_t*>(image.plane(c)) + (ay * w + ax) * image.bytesPerSample();
                ConvertSampleRows(source, image.bitDepth(), image.rowBytes(), planes[c], ImageBitDepth::Float,
                                  L * static_cast<int64_t>(sizeof(float)), L, L);
            }
            ForwardColourTransforms[static_cast<size_t>(colourModel)](planes[0], planes[1], planes[2], planes[0],
                                                                      planes[1], planes[2], L * L);
            if (!analyseCandidate(job, handle, planes, L, colourModel, records)) {
                if (job.cancelRequested()) return UniformAreaCancelled;
                continue;
            }
            double q[3];
            for (int c = 0; c < 3; ++c) q[c] = sampleQuality(records[c], channelUsed(colourModel, c));

            const double n = model.value(candidate.brightness);
            if (!(n >= kSmallestModelNoise)) continue;
            double t = 0.0, r = 0.0;
            if (!scaleFigures(records, t, r)) continue;
            const double score = (std::abs(candidate.brightness - kPreferredBrightness) / kBrightnessPenaltyScale + 1.0) *
                                 q[0] * q[1] * q[2] * t / n * (partly ? 2.0 : 1.0) * (4.0 * s + 1.0) *
                                 (2.0 * std::max(2.0 - r, 0.0) + 1.0) * size.weight;
            if (score < best.score) {
                best = {true, ax, ay, L, score, q[0] < kUniformQualityLimit && q[1] < kUniformQualityLimit &&
                                                    q[2] < kUniformQualityLimit,
                        s > 0};
            }
        }
        job.addProgress(job.progressSpan() / static_cast<float>(sizes.size()));
        if (quick) break;
    }

    if (!best.kept) return UniformAreaTooSmall;
    area = {best.x, best.y, best.side, best.side};
    if (area.width > kLargestArea) {
        area.x += (area.width - kLargestArea) / 2;
        area.width = kLargestArea;
    }
    if (area.height > kLargestArea) {
        area.y += (area.height - kLargestArea) / 2;
        area.height = kLargestArea;
    }
    if (!best.good) return UniformAreaNotUniform;
    if (best.clipped) return UniformAreaClipped;
    return area.width >= kSmallAreaSide && area.height >= kSmallAreaSide ? UniformAreaFound : UniformAreaSmall;
}

}  // namespace brelka
