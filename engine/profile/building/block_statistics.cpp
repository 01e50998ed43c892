// Block statistics of a frame against the noise profile, and the frame noise estimate of
// the render built on them.
#include "engine/profile/building/block_statistics.h"

#include "engine/core/device_noise_profile.h"
#include "engine/core/image.h"
#include "engine/runtime/memory_stack.h"
#include "engine/core/sample_convert.h"
#include "engine/filter/planes/buffer_set.h"
#include "engine/filter/planes/colour_transforms.h"
#include "engine/filter/noise_analysis/noise_analysis.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/building/sample_area.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

namespace brelka {

namespace {

constexpr uint32_t kBlockBuffersTag = 0x7F11B301;
// Frames narrower or lower than this have no blocks.
constexpr int64_t kMinBlockSide = 16;
// The analysis order of a block's channels (Cb, Y, Cr in the colour model's plane order
// Y, Cr, Cb): the colour difference that is most often flat first, so that textured blocks
// are dropped after one analysis.
constexpr int kChannelOrder[3] = {2, 0, 1};

float channelOffset(int channel, int32_t colourModel) {
    // Channel 0 has no offset in any model, and in RGB none of the three has one.
    return colourModel != ColourModelRGB && channel > 0 ? kColourDifferenceOffset : 0.0f;
}

// Evenly spread origins of `count` blocks of `side` over `extent`.
int64_t spreadOrigin(int64_t index, int64_t count, int64_t extent, int64_t side) {
    // A single block is centred; this also keeps count - 1 below from being a zero divisor.
    if (count <= 1) return (extent - side) / 2;
    // Adding half the divisor rounds to the nearest pixel. The first origin is 0 and the last
    // extent - side: three blocks of 32 over 100 start at 0, 34 and 68.
    return (index * (extent - side) + (count - 1) / 2) / (count - 1);
}

// The block of a plane as floats on the 0..255 scale.
void loadBlock(const Image& image, int plane, const SampleBlock& block, float* out) {
    const int64_t bps = image.bytesPerSample();
    const auto* base = static_cast<const uint8_t*>(image.plane(plane));
    // The output rows are packed without gaps, so the callers can treat the block as one run of
    // width * height floats.
    ConvertSampleRows(base + (block.y * image.width() + block.x) * bps, image.bitDepth(), image.rowBytes(), out,
                      ImageBitDepth::Float, block.width * 4, block.width, block.height);
}

// A profile value v that a measurement m must hold as v <= m <= 2 v.
bool withinTwice(float measured, float profile) {
    // A profile value of zero or below fails, whatever was measured.
    return analysisValueSet(measured) && profile > 0.0f && measured >= profile && measured <= 2.0f * profile;
}

}  // namespace

std::vector<SampleBlock> frameNoiseBlocks(int64_t width, int64_t height) {
    std::vector<SampleBlock> blocks;
    if (width < kMinBlockSide || height < kMinBlockSide) return blocks;
    // A side between 16 and 31 pixels becomes the block's side: a 20 x 100 frame gives three
    // blocks of 20 x 32.
    const int64_t bw = std::min(width, kNoiseBlockSide), bh = std::min(height, kNoiseBlockSide);
    int64_t nx = width / bw, ny = height / bh;
    if (nx * ny > kMaxNoiseBlocks) {
        // Dividing both counts by the root of the excess keeps the grid's proportions. A 6000 x
        // 4000 frame has 187 x 125 blocks, f is about 2.39, and 78 x 52 = 4056 remain.
        const double f = std::sqrt(static_cast<double>(nx) * static_cast<double>(ny) / kMaxNoiseBlocks);
        // The lower bound of 1 can leave too many blocks in a long strip: 10000 x 1 becomes 6400 x
        // 1, and the loop below then takes the longer side down to 4096.
        nx = std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(nx) / f));
        ny = std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(ny) / f));
        while (nx * ny > kMaxNoiseBlocks) (nx > ny ? nx : ny) -= 1;
    }
    blocks.reserve(static_cast<size_t>(nx * ny));
    for (int64_t j = 0; j < ny; ++j)
        for (int64_t i = 0; i < nx; ++i)
            blocks.push_back({spreadOrigin(i, nx, width, bw), spreadOrigin(j, ny, height, bh), bw, bh});
    return blocks;
}

// ---- BlockMeasurement -----------------------------------------------------------------------

