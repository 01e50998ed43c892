/*
 * Keeps a set of options on top of BaseOptions, with their values in the general settings store,
 * and decides whether a clip is treated as interlaced. load and save handle the window and dialog
 * options, while the playback defaults are read by readPlaybackDefaults and written at once by
 * their setters. Without a store, the reads here leave the members as they are and the setters
 * change memory only. The flag for skipped processing is kept apart from the settings, in a byte
 * that instances can share.
 */
#include "app/brelka_video_options.h"

#include "app/settings/settings_values.h"
#include "host/instance_render.h"

#include <QSettings>

#include <algorithm>
#include <atomic>

namespace brelka {

BrelkaVideoOptions::BrelkaVideoOptions(const ZtOptionsDefaults* source, bool shareSkippedFlag,
                                       bool shareRecord, const OptionsSharingKeys& keys)
    : OptionsDefaultsHolder{source != nullptr ? *source : ZtOptionsDefaults()},
      BaseOptions(&defaultsObject, kExtraBlockBytes, shareRecord, keys),
      processingSkippedFlag_(&processSkippedFlag()) {
    defGamma = defaultsObject.gamma;
    // Sharing needs the extra block from BaseOptions; when that is null the flag stays at the
    // process-wide byte chosen in the initializer list.
    if (shareSkippedFlag && extraBlockBytes() != nullptr) processingSkippedFlag_ = extraBlockBytes();
}

uint8_t& BrelkaVideoOptions::processSkippedFlag() {
    static uint8_t flag = 0;
    return flag;
}

void BrelkaVideoOptions::save(bool general, bool performance) {
    BaseOptions::save(general, performance);
    // The base class has its turn even when there is no general store or only performance options
    // are wanted; the keys below are general ones.
    if (!general || generalStore() == nullptr) return;
    QSettings& s = *generalStore();
    writeBool(s, "FitWindowToFrame", fitWindowToFrame);
    writeBool(s, "ShowScanTypeDialog", showScanTypeDialog);
    writeBool(s, "ShowCustomNotification", showCustomNotification);
}

void BrelkaVideoOptions::load() {
    BaseOptions::load();
    if (generalStore() == nullptr) return;
    const QSettings& s = *generalStore();
    // Zooming to fit already sizes the view to the window, so the window does not follow
    // the frame.
    fitWindowToFrame = autoZoomToFit ? false : readBool(s, "FitWindowToFrame", true);
    showScanTypeDialog = readBool(s, "ShowScanTypeDialog", true);
    showCustomNotification = readBool(s, "ShowCustomNotification", true);
}

void BrelkaVideoOptions::readPlaybackDefaults() {
    if (generalStore() == nullptr) return;
    const QSettings& s = *generalStore();
    defInterlaced = readBool(s, "DefInterlaced", false);
    defGamma = readInt(s, "DefGamma", defaultsObject.gamma);
    playbackRadius = readInt(s, "PlaybackRadius", 5);
    stopPlaybackOnCurrentFrame = readBool(s, "StopPlaybackOnCurrentFrame", true);
}

void BrelkaVideoOptions::setDefInterlaced(bool value) {
    defInterlaced = value;
    if (generalStore() != nullptr) writeBool(*generalStore(), "DefInterlaced", value);
}

void BrelkaVideoOptions::setDefGamma(int value) {
    defGamma = value;
    if (generalStore() != nullptr) writeInt(*generalStore(), "DefGamma", value);
}

void BrelkaVideoOptions::setPlaybackRadius(int value) {
    playbackRadius = value;
    if (generalStore() != nullptr) writeInt(*generalStore(), "PlaybackRadius", value);
}

void BrelkaVideoOptions::setStopPlaybackOnCurrentFrame(bool value) {
    stopPlaybackOnCurrentFrame = value;
    if (generalStore() != nullptr) writeBool(*generalStore(), "StopPlaybackOnCurrentFrame", value);
}

bool BrelkaVideoOptions::processingSkipped() const {
    // Render threads read the flag while the interface sets it.
    return std::atomic_ref<uint8_t>(*processingSkippedFlag_).load(std::memory_order_relaxed) != 0;
}

void BrelkaVideoOptions::setProcessingSkipped(bool skipped) {
    // The flag is a plain byte reached through atomic_ref, so one pointer can serve both the
    // static byte and the one in the extra block.
    std::atomic_ref<uint8_t>(*processingSkippedFlag_)
        .store(skipped ? 1 : 0, std::memory_order_relaxed);
}

// A clip without field information takes the default, defInterlaced. With bothFieldsOnly,
// Separated alone counts as interlaced; otherwise each value but Whole does.
bool BrelkaVideoOptions::effectiveInterlaced(std::optional<ImageField> clipField,
                                             bool bothFieldsOnly) const {
    if (!clipField) return defInterlaced;
    if (bothFieldsOnly) return *clipField == ImageField::Separated;
    return *clipField != ImageField::Whole;
}

int64_t playbackCentre(int64_t current, int64_t first, int64_t count, int64_t radius,
                       int64_t step, bool& outside) {
    // The same window as the render's, in frame slots instead of times.
    return windowCentre(current, first, count, radius, step, outside);
}

}  // namespace brelka
