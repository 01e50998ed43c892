// Noise-profile building: a sample image (a uniform area of a frame) becomes the noise model
// of the filter instance's current profile, and the sample itself is stored, packed, inside
// the profile so that the model can be built again later.
//
//   instance.setProfile(&profile);
//   if (buildProfile(instance, sample, /*autoFineTune=*/true) == 1) ...   // profile built
//   ...
//   rebuildProfileFromSample(instance, {ImageBitDepth::UInt8, ImageGamma::AsDelivered});
//
// The build works on a private copy of the noise model and writes it back in one piece, and
// only when every analysis succeeded and the job was not cancelled: a failed or cancelled
// build leaves the previous model, matrices and sample in place. Either way the profile's
// filter adjustments return to their defaults and its user value to 0, since a build starts
// the profile's adjustment anew.
#pragma once

#include "engine/core/image_types.h"
#include "engine/core/profile_matrix_set.h"
#include "engine/profile/stage_handle.h"

#include <cstdint>

namespace brelka {

class DeviceNoiseProfile;
class FilterInstance;
class Image;
class JobProgress;

// The six analysis passes of a build: planes 0 to 2 are the sample's channels, planes 3 to 5
// the same pixels in the profile's colour model; noise table k is the analysis of plane k.
inline constexpr int kBuildPlanes = 6;
// Scales of the level analysis of a build.
inline constexpr int kBuildScales = 5;
// A channel whose clipped share exceeds this gets its warning flag.
inline constexpr float kClippedWarningShare = 0.33f;
// rebuildProfileFromSample builds from at most this many pixels on a side of the sample,
// taken from its origin.
inline constexpr int64_t kRebuildSide = 512;

// How an unpacked sample is set up: the sample type it was stored with and the gamma label.
struct SampleImageOptions {
    ImageBitDepth bitDepth = ImageBitDepth::UInt8;
    ImageGamma gamma = ImageGamma::AsDelivered;
};

// Builds the noise model of the instance's current profile from `sample` (three channels, or
// one for a mono image; any sample type). Answers 1 when every analysis succeeded and the
// user did not cancel: the model is then written with `built` 1 (statistics = the channel
// means, clipped-channel warnings, the per-channel deviation blocks, the motion noise floors
// of the sample), the sample is stored in the profile, the size class and the analysed size
// are the sample's, and with `autoFineTune` the matrices are reset and the sample's own
// measurement is written into the band row of each channel's mean. Answers 0 otherwise,
// leaving the model, the matrices and the sample as they were. In every case, also without a
// sample to analyse, the filter adjustments become their defaults and the user value 0.
// Without a current profile nothing happens and the answer is 0. Progress runs from 0 to 1.
int buildProfile(FilterInstance& instance, const Image& sample, bool autoFineTune);

// buildProfile of `profile` (null: none): the job's progress and cancellation, the analysis
// passes on the job threads of `handle`.
int buildNoiseProfile(JobProgress& job, StageHandle handle, DeviceNoiseProfile* profile, const Image& sample,
                      bool autoFineTune);

// Builds the current profile again from the sample it holds: unpacks it with `options`,
// builds from at most its first 512 x 512 pixels, without fine-tuning. Answers the result of
// buildProfile, or 0 (nothing changed) when the profile holds no sample or the sample cannot
// be unpacked with these options.
int rebuildProfileFromSample(FilterInstance& instance, const SampleImageOptions& options);

// rebuildProfileFromSample of `profile` (null: none), built by buildNoiseProfile.
int rebuildNoiseProfile(JobProgress& job, StageHandle handle, DeviceNoiseProfile* profile,
                        const SampleImageOptions& options);

// Builds the instance's current profile again from its sample after a load that asked for
// it (an older profile, loaded with its noise model not built), so that the instance can
// filter: rebuildProfileFromSample with the sample taken as 8-bit and labelled linear when
// the profile's frames were, run while the caller holds the instance's job slot, as every
// job of the instance is. Answers its result (0 without a current profile or sample).
int rebuildLoadedProfile(FilterInstance& instance);

// Restores the profile's sample into `image`: sampleWidth x sampleHeight samples of
// options.bitDepth (the type the sample was stored with), three planes, labelled with
// options.gamma. False, with the image released, when the profile holds no sample, the image
// cannot be allocated or a packed plane is damaged (it ends early or holds a code outside
// the packing model).
bool unpackSample(const DeviceNoiseProfile& profile, Image& image, const SampleImageOptions& options);

// Replaces the profile's sample by the image's three planes, each packed (byte packing of the
// range coder) into a block of exactly its packed size; sets the sample size and invalidates
// the profile's hash. False, with the old sample kept, for an image without planes.
bool storeSample(DeviceNoiseProfile& profile, const Image& image);

// Every row of the three matrices back to level 1.0, weights 1.0, count 0 and no flags.
void resetProfileMatrices(ProfileMatrixSet& matrices);

}  // namespace brelka
