/*
 * Runs one noise-filter job on a background Qt thread: preparing or fine-tuning a profile,
 * filtering, a temporal preview or frequency images. A start operation stores its arguments in
 * members and launches the thread, and body() picks the run method for the stored kind. That
 * method announces the expected work with setTotals, brackets its steps with beginStage and
 * endStage, and passes each outcome to settle, which decides whether later steps go ahead.
 * Meanwhile other threads may poll the progress methods or call requestStop through atomics.
 * Images and output buffers are kept as plain pointers, so the caller must keep them alive until
 * the job ends.
 */
#include "host/tasks/zq_thread.h"

#include "engine/profile/building/auto_fine_tune.h"
#include "engine/profile/building/noise_images.h"
#include "engine/profile/building/profile_analysis.h"
#include "engine/profile/building/profile_build.h"
#include "engine/profile/building/profile_fine_tune.h"
#include "engine/profile/building/sample_area.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/filter_instance_tables.h"
#include "engine/profile/job_costs.h"
#include "engine/profile/render/filter_jobs.h"
#include "engine/profile/render/temporal_preview.h"
#include "engine/runtime/fatal_error.h"
#include "engine/runtime/locks.h"
#include "engine/runtime/memory_stack.h"
#include "host/instance_render.h"
#include "host/tasks/output_image.h"
#include "host/tasks/processing_lock.h"

#include <algorithm>
#include <vector>