BlockMeasurement::BlockMeasurement(const Image& image, const DeviceNoiseProfile& profile, const Image* second,
                                   int mode, std::vector<SampleBlock> blocks)
    : image_(image), profile_(profile), second_(second), mode_(std::clamp(mode, 0, kBlockModes - 1)),
      blocks_(std::move(blocks)) {
    // Sized once for the worst case, every block landing in the same band, so the workers can
    // write at the same time without the storage ever moving.
    values_.resize(static_cast<size_t>(kProfileChannels * kProfileBands) * blocks_.size());
}

const SampleBlock* BlockMeasurement::takeBlock() {
    // Each index goes to exactly one worker. The counter runs on past the end as the workers find
    // the list exhausted. Relaxed order is enough because the list itself does not change during
    // the run.
    const int64_t index = next_.fetch_add(1, std::memory_order_relaxed);
    return index < static_cast<int64_t>(blocks_.size()) ? &blocks_[static_cast<size_t>(index)] : nullptr;
}

int64_t BlockMeasurement::bandCount(int channel, int band) const {
    // While workers run, this may include slots that are reserved but not yet written, so it
    // serves as a count and not as a sign that the values can be read.
    return counts_[static_cast<size_t>(channel)][static_cast<size_t>(band)].load(std::memory_order_relaxed);
}

void BlockMeasurement::addSample(int channel, int band, float value) {
    const int64_t slot =
        counts_[static_cast<size_t>(channel)][static_cast<size_t>(band)].fetch_add(1, std::memory_order_relaxed);
    // A block adds at most one sample per channel, so the band's capacity (one per block) is
    // never passed; the check keeps it so whatever the callers do.
    if (slot >= static_cast<int64_t>(blocks_.size())) return;
    // The atomic count gave this slot to one caller, so the plain write needs no lock.
    values_[(static_cast<size_t>(channel) * kProfileBands + static_cast<size_t>(band)) * blocks_.size() +
            static_cast<size_t>(slot)] = value;
}

// Call this after the workers have finished, since the values are written without synchronisation
// of their own. The spans point into values_ and last as long as the measurement; the order within
// a band depends on how the threads ran.
BandSamples BlockMeasurement::samples(int channel) const {
    BandSamples out;
    for (int b = 0; b < kProfileBands; ++b) {
        const size_t count = static_cast<size_t>(std::min<int64_t>(bandCount(channel, b), blocks_.size()));
        out[static_cast<size_t>(b)] = {
            values_.data() + (static_cast<size_t>(channel) * kProfileBands + static_cast<size_t>(b)) * blocks_.size(),
            count};
    }
    return out;
}

// ---- the workers ----------------------------------------------------------------------------

