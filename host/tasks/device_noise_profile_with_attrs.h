// The device noise profile as the editor's variants and histories keep it: the engine's
// profile with the attributes of where its sample came from and a name, and the snapshot
// bytes the undo history stores of it.
#pragma once

#include "engine/core/device_noise_profile.h"

#include <QByteArray>
#include <QRect>
#include <QString>

#include <cstdint>

namespace brelka {

struct DeviceNoiseProfileWithAttrs {
    DeviceNoiseProfile profile;
    // The sample's area in the frame (null: 0, 0, -1, -1), its frame number, the checksum of
    // that frame and whether a sample was taken.
    QRect sampleArea;
    int64_t sampleFrame = -1;
    uint64_t sampleChecksum = 0;
    bool sampleFlag = false;
    // Where the profile came from.
    int32_t origin = 2;
    bool notSaved = false;
    QString name;
};

// The snapshot: the profile in the profile writer's memory form (sample included, the
// default scramble key, so that two snapshots of one profile are byte-identical), then the
// attributes as they lie in memory: the sample area (four 32-bit values: left, top, right,
// bottom), sample frame (8 bytes), sample checksum (8), sample flag (1), origin (4),
// not-saved flag (1), and the name as a 64-bit byte count and its UTF-8 bytes.
QByteArray serializeProfileWithAttrs(const DeviceNoiseProfileWithAttrs& profile);
// Overwrites `profile` from a snapshot made by serializeProfileWithAttrs in this process;
// answers `profile`.
DeviceNoiseProfileWithAttrs& deserializeProfileWithAttrs(DeviceNoiseProfileWithAttrs& profile,
                                                         const QByteArray& bytes);

}  // namespace brelka
