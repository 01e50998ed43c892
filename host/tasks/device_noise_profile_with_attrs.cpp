/*
 * Turns a profile with its attributes into one byte string and back. The attributes carry no tags,
 * so the reader depends on taking them in the writer's order and widths: a change in one function
 * needs the same change in the other.
 */
#include "host/tasks/device_noise_profile_with_attrs.h"

#include "engine/profile/files/dnp_file.h"
#include "host/tasks/snapshot_io_p.h"

namespace brelka {
namespace {

constexpr size_t kProfileSnapshotRoom = 4096;

}  // namespace

QByteArray serializeProfileWithAttrs(const DeviceNoiseProfileWithAttrs& profile) {
    using namespace snapshot;
    MemFile file(kProfileSnapshotRoom);
    writeDeviceNoiseProfile(profile.profile, file, /*includeSample=*/true, /*randomKey=*/false);
    // QRect's right and bottom are inclusive: left 10 with width 20 stores right 29, and setCoords
    // takes the edges back in that form.
    writeValue(file, int32_t(profile.sampleArea.left()));
    writeValue(file, int32_t(profile.sampleArea.top()));
    writeValue(file, int32_t(profile.sampleArea.right()));
    writeValue(file, int32_t(profile.sampleArea.bottom()));
    writeValue(file, profile.sampleFrame);
    writeValue(file, profile.sampleChecksum);
    writeValue(file, uint8_t(profile.sampleFlag));
    writeValue(file, profile.origin);
    writeValue(file, uint8_t(profile.notSaved));
    writeName(file, profile.name);
    return fileBytes(file);
}

DeviceNoiseProfileWithAttrs& deserializeProfileWithAttrs(DeviceNoiseProfileWithAttrs& profile,
                                                         const QByteArray& bytes) {
    using namespace snapshot;
    MemFile file = fileOf(bytes);
    bool needsRebuild = false;
    const ProfileReadResult read = readDeviceNoiseProfile(profile.profile, file, needsRebuild);
    // The profile's contents have just been replaced, so a hash computed earlier no longer fits
    // them.
    if (read == ProfileReadResult::Loaded || read == ProfileReadResult::NotRebuildable) {
        profile.profile.invalidateHash();
    }
    // These start values make the null rectangle: its width is -1 - 0 + 1 = 0.
    int32_t left = 0, top = 0, right = -1, bottom = -1;
    readValue(file, left);
    readValue(file, top);
    readValue(file, right);
    readValue(file, bottom);
    profile.sampleArea.setCoords(left, top, right, bottom);
    readValue(file, profile.sampleFrame);
    readValue(file, profile.sampleChecksum);
    uint8_t flag = 0;
    readValue(file, flag);
    profile.sampleFlag = flag != 0;
    readValue(file, profile.origin);
    // Cleared so that the sample flag cannot carry over into notSaved.
    flag = 0;
    readValue(file, flag);
    profile.notSaved = flag != 0;
    profile.name = readName(file);
    return profile;
}

}  // namespace brelka
