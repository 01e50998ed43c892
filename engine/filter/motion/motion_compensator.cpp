/*
 * Drives one motion compensation run from argument check to final answer. compensateNeighbours
 * resets the run's shared state, sets the geometry, analyses the central frame, deals the
 * neighbours out to lanes and starts one thread per lane. A thread that binds a free device passes
 * its lanes to the GPU road; the others take the CPU neighbours one by one through analysis, block
 * search, reliability marking, synthesis and damping. Lanes coordinate through atomic counters
 * alone, and each writes only the results and outputs of its own neighbours. run_ points at the
 * caller's arguments during a run and is null outside it, so the per-neighbour methods must be
 * called within one.
 */
#include "engine/filter/motion/motion_compensator.h"

#include "engine/runtime/fatal_error.h"
#include "engine/runtime/memory_stack.h"
#include "engine/kernels/motion_kernels.h"
#include "engine/filter/motion/motion_estimation.h"
#include "engine/filter/motion/motion_synthesis.h"
#include "engine/filter/motion/motion_worker.h"

#include <algorithm>
#include <atomic>

namespace brelka {
namespace {

constexpr uint32_t kBlocksTag = 0x4D434231;  // "MCB1": the block arrays of a CPU lane
// The low 32 bits are free, so a report site adds its own number with a bitwise or.
constexpr uint64_t kSite = 0x4D434D50'00000000ull;

// Clears the run pointer however the run ends.
class RunScope {
public:
    // Keeps a reference to the compensator's pointer and the address of the run, so the MotionRun
    // must outlive this object.
    RunScope(const MotionRun*& slot, const MotionRun& run) : slot_(slot) { slot_ = &run; }
    ~RunScope() { slot_ = nullptr; }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    const MotionRun*& slot_;
};

// The compensator's own steps: the coarse-to-fine block search and the tent-window
// synthesis with its brightness fit.
class BlockMotionSteps final : public NeighbourMotionSteps {
public:
    bool estimate(MotionCompensator& compensator, const FrameAnalysis& neighbour, const FrameAnalysis& central,
                  std::span<MotionBlock* const> blocks, int64_t neighbourIndex, int64_t topLevel) override {
        return estimateNeighbourMotion(compensator, neighbour, central, blocks, neighbourIndex, topLevel);
    }
    bool synthesise(MotionCompensator& compensator, const Image& neighbour, Image& output, const MotionBlock* blocks,
                    int64_t blocksX, int64_t blocksY, NeighbourMotionResult& result,
                    GrowingMemoryStack& stack) override {
        return synthesiseNeighbour(compensator, neighbour, output, blocks, blocksX, blocksY, result, stack);
    }
    void dampFit(NeighbourMotionResult& result) override { dampBrightnessFit(result); }
};

// One stateless object serves all compensators and their threads. The constructor and setSteps
// fall back to it, which keeps steps_ from ever being null.
NeighbourMotionSteps& blockMotionSteps() {
    static BlockMotionSteps steps;
    return steps;
}

}  // namespace

// Example: 5 neighbours, 2 devices, 4 configured threads and a limit of 8 give 2 GPU lanes and
// min(5, 4, 8) - 2 = 2 CPU threads. Neighbours 0 to 4 then get lanes 0, 1, -1, 0, 1.
MotionLanes assignMotionLanes(int64_t neighbourCount, int64_t deviceCount, int64_t configuredThreads, bool gpuOnly,
                              int64_t threadLimit) {
    MotionLanes lanes;
    const int64_t n = std::max<int64_t>(neighbourCount, 0);
    const int64_t limit = std::max<int64_t>(threadLimit, 1);
    const int64_t threads = std::max<int64_t>(configuredThreads, 1);
    lanes.gpuLanes = std::min({std::max<int64_t>(deviceCount, 0), n, limit});
    // Device threads count against the configured threads: with 2 devices and 2 threads no CPU
    // thread remains, and every neighbour goes to a device.
    lanes.cpuThreads = gpuOnly ? 0 : std::max<int64_t>(0, std::min({n, threads, limit}) - lanes.gpuLanes);
    // However many CPU threads there are, they form a single share of the round robin, because
    // they draw from one common counter.
    const int64_t laneCount = lanes.gpuLanes + (lanes.cpuThreads > 0 ? 1 : 0);
    lanes.laneOfNeighbour.resize(static_cast<size_t>(n), -1);
    // With no lane at all the loop is skipped, which also avoids a modulo by zero, and every entry
    // stays -1.
    for (int64_t i = 0; i < n && laneCount > 0; ++i) {
        const int64_t lane = i % laneCount;
        lanes.laneOfNeighbour[i] = lane < lanes.gpuLanes ? lane : -1;
    }
    return lanes;
}

MotionCompensator::MotionCompensator(JobProgress* progress, MotionInstance& instance, float progressWeight)
    : progress_(progress), instance_(instance), progressWeight_(progressWeight), steps_(&blockMotionSteps()) {
    clearMotionPyramidGeometry(geometry_);
}

void MotionCompensator::setSteps(NeighbourMotionSteps* steps) {
    steps_ = steps != nullptr ? steps : &blockMotionSteps();
}

MotionCompensator::~MotionCompensator() {
    for (FieldAnalysisState& state : fieldStates_) state.release();
}

// Only the prepared flags are dropped; the slots and their buffers are left as they are.
void MotionCompensator::invalidate() {
    for (FieldAnalysisState& state : fieldStates_) state.clearPrepared();
    analysisEnabled_.store(true, std::memory_order_release);
}

// The answer 0 has one meaning: the CPU analysis is enabled and the field's state is not prepared.
// A disabled analysis answers 1, just like a prepared state.
int MotionCompensator::analysisStatus(int32_t field) const {
    if (!analysisEnabled_.load(std::memory_order_acquire)) return 1;
    return fieldStates_[field == 2 ? 1 : 0].prepared() ? 1 : 0;
}

void MotionCompensator::precompute(const Image& frame, int32_t field) {
    if (!analysisEnabled_.load(std::memory_order_acquire)) return;
    // The frame feed has no scratch stack of its own; analyse() refuses frames whose size or
    // bit depth differ from the state's.
    GrowingMemoryStack stack;
    // Passing no output just fills the cache. The answer can be ignored, since a run calls
    // analyse() again for the frames it needs.
    fieldStates_[field == 2 ? 1 : 0].analyse(frame, instance_, stack, nullptr);
}

bool MotionCompensator::cancelRequested() { return cancel_ != nullptr && cancel_->cancelRequested(); }

bool MotionCompensator::stopRequested() { return failed() || cancelRequested(); }

void MotionCompensator::addProgress() {
    if (progress_ == nullptr || run_ == nullptr || run_->neighbours.empty()) return;
    progress_->addProgress(progressWeight_ / static_cast<float>(run_->neighbours.size()));
}

// The block grid comes from the central frame, so a neighbour of another size would be read at
// positions it does not have. The null test must stay first.
bool MotionCompensator::usableFrame(const Image* frame) const {
    const Image* central = run_->central;
    return frame != nullptr && frame->plane(0) != nullptr && frame->width() == central->width() &&
           frame->height() == central->height() && frame->bitDepth() == central->bitDepth() &&
           frame->mono() == central->mono();
}

// Fields are set one by one instead of assigning a fresh record, because the caller's two request
// bytes live in the same struct and must survive.
void MotionCompensator::initResults(std::span<NeighbourMotionResult> results) {
    for (NeighbourMotionResult& result : results) {
        for (PlaneBrightnessFit& fit : result.fit) fit = PlaneBrightnessFit{};
        result.meanSad = 0.0f;
        result.meanVectorX = 0.0f;
        result.meanVectorY = 0.0f;
        result.unusable = 0;
        result.temporalDifference = -1;
    }
}

void MotionCompensator::markUnusable(int64_t neighbour) {
    NeighbourMotionResult& result = run_->results[neighbour];
    for (PlaneBrightnessFit& fit : result.fit) fit = PlaneBrightnessFit{};
    result.meanSad = 0.0f;
    result.meanVectorX = 0.0f;
    result.meanVectorY = 0.0f;
    result.temporalDifference = -1;
    result.unusable = 1;
    const Image* frame = run_->neighbours[neighbour];
    Image* output = run_->outputs[neighbour];
    // A missing frame leaves the output untouched, and an output that is the frame itself needs no
    // copy.
    if (frame != nullptr && output != nullptr && output != frame) output->CopyFrom(*frame, false);
}

int MotionCompensator::compensateNeighbours(std::span<const Image* const> neighbours, std::span<Image* const> outputs,
                                            const Image& central, int32_t field, bool fillOutside,
                                            int64_t centralValue, std::span<NeighbourMotionResult> results,
                                            const GpuDeviceSet& devices, std::span<GrowingMemoryStack> stacks) {
    const int64_t n = static_cast<int64_t>(neighbours.size());
    // Longer output and result spans are accepted; only the first n entries are used. At least one
    // stack is needed because the central analysis takes stacks[0].
    if (outputs.size() < neighbours.size() || results.size() < neighbours.size() || stacks.empty()) {
        reportFatal(kTitleAssertion, "Motion compensation: fewer outputs, results or memory stacks than neighbours",
                    __func__, __LINE__, kSite | 1, static_cast<uint64_t>(n));
        return 0;
    }

    MotionRun run{neighbours, outputs, &central, results, devices, stacks};
    // Declared after run and so destroyed before it, which means run_ never points at a dead
    // record.
    RunScope scope(run_, run);
    // These members outlive a run, so they must be reset before any lane starts. A leftover
    // nextNeighbour_, for instance, would make every CPU lane stop at once.
    failed_.store(0, std::memory_order_relaxed);
    nextNeighbour_.store(0);
    nextGpuLane_.store(0);
    servedGpuLanes_.store(0);
    servedDevices_.store(0);
    cpuLaneEntries_.store(0);
    centralValue_ = centralValue;
    // The old pointers lead into cache slots that prepare() may free or reuse for this frame set.
    central_ = FrameAnalysis{};
    activeState_ = nullptr;
    initResults(results.first(neighbours.size()));

    // 1. Geometry; the CPU analysis applies unless the devices are to do all the work.
    setMotionPyramidGeometry(geometry_, central, n, field, fillOutside);
    // Devices count only when a road is installed. Without one gpuOnly is false too, so the CPU
    // does the work even if the device set asks for GPU only.
    const int64_t devicesForMotion = gpuRoad_ != nullptr ? devices.deviceCount() : 0;
    const bool gpuOnly = devicesForMotion > 0 && devices.gpuOnly();
    // Stored before the early returns below, so that precompute() and analysisStatus() follow the
    // current device choice even for an empty set.
    analysisEnabled_.store(!gpuOnly, std::memory_order_release);
    if (n == 0) return cancelRequested() ? 0 : 1;

    const bool centralFits = central.plane(0) != nullptr && central.width() >= kMotionMinimumSize &&
                             central.height() >= kMotionMinimumSize;
    if (!centralFits) {
        // No block fits the frame: the neighbours stay as they are, none is used.
        for (int64_t i = 0; i < n; ++i) markUnusable(i);
        return cancelRequested() ? 0 : 1;
    }

    // 2. Field state and central analysis.
    bool centralReady = true;
    if (!gpuOnly) {
        // A whole frame uses the first state only, so the second field's buffers can go.
        if (field == 0) fieldStates_[1].release();
        activeState_ = &fieldStates_[field == 2 ? 1 : 0];
        std::vector<const Image*> keys(neighbours.begin(), neighbours.end());
        keys.push_back(&central);
        // Must come before any analyse() of this run: it makes the buffers fit the frame size and
        // decides which slots are in use. The central frame goes last in the list.
        activeState_->prepare(geometry_, keys, instance_.noiseProfileHash(), devices.deviceCount() > 0);
        centralReady = activeState_->analyse(central, instance_, stacks[0], &central_);
    }

    // 3. Lanes.
    lanes_ = assignMotionLanes(n, devicesForMotion, instance_.cpuThreadCount(), gpuOnly,
                               static_cast<int64_t>(stacks.size()));
    activeLanes_.store(lanes_.cpuThreads);
    if (!centralReady) {
        // Without the central analysis no neighbour can be matched on the CPU.
        for (int64_t i = 0; i < n; ++i)
            if (lanes_.laneOfNeighbour[i] == -1) markUnusable(i);
        // The lane plan is kept, so GPU lanes still serve their neighbours. Zero CPU threads keeps
        // laneWork from entering the CPU path without a central analysis.
        lanes_.cpuThreads = 0;
        activeLanes_.store(0);
    }

    // 4. One thread per lane; the calling thread is lane 0.
    runLanes(lanes_.threads(), [this](int64_t index) { laneWork(index); });
    // CPU lanes skip neighbours that belong to a GPU lane, so nobody makes up for an unserved one.
    // With 3 GPU lanes and 2 served, the third lane's outputs were never written and the run has
    // to fail.
    if (servedGpuLanes_.load() < lanes_.gpuLanes && !cancelRequested()) failed_.store(1);

    // 5. Result.
    if (cancelRequested()) return 0;
    return failed() ? 0 : 1;
}

void MotionCompensator::runLanes(int64_t count, const std::function<void(int64_t index)>& lane) {
    runMotionWorkers(MotionWorkerThread::Kind::Neighbours, count, lane);
}

// The lanes one road call takes: the first one its thread claimed, then whatever lane is
// still unclaimed when it asks, so that lanes whose threads come late (or find their device
// already served) are not lost. Nothing is handed out once the run stops.
class MotionCompensator::GpuLanes final : public MotionLaneSource {
public:
    GpuLanes(MotionCompensator& compensator, int64_t first) : compensator_(compensator), pending_(first) {}

