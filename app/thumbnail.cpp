/*
 * Fits a source frame into a fixed box and keeps the result with the key it was made from. refresh
 * is the writer: under the write lock it resamples when no image exists or the key differs, and it
 * signals a change afterwards. The getters here copy their value out under the read lock.
 */
#include "app/thumbnail.h"

#include "ui/common/high_dpi.h"

#include <algorithm>
#include <cmath>

namespace brelka {

Thumbnail::Thumbnail(QObject* parent) : QObject(parent) { thumbnailGeometry(&boxWidth_, &boxHeight_, &scale_); }

Thumbnail::~Thumbnail() = default;

void Thumbnail::refresh(const ThumbnailKey& key, const Image* source, bool markPending) {
    bool changed = false;
    {
        QWriteLocker locker(&lock_);
        sourceKey_ = key;
        const bool hasSource = source != nullptr && source->allocated() && source->width() > 0 && source->height() > 0;
        pending_ = markPending && !hasSource;
        if (hasSource) {
            if (!image_.allocated() || builtKey_ != sourceKey_) {
                const int64_t w = std::lround(boxWidth_ * scale_);
                const int64_t h = std::lround(boxHeight_ * scale_);
                const float aspect = static_cast<float>(source->height()) / static_cast<float>(source->width());
                int64_t width = 0, height = 0;
                // The side that limits the size fills the box. A box of 462 x 344 pixels and a
                // 1920 x 1080 source (aspect 0.5625) give 344 > 259.875, so the result is 462 x
                // 259; a 1080 x 1920 source gives 193 x 344.
                if (static_cast<float>(h) > static_cast<float>(w) * aspect) {
                    width = w;
                    height = static_cast<int64_t>(static_cast<float>(w) * aspect);
                } else {
                    width = static_cast<int64_t>(static_cast<float>(h) / aspect);
                    height = h;
                }
                ++resamples_;
                // A failed resample leaves no image, so the next refresh tries again.
                if (source->DownscaleTo(image_, std::max<int64_t>(width, 1), std::max<int64_t>(height, 1)))
                    builtKey_ = sourceKey_;
                else
                    image_.Release();
                changed = true;
            }
        } else if (image_.allocated()) {
            image_.Release();
            builtKey_ = ThumbnailKey();
            changed = true;
        }
    }
    // Emitted after the write lock is released, because a directly connected receiver that opens a
    // ThumbnailReader would otherwise wait for this thread's own lock.
    if (changed) emit becameDirty();
}

ThumbnailKey Thumbnail::sourceKey() const {
    QReadLocker locker(&lock_);
    return sourceKey_;
}

ThumbnailKey Thumbnail::builtKey() const {
    QReadLocker locker(&lock_);
    return builtKey_;
}

bool Thumbnail::pending() const {
    QReadLocker locker(&lock_);
    return pending_;
}

int64_t Thumbnail::resampleCount() const {
    QReadLocker locker(&lock_);
    return resamples_;
}

}  // namespace brelka
