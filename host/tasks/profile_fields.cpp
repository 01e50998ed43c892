/*
 * Maps the task layer's profile operations onto the engine's record: the source type is copied in
 * and out of the user data, and the equalizer calls work on the rows of the matrix set.
 */
#include "host/tasks/profile_fields.h"

#include "engine/profile/building/profile_analysis.h"

#include <cstring>

namespace brelka {

static_assert(kProfileUserDataSize >= sizeof(ProfileSourceType));

ProfileSourceType profileSourceType(const DeviceNoiseProfile& profile) {
    int32_t value = 0;
    std::memcpy(&value, profile.userData, sizeof value);
    // Only the exact Generic value counts; stored values of 0, 2 or -1 all read as BuiltOrLoaded.
    return value == int32_t(ProfileSourceType::Generic) ? ProfileSourceType::Generic : ProfileSourceType::BuiltOrLoaded;
}

void setProfileSourceType(DeviceNoiseProfile& profile, ProfileSourceType type) {
    const int32_t value = int32_t(type);
    std::memcpy(profile.userData, &value, sizeof value);
}

ProfileMatrixRow* equalizerPoint(DeviceNoiseProfile& profile, int series, int index) {
    if (series < 0 || series >= kProfileChannels || index < 0 || index >= kProfileBands) return nullptr;
    return &profile.matrices.matrices[series].rows[index];
}

void resetEqualizer(DeviceNoiseProfile& profile) { profile.matrices.reset(); }

void autoCompleteEqualizer(DeviceNoiseProfile& profile) { fitAllMatrices(profile.matrices, /*mark=*/false); }

void clearProfile(DeviceNoiseProfile& profile) {
    profile.reset();
    setProfileSourceType(profile, ProfileSourceType::BuiltOrLoaded);
}

}  // namespace brelka
