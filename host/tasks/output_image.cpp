/*
 * Holds one filtered picture with its save settings and the flags that tell whether it exists and
 * still needs saving. State is changed first and signalled afterwards, so a receiver that reads
 * back sees the final values; beforeImageChanged is the exception and goes out while the old
 * pixels are still there. freeImage drops pixels and stamp for reset and both slots, which emit
 * imageChanged themselves once their other members are settled.
 */
#include "host/tasks/output_image.h"

#include "app/application.h"
#include "app/brelka_video_options.h"
#include "engine/profile/render/filter_jobs.h"

#include <QFileInfo>

namespace brelka {

namespace {

// The save format and quality of the preferences (their fixed values without a preferences
// object).
std::pair<int32_t, int32_t> preferredSaveFormat() {
    if (const BaseOptions* options = applicationOptions()) return {options->saveFormatIndex, options->saveQuality};
    return {kDefaultSaveFormatIndex, kDefaultSaveQuality};
}

}  // namespace

FileStamp fileStampOf(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) return FileStamp();
    return FileStamp{info.birthTime(), info.lastModified(), info.size(), 0};
}

// Nothing can be connected yet, so signals from reset reach nobody here; the call serves to load
// the preferred format and quality.
OutputImage::OutputImage(QObject* parent) : QObject(parent) { reset(); }

OutputImage::~OutputImage() = default;

bool OutputImage::freeImage() {
    if (!image_.allocated()) return false;
    emit beforeImageChanged();
    image_.Release();
    stamp_ = FileStamp();
    return true;
}

bool OutputImage::reset() {
    const bool cleared = freeImage();
    const auto [format, quality] = preferredSaveFormat();
    // Compared before the members are overwritten; a path that was set is enough to count as a
    // change.
    const bool paramsChanged = !savePath_.isEmpty() || saveFormatIndex_ != format || saveQuality_ != quality;
    savePath_.clear();
    saveFormatIndex_ = format;
    saveQuality_ = quality;
    const bool wasNotSaved = notSaved_;
    hasImage_ = false;
    notSaved_ = false;
    secondPath_.clear();
    if (cleared) emit imageChanged();
    if (paramsChanged) emit saveParamsChanged();
    if (wasNotSaved) emit notSavedChanged();
    return true;
}

bool OutputImage::render(FilterInstance& instance, const Image& frame, int32_t scanType) {
    emit beforeImageChanged();
    // Bit 0 alone decides: scan type 5 asks for the fourth plane, 4 does not, and a frame without
    // one yields none either way.
    const bool withFourthPlane = (static_cast<uint32_t>(scanType) & 1u) != 0 && frame.hasFourthPlane();
    bool ok = frame.allocated() &&
              image_.Allocate(frame.width(), frame.height(), frame.bitDepth(), frame.mono(), withFourthPlane,
                              /*mayFail=*/true);
    // Runs once the allocation has succeeded, and a result other than 1 is a failure. The filter
    // writes straight into image_, so its pixels are released then.
    ok = ok && filterOutputImage(instance, frame, image_, static_cast<uint32_t>(scanType)) == 1;
    if (!ok) {
        image_.Release();
        stamp_ = FileStamp();
    }
    const bool wasNotSaved = notSaved_;
    hasImage_ = ok;
    notSaved_ = ok;
    emit imageChanged();
    if (notSaved_ != wasNotSaved) emit notSavedChanged();
    return ok;
}

bool OutputImage::setSaveParams(const OutputSaveParams& params) {
    bool changed = false;
    if (params.path && *params.path != savePath_) {
        savePath_ = *params.path;
        changed = true;
    }
    if (params.formatIndex && *params.formatIndex != saveFormatIndex_) {
        saveFormatIndex_ = *params.formatIndex;
        changed = true;
    }
    if (params.quality && *params.quality != saveQuality_) {
        saveQuality_ = *params.quality;
        changed = true;
    }
    const bool wasNotSaved = notSaved_;
    if (changed) {
        // Without an image there is nothing to save, so the flag stays false.
        if (hasImage_) notSaved_ = true;
        emit saveParamsChanged();
    } else if (hasImage_ && !notSaved_ && fileStampOf(savePath_) != stamp_) {
        notSaved_ = true;
    }
    if (notSaved_ != wasNotSaved) emit notSavedChanged();
    return true;
}

void OutputImage::recordSave() {
    // Call this after the file is completely written: a later write alters size or time, and the
    // next setSaveParams without a change would mark the image as not saved.
    stamp_ = fileStampOf(savePath_);
    const bool wasNotSaved = notSaved_;
    notSaved_ = false;
    if (wasNotSaved) emit notSavedChanged();
}

void OutputImage::onFilterParamsChanged(Bool bgProfileChange) {
    if (bgProfileChange) return;
    const bool wasNotSaved = notSaved_;
    const bool cleared = freeImage();
    hasImage_ = false;
    notSaved_ = false;
    if (cleared) emit imageChanged();
    if (wasNotSaved) emit notSavedChanged();
}

void OutputImage::onSrcImageChanged() {
    const bool cleared = freeImage();
    const bool hadPath = !savePath_.isEmpty();
    const bool wasNotSaved = notSaved_;
    hasImage_ = false;
    notSaved_ = false;
    secondPath_.clear();
    // The path belonged to the old source; format and quality carry over to the new one.
    savePath_.clear();
    if (cleared) emit imageChanged();
    if (hadPath) emit saveParamsChanged();
    if (wasNotSaved) emit notSavedChanged();
}

}  // namespace brelka
