// FreqImage: computes the component images of one frame on a worker thread for the viewer's
// component modes: the high, mid and low bands of one channel (modes 1 to 3, channels Y, Cr,
// Cb) or the three channels Y, Cr and Cb with enhanced contrast (mode 4), into an
// ImageWithLevels of float samples whose six display levels the calculation measures. The
// end comes as calculationFinished(success) or, when a stop was asked, calculationStopped().
//
// The object and its destination belong to the interface thread; while busy the worker
// writes the destination's planes and levels and nobody else may touch them. The class is
// the editor pages' (component images), and lives here beside the worker thread it drives,
// since the preview manager that owns it may not link the interface targets.
//
//   FreqImage freq;
//   connect(&freq, &FreqImage::calculationFinished, page, &Page::onFreqImageReady);
//   freq.startCalculation(frame, image, FreqImage::ModeYFreq, 0);
//   ...
//   freq.stopCalculation(true);   // calculationStopped() has been emitted on return
#pragma once

#include "engine/core/device_noise_profile.h"
#include "engine/core/image.h"
#include "engine/core/image_with_levels.h"

#include <QObject>

#include <cstdint>

namespace brelka {

class ZqThread;

class FreqImage : public QObject {
    Q_OBJECT

public:
    enum Channel : int32_t { ChannelY = 0, ChannelCr = 1, ChannelCb = 2 };
    Q_ENUM(Channel)
    enum Frequency : int32_t { FrequencyHigh = 0, FrequencyMid = 1, FrequencyLow = 2 };
    Q_ENUM(Frequency)
    enum Mode : int32_t { ModeNone = 0, ModeYFreq = 1, ModeCrFreq = 2, ModeCbFreq = 3, ModeYCrCbEnhanced = 4 };
    Q_ENUM(Mode)

    explicit FreqImage(QObject* parent = nullptr);
    // Stops a running calculation and waits for it; emits nothing.
    ~FreqImage() override;
    FreqImage(const FreqImage&) = delete;
    FreqImage& operator=(const FreqImage&) = delete;

    // False, changing nothing, while a calculation runs (also for a mode outside 1..4).
    // `destination` is allocated to the source's size in float with three planes (kept when
    // it already is); `sourceKind` 1 tells the decomposition that the source is the plain
    // frame. Both images must outlive the calculation.
    bool startCalculation(const Image& source, ImageWithLevels& destination, Mode mode, int sourceKind);
    // Idle: emits calculationStopped() at once. Busy: asks the worker to stop; without `wait`
    // calculationStopped() follows when it has ended, with `wait` before this returns.
    void stopCalculation(bool wait);
    bool busy() const { return worker_ != nullptr; }

    // The profile the decomposition runs with.
    const DeviceNoiseProfile& profile() const { return profile_; }

signals:
    void calculationFinished(bool success);
    void calculationStopped();

public slots:
    // The worker's finished(), queued to this object's thread.
    void threadFinished();

private:
    DeviceNoiseProfile profile_;
    Image planeViews_[3];
    ZqThread* worker_ = nullptr;
    bool stopRequested_ = false;
    bool destroying_ = false;
};

}  // namespace brelka
