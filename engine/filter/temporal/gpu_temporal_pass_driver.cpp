// The job loop of the device temporal pass: the set-up of a run (window, pairs, job capacity,
// the run's device buffers), each job's arithmetic (temporal_pass_reference.h is its scalar
// twin) and the end of the run on every way out.
#include "engine/core/image.h"
#include "engine/filter/gpu_engine_services.h"
#include "engine/filter/gpu_filter_context.h"
#include "engine/filter/temporal/gpu_temporal_weights.h"
#include "engine/filter/temporal/gpu_temporal_window.h"
#include "engine/filter/temporal/temporal_pass_reference.h"
#include "engine/filter/temporal/temporal_weight_reference.h"
#include "engine/gpu/gpu_buffer_launchers.h"
#include "engine/gpu/gpu_kernel_limits.h"
#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/gpu_manager.h"
#include "engine/gpu/gpu_plane_launchers.h"
#include "engine/gpu/gpu_plane_transfers.h"
#include "engine/runtime/timer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace brelka {
namespace {

constexpr uint32_t kRunTag = 0x7E3A0010;
constexpr uint32_t kOutputTag = 0x7E3A0011;
// Side frames are numbered from 1, so arrays of this size are indexed by the number directly and
// entry 0 stays unused.
constexpr int kSideNumbers = 2 * kTemporalMaxSide + 1;

// The quality value of the multi-scale weights by the settings' quality code.
constexpr std::array<int, 3> kQualityTable = {0, 2, 3};

// The busy counter of the engine for the length of a run; the last pass to end stamps the time.
class BusyPass {
public:
    BusyPass(std::atomic<int64_t>& busy, std::atomic<int64_t>& idleSince) : busy_(busy), idleSince_(idleSince) {
        busy_.fetch_add(1);
    }
    ~BusyPass() {
        // fetch_sub returns the count before the subtraction, so 1 means that no other pass is
        // left. Of two overlapping passes the first to end sees 2 and leaves the time alone.
        if (busy_.fetch_sub(1) == 1) idleSince_.store(nowMicroseconds());
    }
    BusyPass(const BusyPass&) = delete;
    BusyPass& operator=(const BusyPass&) = delete;

private:
    std::atomic<int64_t>& busy_;
    std::atomic<int64_t>& idleSince_;
};

// The frame set and the filter stage of the context for a run: the frame set begun here when
// the context is idle, the filter stage on it (or on the frame set whose motion stage is
// done); the stage and the frame set are ended on every way out (an end that fails after
// another error is left to the slot's reset).
class FilterStageScope {
public:
    // Accepts a context that is idle, has a frame set begun, or has its motion stage done. The
    // request is used just in the idle case; otherwise the frame set already there is kept.
    FilterStageScope(GPUFilterContext& context, const GPUFrameSetRequest& request) : context_(context) {
        if (context_.stage() == GPUFilterContext::kIdle) {
            context_.beginFrame(request);
        } else if (context_.stage() != GPUFilterContext::kMotionDone && context_.stage() != GPUFilterContext::kFrameBegun) {
            raiseGPUInvariant("Temporal pass on a filter context in another stage", "GPUTemporalPassDriver::run",
                              0x7E3A0201, static_cast<uint64_t>(context_.stage()));
        }
        // The destructor does not run for an object whose constructor throws, so the frame set has
        // to be ended here.
        try {
            context_.beginFilterStage();
        } catch (...) {
            context_.endFrame();
            throw;
        }
    }
    // A destructor must not let an exception out, least of all while another one is unwinding the
    // stack. The normal way out is therefore an explicit end(), whose errors do reach the caller.
    ~FilterStageScope() {
        if (ended_) return;
        try {
            end();
        } catch (const GPUError&) {
            // Reported where it failed; the slot is reset after the failed run.
        }
    }
    void end() {
        // Set before the calls, so that a failing endStage is not tried a second time by the
        // destructor. The stage is ended before the frame set that it stands on.
        ended_ = true;
        context_.endStage(GPUFilterContext::kFilterStage);
        context_.endFrame();
    }
    FilterStageScope(const FilterStageScope&) = delete;
    FilterStageScope& operator=(const FilterStageScope&) = delete;

private:
    GPUFilterContext& context_;
    bool ended_ = false;
};

// A cache-slot use of the context, ended once.
class SlotUse {
public:
    SlotUse(GPUFilterContext& context, GPUPlaneSet set) : context_(context), set_(set) {}
    ~SlotUse() {
        try {
            release();
        } catch (const GPUError&) {
            // The failure that left the job is the one reported.
        }
    }
    SlotUse(const SlotUse&) = delete;
    SlotUse& operator=(const SlotUse&) = delete;
    const std::array<GPUBuffer, 3>& planes() const { return set_.planes; }
    void release() { context_.releaseUse(set_.use, 1); }

private:
    GPUFilterContext& context_;
    GPUPlaneSet set_;
};

// An empty buffer of 4-byte elements (shift 2); the buffer group supplies its memory later.
GPUBuffer floats() { return GPUBuffer{nullptr, 0, 2}; }

constexpr float kColourCheckBands = temporal_reference::kColourCheckBands;

// Turns a side number into its signed frame distance: 1, 2, 3, 4 give +1, -1, +2, -2.
int offsetOfNumber(int number) { return number % 2 == 1 ? (number + 1) / 2 : -(number / 2); }

}  // namespace

