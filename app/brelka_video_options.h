// The plug-in's preferences: the shared preferences record plus the settings that only the
// video plug-in has (fitting the editor window to the frame, the scan-type and notification
// prompts, the playback defaults) and the "processing skipped" flag that the host glue and
// the editor's menu read and set.
#pragma once

#include "engine/core/image_types.h"
#include "app/base_options.h"
#include "app/options_defaults.h"

#include <cstdint>
#include <optional>

namespace brelka {

namespace detail {
// Holds the defaults object ahead of the record, which reads it while it is constructed.
struct OptionsDefaultsHolder {
    ZtOptionsDefaults defaultsObject;
};
}  // namespace detail

class BrelkaVideoOptions : private detail::OptionsDefaultsHolder, public BaseOptions {
public:
    // Extra bytes of the cross-process block: the shared processing-skipped flag.
    static constexpr size_t kExtraBlockBytes = 1;

    // `source` (or, when null, theme 1, 80 % GPU memory, no default device, interface 3,
    // not GPU-only, gamma 0) fills the defaults object. With `shareSkippedFlag` the flag is
    // the first extra byte of the cross-process block (the process-wide byte when there is
    // no block); `shareRecord` asks the record for the block at all.
    BrelkaVideoOptions(const ZtOptionsDefaults* source, bool shareSkippedFlag, bool shareRecord,
                       const OptionsSharingKeys& keys = OptionsSharingKeys());

    void save(bool general, bool performance) override;
    void load() override;
    void readPlaybackDefaults() override;

    // Each sets the field and writes its key into the general store (no flush).
    void setDefInterlaced(bool value);
    void setDefGamma(int value);
    void setPlaybackRadius(int value);
    void setStopPlaybackOnCurrentFrame(bool value);

    bool processingSkipped() const;
    void setProcessingSkipped(bool skipped);
    bool sharesSkippedFlag() const { return processingSkippedFlag_ != &processSkippedFlag(); }

    // Whether to treat a clip as interlaced: `clipField` empty (the clip tells nothing about
    // its fields) gives DefInterlaced; otherwise, with `bothFieldsOnly`, only the both-fields
    // mode counts, else every mode but the whole frame.
    bool effectiveInterlaced(std::optional<ImageField> clipField, bool bothFieldsOnly) const;

    const ZtOptionsDefaults& ztDefaults() const { return defaultsObject; }

    // Playback defaults.
    bool defInterlaced = false;
    int32_t defGamma = 0;
    int playbackRadius = 5;
    bool stopPlaybackOnCurrentFrame = true;
    // Editor settings.
    bool fitWindowToFrame = true;
    bool showScanTypeDialog = true;
    bool showCustomNotification = true;

private:
    static uint8_t& processSkippedFlag();

    uint8_t* processingSkippedFlag_;
};

// The position at the centre of a playback window of `radius` frames, `step` apart, on each
// side of `current`, kept inside [first, first + count). `outside` tells whether `current`
// lay outside that range (the window then starts at the range's beginning). A window that
// does not fit gives the middle of the range.
int64_t playbackCentre(int64_t current, int64_t first, int64_t count, int64_t radius,
                       int64_t step, bool& outside);

}  // namespace brelka
