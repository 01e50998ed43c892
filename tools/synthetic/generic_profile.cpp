/*
 * Turns a noisy grey ramp into a finished noise profile. The ramp is drawn for the requested scan,
 * converted to an 8-bit engine image and handed to the profile builder, which works on the
 * caller's profile. Only after a successful build are the source frame, texts and hash state set.
 * Fixed seeds make the sample repeatable for a given model.
 */
#include "tools/synthetic/generic_profile.h"

#include "engine/core/device_noise_profile.h"
#include "engine/core/image.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/building/profile_build.h"

#include <cmath>

namespace brelka::synthetic {

namespace {

// Seeds of the two samples: fixed, so the build writes the same profiles every time.
constexpr uint64_t kProgressiveSeed = 0x5EED0001;
constexpr uint64_t kInterlacedSeed = 0x5EED0002;

// The samples must already lie in 0..255, as addCameraNoise leaves them, because the cast to
// uint8_t does not clip. False means the image could not be allocated.
bool toImage(const PlanarFrame& frame, Image& image) {
    if (!image.Allocate(frame.width, frame.height, ImageBitDepth::UInt8, /*mono=*/false, false, /*mayFail=*/true)) {
        return false;
    }
    for (int p = 0; p < 3; ++p) {
        uint8_t* out = image.planeAs<uint8_t>(p);
        for (size_t i = 0; i < frame.planes[p].size(); ++i) out[i] = uint8_t(std::lround(frame.planes[p][i]));
    }
    image.LabelField(ImageField::Whole);
    // The planes were written directly, so hashes are dropped here; buildGenericProfile later
    // reads the content hash of this image.
    image.InvalidateHashes();
    return true;
}

}  // namespace

const char* genericProfileFileName(ScanKind scan) {
    return scan == ScanKind::Interlaced ? "Generic profile (interlaced).dnp" : "Generic profile (progressive).dnp";
}

PlanarFrame genericProfileSample(ScanKind scan, const CameraNoiseModel& model) {
    const PlanarFrame flat = flatRamp(kGenericSampleSide, kGenericSampleSide);
    return scan == ScanKind::Interlaced ? addCameraNoise(flat, model, kInterlacedSeed, /*rowStep=*/2)
                                        : addCameraNoise(flat, model, kProgressiveSeed, /*rowStep=*/1);
}

bool buildGenericProfile(ScanKind scan, DeviceNoiseProfile& profile, std::string& error, const CameraNoiseModel& model) {
    Image sample;
    if (!toImage(genericProfileSample(scan, model), sample)) {
        error = "no memory for the sample";
        return false;
    }

    // Anything the caller's profile held is cleared before the build. If the sample cannot be
    // allocated the profile is still untouched, but after a failed build its contents should not
    // be used.
    profile = DeviceNoiseProfile();
    FilterInstance builder;
    builder.setProfile(&profile);
    if (buildProfile(builder, sample, /*autoFineTune=*/true) != 1) {
        error = "the profile builder failed on the sample";
        return false;
    }

    // The sample stands for a field of interlaced video, or a whole progressive frame.
    SourceFrameInfo frame;
    frame.contentHash = sample.ContentHash();
    frame.fieldMode = scan == ScanKind::Interlaced ? int32_t(ImageField::Upper) : int32_t(ImageField::Whole);
    frame.width = int32_t(sample.width());
    frame.height = int32_t(sample.height());
    profile.setSourceFrame(frame, /*describeAsUnspecified=*/false);
    profile.setDeviceText("Generic camera");
    profile.setDescription(scan == ScanKind::Interlaced ? "Generic profile (interlaced)" : "Generic profile (progressive)");
    // The setters above change the profile after it was built, so its hash is invalidated last.
    profile.invalidateHash();
    return true;
}

}  // namespace brelka::synthetic