GPUTemporalPassDriver GPUTemporalPassDriver::create(EngineFilterContext& engine) {
    GPUTemporalPassDriver driver(engine.noiseDifferenceMode());
    driver.init(engine);
    return driver;
}

// Keeps the address of the engine, which must therefore outlive the driver; run() refuses to start
// without it.
void GPUTemporalPassDriver::init(EngineFilterContext& engine) {
    engine_ = &engine;
    mode_ = engine.noiseDifferenceMode();
}

// Takes jobs from the tree one at a time and finishes each before the next. A job converts the
// central frame, weighs the frame pairs, adds up every side frame by its weight, divides by the
// weight sum and writes its inner rectangle to the output. The buffers are sized for the largest
// job and shared by all of them, so each job has to set or clear what it reads. An error or a
// cancellation leaves by exception, and the scope objects end the stage and the busy count.
void GPUTemporalPassDriver::run(const Image& central, Image& output, TileTree& jobs, float* auxiliary) {
    const char* name = "GPUTemporalPassDriver::run";
    if (engine_ == nullptr) raiseGPUInvariant("Temporal pass driver without an engine", name, 0x7E3A0202, 0);
    EngineFilterContext& engine = *engine_;
    // 1. Busy for the length of the run.
    BusyPass busy(engine.gpuBusyCounter(), engine.gpuIdleSince());

    // 2. The frame, the device and the output's format.
    const int64_t W = central.width(), H = central.height();
    GPUManager* manager = gpuLayerManager();
    GPUFilterContext* context = manager != nullptr ? getGPUFilterContext(*manager) : nullptr;
    GrowingMemoryStackGPU* stack = manager != nullptr ? manager->currentMemoryStack() : nullptr;
    GPUApi* api = manager != nullptr ? manager->currentApi() : nullptr;
    if (context == nullptr || stack == nullptr || api == nullptr)
        raiseGPUInvariant("Temporal pass on a thread without a device", name, 0x7E3A0203, 0);
    // The device's preferences: the side frames uploaded ahead, a synchronisation per pair.
    const GPUKernelLimits* limits = manager->currentKernelLimits();
    // Without known limits both choices are off: no upload ahead and no synchronisation per pair.
    const bool prefetch = limits != nullptr && limits->prefersPrefetch();
    const bool syncPerPair = limits != nullptr && !limits->syncsOncePerFrame();
    if (W <= 0 || H <= 0 || central.colourPlaneCount() != 3)
        raiseGPUInvariant("The temporal pass serves colour frames", name, 0x7E3A0204, static_cast<uint64_t>(W));
    if (output.width() != W || output.height() != H || output.bitDepth() != central.bitDepth() ||
        output.colourPlaneCount() != 3)
        raiseGPUInvariant("Temporal output of another format than the central frame", name, 0x7E3A0205,
                          static_cast<uint64_t>(output.bitDepth()));

    // 3. The window and the pair table.
    const EngineTemporalFrames view = engine.temporalFrames();
    const ValidatedSettings& settings = engine.filterSettings();
    // The slots come in +/- pairs, so an odd last one is ignored: five slots give n = 2.
    const int n = std::clamp(static_cast<int>(view.frameSlots.size() / 2), 0, kTemporalMaxSide);
    const float radius = engine.temporalRadius();
    const int r = temporalRadius(radius, n);
    const GPUTemporalPairTable& table = temporalPairTable(settings.framePairMode, n, r);
    std::array<const Image*, kSideNumbers> sideImages{};
    std::array<const NeighbourMotionResult*, kSideNumbers> records{};
    std::array<int64_t, 2 * kTemporalMaxSide> usable{};
    // An entry of -1 marks a side frame that cannot take part. This table is indexed by number -
    // 1, whereas sideImages and records are indexed by the number itself.
    usable.fill(-1);
    std::vector<const Image*> neighbours;
    for (int number = 1; number <= 2 * n; ++number) {
        const int64_t slot = view.frameSlots[static_cast<size_t>(number - 1)];
        const bool inRange = slot >= 0 && static_cast<size_t>(slot) < view.frames.size();
        const Image* frame = inRange ? view.frames[static_cast<size_t>(slot)] : nullptr;
        // Added before the checks below, so the frame set description has one entry per side
        // number, including null and excluded frames.
        neighbours.push_back(frame);
        const bool excluded = inRange && static_cast<size_t>(slot) < view.excluded.size() &&
                              view.excluded[static_cast<size_t>(slot)] != 0;
        if (frame == nullptr || excluded) continue;
        if (frame->width() != W || frame->height() != H || frame->bitDepth() != central.bitDepth() ||
            frame->colourPlaneCount() != 3)
            continue;  // a frame the pass cannot compare takes no part
        sideImages[static_cast<size_t>(number)] = frame;
        records[static_cast<size_t>(number)] =
            static_cast<size_t>(slot) < view.motion.size() ? &view.motion[static_cast<size_t>(slot)] : nullptr;
        usable[static_cast<size_t>(number - 1)] = slot;
    }

    GPUFrameSetRequest request;
    request.frameSet = makeFrameSetDesc(central, neighbours, 0);
    request.api = api;
    request.stack = stack;
    request.limits = manager->currentKernelLimits();
    FilterStageScope stage(*context, request);
    // No job needs more pixels than the frame has. The capacity is read back from the context, and
    // that value sizes the buffers and limits the jobs taken.
    context->setJobCapacity(std::min<int64_t>(W * H, largestJob_));
    const int64_t P = context->jobCapacity();

    // 4. The first job; none that fits ends the run at once.
    held_ = nullptr;
    // held_ names the job in hand until its result is in the output. If an exception leaves the
    // loop, it still points at the unfinished job.
    TileRecord* job = held_ = takeNextJob(jobs, P, 0, nullptr);
    if (job == nullptr) {
        stage.end();
        return;
    }

    // 5. Noise weights, band factors, exponents.
    const std::vector<float> noiseWeights = temporalNoiseWeights(radius, n);
    std::array<float, 5> frameBands{}, pairBands{};
    bandFactors(settings, frameBands);
    // The colour check uses the frame's band factors scaled by one constant, so it follows the
    // same settings as the main weight.
    std::array<float, 5> colourBands = frameBands;
    for (float& b : colourBands) b *= kColourCheckBands;
    uniformBandFactors(settings, pairBands);
    // Codes past the table end take the last entry, and a negative one becomes a huge size_t and
    // does the same: code 1 gives 2, code 7 gives 3.
    const int quality = kQualityTable[std::min<size_t>(static_cast<size_t>(checkedTemporalQualityMode(settings)), 2)];
    // A gamma of 0 or less counts as 1, and at 1 the power step is skipped below.
    const float exponent = settings.temporalGamma > 0.0f ? settings.temporalGamma : 1.0f;
    const std::span<const NoiseParameters, 3> records3 = engine.channelNoiseRecords();
    // Copies, because setTemporalNoiseLevel changes them and the engine's own records must stay as
    // they are.
    std::array<NoiseParameters, 3> channels = {records3[0], records3[1], records3[2]};
    for (int c = 0; c < 3; ++c) {
        std::array<std::span<const float, kBandTableEntries>, 5> bands = {
            engine.bandTable(c, 0), engine.bandTable(c, 1), engine.bandTable(c, 2), engine.bandTable(c, 3),
            engine.bandTable(c, 4)};
        setTemporalNoiseLevel(channels[static_cast<size_t>(c)], bands);
    }

    // 6. The pairs and the frames they mark.
    TemporalPairSelection selection;
    // With pairs switched off the selection stays empty: no frame is marked, no slice is
    // allocated, and the pair steps of each job are skipped.
    if (settings.framePairsOn != 0) selection = selectTemporalPairs(table, r, n, usable);
    const bool pairs = !selection.pairs.empty();

    // 7. The run's buffers, each marked frame's slice, the band tables.
    const uint64_t plane = static_cast<uint64_t>(P) * sizeof(float);
    GPUBuffer difference = floats(), weightA = floats(), weightB = floats(), weightSum = floats(), spare = floats(),
              pairWeight = floats(), colourCheck = floats();
    std::array<GPUBuffer, 3> centralPlanes{}, sideA{}, sideB{}, acc{}, packed{}, staging{};
    std::array<GPUBuffer, 4> out{};
    std::array<GPUBuffer, kSideNumbers> slices{};
    // The requests hold the addresses of the local buffers, and the group fills these in when it
    // is constructed. The buffers are declared before the group so that they outlive it.
    std::vector<GrowingMemoryStackGPU::Request> requests = {
        {&difference, plane}, {&weightA, plane}, {&weightB, plane}, {&weightSum, plane}, {&spare, plane},
        {&pairWeight, pairs ? plane : 0}, {&colourCheck, plane}};
    for (GPUBuffer& b : out) {
        b = floats();
        requests.push_back({&b, plane});
    }
    const uint64_t bps = gpuBytesPerSample(static_cast<int32_t>(central.bitDepth()));
    // The shift is the base-2 logarithm of the sample size: 1, 2 or 4 bytes give 0, 1 or 2.
    const uint8_t rawShift = static_cast<uint8_t>(bps == 1 ? 0 : bps == 2 ? 1 : 2);
    for (size_t c = 0; c < 3; ++c) {
        for (GPUBuffer* b : {&centralPlanes[c], &sideA[c], &sideB[c], &acc[c], &packed[c]}) {
            *b = floats();
            requests.push_back({b, plane});
        }
        staging[c] = GPUBuffer{nullptr, 0, rawShift};
        requests.push_back({&staging[c], static_cast<uint64_t>(P) * bps});
    }
    // Only frames that occur in a selected pair need a slice, which saves a full plane for each of
    // the others.
    for (int number = 1; number < kSideNumbers; ++number) {
        if (!selection.marked[static_cast<size_t>(number)]) continue;
        slices[static_cast<size_t>(number)] = floats();
        requests.push_back({&slices[static_cast<size_t>(number)], plane});
    }
    GPUBufferGroup group(*stack, kRunTag, requests);
    // The tables lie one after another by channel, then band: channel 2, band 3 starts at table 2
    // x 5 + 3 = 13.
    std::vector<float> tables(GPUFilterContext::kNoiseTableFloats);
    for (int channel = 0; channel < 3; ++channel)
        for (int band = 0; band < 5; ++band)
            copyBandTable(engine.bandTable(channel, band),
                          std::span<float, kBandTableEntries>(
                              tables.data() + static_cast<size_t>((channel * 5 + band) * kBandTableEntries),
                              kBandTableEntries));
    context->uploadTables(tables, central.ContentHash() ^ 0x7E3A);

    const ImageBitDepth depth = central.bitDepth();
    JobProgress& progress = engine.jobProgress();
    const float share = engine.stageProgressShare();
    const double frameArea = static_cast<double>(W) * static_cast<double>(H);
    std::vector<float> auxiliaryRows;
    for (; job != nullptr; job = held_ = takeNextJob(jobs, P, 0, nullptr)) {
        // Called before the stop check, so a cancellation made by the callback already stops this
        // job.
        if (onJob) onJob();
        // 1. Stop check.
        throwIfCancelled(progress);
        // 2. The job.
        const int64_t jw = job->width, jh = job->height;
        context->setJob(GPUJobRect{job->x, job->y, jw, jh, {}});
        const uint64_t count = static_cast<uint64_t>(jw * jh);
        const std::array<int32_t, 4> motion = {0, 0, static_cast<int32_t>(jw), static_cast<int32_t>(jh)};
        const GPUWeightJob weightJob{jw, jh, quality, *stack};
        // 3., 4. The central frame's working planes.
        SlotUse centralUse(*context, context->getCentralRGB(central));
        if (prefetch) {
            for (const Image* side : sideImages)
                if (side != nullptr) context->prefetchSideRGB(*side);
            api->flushCurrentStream();
        }
        convertInputPlanes(centralUse.planes(), centralPlanes, depth, count);
        // The cache slot is in use just while its planes are converted; the later steps work on
        // the copy in the target planes.
        auto sidePlanes = [&](int number, const std::array<GPUBuffer, 3>& into) {
            SlotUse use(*context, context->getSideRGB(*sideImages[static_cast<size_t>(number)]));
            convertInputPlanes(use.planes(), into, depth, count);
        };

        // 5. Pairs: the frames' slices, each pair's weight, combined by the maximum.
        std::array<bool, kSideNumbers> sliced{};
        for (size_t k = 0; k < selection.pairs.size(); ++k) {
            const int a = sideFrameNumber(selection.pairs[k].first), b = sideFrameNumber(selection.pairs[k].second);
            sidePlanes(a, sideA);
            sidePlanes(b, sideB);
            for (const int f : {a, b}) {
                if (sliced[static_cast<size_t>(f)]) continue;
                launchPairDifference(f == a ? sideA : sideB, centralPlanes, records[static_cast<size_t>(f)], nullptr,
                                     motion, difference, count);
                computeMultiScaleWeight(weightJob, difference, nullptr, slices[static_cast<size_t>(f)], pairBands,
                                        channels[0]);
                sliced[static_cast<size_t>(f)] = true;
            }
            // This overwrites the difference plane, so the slices of both frames must have been
            // computed from it by now.
            launchPairDifference(sideA, sideB, records[static_cast<size_t>(a)], records[static_cast<size_t>(b)],
                                 motion, difference, count);
            // The first pair writes straight to pairWeight, which therefore needs no clearing.
            // Later pairs go to weightA, still free at this point, and are merged by the maximum.
            const GPUBuffer& target = k == 0 ? pairWeight : weightA;
            computePairWeight(weightJob, difference, slices[static_cast<size_t>(a)], slices[static_cast<size_t>(b)],
                              target, pairBands, channels[0]);
            if (exponent != 1.0f) launchFilterKernel58(target, target, count, exponent);
            if (k > 0) launchPlaneComposite(GPUPlaneOperation::Max, pairWeight, weightA, count);
            if (syncPerPair) api->synchronize();
        }

        // The central frame's share: w0, lowered where the pairs agree.
        fillGPUBuffer(spare, count, noiseWeights[0]);
        if (pairs)
            launchPlaneComposite(GPUPlaneOperation::ClampedAffineTimes, spare, pairWeight, count,
                                 {-temporal_reference::kPairCentralDrop, 1.0f, 0.0f, 1.0f});
        for (const GPUBuffer& b : acc) fillGPUBuffer(b, count, 0.0f);
        fillGPUBuffer(weightSum, count, 0.0f);
        // The factor is 1 because w0 is already in spare; side frames pass their noise weight here
        // instead.
        launchFilterKernel36(acc, weightSum, centralPlanes, spare, count, 1.0f);

        // 6. Side frames.
        bool contributed = pairs;
        for (int number = 1; number <= 2 * n; ++number) {
            if (sideImages[static_cast<size_t>(number)] == nullptr) continue;
            sidePlanes(number, sideA);
            launchFrameDifference(centralPlanes, sideA, records[static_cast<size_t>(number)], motion, difference,
                                  weightA, weightB, count);
            // The colour planes' own differences at every scale: a mismatch in one colour plane
            // that the combined difference and the smoothed colour weights let pass.
            computeMultiScaleWeight(weightJob, weightA, nullptr, colourCheck, colourBands, channels[0]);
            // Takes the result of the first colour plane as input and writes over it, so
            // colourCheck ends up covering both planes.
            computeMultiScaleWeight(weightJob, weightB, &colourCheck, colourCheck, colourBands, channels[0]);
            // weightA is both an input, the first colour difference, and the result. The colour
            // check above has to come first, since that difference is gone after this call.
            computeSideFrameWeight(weightJob, difference, weightA, weightB, weightA, frameBands, channels);
            launchPlaneComposite(GPUPlaneOperation::Multiply, weightA, colourCheck, count);
            if (exponent != 1.0f) launchFilterKernel58(weightA, weightA, count, exponent);
            if (selection.marked[static_cast<size_t>(number)])
                launchPlaneComposite(GPUPlaneOperation::Multiply, weightA, slices[static_cast<size_t>(number)], count);
            // Frames at the outermost distance are left out: with r = 2 this affects numbers 1 and
            // 2 but not 3 and 4. A pair weight of 1 keeps the frame's weight, 0.5 gives 0.75 of it
            // and 0 halves it.
            if (pairs && std::abs(offsetOfNumber(number)) < r)
                launchPlaneComposite(GPUPlaneOperation::ClampedAffineTimes, weightA, pairWeight, count,
                                     {0.5f, 0.5f, 0.0f, 1.0f});
            launchFilterKernel36(acc, weightSum, sideA, weightA, count, noiseWeights[static_cast<size_t>(number)]);
            contributed = true;
        }

        // 7. Finish: the average and the central frame's share.
        if (!contributed) {
            for (size_t c = 0; c < 3; ++c)
                launchPlaneComposite(GPUPlaneOperation::CopyBytes, out[c], centralPlanes[c], count * sizeof(float));
            fillGPUBuffer(out[3], count, 1.0f);
        } else {
            for (size_t c = 0; c < 3; ++c) launchFilterKernel48(out[c], acc[c], weightSum, count, 0.0f);
            launchFilterKernel48(out[3], spare, weightSum, count, 0.0f);
        }
        // Released by hand so that a failure reaches the caller; the destructor would swallow it.
        centralUse.release();

        // 8. The inner rectangle into the output image (and the share into the auxiliary plane).
        const uint64_t iw = static_cast<uint64_t>(job->innerWidth), ih = static_cast<uint64_t>(job->innerHeight);
        // Skips the padding around the inner rectangle: in a job 100 wide with offsets x = 8 and y
        // = 4 it starts at element 4 x 100 + 8 = 408.
        const int64_t inner = job->offsetY * jw + job->offsetX;
        for (size_t c = 0; c < 3; ++c) {
            GPUBuffer from = out[c];
            from.elementOffset += inner;
            // Source rows are jw elements apart and the packed rows iw, so the inner rectangle
            // ends up without gaps.
            copyDeviceRect(from, static_cast<uint64_t>(jw), packed[c], iw, iw, ih, sizeof(float));
        }
        const GPUPlaneRect rect{job->innerX, job->innerY, job->innerWidth, job->innerHeight};
        downloadImage(*api, packed, staging, output, rect);
        if (auxiliary != nullptr) {
            GPUBuffer from = out[3];
            from.elementOffset += inner;
            copyDeviceRect(from, static_cast<uint64_t>(jw), packed[0], iw, iw, ih, sizeof(float));
            auxiliaryRows.resize(static_cast<size_t>(iw * ih));
            api->memcpyDtoH(packed[0].buffer, packed[0].byteOffset(), auxiliaryRows.data(), iw * ih * sizeof(float));
            // The rows must have arrived in host memory before the loop below reads them.
            api->synchronize();
            for (uint64_t y = 0; y < ih; ++y)
                std::copy_n(auxiliaryRows.data() + y * iw, iw,
                            auxiliary + (static_cast<uint64_t>(job->innerY) + y) * static_cast<uint64_t>(W) +
                                static_cast<uint64_t>(job->innerX));
        }
        // The device finishes this job before it is counted as progress and before the shared
        // buffers go to the next one.
        api->synchronize();

        // 9. Progress by the job's own (inner) area: the padded areas of neighbouring jobs overlap.
        progress.addProgress(static_cast<float>(static_cast<double>(share) *
                                                static_cast<double>(job->innerWidth * job->innerHeight) / frameArea));
        held_ = nullptr;
    }
    // The buffers are given back before the stage ends. When an exception leaves the function the
    // order is the same, as the group was declared after the stage and is destroyed first.
    group.release();
    stage.end();
}

}  // namespace brelka
