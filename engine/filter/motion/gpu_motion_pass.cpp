/*
 * Runs motion compensation of neighbour frames against a central frame on the GPU.
 * GpuMotionRoad::compensate prepares the frame caches and takes neighbours lane by lane; for each
 * one passA searches the block motion from the coarsest pyramid level down, and passB builds the
 * compensated image and its result record from the blocks found. Both work in one set of device
 * buffers that is reused for every neighbour, so passB has to follow the passA of the same
 * neighbour before the next passA starts. The image copies and result records are complete on the
 * host only after finalPass has waited for the device.
 */
#include "engine/filter/motion/gpu_motion_pass.h"

#include "engine/filter/gpu_memory_planning.h"

#include "engine/filter/motion/motion_estimation.h"
#include "engine/filter/motion/motion_synthesis.h"
#include "engine/gpu/gpu_kernel_set_table.h"
#include "engine/gpu/programs/table_masks.h"
#include "engine/runtime/memory_stack.h"

#include <bit>
#include <pthread.h>
#include <sched.h>

namespace brelka {

// Raises the calling thread by one step within its present scheduling policy and remembers the old
// value for off(). Where the policy has no higher step, as with SCHED_OTHER on Linux, whose range
// is 0 to 0, nothing changes. A refused call leaves boosted_ false, and the run simply goes on at
// its old priority.
void GpuPriorityBoost::on() {
    // Without this check a second on() would save the raised priority as the one to restore.
    if (boosted_) return;
    sched_param parameters{};
    int policy = 0;
    if (pthread_getschedparam(pthread_self(), &policy, &parameters) != 0) return;
    const int maximum = sched_get_priority_max(policy);
    if (maximum < 0 || parameters.sched_priority >= maximum) return;
    policy_ = policy;
    priority_ = parameters.sched_priority;
    sched_param raised = parameters;
    raised.sched_priority = parameters.sched_priority + 1;
    boosted_ = pthread_setschedparam(pthread_self(), policy, &raised) == 0;
}

// Acts on the calling thread, so it has to run on the same thread as on().
void GpuPriorityBoost::off() {
    if (!boosted_) return;
    sched_param parameters{};
    parameters.sched_priority = priority_;
    pthread_setschedparam(pthread_self(), policy_, &parameters);
    boosted_ = false;
}

// XORs the words, from the last to the first, with a sequence that restarts from the same seed on
// each call, so every table can be restored on its own. Spans of fewer than three words stay as
// they are, here and in the inverse.
void scrambleMotionNoiseTable(std::span<uint32_t> words) {
    if (words.size() < 3) return;
    uint32_t state = BRELKA_MOTION_SEED;
    for (size_t i = words.size(); i > 0; --i) {
        state = BRELKA_TABLE_NEXT(state);
        words[i - 1] ^= state;
    }
    // The first three words are chained: word 1 takes in the already changed word 0, and word 2
    // the already changed word 1. Undoing this therefore has to start at word 2 and go back to
    // word 0.
    words[0] ^= BRELKA_MOTION_MASK0;
    words[1] ^= words[0] ^ BRELKA_MOTION_MASK1;
    words[2] ^= words[1] ^ BRELKA_MOTION_MASK2;
}

void unscrambleMotionNoiseTable(std::span<uint32_t> words) {
    if (words.size() < 3) return;
    brelka_unscramble_motion_table(words.data(), static_cast<unsigned int>(words.size()));
}

// Each plane takes five words of the device record, so plane 2 starts at word 10. The percentage
// comes first on the device although it is assigned last here. The float fields are carried over
// as bit patterns, not converted by value.
void convertDeviceMotionRecord(std::span<const uint32_t, kDeviceMotionRecordWords> device,
                               NeighbourMotionResult& host) {
    for (int p = 0; p < 3; ++p) {
        const uint32_t* d = device.data() + 5 * p;
        PlaneBrightnessFit& fit = host.fit[p];
        fit.gain = std::bit_cast<float>(d[1]);
        fit.offset = std::bit_cast<float>(d[2]);
        fit.errorBefore = std::bit_cast<float>(d[3]);
        fit.errorAfter = std::bit_cast<float>(d[4]);
        fit.reliablePercent = std::bit_cast<float>(d[0]);
    }
    host.meanSad = kMeanSadNotMeasured;
    host.meanVectorX = 0.0f;
    host.meanVectorY = 0.0f;
    // Word 18 is an integer count rather than float bits, and it is read only when the caller
    // asked for it; -1 stands for no measurement.
    host.temporalDifference = host.wantTemporalDifference != 0 ? static_cast<int64_t>(device[18]) : -1;
}

// Lays each level out as three variance tables followed by three weights. The four pieces are
// scrambled separately, each with a freshly started sequence, so they also have to be restored as
// four pieces and not as one run of words.
std::vector<uint32_t> packMotionNoiseTables(std::span<const MotionNoiseTables> levels) {
    static_assert(MotionNoiseTables::kEntries == kGPUMotionNoiseTableEntries);
    std::vector<uint32_t> words(levels.size() * kGPUMotionNoiseLevelWords);
    for (size_t l = 0; l < levels.size(); ++l) {
        uint32_t* level = words.data() + l * kGPUMotionNoiseLevelWords;
        for (size_t p = 0; p < 3; ++p) {
            const std::span<uint32_t> table(level + p * kGPUMotionNoiseTableEntries, kGPUMotionNoiseTableEntries);
            for (size_t i = 0; i < table.size(); ++i) table[i] = std::bit_cast<uint32_t>(levels[l].variance[p][i]);
            scrambleMotionNoiseTable(table);
        }
        const std::span<uint32_t> weights(level + 3 * kGPUMotionNoiseTableEntries, 3);
        for (size_t p = 0; p < 3; ++p) weights[p] = std::bit_cast<uint32_t>(levels[l].weight[p]);
        scrambleMotionNoiseTable(weights);
    }
    return words;
}

// Running totals in 32-bit words, not bytes, with one entry more than there are levels. Levels of
// 100 and 25 blocks give 0, 100 and 125 times the record size; the last entry is the length of the
// whole record array.
std::vector<uint64_t> motionRecordStarts(const MotionGeometry& geometry) {
    std::vector<uint64_t> starts(static_cast<size_t>(geometry.levelCount) + 1, 0);
    for (int64_t l = 0; l < geometry.levelCount; ++l)
        starts[static_cast<size_t>(l) + 1] =
            starts[static_cast<size_t>(l)] + static_cast<uint64_t>(motionBlockCount(geometry, l)) * kGPUMotionRecordWords;
    return starts;
}

// Goes from topLevel down to level 0 because each level is handed the block records of the level
// above it, which must have been queued by then. Nothing here waits for the device: the kernels
// are launched in order and their results stay in search.records.
void searchDeviceMotion(MotionInstance& instance, const MotionGeometry& geometry, const DeviceMotionSearch& search,
                        int64_t topLevel) {
    const size_t levels = static_cast<size_t>(geometry.levelCount);
    if (topLevel < 0 || topLevel >= geometry.levelCount || search.central.size() < levels ||
        search.neighbour.size() < levels)
        raiseGPUInvariant("Device motion search without the pyramid levels", "searchDeviceMotion", 0x6A0C5101,
                          static_cast<uint64_t>(geometry.levelCount));
    const ValidatedSettings& settings = instance.filterSettings();
    const MotionNoiseFloors& floors = instance.motionNoiseFloors();
    const std::vector<uint64_t> records = motionRecordStarts(geometry);
    const std::vector<uint64_t> noise =
        blockMeanStarts(std::span(geometry.blocksX.data(), levels), std::span(geometry.blocksY.data(), levels));
    // After asWordBuffer the offset counts 32-bit words, the unit of both start arrays, so the
    // starts can be added without scaling.
    const auto at = [](const GPUBuffer& base, uint64_t elements) {
        GPUBuffer b = asWordBuffer(base);
        b.elementOffset += static_cast<int64_t>(elements);
        return b;
    };

    for (int64_t l = topLevel; l >= 0; --l) {
        const size_t i = static_cast<size_t>(l);
        const GPULumaPlane& central = search.central[i];
        const GPULumaPlane& neighbour = search.neighbour[i];
        // GPUMotionLevel carries a single stride, width and height for both frames, so planes that
        // differ in any of them could not be addressed correctly.
        if (central.stride != neighbour.stride || central.width != neighbour.width ||
            central.height != neighbour.height)
            raiseGPUInvariant("Pyramid levels of different geometry", "searchDeviceMotion", 0x6A0C5102,
                              static_cast<uint64_t>(l));
        const GPUBuffer blocks = at(search.records, records[i]);
        GPUMotionLevel level;
        level.central = central.buffer;
        level.centralOrigin = central.origin;
        level.neighbour = neighbour.buffer;
        level.neighbourOrigin = neighbour.origin;
        level.stride = central.stride;
        level.width = central.width;
        level.height = central.height;
        level.blocksX = static_cast<uint32_t>(geometry.blocksX[i]);
        level.blocksY = static_cast<uint32_t>(geometry.blocksY[i]);
        level.records = blocks.buffer;
        level.recordsOffset = static_cast<int64_t>(blocks.byteOffset() / 4);

        const MotionThresholds thresholds = motionThresholds(settings, floors, l);
        // A level with a side under 32 pixels is searched but gets no refinement launch.
        const bool refine = central.width >= 32 && central.height >= 32;
        const GPUBuffer levelNoise = at(search.noise, noise[i]);
        // The top level has no coarser result to start from: it passes its own records as a
        // placeholder together with a block grid of 0 x 0.
        const bool top = l == topLevel;
        launchCoreKernelC(level, top ? blocks : at(search.records, records[i + 1]),
                          top ? 0 : static_cast<uint32_t>(geometry.blocksX[i + 1]),
                          top ? 0 : static_cast<uint32_t>(geometry.blocksY[i + 1]), levelNoise, refine,
                          thresholds.searchScale);
        if (refine) launchCoreKernelD(level, levelNoise, thresholds.refineScale);
        // Only the finest level gets these two launches, the second working on the records the
        // first one left.
        if (l == 0 && settings.motionSmoothing != 0) {
            launchCoreKernelG(level, 1.0f);
            launchCoreKernelG(level, 2.0f);
        }
    }
}

// ---- the pass object ----

GpuMotionPass::GpuMotionPass(MotionCompensator& compensator, FrameCacheSet& caches, GPUApi& api,
                             GrowingMemoryStackGPU& stack, int64_t neighbourCount)
    : compensator_(compensator), caches_(caches), api_(api), geometry_(compensator.geometry()) {
    const size_t levels = static_cast<size_t>(geometry_.levelCount);
    if (levels == 0)
        raiseGPUInvariant("Motion pass without a pyramid", "GpuMotionPass", 0x6A0C5103, 0);
    const std::vector<uint64_t> means =
        blockMeanStarts(std::span(geometry_.blocksX.data(), levels), std::span(geometry_.blocksY.data(), levels));
    const std::vector<uint64_t> records = motionRecordStarts(geometry_);
    std::array<GrowingMemoryStackGPU::Request, kSlots + 5> requests{};
    // Each request points at the member that receives its buffer view, so the order of the
    // requests ties sizes to slots: 0 to 2 hold output planes, 3 to 5 values made from them in
    // passB, and 6 onwards block values for all levels.
    for (int i = 0; i < kSlots; ++i) requests[static_cast<size_t>(i)].view = &slots_[static_cast<size_t>(i)];
    const uint64_t frameBytes = static_cast<uint64_t>(geometry_.width * geometry_.height) * sizeof(float);
    // Sized for float samples, the widest of the three depths, so the same slots also hold 8-bit
    // and 16-bit planes.
    for (int i = 0; i < 3; ++i) requests[static_cast<size_t>(i)].bytes = frameBytes;
    for (int i = 3; i < 6; ++i)
        requests[static_cast<size_t>(i)].bytes = static_cast<uint64_t>(geometry_.levelWidth[0] * geometry_.levelHeight[0]) * sizeof(float);
    for (int i = 6; i < kSlots; ++i) requests[static_cast<size_t>(i)].bytes = means.back() * sizeof(float);
    // At least one record is requested, so a run without neighbours does not ask for an empty
    // buffer; valid_ below still has no entries then.
    requests[kSlots] = {&results_, static_cast<uint64_t>(std::max<int64_t>(neighbourCount, 1)) *
                                       kDeviceMotionRecordWords * sizeof(uint32_t)};
    requests[kSlots + 1] = {&tables_, levels * kGPUMotionNoiseLevelWords * sizeof(uint32_t)};
    requests[kSlots + 2] = {&records_, records.back() * sizeof(uint32_t)};
    requests[kSlots + 3] = {&partials_, uint64_t{kGPUReductionGroups} * kGPUReductionPartialWords * sizeof(uint64_t)};
    requests[kSlots + 4] = {&blend_, 2 * frameBytes};
    group_ = std::make_unique<GPUBufferGroup>(stack, kBufferTag, requests);
    valid_.assign(static_cast<size_t>(std::max<int64_t>(neighbourCount, 0)), 0);
    measured_.assign(valid_.size(), 0);
    caches_.acquire();
    busy_ = true;

    // The noise tables of every level, scrambled as the kernels read them.
    MotionInstance& instance = compensator_.instance();
    std::vector<MotionNoiseTables> tables(levels);
    // Every level needs its tables before anything is uploaded, since they are packed into one
    // block and copied in one go.
    for (size_t l = 0; l < levels; ++l)
        if (!instance.motionNoiseTables(static_cast<int64_t>(l), tables[l]))
            raiseGPUInvariant("No noise tables for the device motion search", "GpuMotionPass", 0x6A0C5104, l);
    const std::vector<uint32_t> packed = packMotionNoiseTables(tables);
    api_.memcpyHtoD(packed.data(), tables_.buffer, tables_.byteOffset(), packed.size() * sizeof(uint32_t));
    api_.synchronize();  // the copy may read the host block until then
}

GpuMotionPass::~GpuMotionPass() {
    group_.reset();
    if (busy_) caches_.release();
}

void GpuMotionPass::passA(const Image& central, const Image& neighbour) {
    GPUFilterContext& context = caches_.context();
    const size_t levels = static_cast<size_t>(geometry_.levelCount);
    // The central frame is measured once per pass object and its block values in slots 6 to 9
    // serve every neighbour. A later call with a different central frame would still use the first
    // one's values, so a pass belongs to one central frame.
    if (!centralMeasured_) {
        GPUPlaneSet planes = context.getSourceRGB(central);
        const std::array<GPUBuffer, 3> means = {slots_[6], slots_[7], slots_[8]};
        measureDeviceBlockNoise(planes.planes, static_cast<uint32_t>(central.width()),
                                static_cast<uint32_t>(central.height()), static_cast<uint32_t>(central.width()),
                                std::span(geometry_.blocksX.data(), levels), std::span(geometry_.blocksY.data(), levels),
                                means, slots_[9], tables_);
        context.releaseUse(planes.use, 1);
        centralMeasured_ = true;
    }
    GPULumaPyramid c = context.getLumaPyramid(central);
    GPULumaPyramid n = context.getLumaPyramid(neighbour);
    // The pyramids' uses end on every way out.
    struct Uses {
        GPUFilterContext& context;
        GPULumaPyramid& a;
        GPULumaPyramid& b;
        ~Uses() {
            context.releaseLuma(a, 1);
            context.releaseLuma(b, 1);
        }
    } uses{context, c, n};
    DeviceMotionSearch search;
    search.central = c.levels;
    search.neighbour = n.levels;
    search.noise = slots_[9];
    // The same record buffer is overwritten by each search, so the blocks of the previous
    // neighbour are gone after this call.
    search.records = records_;
    searchDeviceMotion(compensator_.instance(), geometry_, search, geometry_.levelCount - 1);
}

// Queues the whole synthesis for one neighbour: the output planes, their copies to the host, the
// brightness fits and, if wanted, the temporal difference. It relies on records_ holding the
// blocks of this very neighbour. The output image must stay alive and untouched until finalPass,
// as the device may still be writing into it.
void GpuMotionPass::passB(int64_t index, const Image& neighbour, const Image* inner, Image& output,
                          const NeighbourMotionResult& result) {
    if (index < 0 || index >= static_cast<int64_t>(valid_.size()))
        raiseGPUInvariant("No result record for the neighbour", "GpuMotionPass::passB", 0x6A0C5109,
                          static_cast<uint64_t>(index));
    const int64_t w = neighbour.width(), h = neighbour.height();
    const int64_t bx = geometry_.blocksX[0], by = geometry_.blocksY[0], count = bx * by;
    const GPUBuffer records = asWordBuffer(records_);
    GPUBuffer record = asWordBuffer(results_);
    // Results are kept apart per neighbour, unlike the shared work buffers, so finalPass can fetch
    // them all together at the end.
    record.elementOffset += index * kDeviceMotionRecordWords;
    // Level 0 starts at word 0 of the record array, so the buffer is passed without an offset and
    // `count` limits the work to that level.
    launchCoreKernelE(records, partials_, static_cast<uint32_t>(count));
    // Allocation comes before any cache use is taken, so a failure has nothing to give back.
    if (!output.Allocate(w, h, neighbour.bitDepth(), neighbour.mono(), false, /*mayFail=*/true))
        raiseGPUInvariant("No memory for a compensated neighbour", "GpuMotionPass::passB", 0x6A0C5107,
                          static_cast<uint64_t>(w * h));
    output.LabelField(neighbour.field());
    output.LabelGamma(neighbour.gamma());

    GPUFilterContext& context = caches_.context();
    GPUPlaneSet planes = context.getSourceRGB(neighbour);
    struct Use {
        GPUFilterContext& context;
        GPUCacheUse& use;
        ~Use() { context.releaseUse(use, 1); }
    } use{context, planes.use};
    const uint32_t precision =
        neighbour.bitDepth() == ImageBitDepth::UInt8 ? 0 : neighbour.bitDepth() == ImageBitDepth::UInt16 ? 1 : 2;
    // 1, 2 or 4 bytes for precision 0, 1 or 2. Plane offsets are counted in samples: a byte offset
    // of 4096 becomes 2048 for 16-bit planes.
    const size_t sampleBytes = size_t{1} << precision;
    // A mono frame's device planes 1 and 2 are copies of plane 0 (as are its central means).
    const int planeCount = neighbour.colourPlaneCount();
    for (int p = 0; p < planeCount; ++p) {
        const size_t i = static_cast<size_t>(p);
        GPUCompensatedPlane plane;
        plane.neighbour = planes.planes[i].buffer;
        plane.neighbourOffset = static_cast<int64_t>(planes.planes[i].byteOffset() / sampleBytes);
        plane.output = slots_[i].buffer;
        plane.outputOffset = static_cast<int64_t>(slots_[i].byteOffset() / sampleBytes);
        const GPUBuffer blend = asWordBuffer(blend_);
        plane.blend = blend.buffer;
        plane.blendOffset = blend.elementOffset;
        plane.records = records.buffer;
        plane.recordsOffset = records.elementOffset;
        const GPUBuffer centralOnDevice = asWordBuffer(slots_[6 + i]);
        plane.centralMeans = centralOnDevice.buffer;
        plane.centralMeansOffset = centralOnDevice.elementOffset;
        plane.width = static_cast<uint32_t>(w);
        plane.height = static_cast<uint32_t>(h);
        plane.blocksX = static_cast<uint32_t>(bx);
        plane.blocksY = static_cast<uint32_t>(by);
        plane.precision = precision;
        plane.fillOutside = geometry_.fillOutside != 0;
        launchCoreKernelH(plane);
        // The weights' reciprocals depend on the geometry and the depth alone: the run's
        // first plane leaves them in the blend plane for the others.
        launchCoreKernelK(plane, reciprocalsReady_);
        // The flag stays set for later neighbours too, which holds because compensate lets through
        // only frames with the central frame's size and depth.
        reciprocalsReady_ = true;
        launchCoreKernelB(plane, slots_[3 + i]);
        // Complete once the final pass has waited for the device.
        api_.memcpyDtoH(slots_[i].buffer, slots_[i].byteOffset(), output.plane(p),
                        static_cast<uint64_t>(w * h) * sampleBytes);
    }
    // The central means are level 0 of the whole-pyramid arrays. A mono frame's three fits
    // are plane 0's.
    const auto means = [&](int first) {
        return planeCount == 1 ? std::array<GPUBuffer, 3>{slots_[first], slots_[first], slots_[first]}
                               : std::array<GPUBuffer, 3>{slots_[first], slots_[first + 1], slots_[first + 2]};
    };
    launchCoreKernelI(means(3), means(6), partials_, record, static_cast<uint32_t>(count));

    const size_t k = static_cast<size_t>(index);
    // Cleared first, so that every path which skips the measurement leaves a 0. finalPass then
    // reports -1 instead of a record word that was never written for this neighbour.
    measured_[k] = 0;
    if (result.wantTemporalDifference != 0 && inner != nullptr && inner->width() == w && inner->height() == h &&
        inner->bitDepth() == neighbour.bitDepth() && inner->mono() == neighbour.mono()) {
        GPULumaPyramid a = context.getLumaPyramid(neighbour);
        GPULumaPyramid b = context.getLumaPyramid(*inner);
        struct Uses {
            GPUFilterContext& context;
            GPULumaPyramid& a;
            GPULumaPyramid& b;
            ~Uses() {
                context.releaseLuma(a, 1);
                context.releaseLuma(b, 1);
            }
        } uses{context, a, b};
        if (!a.levels.empty() && !b.levels.empty()) {
            launchCoreKernelJ(a.levels[0], b.levels[0], static_cast<uint32_t>(bx), static_cast<uint32_t>(by),
                              partials_, record);
            measured_[k] = 1;
        }
    }
    // Set only after everything has been queued, so a neighbour whose passB threw is not reported
    // as done.
    valid_[k] = 1;
    output.InvalidateHashes();
}

void GpuMotionPass::finalPass(std::span<NeighbourMotionResult> results, std::span<uint8_t> flags,
                              GrowingMemoryStack& stack) {
    // Only indices present in all three arrays are handled; flags beyond that keep the caller's
    // values.
    const size_t n = std::min({valid_.size(), results.size(), flags.size()});
    bool any = false;
    for (size_t k = 0; k < n; ++k) {
        flags[k] = valid_[k];
        any = any || valid_[k] != 0;
    }
    if (!any) return;
    // The event is placed behind all queued work, so waiting for it also completes the plane
    // copies started by passB.
    GPUEvent done = api_.createEvent(nullptr);
    api_.waitOnCPUAndDestroy(done);
    MemoryStackScope scratch(stack);
    // Records of all neighbours are fetched in one copy, the unfinished ones included, so record k
    // lies at k * kDeviceMotionRecordWords; the loop below passes over those not marked valid.
    const size_t bytes = valid_.size() * kDeviceMotionRecordWords * sizeof(uint32_t);
    auto* words = static_cast<uint32_t*>(scratch.push(bytes, StackMemory::Engine, kBufferTag));
    if (words == nullptr)
        raiseGPUInvariant("No memory for the motion result records", "GpuMotionPass::finalPass", 0x6A0C510A, bytes);
    api_.memcpyDtoH(results_.buffer, results_.byteOffset(), words, bytes);
    // The words must not be read before this wait, since the copy into the scratch memory may
    // still be running.
    api_.synchronize();
    for (size_t k = 0; k < n; ++k) {
        if (valid_[k] == 0) continue;
        convertDeviceMotionRecord(
            std::span<const uint32_t, kDeviceMotionRecordWords>(words + k * kDeviceMotionRecordWords,
                                                                kDeviceMotionRecordWords),
            results[k]);
        if (measured_[k] == 0) results[k].temporalDifference = -1;
    }
}

// Returns the blocks of the latest search, as raw device records, so MotionBlock has to match
// their layout exactly. It waits for the device, which makes it costly inside a run.
std::vector<MotionBlock> GpuMotionPass::levelBlocks(int64_t level) {
    if (level < 0 || level >= geometry_.levelCount)
        raiseGPUInvariant("No such pyramid level", "GpuMotionPass::levelBlocks", 0x6A0C5105,
                          static_cast<uint64_t>(level));
    const std::vector<uint64_t> starts = motionRecordStarts(geometry_);
    std::vector<MotionBlock> blocks(static_cast<size_t>(motionBlockCount(geometry_, level)));
    api_.memcpyDtoH(records_.buffer, records_.byteOffset() + starts[static_cast<size_t>(level)] * sizeof(uint32_t),
                    static_cast<void*>(blocks.data()), blocks.size() * sizeof(MotionBlock));
    api_.synchronize();
    return blocks;
}

void GpuMotionRoad::compensate(MotionCompensator& compensator, const MotionRun& run,
                               MotionLaneSource& lanes, GpuThreadBinding&, GrowingMemoryStack& hostStack) {
    GPUManager* manager = run.devices.manager;
    GPUFilterContext* context = manager ? manager->currentFrameCache() : nullptr;
    GrowingMemoryStackGPU* stack = manager ? manager->currentMemoryStack() : nullptr;
    GPUApi* api = manager ? manager->currentApi() : nullptr;
    if (context == nullptr || stack == nullptr || api == nullptr || run.central == nullptr)
        raiseGPUInvariant("Device motion road without a frame cache", "GpuMotionRoad::compensate", 0x6A0C5106, 0);
    // The frame caches of the run, prepared here when no driver began a frame set; ended on
    // every way out after the motion stage (the frame cache set below ends first).
    struct OwnFrameSet {
        GPUFilterContext& context;
        bool begun = false;
        ~OwnFrameSet() {
            if (!begun) return;
            // A destructor is noexcept by default, so a GPUError leaving it would end the process.
            try {
                context.endFrame();
            } catch (const GPUError&) {
                // A failed run leaves the context to the slot's reset.
            }
        }
    } own{*context};
    // A driver that has already begun a frame set leaves the stage other than idle; `begun` then
    // stays false and ending the set remains the driver's task.
    if (context->stage() == GPUFilterContext::kIdle) {
        GPUFrameSetRequest request;
        request.frameSet = makeFrameSetDesc(*run.central, run.neighbours, 0);
        request.deviceMemory = manager->getJobDeviceMemory(api->getCurrentDevice());
        request.api = api;
        request.stack = stack;
        request.limits = manager->currentKernelLimits();
        context->beginFrame(request);
        // Set after beginFrame returned, so a set that failed to start is not ended.
        own.begun = true;
    }
    FrameCacheSet caches(*context);
    GpuPriorityBoost boost;
    boost.on();
    {
        // The enclosing block makes the pass give back its buffers and release the caches before
        // caches.finish() is called.
        GpuMotionPass pass(compensator, caches, *api, *stack, static_cast<int64_t>(run.neighbours.size()));
        const Image& central = *run.central;
        // One neighbour; false when the run was cancelled.
        const auto compensateOne = [&](int64_t i) {
            const size_t k = static_cast<size_t>(i);
            const Image* neighbour = run.neighbours[k];
            Image* output = k < run.outputs.size() ? run.outputs[k] : nullptr;
            // Every frame shares the buffers and reciprocals laid out for the central frame, so
            // size, depth and mono state must agree. An output that is also the neighbour is
            // refused because the result would overwrite its own source.
            if (neighbour == nullptr || output == nullptr || output == neighbour ||
                neighbour->width() != central.width() || neighbour->height() != central.height() ||
                neighbour->bitDepth() != central.bitDepth() || neighbour->mono() != central.mono()) {
                compensator.markUnusable(i);  // left out as the CPU road leaves a frame it cannot match
                return true;
            }
            pass.passA(central, *neighbour);
            // Reading the blocks stalls the device queue, so it is done only when a callback is
            // installed, and before passB while the records still belong to this neighbour.
            if (onLevelZero) onLevelZero(i, pass.levelBlocks(0));
            // Stopping here leaves the neighbour without a synthesis, so its flag stays 0 and its
            // result is not touched.
            if (compensator.cancelRequested()) return false;
            // A negative index stands for the central frame. An index past the end yields null,
            // which makes passB skip the temporal difference. The frame compared is the original
            // neighbour, not its compensated output.
            const int64_t towards = neighbourTowardsCentre(i);
            const Image* inner = towards < 0 ? &central
                                 : static_cast<size_t>(towards) < run.neighbours.size() ? run.neighbours[static_cast<size_t>(towards)]
                                                                                         : nullptr;
            pass.passB(i, *neighbour, inner, *output, run.results[k]);
            return !compensator.cancelRequested();
        };
        // Every lane this device can get: the frame set's one motion stage serves them all.
        for (bool cancelled = false; !cancelled;) {
            const std::vector<int64_t> lane = lanes.next();
            if (lane.empty()) break;
            for (int64_t i : lane)
                if (!compensateOne(i)) {
                    cancelled = true;
                    break;
                }
        }
        // The records of the neighbours done so far, a cancellation or not.
        std::vector<uint8_t> flags(run.neighbours.size(), 0);
        // Needed after a cancellation as well: copies into the output images may still be under
        // way and have to end before the caller gets them back.
        pass.finalPass(run.results, flags, hostStack);
    }
    caches.finish();
}

}  // namespace brelka