int measureBlocks(JobProgress& job, BlockMeasurement& measurement, GrowingMemoryStack& stack) {
    const Image& image = measurement.image();
    const Image* second = measurement.second();
    // A second frame that is unallocated or of another size is ignored, and the blocks are judged
    // without the difference test.
    if (second != nullptr && (!second->allocated() || second->width() != image.width() ||
                              second->height() != image.height()))
        second = nullptr;
    const NoiseModel& model = measurement.profile().noiseModel;
    const int32_t colourModel = checkedChannelMode(model.channelMode);
    const AnalysisComparison& comparison = kBlockComparisons[measurement.mode()];
    const auto& blocks = measurement.blocks();
    // Nothing to measure counts as completed, not cancelled: the caller goes on with empty bands.
    if (blocks.empty() || !image.allocated()) return 1;

    int64_t area = 0;
    // The buffers are taken once for the largest block and reused for all; 32 x 32 needs 4096
    // bytes per plane.
    for (const SampleBlock& b : blocks) area = std::max(area, b.width * b.height);
    const int64_t planeBytes = area * 4;
    std::array<float*, 3> planes{}, others{};
    BufferSet buffers(stack);
    takeBuffers(buffers, kBlockBuffersTag,
                {{&planes[0], planeBytes}, {&planes[1], planeBytes}, {&planes[2], planeBytes},
                 {&others[0], second != nullptr ? planeBytes : 0}, {&others[1], second != nullptr ? planeBytes : 0},
                 {&others[2], second != nullptr ? planeBytes : 0}});
    const auto record = std::make_unique<NoiseParameters>();
    const float share = job.progressSpan() / static_cast<float>(blocks.size());

    for (;;) {
        if (job.cancelRequested()) return 0;
        const SampleBlock* block = measurement.takeBlock();
        if (block == nullptr) return 1;
        // Added before the tests below, so that skipped blocks advance the progress too.
        job.addProgress(share);

        const std::array<float, 3> clipped = sampleClippedFractions(image, block->x, block->y, block->width,
                                                                   block->height);
        // Clipping cuts off part of the noise, so such a block would read quieter than it is.
        if (std::any_of(clipped.begin(), clipped.end(), [](float f) { return f > kClippedChannelShare; })) continue;

        const int64_t n = block->width * block->height;
        int band[3];
        for (int c = 0; c < 3; ++c) {
            const auto ci = static_cast<size_t>(c);
            loadBlock(image, c, *block, planes[ci]);
            double sum = 0.0;
            for (int64_t i = 0; i < n; ++i) sum += planes[ci][i];
            // The bands come from the means of the image's own channels and must be taken here,
            // because the colour transform below overwrites the planes in place.
            band[c] = bandOfMean(sum / static_cast<double>(n));
        }
        // All three bands must be past the limit; a block with one band still short is measured
        // and adds to the full ones as well. Other workers may be adding meanwhile, so a band can
        // end somewhat above the limit.
        if (measurement.mode() == 2 && measurement.bandCount(0, band[0]) > kFullBandSamples &&
            measurement.bandCount(1, band[1]) > kFullBandSamples && measurement.bandCount(2, band[2]) > kFullBandSamples)
            continue;
        ForwardColourTransforms[static_cast<size_t>(colourModel)](planes[0], planes[1], planes[2], planes[0],
                                                                  planes[1], planes[2], n);

        double product = 1.0;
        float level[3] = {};
        for (const int c : kChannelOrder) {
            const auto ci = static_cast<size_t>(c);
            // A false answer ends the worker with 0, and runBlockMeasurement then reports failure,
            // so the samples gathered so far are not used.
            if (!analyseNoise(planes[ci], block->width, block->height,
                              areaAnalysisOptions(kBlockScales, channelOffset(c, colourModel)), *record, stack,
                              &job))
                return 0;
            product *= compareAnalyses(*record, model.tables[3 + c], comparison.tolerances, comparison.scale);
            // Ratings of 0.8 and 0.6 give 0.48, and the third channel is not analysed; 0.8, 0.7
            // and 0.9 give 0.504, and the block stays.
            if (product < kBlockRatingLimit) break;
            // Copied out now, because the next analysis reuses the record.
            level[c] = record->analysis[AFT_NoiseParams::kLevel];
        }
        // Also drops a product of exactly the limit, which passes the test in the loop, and NaN,
        // which fails both comparisons.
        if (!(product > kBlockRatingLimit)) continue;

        if (second != nullptr) {
            // Independent noise of the profile's strength in both frames: their difference
            // holds between one and two times the profile's noise.
            for (int c = 0; c < 3; ++c) loadBlock(*second, c, *block, others[static_cast<size_t>(c)]);
            ForwardColourTransforms[static_cast<size_t>(colourModel)](others[0], others[1], others[2], others[0],
                                                                      others[1], others[2], n);
            bool consistent = true;
            for (int c = 0; c < 3 && consistent; ++c) {
                const auto ci = static_cast<size_t>(c);
                for (int64_t i = 0; i < n; ++i) others[ci][i] = planes[ci][i] - others[ci][i];
                // An offset common to both frames cancels in the difference, so none is passed
                // here.
                if (!analyseNoise(others[ci], block->width, block->height, areaAnalysisOptions(kBlockScales),
                                  *record, stack, &job))
                    return 0;
                // Independent noise adds in power, so equal noise in both frames gives about 1.41
                // times the profile's value: for 2 some 2.83, inside the accepted 2 to 4.
                const float* profile = model.tables[3 + c].analysis;
                for (const int r : AFT_NoiseParams::kReferenceLevels)
                    consistent = consistent && withinTwice(record->analysis[r], profile[r]);
            }
            if (!consistent) continue;
        }

        for (int c = 0; c < 3; ++c) {
            const float reference = model.tables[3 + c].analysis[AFT_NoiseParams::kLevel];
            // A channel without a usable level or reference is left out alone; the block's other
            // channels still add their samples.
            if (!(reference > 0.0f) || !analysisValueSet(level[c])) continue;
            const float ratio = std::abs(level[c]) / std::abs(reference);
            if (std::isfinite(ratio)) measurement.addSample(c, band[c], ratio);
        }
    }
}

