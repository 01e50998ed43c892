/*
 * Converts between planar float frames and interleaved four-byte host pixels, and packs a profile
 * with filter settings into an instance record. Going to the host rounds, clips and adds opaque
 * alpha; coming back drops alpha and returns to the 0..255 scale.
 */
#include "tools/synthetic/host_frames.h"

#include "engine/core/device_noise_profile.h"
#include "host/instance_record.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace brelka::synthetic {

standin::Frame toHostFrame(const PlanarFrame& planar) {
    standin::Frame frame(planar.width, planar.height, 8, false);
    for (int32_t y = 0; y < planar.height; ++y) {
        uint8_t* row = frame.row(y);
        for (int32_t x = 0; x < planar.width; ++x) {
            // lround answers a long, hence the long bounds. Clipping comes before the cast, which
            // would otherwise wrap: 256 would become 0.
            for (int c = 0; c < 3; ++c) row[4 * x + c] = uint8_t(std::clamp(std::lround(planar.at(c, x, y)), 0L, 255L));
            row[4 * x + 3] = 255;
        }
    }
    return frame;
}

PlanarFrame fromHostFrame(const standin::Frame& frame) {
    PlanarFrame planar(frame.width, frame.height);
    if (frame.bits == 8) {
        // An 8-bit sample scaled to 0..1 and back rounds to itself: the sample as it is.
        for (int32_t y = 0; y < frame.height; ++y) {
            const uint8_t* row = frame.row(y);
            for (int c = 0; c < 3; ++c) {
                for (int32_t x = 0; x < frame.width; ++x) planar.at(c, x, y) = float(row[4 * x + c]);
            }
        }
        return planar;
    }
    for (int32_t y = 0; y < frame.height; ++y) {
        for (int32_t x = 0; x < frame.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                // Deeper samples arrive as 0..1 and keep their fraction: 0.5 becomes 127.5.
                const double v = frame.sample(x, y, c) * 255.0;
                planar.at(c, x, y) = float(frame.bits == 8 ? std::nearbyint(v) : v);
            }
        }
    }
    return planar;
}

std::vector<uint8_t> instanceRecord(const DeviceNoiseProfile& profile, const UserFilterParameters& settings) {
    std::vector<uint8_t> record(kRecordSize, 0);
    // The fixed-size span needs exactly kRecordSize bytes, which the vector above guarantees. The
    // record is cleared as a new one before the profile, settings and names are written into it.
    const std::span<uint8_t, kRecordSize> bytes(record.data(), kRecordSize);
    clearNewRecord(bytes);
    writeRecord(bytes, profile, settings, profile.description(), "default");
    return record;
}

}  // namespace brelka::synthetic
