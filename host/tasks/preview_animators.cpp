/*
 * Steps a preview along on a timer: one animator swings the task's working frame back and forth
 * around a centre, the other sweeps a slider from minimum to maximum once. The timer is
 * single-shot, so after a step the run goes on when nextShot arms it again, with the time already
 * spent taken off the wait. While advance runs, advancing_ is set, which lets the animators tell
 * changes they cause from changes made elsewhere. Stopping normally puts the slider back, and the
 * frame too if the preferences ask for it.
 */
#include "host/tasks/preview_animators.h"

#include "app/application.h"
#include "app/brelka_video_options.h"
#include "engine/runtime/timer.h"
#include "host/tasks/zk_task.h"

#include <QAbstractSlider>

#include <algorithm>
#include <climits>

namespace brelka {

namespace {

// The slots a playback walks through: the central frame and five on each side.
constexpr int64_t kFirstPlaybackSlot = 2;
constexpr int64_t kPlaybackSlots = 11;
// 2 + 11 - 1 = 12, so playback covers slots 2 to 12 with the central frame at 7.
constexpr int64_t kLastPlaybackSlot = kFirstPlaybackSlot + kPlaybackSlots - 1;

bool stopPlaybackOnCurrentFrame() {
    const BrelkaVideoOptions* options = applicationOptions();
    return options == nullptr || options->stopPlaybackOnCurrentFrame;
}

}  // namespace

// ---- BasePreviewAnimator ------------------------------------------------------------------

BasePreviewAnimator::BasePreviewAnimator(QObject* parent) : QObject(parent), clock_(nowMicroseconds) {
    stepClock_ = clock_();
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &BasePreviewAnimator::onTimerTimout);
}

BasePreviewAnimator::~BasePreviewAnimator() {
    // Flag and timer are set directly instead of through stop, so destruction puts no frame or
    // slider back.
    stopped_ = true;
    blockSignals(true);
    timer_.stop();
}

void BasePreviewAnimator::setClock(std::function<int64_t()> clock) {
    clock_ = clock ? std::move(clock) : std::function<int64_t()>(nowMicroseconds);
    // Read again because times from two different clocks cannot be subtracted.
    stepClock_ = clock_();
}

void BasePreviewAnimator::restartStepClock() { stepClock_ = clock_(); }

void BasePreviewAnimator::startTimerRun() {
    stopped_ = false;
    timer_.start(static_cast<int>(static_cast<int32_t>(interval_)));
    emit started();
}

void BasePreviewAnimator::stopTimerRun() {
    // Set before the signal, so a receiver that calls stop again returns at once.
    stopped_ = true;
    timer_.stop();
    emit stopped();
}

void BasePreviewAnimator::start() {
    if (stopped_) startTimerRun();
}

void BasePreviewAnimator::stop() {
    if (!stopped_) stopTimerRun();
}

void BasePreviewAnimator::block(QObject* reason) {
    if (stopped_) return;
    // Without a given reason the object whose signal led here is the reason, so the matching
    // unBlock must come from the same object. Stopping does not clear the reasons.
    blockReasons_.insert(reason != nullptr ? reason : sender());
}

void BasePreviewAnimator::block() { block(nullptr); }

void BasePreviewAnimator::unBlock(QObject* reason) { blockReasons_.remove(reason != nullptr ? reason : sender()); }

void BasePreviewAnimator::unBlock() { unBlock(nullptr); }

void BasePreviewAnimator::onTimerTimout() {
    if (stopped_) return;
    if (!blockReasons_.isEmpty()) {
        // While blocked, the timer just polls at the full interval; after the last unBlock the
        // next timeout takes the step.
        timer_.start(static_cast<int>(static_cast<int32_t>(interval_)));
        return;
    }
    advancing_ = true;
    advance();
    advancing_ = false;
    emit advanced();
}

void BasePreviewAnimator::nextShot() {
    const int64_t elapsed = (clock_() - stepClock_) / 1000;
    // The clock runs in microseconds, the delays in milliseconds. The elapsed time includes the
    // previous delay, so what remains is the interval less the work: with interval 100, previous
    // delay 100 and 130 elapsed, the wait is 70. With 250 elapsed it is -50, which becomes 0
    // below. Clamping first keeps the cast from wrapping.
    const auto wait = static_cast<int32_t>(std::clamp<int64_t>(interval_ + nextDelay_ - elapsed, INT32_MIN, INT32_MAX));
    nextDelay_ = std::min<int64_t>(interval_, std::max<int32_t>(0, wait));
    stepClock_ = clock_();
    timer_.start(static_cast<int>(nextDelay_));
}

// ---- PlaybackAnimator ---------------------------------------------------------------------

PlaybackAnimator::PlaybackAnimator(QObject* parent) : BasePreviewAnimator(parent) {}

void PlaybackAnimator::setRadius(int64_t radius) {
    if (radius == radius_) return;
    radius_ = radius;
    emit radiusChanged();
}

void PlaybackAnimator::setTask(ZkTask* task) {
    // Otherwise the former task's frame changes would go on moving the centre.
    if (task_ != nullptr) disconnect(task_, &ZkTask::workingImageChanged, this, &PlaybackAnimator::onTaskFrameChanged);
    task_ = task;
    if (task_ != nullptr) connect(task_, &ZkTask::workingImageChanged, this, &PlaybackAnimator::onTaskFrameChanged);
}