bool runBlockStatisticsJob(EngineJobThread& job) {
    const auto* args = job.arguments<BlockStatisticsArgs>();
    if (args == nullptr || args->measurement == nullptr || job.instance == nullptr) return false;
    // With the caller's stack the scratch memory outlives this job; the fallback below is released
    // when the job returns.
    if (args->scratch != nullptr) return measureBlocks(*job.instance, *args->measurement, *args->scratch) == 1;
    GrowingMemoryStack own;
    return measureBlocks(*job.instance, *args->measurement, own) == 1;
}

bool runBlockMeasurement(const StageRun& run, StageHandle handle, BlockMeasurement& measurement) {
    const int64_t blocks = static_cast<int64_t>(measurement.blocks().size());
    // No more workers than blocks, but at least one: 16 threads and 6 blocks give 6 workers, and
    // an empty list still gives 1.
    const int64_t workers = std::clamp<int64_t>(handle.cpuThreadCount(), 1, std::max<int64_t>(blocks, 1));
    // One stack per worker, so that scratch memory is not shared between threads. They are
    // declared outside the stage because the job arguments hold pointers to them; the calling
    // thread uses the first.
    const auto stacks = std::make_unique<GrowingMemoryStack[]>(static_cast<size_t>(workers));
    const bool ok = runParallelStage(
        handle, EngineJobKind::BlockStatistics, workers,
        [&](EngineJobThread& worker) {
            worker.setArguments(BlockStatisticsArgs{&measurement, &stacks[static_cast<size_t>(worker.workerIndex())]});
        },
        [&] { return measureBlocks(run.job, measurement, stacks[0]) == 1; });
    // A cancellation that arrives after the last block was taken leaves the workers successful, so
    // it is checked once more here.
    return ok && !run.job.cancelRequested();
}

// ---- the frame noise estimate ---------------------------------------------------------------

namespace {
std::atomic<int64_t> frameNoiseAnalyses{0};
}  // namespace

int64_t frameNoiseAnalysisCount() { return frameNoiseAnalyses.load(std::memory_order_relaxed); }

bool analyseFrameNoise(FilterInstance& instance, const Image& frame, const Image* second, int mode,
                       float (&gains)[3]) {
    // Counted before the checks, so calls that are refused count too.
    frameNoiseAnalyses.fetch_add(1, std::memory_order_relaxed);
    // Set before the first return, so that every failure leaves the gains marked as not measured.
    std::fill(std::begin(gains), std::end(gains), -1.0f);
    const DerivedNoiseModel& derived = instance.noiseModel();
    const DeviceNoiseProfile& profile = instance.workingProfile();
    if (!derived.valid || profile.noiseModel.built == 0 || !frame.allocated()) return false;

    BlockMeasurement measurement(frame, profile, second, mode, frameNoiseBlocks(frame.width(), frame.height()));
    if (!runBlockMeasurement(instance.stageRun(), instance.stageHandle(), measurement)) return false;

    double ratio[3];
    for (int c = 0; c < 3; ++c) ratio[c] = profileScaleEstimate(measurement.samples(c), profile.matrices.matrices[c]);
    // A colour plane's noise power is the mix of its channels' powers (band 0 levels).
    for (int p = 0; p < 3; ++p) {
        double numerator = 0.0, denominator = 0.0;
        bool missing = false;
        for (int j = 0; j < 3; ++j) {
            const double level = derived.channelLevel[0][j];
            // Squaring the level turns it into power, the quantity in which the channels add. Two
            // channels with mixing 0.5 and level 2 weigh 2 each; ratios of 1 and 2 then give
            // sqrt((2 + 8) / 4), about 1.58.
            const double weight = double(derived.mixing[static_cast<size_t>(3 * p + j)]) * level * level;
            // A channel that adds nothing to this plane is passed over before its ratio is looked
            // at, so its missing measurement does not cost the plane its gain.
            if (!(weight > 0.0)) continue;
            if (!(ratio[j] >= 0.0)) missing = true;
            numerator += weight * ratio[j] * ratio[j];
            denominator += weight;
        }
        // One unmeasured channel leaves -1 in the planes that depend on it, while the others get
        // their gain and the function still answers true.
        if (!missing && denominator > 0.0) gains[p] = static_cast<float>(std::sqrt(numerator / denominator));
    }
    return true;
}

namespace {
// The initialiser is run for its side effect, registering the job body during static
// initialisation; the value itself is not read.
[[maybe_unused]] const bool kJobRegistered = registerEngineJob(EngineJobKind::BlockStatistics, &runBlockStatisticsJob);
}  // namespace

}  // namespace brelka
