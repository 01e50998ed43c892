// The synthetic camera's frames in the host stand-in: conversions between planar frames and
// the stand-in's frames, and the stored instance record that makes a new instance filter
// with a given profile and settings (as a project opened in a host would).
#pragma once

#include "engine/core/user_filter_parameters.h"
#include "tools/host/frame.h"
#include "tools/synthetic/camera_noise.h"

#include <cstdint>
#include <vector>

namespace brelka {
class DeviceNoiseProfile;
}

namespace brelka::synthetic {

// An opaque 8-bit frame of the planar frame's whole values.
standin::Frame toHostFrame(const PlanarFrame& frame);
// The red, green and blue of a frame on the 8-bit scale (16-bit frames are scaled).
PlanarFrame fromHostFrame(const standin::Frame& frame);

// The bytes of an instance record holding `profile` and `settings`.
std::vector<uint8_t> instanceRecord(const DeviceNoiseProfile& profile, const UserFilterParameters& settings);

}  // namespace brelka::synthetic
