// The generic noise profiles: profiles built by the engine's own profile builder from flat
// samples of the synthetic camera (camera_noise.h), one for progressive video and one for
// interlaced video, whose sample is one field of an interlaced frame.
#pragma once

#include "tools/synthetic/camera_noise.h"

#include <string>

namespace brelka {
class DeviceNoiseProfile;
}

namespace brelka::synthetic {

enum class ScanKind { Progressive, Interlaced };

// The side of the square flat sample the profiles are built from (the largest sample a
// profile file stores).
inline constexpr int32_t kGenericSampleSide = 512;

// The file names of the two profiles, as the application's resources name them.
const char* genericProfileFileName(ScanKind scan);

// The flat sample of a generic profile: a grey ramp with the camera's noise; for interlaced
// video one field of a frame of twice the height.
PlanarFrame genericProfileSample(ScanKind scan, const CameraNoiseModel& model = kGenericCameraModel);

// Builds the generic profile into `profile`: the builder's noise model of the flat sample,
// the sample itself, the scan of the source frame and the texts. False when the build
// failed (the reason is in `error`).
bool buildGenericProfile(ScanKind scan, DeviceNoiseProfile& profile, std::string& error,
                         const CameraNoiseModel& model = kGenericCameraModel);

}  // namespace brelka::synthetic