void PlaybackAnimator::start() {
    if (!stopped_) return;
    // -1 means no centre is known yet. A later run keeps the centre it has, even if the last one
    // ended on another frame.
    if (initialFrame_ == -1 && task_ != nullptr) {
        initialFrame_ = task_->workingImageIndex();
        emit initialFrameChanged();
    }
    // A receiver of initialFrameChanged may have started it already.
    if (stopped_) startTimerRun();
}

void PlaybackAnimator::stop() {
    if (stopped_) return;
    stopTimerRun();
    if (!stopPlaybackOnCurrentFrame() && task_ != nullptr) task_->setWorkingImageIndex(initialFrame_);
}

void PlaybackAnimator::onTaskFrameChanged() {
    // Playback's own steps are ignored; a frame chosen elsewhere becomes the new centre, and the
    // sweep sets off forwards from it.
    if (advancing_ || task_ == nullptr) return;
    const int64_t previous = initialFrame_;
    initialFrame_ = task_->workingImageIndex();
    direction_ = 1;
    if (initialFrame_ != previous) emit initialFrameChanged();
}

void PlaybackAnimator::advance() {
    if (task_ == nullptr) return;
    const auto usable = [this](int64_t slot) { return ZkTask::usableFrame(task_->videoFrame(static_cast<int>(slot))); };
    const int64_t r = std::max<int64_t>(radius_, 0);
    bool outside = false;
    const int64_t c = playbackCentre(initialFrame_, kFirstPlaybackSlot, kPlaybackSlots, r, 1, outside);

    // With centre 7 and radius 2 the range is 5 to 9. An unusable end moves outwards, so 5 becomes
    // 4 if that frame is usable. Slots 2 and 12 are accepted as ends without the test.
    int64_t lo = c - r;
    while (lo >= kFirstPlaybackSlot + 1 && !usable(lo)) --lo;
    if (lo < kFirstPlaybackSlot + 1) lo = kFirstPlaybackSlot;
    int64_t hi = c + r;
    while (hi <= kLastPlaybackSlot - 1 && !usable(hi)) ++hi;
    if (hi > kLastPlaybackSlot - 1) hi = kLastPlaybackSlot;
    // A single slot leaves nowhere to go, as with radius 0 on a usable centre.
    if (lo >= hi) return;

    const int64_t current = task_->workingImageIndex();
    // A frame outside the range starts from the nearer end: at 12 with range 5 to 9, p is 9 and
    // the step leads to 8.
    int64_t p = std::clamp(current, lo, hi);
    // Two full sweeps of the range visit every slot in it: when the task accepts none of
    // them, the step ends without a change.
    for (int64_t tries = 2 * (hi - lo + 1); tries > 0; --tries) {
        if (p == lo)
            direction_ = 1;
        else if (p == hi)
            direction_ = -1;
        p += direction_;
        if (p == current) continue;
        // A refused slot is passed over and the walk goes on in the same direction until an end
        // turns it.
        if (task_->setWorkingImageIndex(p)) return;
    }
}

// ---- SliderAnimator -----------------------------------------------------------------------

SliderAnimator::SliderAnimator(QObject* parent) : BasePreviewAnimator(parent) {}

void SliderAnimator::setTask(ZkTask* task) {
    if (task_ != nullptr) {
        disconnect(task_, &ZkTask::profileChanged, this, &SliderAnimator::onPreviewSetupChanged);
        disconnect(task_, &ZkTask::presetChanged, this, &SliderAnimator::onPreviewSetupChanged);
    }
    task_ = task;
    if (task_ != nullptr) {
        connect(task_, &ZkTask::profileChanged, this, &SliderAnimator::onPreviewSetupChanged);
        connect(task_, &ZkTask::presetChanged, this, &SliderAnimator::onPreviewSetupChanged);
    }
}

void SliderAnimator::start() {
    if (!stopped_) return;
    initialValue_ = slider_ != nullptr ? slider_->value() : 0;
    // Tells advance that the next step is the first and goes to the minimum.
    lastValue_ = -1;
    startTimerRun();
}

void SliderAnimator::stop() {
    if (stopped_) return;
    // If this leads back into stop, the inner call sets the same value, for which the slider emits
    // nothing, so the nesting ends there.
    if (slider_ != nullptr) slider_->setValue(initialValue_);
    // Putting the value back may have stopped the sweep already.
    if (!stopped_) stopTimerRun();
}

void SliderAnimator::onPreviewSetupChanged() {
    // The sweep's own steps may alter the settings; without the advancing_ test they would end it.
    if (!advancing_ && !stopped_) stop();
}

void SliderAnimator::advance() {
    if (slider_ == nullptr) return;
    if (lastValue_ == -1) {
        slider_->setValue(slider_->minimum());
    } else if (lastValue_ == slider_->maximum()) {
        stop();
    } else {
        // The slider bounds the value: from 0 to 10 in steps of 3 it visits 0, 3, 6, 9 and 10, and
        // the step after that stops.
        slider_->setValue(lastValue_ + slider_->singleStep());
    }
    // Read back rather than computed, so a bounded value compares equal to the maximum next time.
    lastValue_ = slider_->value();
}

}  // namespace brelka
