// OutputImage: the filtered version of a task's working frame as the editor shows it, with
// the parameters it would be saved with and whether it differs from what was last written.
// The filtering job renders it on the worker thread; every other operation runs on the
// user-interface thread, which receives the render's signals queued.
#pragma once

#include "engine/core/image_io.h"
#include "ui/common/meta_types.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace brelka {

class FilterInstance;

// What identifies a written file: its birth time (invalid where the file system keeps none),
// modification time and size, with validity 0 for an existing file and 1 for a missing one
// or a cleared stamp, so that a cleared stamp equals the stamp of a missing file.
struct FileStamp {
    QDateTime birthTime;
    QDateTime modificationTime;
    int64_t size = 0;
    int64_t validity = 1;

    bool operator==(const FileStamp& other) const {
        return birthTime == other.birthTime && modificationTime == other.modificationTime && size == other.size &&
               validity == other.validity;
    }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// The stamp of the file at `path` now.
FileStamp fileStampOf(const QString& path);

// The save parameters to change; fields left empty stay as they are.
struct OutputSaveParams {
    std::optional<QString> path;
    std::optional<int32_t> formatIndex;
    std::optional<int32_t> quality;
};

class OutputImage : public QObject {
    Q_OBJECT

public:
    explicit OutputImage(QObject* parent = nullptr);
    ~OutputImage() override;

    // Frees the image (clearing the stamp), and takes the save format and quality from the
    // preferences with an empty save path; emits what changed. Answers true.
    bool reset();
    // On the worker thread: the frame filtered by `instance` into the image, the scan type
    // deciding the copy of the frame's fourth plane (bit 0). A failure frees the image and
    // clears the stamp; has image = not saved = the answer.
    bool render(FilterInstance& instance, const Image& frame, int32_t scanType);
    // Replaces the set fields that differ (not saved when an image is held); without a
    // change, an image that counted as saved counts as not saved once the file at the save
    // path is no longer the one last written. Answers true.
    bool setSaveParams(const OutputSaveParams& params);
    // After the editor wrote the image to the save path: the file's stamp is kept and the
    // image counts as saved.
    void recordSave();

    const ImageIO& image() const { return image_; }
    ImageIO& image() { return image_; }
    bool hasImage() const { return hasImage_; }
    bool notSaved() const { return notSaved_; }
    const QString& savePath() const { return savePath_; }
    int32_t saveFormatIndex() const { return saveFormatIndex_; }
    int32_t saveQuality() const { return saveQuality_; }
    const QString& secondPath() const { return secondPath_; }
    void setSecondPath(const QString& path) { secondPath_ = path; }
    const FileStamp& fileStamp() const { return stamp_; }

signals:
    void beforeImageChanged();
    void imageChanged();
    void notSavedChanged();
    void saveParamsChanged();

public slots:
    // A profile prepared in the background (true) keeps the image; any other change of the
    // filter parameters clears it.
    void onFilterParamsChanged(brelka::Bool bgProfileChange);
    // A new source: the image and both paths are cleared.
    void onSrcImageChanged();

private:
    // Frees the image and clears the stamp when it holds data (emitting beforeImageChanged
    // first); answers whether it did.
    bool freeImage();

    ImageIO image_;
    QString savePath_;
    int32_t saveFormatIndex_ = 0;
    int32_t saveQuality_ = 0;
    bool hasImage_ = false;
    bool notSaved_ = false;
    QString secondPath_;
    FileStamp stamp_;
};

}  // namespace brelka
