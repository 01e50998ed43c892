// How the task layer and the editor read and change the profile values that they name
// differently from the engine's record: every value below lives in DeviceNoiseProfile
// (engine/core/device_noise_profile.h), and this is the one place that maps them.
//
//   present            the noise model is built or the profile holds a sample (a cleared
//                      profile has neither, a loaded older profile awaiting its rebuild has
//                      its sample, a generic or built profile is built)
//   ready, complete    noiseModel.built
//   source type        the first four bytes of userData (ProfileSourceType below), which the
//                      engine carries, copies and stores unchanged
//   gamma, scan type   frameLinearGamma, frameFieldMode
//   colour space       noiseModel.channelMode (0 RGB, 1 YCrCb, 2 YCrCb Symmetric)
//   fine-tune state    userValue (a profile build resets it)
//   equalizer          the rows of the three matrices: series = channel, point = band; the
//                      point's value is the row's level, its three flags the row's
//                      estimated, marked and high bytes
//   checksum           contentHash(), hashValid(); an edit ends with invalidateHash()
//   noise-model image  embeddedImage(), clearEmbeddedImage(), writeSampleToFile()
//   device texts       deviceText()/setDeviceText(), description()/setDescription()
#pragma once

#include "engine/core/device_noise_profile.h"
#include "engine/core/profile_matrix_set.h"

#include <cstdint>

namespace brelka {

enum class ProfileSourceType : int32_t {
    BuiltOrLoaded = 0,
    Generic = 1,
};

inline bool profilePresent(const DeviceNoiseProfile& profile) {
    return profile.noiseModel.built != 0 || profile.hasSample();
}
inline bool profileReady(const DeviceNoiseProfile& profile) { return profile.noiseModel.built != 0; }
// A profile is complete once it is ready.
inline bool profileComplete(const DeviceNoiseProfile& profile) { return profileReady(profile); }

ProfileSourceType profileSourceType(const DeviceNoiseProfile& profile);
void setProfileSourceType(DeviceNoiseProfile& profile, ProfileSourceType type);
inline bool isGenericProfile(const DeviceNoiseProfile& profile) {
    return profileSourceType(profile) == ProfileSourceType::Generic;
}

// The equalizer point `index` (0 to 8) of series `series` (0 to 2); null outside.
ProfileMatrixRow* equalizerPoint(DeviceNoiseProfile& profile, int series, int index);
// Every point back to its default row.
void resetEqualizer(DeviceNoiseProfile& profile);
// Fills the points that are neither measured nor set from a fit through the measured ones;
// points already estimated or set by hand stay.
void autoCompleteEqualizer(DeviceNoiseProfile& profile);

// Empties both texts, forgets the analysis and the fine-tuning, source type 0.
void clearProfile(DeviceNoiseProfile& profile);

}  // namespace brelka
