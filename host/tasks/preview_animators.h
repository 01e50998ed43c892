// The preview animations of the filter-settings page: PlaybackAnimator plays the task's
// frames around the current one back and forth, SliderAnimator sweeps one settings slider
// from its minimum to its maximum. Each step only changes a frame index or a slider value;
// the preview manager computes the preview and blocks the animator meanwhile, and re-arms
// its single-shot timer (nextShot) once that preview is ready, so an animation never runs
// ahead of its previews.
//
// Interface thread only.
#pragma once

#include "host/tasks/zk_task.h"

#include <QAbstractSlider>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace brelka {

class BasePreviewAnimator : public QObject {
    Q_OBJECT

public:
    explicit BasePreviewAnimator(QObject* parent = nullptr);
    // Stops without emitting stopped().
    ~BasePreviewAnimator() override;

    // One animation step.
    virtual void advance() = 0;

    int64_t interval() const { return interval_; }
    void setInterval(int64_t ms) { interval_ = ms; }
    int64_t nextDelay() const { return nextDelay_; }
    bool isStopped() const { return stopped_; }
    bool isBlocked() const { return !blockReasons_.isEmpty(); }
    bool isAdvancing() const { return advancing_; }
    QTimer& timer() { return timer_; }

    // The frame-period compensation, when the preview of a step is ready: the next shot
    // comes `interval` after the previous one, at once when the preview took longer.
    void nextShot();
    // The microsecond clock of the compensation (the engine's wall clock unless replaced).
    void setClock(std::function<int64_t()> clock);
    void restartStepClock();

public slots:
    virtual void start();
    virtual void stop();
    void block(QObject* reason);
    void block();
    void unBlock(QObject* reason);
    void unBlock();

signals:
    void started();
    void advanced();
    void stopped();

private slots:
    void onTimerTimout();

protected:
    // The base's start and stop without the derived classes' additions.
    void startTimerRun();
    void stopTimerRun();

    int64_t interval_ = 0;
    int64_t nextDelay_ = 0;
    int64_t stepClock_ = 0;
    QSet<QObject*> blockReasons_;
    bool stopped_ = true;
    bool advancing_ = false;
    QTimer timer_;
    std::function<int64_t()> clock_;
};

class PlaybackAnimator : public BasePreviewAnimator {
    Q_OBJECT

public:
    explicit PlaybackAnimator(QObject* parent = nullptr);

    void advance() override;

    int64_t initialFrame() const { return initialFrame_; }
    int64_t direction() const { return direction_; }
    int64_t radius() const { return radius_; }
    void setRadius(int64_t radius);
    ZkTask* task() const { return task_; }
    // The task whose frames are played; its working-frame changes move the initial frame.
    void setTask(ZkTask* task);

public slots:
    void start() override;
    void stop() override;

signals:
    void radiusChanged();
    void initialFrameChanged();

private slots:
    void onTaskFrameChanged();

private:
    int64_t initialFrame_ = -1;
    int64_t direction_ = 1;
    int64_t radius_ = -1;
    QPointer<ZkTask> task_;
};

class SliderAnimator : public BasePreviewAnimator {
    Q_OBJECT

public:
    explicit SliderAnimator(QObject* parent = nullptr);

    void advance() override;

    int32_t initialValue() const { return initialValue_; }
    int32_t lastValue() const { return lastValue_; }
    QAbstractSlider* slider() const { return slider_; }
    void setSlider(QAbstractSlider* slider) { slider_ = slider; }
    ZkTask* task() const { return task_; }
    // Moves the profile and preset connections from the previous task to `task`.
    void setTask(ZkTask* task);

public slots:
    void start() override;
    void stop() override;

private slots:
    void onPreviewSetupChanged();

private:
    int32_t initialValue_ = 0;
    int32_t lastValue_ = -1;
    QPointer<ZkTask> task_;
    QPointer<QAbstractSlider> slider_;
};

}  // namespace brelka
