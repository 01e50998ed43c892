#include "host/tasks/freq_image.h"

#include "host/tasks/profile_variant.h"
#include "host/tasks/zq_thread.h"

#include "app/application.h"
#include "engine/profile/files/default_filter_settings.h"
#include "engine/profile/files/dnp_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaType>

#include <mutex>
#include <span>

namespace brelka {
namespace {

void registerEnumerations() {
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<FreqImage::Channel>("FreqImage::Channel");
        qRegisterMetaType<FreqImage::Frequency>("FreqImage::Frequency");
        qRegisterMetaType<FreqImage::Mode>("FreqImage::Mode");
    });
}

// The decomposition filters with a noise model, and a new profile has none: the component
// images take the compiled-in generic camera's model, which reads nothing from the frame.
// Without it the profile stays new (and every calculation ends unsuccessful).
DeviceNoiseProfile decompositionProfile() {
    DeviceNoiseProfile profile;
    QFile resource(QString::fromLatin1(kProgressiveGenericProfile));
    if (resource.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = resource.readAll();
        DeviceNoiseProfile generic;
        bool needsRebuild = false;
        const auto data = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                   size_t(bytes.size()));
        if (loadDeviceNoiseProfileMemory(generic, data, needsRebuild) == ProfileReadResult{} && !needsRebuild) {
            profile.assign(generic);
        }
    }
    return profile;
}

}  // namespace

FreqImage::FreqImage(QObject* parent) : QObject(parent), profile_(decompositionProfile()) {
    if (const BrelkaVideoOptions* options = applicationOptions()) {
        profile_.noiseModel.channelMode = options->defaultColourSpaceIndex;
        profile_.invalidateHash();
    }
    registerEnumerations();
}

FreqImage::~FreqImage() {
    destroying_ = true;
    stopCalculation(true);
}

bool FreqImage::startCalculation(const Image& source, ImageWithLevels& destination, Mode mode, int sourceKind) {
    if (worker_ != nullptr || mode < ModeYFreq || mode > ModeYCrCbEnhanced) return false;
    // Normally allocated so by the caller already (the planes then stay); a failure here is
    // refused rather than thrown into the caller's event handler.
    if (!destination.Allocate(source.width(), source.height(), ImageBitDepth::Float, false, false, true)) return false;

    worker_ = new ZqThread(profile_, defaultFilterSettings().settings);
    const BrelkaVideoOptions* options = applicationOptions();
    worker_->setPriority(options != nullptr ? options->freqThreadPriority() : int(QThread::NormalPriority));
    connect(worker_, &QThread::finished, this, &FreqImage::threadFinished);

    FrequencyImageJob job;
    job.source = &source;
    switch (mode) {
        case ModeYFreq: job.components = {&destination, nullptr, nullptr}; break;
        case ModeCrFreq: job.components = {nullptr, &destination, nullptr}; break;
        case ModeCbFreq: job.components = {nullptr, nullptr, &destination}; break;
        default:
            for (int p = 0; p < 3; ++p) {
                planeViews_[p].AttachPlanes(destination.plane(p), nullptr, nullptr, nullptr, destination.width(),
                                            destination.height(), destination.bitDepth(), true);
            }
            job.components = {&planeViews_[0], &planeViews_[1], &planeViews_[2]};
            job.enhanced = true;
            job.combine = true;
            break;
    }
    job.plainSource = sourceKind == 1;
    job.low = destination.lowLevels;
    job.high = destination.highLevels;
    worker_->startFrequencyImage(job);
    return true;
}

void FreqImage::stopCalculation(bool wait) {
    if (worker_ == nullptr) {
        if (!destroying_) emit calculationStopped();
        return;
    }
    stopRequested_ = true;
    if (!wait) {
        worker_->requestStop();
        return;
    }
    // Ends the worker and delivers its queued finished() here, so threadFinished has run.
    ZqThread* worker = worker_;
    worker->requestStop();
    worker->wait();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // finished() is posted before the wait ends; should it not have reached this object
    // (no event loop of this thread yet), finish here: a later delivery finds no worker.
    if (worker_ == worker) threadFinished();
}

void FreqImage::threadFinished() {
    ZqThread* worker = worker_;
    if (worker == nullptr) return;
    worker->wait();  // finished() comes just before the thread's very end
    const bool success = worker->result() && !stopRequested_;
    worker_ = nullptr;
    delete worker;
    if (destroying_) return;
    if (stopRequested_) {
        stopRequested_ = false;
        emit calculationStopped();
        return;
    }
    emit calculationFinished(success);
}

}  // namespace brelka
