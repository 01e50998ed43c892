// Thumbnail: a reduced copy of a source frame for the interface, with the identity of the
// source it was made from, so that it is remade only when the source changes. The task
// refreshes it (also from worker threads); readers reach the image only through a
// ThumbnailReader, which holds the read lock while it lives.
//
//   thumbnail.refresh(key, &frame, false);
//   { ThumbnailReader reader(thumbnail); if (reader.image().allocated()) draw(reader.image()); }
#pragma once

#include "engine/core/image.h"

#include <QDateTime>
#include <QObject>
#include <QReadWriteLock>

#include <cstdint>

namespace brelka {

// What identifies a thumbnail's source: the file's birth and modification times, its size
// and the frame's content fingerprint (empty times, 0 and 1 when nothing is known).
struct ThumbnailKey {
    QDateTime birthTime;
    QDateTime modificationTime;
    int64_t size = 0;
    int64_t fingerprint = 1;

    bool operator==(const ThumbnailKey& other) const {
        return birthTime == other.birthTime && modificationTime == other.modificationTime && size == other.size &&
               fingerprint == other.fingerprint;
    }
    bool operator!=(const ThumbnailKey& other) const { return !(*this == other); }
};

class Thumbnail : public QObject {
    Q_OBJECT

public:
    // The box and scale come from thumbnailGeometry (231 x 172 at the screens' largest
    // device-pixel ratio, at least 2).
    explicit Thumbnail(QObject* parent = nullptr);
    ~Thumbnail() override;

    // Under the write lock: the key becomes the wanted source's; a source with an image is
    // resampled into the thumbnail's box unless the image was already made from that key; a
    // source without an image (null or empty) frees the image and resets the built key.
    // pending = markPending and the source has no image. Emits becameDirty() after the
    // image changed (made anew or freed).
    void refresh(const ThumbnailKey& key, const Image* source, bool markPending);

    int boxWidth() const { return boxWidth_; }
    int boxHeight() const { return boxHeight_; }
    double scale() const { return scale_; }
    // Under the read lock.
    ThumbnailKey sourceKey() const;
    ThumbnailKey builtKey() const;
    bool pending() const;
    // How often a source was resampled.
    int64_t resampleCount() const;

signals:
    void becameDirty();

private:
    friend class ThumbnailReader;

    Image image_;
    int boxWidth_ = 0;
    int boxHeight_ = 0;
    double scale_ = 2.0;
    ThumbnailKey sourceKey_;
    ThumbnailKey builtKey_;
    bool pending_ = false;
    int64_t resamples_ = 0;
    mutable QReadWriteLock lock_;
};

// Read access to a thumbnail's image: holds the read lock from construction to destruction.
class ThumbnailReader {
public:
    explicit ThumbnailReader(const Thumbnail& thumbnail) : thumbnail_(thumbnail) { thumbnail_.lock_.lockForRead(); }
    ~ThumbnailReader() { thumbnail_.lock_.unlock(); }
    ThumbnailReader(const ThumbnailReader&) = delete;
    ThumbnailReader& operator=(const ThumbnailReader&) = delete;

    const Image& image() const { return thumbnail_.image_; }

private:
    const Thumbnail& thumbnail_;
};

}  // namespace brelka
