/*
 * Fits a frame into the destination's box on a worker thread. build() starts the thread, body()
 * scales, and threadFinished() frees the thread before reporting the result. The images are held
 * as raw pointers, so both must outlive the build.
 */
#include "app/image_thumb_builder.h"

#include "engine/core/image.h"

namespace brelka {

void thumbSize(int64_t width, int64_t height, int64_t boxWidth, int64_t boxHeight, int64_t* thumbWidth,
               int64_t* thumbHeight) {
    const float r = static_cast<float>(height) / static_cast<float>(width);
    const float hf = static_cast<float>(boxWidth) * r;
    if (hf < static_cast<float>(boxHeight)) {
        // 1920x1080 in a 160x120 box gives 160x90; in a 160x91 box the 90 is raised to 91.
        const auto h = static_cast<int64_t>(hf);
        *thumbWidth = boxWidth;
        *thumbHeight = h == boxHeight - 1 ? boxHeight : h;
    } else {
        const auto w = static_cast<int64_t>(static_cast<float>(boxHeight) / r);
        *thumbWidth = w == boxWidth - 1 ? boxWidth : w;
        *thumbHeight = boxHeight;
    }
}

void ImageThumbBuilderThread::body() {
    // Positive source sides also keep thumbSize from dividing by zero.
    if (source_ == nullptr || destination_ == nullptr || !source_->allocated() || source_->width() <= 0 ||
        source_->height() <= 0)
        return;
    int64_t w = 0, h = 0;
    thumbSize(source_->width(), source_->height(), destination_->width(), destination_->height(), &w, &h);
    // A very flat source can truncate to 0: 1000x1 in a 100x100 box gives height 0.
    if (w <= 0 || h <= 0) return;
    if (source_->DownscaleTo(*destination_, w, h)) destination_->InvalidateHashes();
}

ImageThumbBuilder::ImageThumbBuilder(QObject* parent) : QObject(parent) {}

ImageThumbBuilder::~ImageThumbBuilder() {
    if (thread_ != nullptr) {
        // A QThread must not be deleted while it runs.
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
}

void ImageThumbBuilder::build(const Image* source, Image* destination, const void* data) {
    thread_ = new ImageThumbBuilderThread(this, source, destination, data);
    connect(thread_, &QThread::finished, this, &ImageThumbBuilder::threadFinished);
    thread_->start(QThread::InheritPriority);
}

void ImageThumbBuilder::threadFinished() {
    if (thread_ == nullptr || sender() != thread_) return;
    Image* destination = thread_->destination();
    const void* data = thread_->data();
    thread_->wait();
    delete thread_;
    // Cleared before the signal, so a directly connected slot can start the next build.
    thread_ = nullptr;
    emit calculated(destination, data);
}

}  // namespace brelka