namespace brelka {

namespace {

constexpr uint64_t kJobAssertionId = 0x2A5E7A01;
// Outcome bits that count as a usable profile: found (1), small (8), not uniform (16),
// clipped (32).
constexpr int32_t kUsableOutcomes = 0x39;
// The frame a profile needs at least on each side before an area is searched in it.
constexpr int64_t kMinSearchSide = 64;

// The meta-types of the thread, registered once.
const int kFuncsMetaType = qRegisterMetaType<ZqThread::Funcs>("ZqThread::Funcs");

// Divides in double because 64-bit work counts can exceed what a float holds exactly. An empty
// total gives 0 instead of a division by zero.
float fraction(uint64_t numerator, uint64_t denominator) {
    if (denominator == 0) return 0.0f;
    return static_cast<float>(static_cast<double>(numerator) / static_cast<double>(denominator));
}

// Code 0 gives 8 bits and code 1 gives 16 bits; any other code, negative ones included, falls
// through to Float.
ImageBitDepth depthOfCode(int32_t code) {
    switch (code) {
        case 0: return ImageBitDepth::UInt8;
        case 1: return ImageBitDepth::UInt16;
        default: return ImageBitDepth::Float;
    }
}

}  // namespace

// Profile and settings are copied, so the caller may change or free its own while the job runs. A
// null instance makes the thread create and own one; a passed instance stays the caller's and is
// only pointed at the copies. The state is not copied here: body() reads it at the start and
// writes it back at the end, so it must outlive the run.
ZqThread::ZqThread(const DeviceNoiseProfile& profile, const UserFilterParameters& settings, FrameState* state,
                   FilterInstance* instance, QObject* parent)
    : ZkQThread(parent),
      profile_(std::make_unique<DeviceNoiseProfile>(profile)),
      settings_(std::make_unique<UserFilterParameters>(settings)),
      state_(state),
      instance_(instance) {
    (void)kFuncsMetaType;
    // Qt applies the stack size when the thread starts, so it has to be set before any start
    // operation.
    setStackSize(static_cast<uint>(kStackSize));
    if (instance_ == nullptr) {
        ownedInstance_ = FilterInstance::create();
        instance_ = ownedInstance_.get();
    }
    instance_->setProfile(profile_.get());
    instance_->setParameterTemplate(&kDefaultPlaneTemplate);
    instance_->setSettings(settings_.get());
    instance_->setBusy(false);
    instance_->setTerminationObserver(this);
}

ZqThread::~ZqThread() {
    // A thread that is still running ends first: it works on this object's copies.
    if (isRunning()) {
        requestStop();
        wait();
    }
    // Unregisters only itself: if another observer has been set on the instance since
    // construction, that one stays in place.
    if (instance_->terminationObserver() == this) instance_->setTerminationObserver(nullptr);
    if (!ownedInstance_) {
        // A borrowed instance must not keep pointing at the copies freed here.
        instance_->setProfile(nullptr);
        instance_->setSettings(nullptr);
    }
}

// ---- virtual operations ----------------------------------------------------------------

void ZqThread::setTotals(uint64_t kind1Total, uint64_t kind2Total) {
    // The run methods call this before their first beginStage, because the progress methods report
    // 0 while the total they divide by is 0. The values are polled from other threads, hence the
    // atomics.
    total1_.store(kind1Total, std::memory_order_relaxed);
    total2_.store(kind2Total, std::memory_order_relaxed);
}

uint64_t ZqThread::kind1Total() const { return total1_.load(std::memory_order_relaxed); }
uint64_t ZqThread::kind2Total() const { return total2_.load(std::memory_order_relaxed); }

// ---- start operations ------------------------------------------------------------------

void ZqThread::start(Funcs kind) {
    // The start operations fill their members before calling this, since the new thread may read
    // them at once. readyToStart is emitted in the caller's thread before the launch, so a
    // directly connected slot finishes before the job begins.
    jobKind_ = kind;
    emit readyToStart();
    QThread::start(static_cast<QThread::Priority>(priority_));
}

// The flag all only selects the reported kind; both kinds run runFilterJob, and the three switches
// decide which of its steps happen. The scan type travels in parameter_, the same member that
// carries the output depth code for an image preview.
void ZqThread::startFilterOutput(bool all, const Image* workingFrame, OutputImage* output, int32_t scanType,
                                 bool prepareProfile, bool autoFineTune, bool filter, int64_t lockTimeoutMs) {
    workingFrame_ = workingFrame;
    source_ = workingFrame;
    outputObject_ = output;
    parameter_ = scanType;
    prepareProfileOn_ = prepareProfile;
    autoFineTuneOn_ = autoFineTune;
    filterOn_ = filter;
    lockTimeoutMs_ = lockTimeoutMs;
    start(all ? FilterOutput : FilterPreview);
}

void ZqThread::startFilterPreview(const FramePreviewJob& job) {
    source_ = job.source;
    workingFrame_ = job.source;
    secondInput_ = job.secondInput;
    outputImage_ = job.output;
    // Frames beyond the capacity of frameSet_ are dropped from the end of the list, so the copy
    // cannot overrun the array.
    frameCount_ = std::min<int64_t>(static_cast<int64_t>(job.frames.size()), static_cast<int64_t>(frameSet_.size()));
    std::copy_n(job.frames.begin(), frameCount_, frameSet_.begin());
    parameter_ = job.outputDepth;
    components_ = job.components;
    lumaOnly_ = job.lumaOnly;
    allBands_ = job.allBands;
    filterOn_ = true;
    lockTimeoutMs_ = job.lockTimeoutMs;
    start(FilterPreview);
}

// The frames are expected in time order with the one to preview in the middle. runTemporalPreview
// refuses an empty or even count, as neither has a middle frame.
void ZqThread::startTemporalPreview(std::span<Image* const> frames, Image* output, float* weights,
                                    TemporalPreviewData* report, int32_t parameter, int64_t lockTimeoutMs) {
    frameCount_ = std::min<int64_t>(static_cast<int64_t>(frames.size()), static_cast<int64_t>(frameSet_.size()));
    std::copy_n(frames.begin(), frameCount_, frameSet_.begin());
    outputImage_ = output;
    weights_ = weights;
    report_ = report;
    parameter_ = parameter;
    lockTimeoutMs_ = lockTimeoutMs;
    start(TemporalPreview);
}

void ZqThread::startManualFineTune(const Image* areaImage) {
    source_ = areaImage;
    start(ManualFineTune);
}

void ZqThread::startBuildProfile(const Image* workingFrame, const ProfileArea& area, int64_t frameIndex,
                                 bool callerFlag, bool fineTune) {
    workingFrame_ = workingFrame;
    area_ = area;
    chosenFrame_ = frameIndex;
    callerFlag_ = callerFlag;
    start(fineTune ? BuildProfileAndFineTune : BuildProfile);
}

void ZqThread::startAutoFineTune(const Image* workingFrame) {
    workingFrame_ = workingFrame;
    start(AutoFineTune);
}

// A non-null frames must point to as many entries as candidates_ holds; single entries may be
// null. framesDiffer_ becomes true only when some entry is a real image other than the working
// frame. Otherwise there is nothing to choose from and runAutoProfile never looks at candidates_,
// which also keeps entries of an earlier call out of use when frames is null.
void ZqThread::startAutoProfile(const Image* workingFrame, int32_t searchParameter, int64_t frameIndex,
                                const Image* const* frames) {
    workingFrame_ = workingFrame;
    searchParameter_ = searchParameter;
    chosenFrame_ = frameIndex;
    callerFlag_ = frames != nullptr;
    framesDiffer_ = false;
    if (frames != nullptr) {
        for (size_t i = 0; i < candidates_.size(); ++i) {
            candidates_[i] = frames[i];
            if (frames[i] != nullptr && frames[i] != workingFrame) framesDiffer_ = true;
        }
    }
    start(AutoProfile);
}

// Two members shared with the filter jobs carry other meanings here: lumaOnly_ holds the enhanced
// flag and allBands_ the combine flag. low and high may be null; otherwise each must have room for
// three floats.
void ZqThread::startFrequencyImage(const FrequencyImageJob& job) {
    source_ = job.source;
    components_ = job.components;
    lumaOnly_ = job.enhanced;
    allBands_ = job.combine;
    plainSource_ = job.plainSource;
    low_ = job.low;
    high_ = job.high;
    start(FrequencyImage);
}

// ---- stopping --------------------------------------------------------------------------

void ZqThread::requestStop() {
    // Once the body runs, the engine's stops ask terminationRequested(), which answers this
    // flag; the latch is set as well so that a stage finishing right now sees it too.
    if (!notYetRunning_.load(std::memory_order_relaxed)) instance_->requestCancel();
    stopRequested_.store(true, std::memory_order_relaxed);
}

// Stays false for a stop requested before the body runs. That case is handled by body(), which
// tests the flag itself and leaves before touching the instance.
bool ZqThread::terminationRequested() const {
    return !notYetRunning_.load(std::memory_order_relaxed) && stopRequested_.load(std::memory_order_relaxed);
}

// ---- progress --------------------------------------------------------------------------

float ZqThread::progress() const {
    if (notYetRunning_.load(std::memory_order_relaxed)) return 0.0f;
    const double f = std::clamp(static_cast<double>(instance_->progress()), 0.0, 1.0);
    // The running stage counts as its finished parts plus the engine's fraction of the current
    // part. With a total of 400, 100 done in earlier stages, 50 in finished parts and a current
    // part of 100 at fraction 0.5, the progress is (100 + 50 + 50) / 400 = 0.5. The counters are
    // read one by one, so a poll during a change of stage is an estimate.
    const double running = static_cast<double>(stageDone_.load(std::memory_order_relaxed)) +
                           f * static_cast<double>(stageWork_.load(std::memory_order_relaxed));
    const uint64_t total = kind1Total() + kind2Total();
    if (total == 0) return 0.0f;
    return static_cast<float>((static_cast<double>(done_.load(std::memory_order_relaxed)) + running) /
                              static_cast<double>(total));
}

// Progress of the profile work alone. The running share is added only while a profile stage is
// active; during a filter stage the engine's fraction belongs to the other kind and must not leak
// in here.
float ZqThread::kind1Progress() const {
    if (notYetRunning_.load(std::memory_order_relaxed) || kind1Total() == 0) return 0.0f;
    const double f = std::clamp(static_cast<double>(instance_->progress()), 0.0, 1.0);
    const double running =
        stageKind() == kProfileStage ? static_cast<double>(stageDone_.load(std::memory_order_relaxed)) +
                                           f * static_cast<double>(stageWork_.load(std::memory_order_relaxed))
                                     : 0.0;
    return static_cast<float>((static_cast<double>(done1_.load(std::memory_order_relaxed)) + running) /
                              static_cast<double>(kind1Total()));
}

// The counterpart for filter work, with the running share counted only during a filter stage. It
// stays 0 through the profile stages that come first.
float ZqThread::kind2Progress() const {
    if (notYetRunning_.load(std::memory_order_relaxed) || kind2Total() == 0) return 0.0f;
    const double f = std::clamp(static_cast<double>(instance_->progress()), 0.0, 1.0);
    const double running =
        stageKind() == kFilterStage ? static_cast<double>(stageDone_.load(std::memory_order_relaxed)) +
                                          f * static_cast<double>(stageWork_.load(std::memory_order_relaxed))
                                    : 0.0;
    return static_cast<float>((static_cast<double>(done2_.load(std::memory_order_relaxed)) + running) /
                              static_cast<double>(kind2Total()));
}

// Estimates how a preview's cost splits between spatial filtering of the area and temporal work on
// the whole frame. Either output pointer may be null. The shares add up to 1 apart from rounding,
// or are both 0 when all costs are 0.
void ZqThread::temporalPreviewShares(int64_t areaWidth, int64_t areaHeight, int64_t frameWidth, int64_t frameHeight,
                                     bool mono, float* spatialShare, float* temporalShare) const {
    // A single-plane frame costs a third of a colour one in every stage.
    const uint64_t planes = mono ? 1 : 3;
    // Multiplying before dividing keeps the integer precision: a cost of 100 gives 33 for mono and
    // exactly 100 for colour.
    const uint64_t s = jobCost(JobCost::Filtering, areaWidth, areaHeight) * planes / 3;
    // A radius of 2 means two neighbours on each side plus the centre, so 5 frames.
    const int64_t frames = 2 * int64_t{checkedTemporalRadius(*settings_)} + 1;
    const uint64_t g = jobCost(JobCost::Temporal, frameWidth, frameHeight, frames) * planes / 3;
    const uint64_t l =
        settings_->adaptToChangingNoise != 0 ? jobCost(JobCost::Adaptation, frameWidth, frameHeight) * planes / 3 : 0;
    const uint64_t all = s + g + l;
    if (spatialShare != nullptr) *spatialShare = fraction(s, all);
    // Adaptation has no share of its own; its cost is reported as part of the temporal one.
    if (temporalShare != nullptr) *temporalShare = fraction(g + l, all);
}

// ---- stage accounting ------------------------------------------------------------------

void ZqThread::beginStage(int32_t kind, uint64_t work, bool takeLock) {
    // The engine's fraction is reset before the new work is published. In the other order a poll
    // could multiply the previous stage's fraction, perhaps 1.0, by the new stage's work.
    instance_->resetProgress();
    instance_->setProgressSpan(1.0f);
    stageDone_.store(0, std::memory_order_relaxed);
    stageWork_.store(work, std::memory_order_relaxed);
    stageTotal_ = work;
    stageKind_.store(kind, std::memory_order_relaxed);
    // Only filter stages compete for the processing lock, and frequency images are exempt although
    // they run as a filter stage. The outcome of the timed entry is remembered, because endStage
    // may leave only a lock that was really entered.
    if (kind == kFilterStage && jobKind_ != FrequencyImage && takeLock)
        lockHeld_.store(processingLock().enterTimed(lockTimeoutMs_), std::memory_order_relaxed);
}

// Moves a stage with several steps on to its next one without closing it. For a stage of 400 whose
// first part was 300, nextStagePart(100) makes the finished share 300 and the current part 100.
// Both values are capped by the stage's total, so wrong part sizes cannot push a stage past its
// announced work.
void ZqThread::nextStagePart(uint64_t work) {
    const uint64_t finished = stageDone_.load(std::memory_order_relaxed) + stageWork_.load(std::memory_order_relaxed);
    // The part's work moves into the finished parts before the engine's fraction restarts
    // from 0, so that the progress never runs back.
    stageWork_.store(0, std::memory_order_relaxed);
    stageDone_.store(std::min(finished, stageTotal_), std::memory_order_relaxed);
    instance_->resetProgress();
    stageWork_.store(std::min(work, stageTotal_ - stageDone_.load(std::memory_order_relaxed)),
                     std::memory_order_relaxed);
}

// Credits the full work of the stage even if it failed or stopped early, since no more of it will
// come. It must be called once for each beginStage, on failure paths as well: it is also what
// gives back the processing lock.
void ZqThread::endStage() {
    const int32_t kind = stageKind_.load(std::memory_order_relaxed);
    // The counters take the stage's work before the running share is dropped.
    if (kind == kProfileStage)
        done1_.fetch_add(stageTotal_, std::memory_order_relaxed);
    else
        done2_.fetch_add(stageTotal_, std::memory_order_relaxed);
    done_.fetch_add(stageTotal_, std::memory_order_relaxed);
    stageKind_.store(kNoStage, std::memory_order_relaxed);
    stageWork_.store(0, std::memory_order_relaxed);
    stageDone_.store(0, std::memory_order_relaxed);
    if (kind == kFilterStage && lockHeld_.load(std::memory_order_relaxed)) {
        lockHeld_.store(false, std::memory_order_relaxed);
        processingLock().leave();
    }
}

// Credits work that will not be carried out, so that the overall progress can still reach the
// announced total.
void ZqThread::skipStage(uint64_t work) {
    done_.fetch_add(work, std::memory_order_relaxed);
    done1_.fetch_add(work, std::memory_order_relaxed);
}

// Replaces result_ rather than combining it with the old value. Callers therefore test result_
// before starting a further stage, or a later success would hide an earlier failure. A pending
// stop turns even a successful stage into a failure.
bool ZqThread::settle(bool stageResult) {
    result_ = stageResult && !stopRequested_.load(std::memory_order_relaxed);
    return result_;
}

// ---- the body --------------------------------------------------------------------------

void ZqThread::body() {
    // From here on requestStop also reaches the engine and the progress methods leave 0. A stop
    // that came earlier has only set the flag, so it is tested next, before the instance or the
    // caller's state is touched.
    notYetRunning_.store(false, std::memory_order_relaxed);
    if (stopRequested_.load(std::memory_order_relaxed)) {
        result_ = false;
        return;
    }
    // The caller's frame state is loaded into the instance here and read back after the job,
    // whether that succeeded or not.
    if (state_ != nullptr) instance_->setFrameState(*state_);
    if (jobKind_ < FilterOutput || jobKind_ > FrequencyImage) {
        reportFatal(kTitleAssertion, "Unknown job kind", __func__, __LINE__, kJobAssertionId,
                    static_cast<uint64_t>(jobKind_));
    } else {
        // Every job starts with a clear cancel latch and its progress at 0.
        instance_->beginJob();
        result_ = true;
        switch (jobKind_) {
            case FilterOutput:
            case FilterPreview: runFilterJob(); break;
            case TemporalPreview: runTemporalPreview(); break;
            case ManualFineTune: runManualFineTune(); break;
            case BuildProfile: runBuildProfile(false); break;
            case AutoFineTune: runAutoFineTune(); break;
            case BuildProfileAndFineTune: runBuildProfile(true); break;
            case AutoProfile: runAutoProfile(); break;
            case FrequencyImage: runFrequencyImage(); break;
        }
    }
    if (state_ != nullptr) instance_->getFrameState(*state_);
}

// ---- helpers of the bodies -------------------------------------------------------------

bool ZqThread::copyArea(const Image& frame, Image& out) const {
    // The area's corners are inclusive, so x2 equal to the width already lies outside: in a frame
    // 100 pixels wide, 99 passes and 100 is refused. The check matters because the area may come
    // from the caller, or have been found in a different frame from the one being cropped.
    if (area_.empty() || !frame.allocated() || area_.x1 < 0 || area_.y1 < 0 || area_.x2 >= frame.width() ||
        area_.y2 >= frame.height())
        return false;
    return frame.CropConvert(area_.x1, area_.y1, area_.width(), area_.height(), out, frame.bitDepth());
}

// Builds a profile from the pixels of area_, which must be set first. An area that does not fit
// the frame fails before the engine is called, and of the engine's return codes only 1 counts as
// success.
bool ZqThread::buildFromArea(const Image& frame) {
    Image area;
    if (!copyArea(frame, area)) return false;
    // The build keeps the cancel latch of an earlier step: a job starts it afresh here (a
    // stop request still reaches it through terminationRequested()).
    instance_->beginJob();
    return buildProfile(*instance_, area, true) == 1;
}

// profileSource must be true only if the current profile was built from this same frame; the
// engine is told which case applies.
bool ZqThread::fineTuneFrame(const Image& frame, bool profileSource) {
    return autoFineTune(*instance_, frame, profileSource ? FineTuneFrame::ProfileSource : FineTuneFrame::OtherFrame);
}

// Based on the working frame even if runAutoProfile later switches to a candidate, because the
// totals are announced before that choice is made.
uint64_t ZqThread::fineTuneCost() const {
    return workingFrame_ != nullptr ? jobCost(JobCost::FineTune, workingFrame_->width(), workingFrame_->height()) : 0;
}

// ---- kinds 1 and 2 ---------------------------------------------------------------------

void ZqThread::runFilterJob() {
    // Up to three steps run in order: find an area and build a profile, fine-tune it, filter. Each
    // later step needs the earlier ones to have succeeded. All costs are worked out first, with 0
    // for steps that are switched off.
    const Image* frame = workingFrame_;
    const bool prepare = prepareProfileOn_;
    const bool tune = autoFineTuneOn_;
    const int64_t w = frame != nullptr ? frame->width() : 0;
    const int64_t h = frame != nullptr ? frame->height() : 0;
    const uint64_t searchCost = jobCost(JobCost::AreaSearch, w, h);
    const uint64_t prepareCost = prepare ? searchCost + kAutoProfileBuildCost : 0;
    const uint64_t tuneCost = tune ? fineTuneCost() : 0;
    const uint64_t filterCost = filterOn_ ? jobCost(JobCost::Filtering, w, h) : 0;
    setTotals(prepareCost + tuneCost, filterCost);

    bool prepared = false;
    if (prepare) {
        beginStage(kProfileStage, prepareCost);
        if (frame == nullptr || w < kMinSearchSide || h < kMinSearchSide) {
            outcome_ = 4;
        } else {
            int64_t x = 0, y = 0, aw = 0, ah = 0;
            // beginStage has set the current part to the whole stage, so it is narrowed to the
            // search. Without this, nextStagePart would count the entire stage as finished and
            // leave 0 for the build: with 300 for the search and 100 for the build, finished would
            // become 400 instead of 300.
            stageWork_.store(searchCost, std::memory_order_relaxed);
            areaCode_ = findUniformArea(*instance_, *frame, false, x, y, aw, ah);
            if (areaCode_ == UniformAreaTooSmall) outcome_ = 4;
            if (outcome_ != 4 && areaCode_ != UniformAreaCancelled) {
                nextStagePart(kAutoProfileBuildCost);
                // The search yields a corner and a size, while ProfileArea takes inclusive
                // corners, hence the - 1: x = 10 with a width of 100 ends at 109.
                const ProfileArea found{static_cast<int32_t>(x), static_cast<int32_t>(y),
                                        static_cast<int32_t>(x + aw - 1), static_cast<int32_t>(y + ah - 1)};
                area_ = found;
                if (buildFromArea(*frame)) {
                    outcome_ = static_cast<int32_t>(FilterInstance::depthBlockFactor(areaCode_));
                    prepared = true;
                } else {
                    outcome_ = stopRequested_.load(std::memory_order_relaxed) ? 1 : 2;
                }
            }
        }
        // Outcomes 2 and 4 share no bit with 0x39 and are rejected by the mask. Outcome 1 passes
        // it although it is also set for a stopped build, so the stop flag and prepared have to be
        // tested too.
        const bool ok = areaCode_ != UniformAreaCancelled && !stopRequested_.load(std::memory_order_relaxed) &&
                        (outcome_ & kUsableOutcomes) != 0 && result_;
        // The area is cleared on failure so that area_ never names a region from which no profile
        // was built.
        if (!ok || !prepared) area_ = ProfileArea();
        endStage();
        settle(ok && prepared);
    }
    if (tune) {
        if (result_ && frame != nullptr) {
            beginStage(kProfileStage, tuneCost);
            const bool ok = fineTuneFrame(*frame, prepared);
            endStage();
            settle(ok);
        } else {
            skipStage(tuneCost);
        }
    }
    // Emitted after failure or a stop as well, and before any filtering, so a receiver must not
    // take it as a sign of success.
    if (prepare || tune) emit finishedPreparingProfileInBG();
    if (!filterOn_) return;
    if (!result_) {
        skipStage(filterCost);
        return;
    }
    beginStage(kFilterStage, filterCost);
    bool ok = false;
    // The output object takes precedence and receives the whole working frame; the frame set and
    // component images are used only without one. If neither an output object nor a source with an
    // output image is given, ok stays false and the job fails.
    if (outputObject_ != nullptr) {
        ok = frame != nullptr && outputObject_->render(*instance_, *frame, parameter_);
    } else if (source_ != nullptr && outputImage_ != nullptr) {
        // The frame set in the engine's order: the central frame, then +1, -1, +2, -2, ...
        std::vector<const Image*> engineOrder;
        // With 5 frames r is 2 and the indices come out as 2, 3, 1, 4, 0. The walk relies on an
        // odd count with the central frame in the middle.
        if (frameCount_ > 0) {
            const int64_t r = frameCount_ / 2;
            engineOrder.push_back(frameSet_[static_cast<size_t>(r)]);
            for (int64_t k = 1; k <= r; ++k) {
                engineOrder.push_back(frameSet_[static_cast<size_t>(r + k)]);
                engineOrder.push_back(frameSet_[static_cast<size_t>(r - k)]);
            }
        }
        FilterFramesRequest request;
        request.source = source_;
        request.secondSource = secondInput_;
        request.destination = outputImage_;
        request.destinationBitDepth = depthOfCode(parameter_);
        request.neighbourFrames = engineOrder;
        // The request names the images by field, the engine fills them by channel index:
        // the second channel (Cr) goes into the field `cb`, the third (Cb) into `cr`.
        request.noiseImages = {components_[0], components_[1], components_[2]};
        request.lumaOnly = lumaOnly_;
        request.mode = allBands_ ? 1 : 0;
        adoptGpuPreferences(*instance_);
        ok = filterFrames(*instance_, request) == 1;
    }
    endStage();
    settle(ok);
}

// ---- kind 3 ----------------------------------------------------------------------------

void ZqThread::runTemporalPreview() {
    // Five frames give index 2 as the centre, with two neighbours on each side. An invalid set
    // leaves central null, which ends the job before a stage is opened.
    const bool valid = frameCount_ > 0 && frameCount_ % 2 == 1 && outputImage_ != nullptr;
    const Image* central = valid ? frameSet_[static_cast<size_t>(frameCount_ / 2)] : nullptr;
    const int64_t w = central != nullptr ? central->width() : 0;
    const int64_t h = central != nullptr ? central->height() : 0;
    const bool adapt = settings_->adaptToChangingNoise != 0;
    const bool temporal = settings_->temporalFilterOn != 0;
    const uint64_t adaptCost = adapt ? jobCost(JobCost::FineTune, w, h) : 0;
    const uint64_t temporalCost = temporal ? jobCost(JobCost::Temporal, w, h, frameCount_) : 0;
    setTotals(adaptCost, temporalCost);
    if (central == nullptr) {
        result_ = false;
        return;
    }

    // The noise estimate runs with adaptation switched off too; it then merely weighs 0 in the
    // progress.
    beginStage(kProfileStage, adaptCost);
    const bool adapted = estimateFrameNoise(*instance_, *central);
    endStage();
    if (!settle(adapted)) return;

    // Without temporal filtering this stage only copies a frame, so it does not wait for the
    // processing lock.
    beginStage(kFilterStage, temporalCost, temporal);
    bool ok = false;
    if (temporal) {
        adoptGpuPreferences(*instance_);
        ok = renderTemporalPreview(*instance_, std::span<Image* const>(frameSet_.data(), static_cast<size_t>(frameCount_)),
                                   *outputImage_, weights_, report_, nullptr);
    } else {
        // With the temporal filter off, the preview is the central frame converted to float. This
        // branch writes neither the weights nor the report.
        ok = central->CropConvert(0, 0, w, h, *outputImage_, ImageBitDepth::Float);
    }
    endStage();
    settle(ok);
}

// ---- kinds 4 to 8 ----------------------------------------------------------------------

void ZqThread::runManualFineTune() {
    // With a single stage the unit of work is irrelevant: a total of 1 makes the progress equal to
    // the engine's own fraction.
    setTotals(1, 0);
    beginStage(kProfileStage, 1);
    GrowingMemoryStack scratch;
    const bool ok = source_ != nullptr && fineTuneFromSample(*instance_, *source_, scratch) == 1;
    endStage();
    settle(ok);
}

// Builds from the area the caller chose. If fine-tuning follows, its cost is part of the total
// from the start, so the progress does not jump back when the second stage begins.
void ZqThread::runBuildProfile(bool fineTune) {
    const uint64_t buildCost = jobCost(JobCost::ProfileBuild, area_.width(), area_.height());
    const uint64_t tuneCost = fineTune ? fineTuneCost() : 0;
    setTotals(buildCost + tuneCost, 0);
    // The spare has to be kept before the build, so that a failure in either stage can bring back
    // the earlier profile. It is kept only with fine-tuning, since fineTuneBuiltProfile is the one
    // place that restores it.
    if (fineTune) instance_->keepSpareProfile();

    beginStage(kProfileStage, buildCost);
    const bool built = workingFrame_ != nullptr && buildFromArea(*workingFrame_);
    endStage();
    settle(built);
    if (fineTune) fineTuneBuiltProfile(workingFrame_, true, tuneCost);
}

// Closes a job that has built a profile. It must be called even if the build failed, because
// besides the optional tuning it does the roll-back: whenever result_ is false here, the spare
// profile returns and the area is cleared. keepSpareProfile must have been called earlier in the
// job.
void ZqThread::fineTuneBuiltProfile(const Image* frame, bool due, uint64_t cost) {
    if (due && result_ && frame != nullptr) {
        beginStage(kProfileStage, cost);
        const bool ok = fineTuneFrame(*frame, true);
        endStage();
        settle(ok);
    } else {
        skipStage(cost);
    }
    if (!result_) {
        instance_->restoreSpareProfile();
        area_ = ProfileArea();
    }
}

void ZqThread::runAutoFineTune() {
    setTotals(fineTuneCost(), 0);
    beginStage(kProfileStage, fineTuneCost());
    bool ok = false;
    if (workingFrame_ != nullptr) {
        // The frame is recognised by its content, not its address, so a reloaded copy of the
        // source image still matches. A recorded hash of 0 is treated as no known source and makes
        // this an other-frame tuning.
        const bool sameSource = workingFrame_->allocated() && profile_->sourceImageHash != 0 &&
                                profile_->sourceImageHash == workingFrame_->ContentHash();
        ok = fineTuneFrame(*workingFrame_, sameSource);
    }
    endStage();
    settle(ok);
}

// Three stages follow one another: search the working frame for a uniform area, build a profile
// there or in a better candidate frame, then fine-tune. frame may change on the way, and the build
// and the tuning both use the changed one.
void ZqThread::runAutoProfile() {
    const Image* frame = workingFrame_;
    const int64_t w = frame != nullptr ? frame->width() : 0;
    const int64_t h = frame != nullptr ? frame->height() : 0;
    const uint64_t searchCost = jobCost(JobCost::AreaSearch, w, h);
    const uint64_t tuneCost = fineTuneCost();
    setTotals(searchCost + kAutoProfileBuildCost + tuneCost, 0);
    outcome_ = 1;
    areaCode_ = 0;
    instance_->keepSpareProfile();

    beginStage(kProfileStage, searchCost);
    int64_t x = 0, y = 0, aw = 0, ah = 0;
    areaCode_ = frame != nullptr && frame->allocated()
                    ? findUniformArea(*instance_, *frame, searchParameter_ != 0, x, y, aw, ah)
                    : UniformAreaTooSmall;
    const bool areaFound = areaCode_ != UniformAreaTooSmall && areaCode_ != UniformAreaCancelled;
    if (areaFound)
        area_ = {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + aw - 1),
                 static_cast<int32_t>(y + ah - 1)};
    else
        area_ = ProfileArea();
    const bool buildDue = areaFound;
    if (stopRequested_.load(std::memory_order_relaxed)) {
        result_ = false;
    } else {
        result_ = areaCode_ != UniformAreaCancelled;
        if (buildDue && framesDiffer_) {
            // The area keeps its coordinates while the frame may change. A negative index or an
            // empty entry means that the working frame is kept; if the area does not fit the
            // chosen frame, copyArea refuses it and the build fails.
            const int64_t chosen = chooseSampleFrame(*instance_, x, y, aw, ah, *frame, candidates_.data(),
                                                     static_cast<int64_t>(candidates_.size()));
            if (chosen >= 0 && candidates_[static_cast<size_t>(chosen)] != nullptr) {
                frame = candidates_[static_cast<size_t>(chosen)];
                chosenFrame_ = chosen;
            }
        }
    }
    endStage();
    settle(result_);