    std::vector<int64_t> next() override {
        if (compensator_.stopRequested()) return {};
        // The atomic increment hands each lane number to one caller only. The counter may run past
        // gpuLanes, which the next test turns into an empty answer.
        const int64_t lane = pending_ >= 0 ? pending_ : compensator_.nextGpuLane_.fetch_add(1);
        pending_ = -1;
        if (lane >= compensator_.lanes_.gpuLanes) return {};
        std::vector<int64_t> neighbours = compensator_.gpuLaneNeighbours(lane);
        // Recorded for gpuLaneWork, which damps exactly these neighbours' fits once the road call
        // has ended.
        taken_.insert(taken_.end(), neighbours.begin(), neighbours.end());
        ++lanes_;
        return neighbours;
    }
    const std::vector<int64_t>& taken() const { return taken_; }
    int64_t lanes() const { return lanes_; }

private:
    MotionCompensator& compensator_;
    int64_t pending_;
    std::vector<int64_t> taken_;
    int64_t lanes_ = 0;
};

// The thread index selects only the memory stack, which must not be shared between threads.
// Whether a thread does GPU or CPU work depends on the device it gets, not on its index.
void MotionCompensator::laneWork(int64_t threadIndex) {
    GrowingMemoryStack& stack = run_->stacks[threadIndex];
    if (lanes_.gpuLanes > 0) {
        bool bindFailed = false;
        ScopedGpuBinding binding(run_->devices, bindFailed);
        // A failed bind fails the whole run, whereas a thread that merely gets no device carries
        // on to the CPU path.
        if (bindFailed) {
            failed_.store(1);
            return;
        }
        // A device whose road call has ended is in its motion-done stage and takes no
        // second one; its call served every lane left then, so the thread goes to the CPU.
        if (binding.result() == GPUBindResult::Bound && takeDeviceForRun()) {
            // Can still come too late: a road call on another device draws from the same counter
            // and may have taken the last lane.
            const int64_t lane = nextGpuLane_.fetch_add(1);
            if (lane < lanes_.gpuLanes) {
                gpuLaneWork(lane, binding.binding(), stack);
                return;
            }
        }
        unbindThread(binding.binding());  // no lane for this device: work on the CPU
    }
    // In a GPU-only run activeState_ is null, and this test keeps such threads away from code that
    // dereferences it.
    if (lanes_.cpuThreads > 0) cpuLaneWork(stack);
}

// For slot 3 the bit is 8: the first caller finds it clear and gets true, later ones find it set
// and get false. Setting and testing in one atomic step lets only one of two simultaneous callers
// win. The range test comes first because a shift by a negative slot is undefined.
bool MotionCompensator::takeDeviceForRun() {
    const int slot = run_->devices.manager->currentSlot();
    static_assert(GPUManager::kSlotCount <= 64, "one bit per device slot");
    if (slot < 0 || slot >= GPUManager::kSlotCount) return false;
    const uint64_t bit = uint64_t{1} << slot;
    return (servedDevices_.fetch_or(bit) & bit) == 0;
}

// In the example of 5 neighbours on 2 GPU lanes plus CPU threads, lane 0 gets neighbours 0 and 3.
std::vector<int64_t> MotionCompensator::gpuLaneNeighbours(int64_t lane) const {
    std::vector<int64_t> mine;
    for (int64_t i = 0; i < static_cast<int64_t>(lanes_.laneOfNeighbour.size()); ++i)
        if (lanes_.laneOfNeighbour[i] == lane) mine.push_back(i);
    return mine;
}

void MotionCompensator::gpuLaneWork(int64_t lane, GpuThreadBinding& binding, GrowingMemoryStack& stack) {
    GpuLanes lanes(*this, lane);
    try {
        gpuRoad_->compensate(*this, *run_, lanes, binding, stack);
    } catch (const GPUError& error) {
        reportGPUError(*run_->devices.manager, error);
        // Returning here skips the damping and the served count, so the lanes of a failed call
        // never count as served.
        failed_.store(1);
        return;
    }
    for (int64_t i : lanes.taken()) steps_->dampFit(run_->results[i]);
    servedGpuLanes_.fetch_add(lanes.lanes());
}

// activeLanes_ already includes the planned lanes. With 2 planned, the first two entries read 0
// and 1 and change nothing; a third reads 2 and raises the count to 3. Every entry lowers it by
// one on leaving.
void MotionCompensator::cpuLaneWork(GrowingMemoryStack& stack) {
    // The planned CPU lanes are counted active from the start; a thread that found no GPU
    // lane joins them and counts itself.
    if (cpuLaneEntries_.fetch_add(1) >= lanes_.cpuThreads) activeLanes_.fetch_add(1);
    std::array<MotionBlock*, kMotionMaxLevels> blocks{};
    std::vector<StackBuffer> buffers;
    // One buffer per level, 68 bytes a block: 8160 blocks take 554,880 bytes. The lane reuses
    // these arrays for each neighbour it processes.
    for (int64_t l = 0; l < geometry_.levelCount; ++l)
        buffers.emplace_back(&blocks[l], motionBlockCount(geometry_, l) * int64_t{sizeof(MotionBlock)});
    MemoryStackScope scratch(stack);
    scratch.take(kBlocksTag, buffers);
    const std::span<MotionBlock* const> levels(blocks.data(), static_cast<size_t>(geometry_.levelCount));

    const int64_t n = static_cast<int64_t>(run_->neighbours.size());
    for (;;) {
        // The shared counter gives each neighbour to one CPU lane, so a slow neighbour holds up
        // only the lane working on it.
        const int64_t i = nextNeighbour_.fetch_add(1);
        if (i >= n) break;
        if (lanes_.laneOfNeighbour[i] != -1) continue;
        if (!processNeighbour(i, levels, stack)) break;
    }
    activeLanes_.fetch_sub(1);
}

// Works in two passes, as the limits depend on the mean cost of all valid blocks. Costs 1000,
// 2000, 3000 and 10000 have the mean 4000, so the limits are about 400 and 6640 and the last block
// is not reliable. Both limits are exclusive, so a block of cost 0 is not reliable either.
void MotionCompensator::markReliable(MotionBlock* blocks, int64_t count, NeighbourMotionResult& result) {
    double sum = 0.0;
    int64_t valid = 0;
    for (int64_t b = 0; b < count; ++b)
        if (blocks[b].valid()) {
            sum += blocks[b].sad;
            ++valid;
        }
    // Without a valid block the mean and both limits are 0, so nothing is marked reliable and the
    // mean vector is 0.
    const double c = valid > 0 ? sum / static_cast<double>(valid) : 0.0;
    const auto low = static_cast<int64_t>(c * 0.1);
    const auto high = static_cast<int64_t>(c * 1.66);
    double vx = 0.0;
    double vy = 0.0;
    int64_t reliable = 0;
    for (int64_t b = 0; b < count; ++b) {
        MotionBlock& block = blocks[b];
        const auto sad = static_cast<int64_t>(block.sad);
        block.reliable = block.valid() && low < sad && sad < high ? 1 : 0;
        if (block.reliable) {
            vx += block.vectorX;
            vy += block.vectorY;
            ++reliable;
        }
    }
    // A block has 16 x 16 = 256 samples, so this is the mean cost per sample: 4000 becomes 15.625.
    result.meanSad = static_cast<float>(c / 256.0);
    // The mean vector is stored after the synthesis, which needs only the flags.
    result.meanVectorX = reliable > 0 ? static_cast<float>(vx / static_cast<double>(reliable)) : 0.0f;
    result.meanVectorY = reliable > 0 ? static_cast<float>(vy / static_cast<double>(reliable)) : 0.0f;
}

// Compares blocks at the same position, without using the vectors. Neighbour 4 is compared with
// neighbour 2, while neighbours 0 and 1 are compared with the central frame.
int64_t MotionCompensator::temporalDifference(int64_t neighbour, const FrameAnalysis& analysis,
                                              GrowingMemoryStack& stack) {
    FrameAnalysis other;
    const int64_t inner = neighbourTowardsCentre(neighbour);
    if (inner < 0) {
        other = central_;
    } else {
        const Image* frame = run_->neighbours[inner];
        // The inner frame may belong to another lane or not be analysed yet; analyse() finds or
        // computes it. If that fails the answer is -1, the same as when no measurement was
        // requested.
        if (!usableFrame(frame) || !activeState_->analyse(*frame, instance_, stack, &other)) return -1;
    }
    const PaddedPlane& a = analysis.level(0);
    const PaddedPlane& b = other.level(0);
    const MotionKernelTable& k = motionKernels();
    int64_t sum = 0;
    const int64_t bx = geometry_.blocksX[0];
    const int64_t by = geometry_.blocksY[0];
    for (int64_t j = 0; j < by; ++j) {
        const int64_t y = motionBlockOrigin(j, a.height);
        for (int64_t i = 0; i < bx; ++i) {
            const int64_t x = motionBlockOrigin(i, a.width);
            // One stride serves both planes, which relies on both analyses coming from the same
            // field state and its single geometry.
            sum += k.sad16(a.at<uint8_t>(x, y), b.at<uint8_t>(x, y), a.stride);
        }
    }
    return sum / (bx * by);
}

// Returning true means the lane may take another neighbour, even if this one was marked unusable;
// false ends the lane.
bool MotionCompensator::processNeighbour(int64_t i, std::span<MotionBlock* const> blocks, GrowingMemoryStack& stack) {
    const Image* frame = run_->neighbours[i];
    Image* output = run_->outputs[i];
    NeighbourMotionResult& result = run_->results[i];

    // 1. The neighbour's analysis; a frame that cannot be analysed is left out.
    FrameAnalysis analysis;
    // usableFrame() must run before analyse(), because it is what rules out a null frame before
    // the dereference.
    if (output == nullptr || !usableFrame(frame) || !activeState_->analyse(*frame, instance_, stack, &analysis)) {
        markUnusable(i);
        return !stopRequested();
    }
    if (stopRequested()) return false;

    // 2. No prediction at the coarsest level.
    const int64_t top = geometry_.levelCount - 1;
    // The arrays still hold the lane's previous neighbour, whose vectors would otherwise be taken
    // as predictions here.
    for (int64_t b = 0; b < motionBlockCount(geometry_, top); ++b) {
        MotionBlock& block = blocks[top][b];
        block.vectorX = block.vectorY = 0.0f;
        for (int c = 0; c < 4; ++c) block.candidateX[c] = block.candidateY[c] = 0.0f;
    }

    // 3. Estimation.
    if (!steps_->estimate(*this, analysis, central_, blocks, i, top) || cancelRequested()) return false;

    // 4. Reliability of the level-0 matches (the mean vector is computed with it).
    const int64_t bx = geometry_.blocksX[0];
    const int64_t by = geometry_.blocksY[0];
    // Has to precede the synthesis, which reads the reliable flags.
    markReliable(blocks[0], bx * by, result);
    // Kept aside because synthesise() receives the whole result record and may write to it; step 7
    // puts the values back.
    const float meanX = result.meanVectorX;
    const float meanY = result.meanVectorY;

    // 5. Temporal difference.
    result.temporalDifference = result.wantTemporalDifference ? temporalDifference(i, analysis, stack) : -1;

    // 6. Synthesis and brightness fit.
    if (!steps_->synthesise(*this, *frame, *output, blocks[0], bx, by, result, stack)) {
        // Also replaces whatever the failed synthesis left in the output with the plain frame, and
        // clears the match statistics already stored.
        markUnusable(i);
        return !stopRequested();
    }

    // 7., 8. Mean vector and damping.
    result.meanVectorX = meanX;
    result.meanVectorY = meanY;
    steps_->dampFit(result);
    if (stopRequested()) return false;

    // 9. Progress.
    addProgress();
    return true;
}

}  // namespace brelka
