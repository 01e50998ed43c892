// The keys of the preview caches: one 64-bit digest of everything that shapes a cached
// result. Two values are equal when their digests are; hash tables use the digest's low 32
// bits. Every digest is hashBytes64 (the block hash that also gives images their content
// fingerprint) over consecutive 64-bit words, 32-bit inputs zero-extended.
#pragma once

#include "engine/core/user_filter_parameters.h"

#include <cstdint>

namespace brelka {

namespace detail {

template <typename Tag>
struct BuildSettingsDigest {
    uint64_t digest = 0;
    bool operator==(const BuildSettingsDigest& other) const { return digest == other.digest; }
    uint32_t hash() const { return static_cast<uint32_t>(digest); }
};

}  // namespace detail

// The frequency images (cache 0): working frame, frequency-component mode and parameter.
struct FreqImageBuildSettingsT : detail::BuildSettingsDigest<FreqImageBuildSettingsT> {};
// The temporal previews and their shared data (caches 2 and 3): the preview digest of the
// temporal form.
struct PreviewImageBuildSettingsT : detail::BuildSettingsDigest<PreviewImageBuildSettingsT> {};
// The final previews (cache 1): the preview digest of the manager form.
struct PreviewImagePMBuildSettingsT : detail::BuildSettingsDigest<PreviewImagePMBuildSettingsT> {};

FreqImageBuildSettingsT freqImageBuildSettings(uint64_t frameFingerprint, uint32_t frequencyMode,
                                               uint32_t frequencyParameter);

// The preview digest over the working frame's fingerprint and slot index, the profile and
// settings digests, the frequency mode and parameter, and the fingerprint of the processing
// preferences, which it reads from the application's preferences (0 without them). The
// settings digest chooses the form.
uint64_t previewDigest(uint64_t frameFingerprint, uint64_t frameIndex, uint64_t profileDigest,
                       uint64_t settingsDigest, uint32_t frequencyMode, uint32_t frequencyParameter);

// The settings digest of the manager form: the content hash of the page's mode-adjusted
// settings.
uint64_t managerSettingsDigest(const UserFilterParameters& modeAdjusted);
// The temporal form: the same with the first switch (the spatial filter) left out, so that
// settings that differ only there share their temporal results.
uint64_t temporalSettingsDigest(const UserFilterParameters& modeAdjusted);

}  // namespace brelka