    if (buildDue && result_) {
        beginStage(kProfileStage, kAutoProfileBuildCost);
        bool ok = false;
        if (buildFromArea(*frame)) {
            outcome_ = static_cast<int32_t>(FilterInstance::depthBlockFactor(areaCode_));
            ok = (outcome_ & kUsableOutcomes) != 0;
        } else {
            outcome_ = stopRequested_.load(std::memory_order_relaxed) ? 1 : 2;
        }
        endStage();
        settle(ok);
    } else {
        skipStage(kAutoProfileBuildCost);
    }
    fineTuneBuiltProfile(frame, buildDue, tuneCost);
}

// ---- kind 9 ----------------------------------------------------------------------------

void ZqThread::runFrequencyImage() {
    // The work is a single unit, as in the manual fine-tune, but counted as filter work.
    setTotals(0, 1);
    beginStage(kFilterStage, 1);
    bool ok = false;
    if (source_ != nullptr) {
        // The engine's outputs are named by channel: imageCb is the third channel, imageCr
        // the second.
        ok = buildNoiseImages(*instance_, *source_, components_[0], components_[2], components_[1], lumaOnly_,
                              plainSource_ ? 1 : 0) == 1;
    }
    // The display range only of images the decomposition wrote: after a failure they hold
    // nothing meaningful (nothing at all below 48 pixels).
    if (ok && !stopRequested_.load(std::memory_order_relaxed) && low_ != nullptr && high_ != nullptr) {
        float low[3], high[3];
        const bool all = components_[0] != nullptr && components_[1] != nullptr && components_[2] != nullptr;
        const Image* first = nullptr;
        for (const Image* c : components_)
            if (c != nullptr && first == nullptr) first = c;
        // Records whether the display range could be computed. It guards only the copy to the
        // caller; the job's result depends on the images alone.
        bool ranged = true;
        // A joint range needs all three components. Size and bit depth are taken from the first,
        // so the others have to match it. If one is missing, the first image present supplies the
        // range instead.
        if (allBands_ && all) {
            // One image over the three components' first planes.
            Image combined;
            ranged = combined.AttachPlanes(components_[0]->plane(0), components_[1]->plane(0),
                                           components_[2]->plane(0), nullptr, components_[0]->width(),
                                           components_[0]->height(), components_[0]->bitDepth(), false);
            if (ranged) noiseImageRanges(instance_->stageHandle(), combined, low, high, true);
        } else if (first != nullptr) {
            noiseImageRanges(instance_->stageHandle(), *first, low, high, allBands_);
        } else {
            ranged = false;
        }
        // The ranges go through local arrays, so the caller's low and high stay unchanged if no
        // range was computed.
        if (ranged) {
            std::copy(std::begin(low), std::end(low), low_);
            std::copy(std::begin(high), std::end(high), high_);
        }
    }
    endStage();
    settle(ok);
}

}  // namespace brelka
