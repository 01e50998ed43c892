/*
 * Turns what shapes a preview into 64-bit cache keys by laying the inputs out as consecutive words
 * and hashing their bytes. A caller first takes one of the two settings digests and hands it to
 * previewDigest, so the choice between them decides which requests share a result.
 */
#include "host/tasks/preview_build_settings.h"

#include "app/application.h"
#include "engine/profile/files/kfp_file.h"
#include "engine/runtime/hash.h"

#include <array>

namespace brelka {

FreqImageBuildSettingsT freqImageBuildSettings(uint64_t frameFingerprint, uint32_t frequencyMode,
                                               uint32_t frequencyParameter) {
    // The 64-bit element type widens the two 32-bit inputs, so the hash covers exactly 24 bytes
    // with no padding; changing the word order changes every key.
    const std::array<uint64_t, 3> words = {frameFingerprint, frequencyMode, frequencyParameter};
    FreqImageBuildSettingsT settings;
    settings.digest = hashBytes64(words.data(), sizeof words);
    return settings;
}

uint64_t previewDigest(uint64_t frameFingerprint, uint64_t frameIndex, uint64_t profileDigest,
                       uint64_t settingsDigest, uint32_t frequencyMode, uint32_t frequencyParameter) {
    BrelkaVideoOptions* options = applicationOptions();
    // Read on each call, so a changed processing fingerprint yields new keys and results cached
    // under the old ones stop matching.
    const uint64_t processing = options != nullptr ? options->processingFingerprint() : 0;
    const std::array<uint64_t, 7> words = {frameFingerprint, frameIndex,    profileDigest, settingsDigest,
                                           frequencyMode,    frequencyParameter, processing};
    return hashBytes64(words.data(), sizeof words);
}

uint64_t managerSettingsDigest(const UserFilterParameters& modeAdjusted) { return presetContentHash(modeAdjusted); }

uint64_t temporalSettingsDigest(const UserFilterParameters& modeAdjusted) {
    return presetContentHashIgnoringFirstSwitch(modeAdjusted);
}

}  // namespace brelka
