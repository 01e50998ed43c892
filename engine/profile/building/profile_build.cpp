// Noise-profile building, the rebuild from the stored sample and the packing of the sample.
#include "engine/profile/building/profile_build.h"

#include "engine/core/byte_block.h"
#include "engine/core/device_noise_profile.h"
#include "engine/core/image.h"
#include "engine/runtime/byte_pack.h"
#include "engine/runtime/memory_stack.h"
#include "engine/runtime/thread_counts.h"
#include "engine/filter/planes/colour_transforms.h"
#include "engine/filter/motion/motion_noise_floor.h"
#include "engine/filter/noise_analysis/noise_analysis.h"
#include "engine/profile/building/channel_deviation.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/building/noise_analysis_jobs.h"
#include "engine/profile/building/profile_fine_tune.h"
#include "engine/profile/building/sample_area.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace brelka {

namespace {

// Progress after the analysis of the sample's planes, after the model's statistics and at
// the end.
constexpr float kAnalysisProgress = 0.4f;
constexpr float kStatisticsProgress = 0.4f;
constexpr float kWriteProgress = 0.2f;

// The packed form of n bytes is at most about n + n / 40 + 4 bytes (random data: 4 bytes for
// one, 552 for 512, +2.3 % at 4 KiB); this bound leaves room for all of them.
size_t packCapacity(size_t bytes) { return bytes + bytes / 8 + 64; }

// A build starts the profile's adjustment anew: the filter adjustments go back to their
// defaults and the user value to 0, whether the build succeeded or not.
void resetAdjustments(DeviceNoiseProfile& profile) {
    std::copy(std::begin(kFilterDefaults), std::end(kFilterDefaults), profile.filterDefaults);
    profile.userValue = 0;
    profile.invalidateHash();
}

// The six float planes of a build: the sample's channels and the same pixels in the colour
// model.
struct BuildPlanes {
    std::vector<float> storage;
    std::array<float*, kBuildPlanes> plane{};
    BuildPlanes(const Image& sample, int32_t colourModel) {
        const size_t n = static_cast<size_t>(sample.width() * sample.height());
        storage.resize(n * kBuildPlanes);
        for (size_t k = 0; k < kBuildPlanes; ++k) plane[k] = storage.data() + k * n;
        sample.ToFloatPlanes(plane[0], plane[1], plane[2]);
        ForwardColourTransforms[static_cast<size_t>(colourModel)](plane[0], plane[1], plane[2], plane[3], plane[4],
                                                                  plane[5], static_cast<int64_t>(n));
    }
};

// Brightness offset of plane k of a build: the colour differences of the luma models lie
// about 0 on the 0..255 scale.
float brightnessOffset(int plane, int32_t colourModel) {
    return colourModel != ColourModelRGB && (plane == 4 || plane == 5) ? kColourDifferenceOffset : 0.0f;
}

}  // namespace

void resetProfileMatrices(ProfileMatrixSet& matrices) {
    for (ProfileMatrix& matrix : matrices.matrices)
        for (ProfileMatrixRow& row : matrix.rows) row = ProfileMatrixRow();
}

bool storeSample(DeviceNoiseProfile& profile, const Image& image) {
    if (!image.allocated() || image.width() <= 0 || image.height() <= 0) return false;
    const size_t planeBytes = static_cast<size_t>(image.planeBytes());
    ByteBlock work;
    const std::span<uint8_t> buffer = work.allocate(packCapacity(planeBytes));
    std::array<ByteBlock, 3> planes;
    for (int p = 0; p < 3; ++p) {
        const auto* data = static_cast<const uint8_t*>(image.plane(p));
        const size_t packed = packBytes({data, planeBytes}, buffer);
        if (packed == 0) return false;  // cannot happen with the bound above
        planes[static_cast<size_t>(p)].assign(buffer.first(packed));
    }
    return profile.setSample(static_cast<int32_t>(image.width()), static_cast<int32_t>(image.height()),
                             std::move(planes));
}

bool unpackSample(const DeviceNoiseProfile& profile, Image& image, const SampleImageOptions& options) {
    if (!profile.hasSample() || !isValidBitDepth(options.bitDepth)) {
        image.Release();
        return false;
    }
    if (!image.Allocate(profile.sampleWidth(), profile.sampleHeight(), options.bitDepth, false, false, true))
        return false;
    image.LabelGamma(options.gamma);
    const size_t planeBytes = static_cast<size_t>(image.planeBytes());
    for (int p = 0; p < 3; ++p) {
        const CoderError error =
            unpackBytes(profile.samplePlane(p), {static_cast<uint8_t*>(image.plane(p)), planeBytes});
        if (error != CoderError::None) {
            image.Release();
            return false;
        }
    }
    image.InvalidateHashes();
    return true;
}

int buildProfile(FilterInstance& instance, const Image& sample, bool autoFineTune) {
    return buildNoiseProfile(instance, instance.stageHandle(), instance.profile(), sample, autoFineTune);
}

int buildNoiseProfile(JobProgress& job, StageHandle handle, DeviceNoiseProfile* profile, const Image& sample,
                      bool autoFineTune) {
    if (profile == nullptr) return 0;
    job.setProgress(0.0f);
    if (!sample.allocated() || sample.width() <= 0 || sample.height() <= 0) {
        resetAdjustments(*profile);
        return 0;
    }

    // The work copy: the profile is never seen half built.
    auto work = std::make_unique<NoiseModel>(profile->noiseModel);
    const int32_t colourModel = checkedChannelMode(work->channelMode);
    // One scratch stack per analysis pass (the stacks are large: not on the thread's stack).
    const auto stacks = std::make_unique<GrowingMemoryStack[]>(kBuildPlanes);
    estimateMotionNoiseFloor(sample, work->auxBlock, stacks[0]);

    int result = 0;
    {
        BuildPlanes planes(sample, colourModel);
        std::array<NoiseAnalysisPlane, kBuildPlanes> passes;
        for (int k = 0; k < kBuildPlanes; ++k) {
            const auto ki = static_cast<size_t>(k);
            passes[ki] = {planes.plane[ki], sample.width(), sample.height(), &work->tables[k],
                          brightnessOffset(k, colourModel), &stacks[ki]};
        }
        const bool analysed = runNoiseAnalysisJobs(handle, EngineJobKind::FrameNoiseAnalysis,
                                                   kBuildScales, passes, std::max<int64_t>(filterThreads(), 1));
        job.addProgress(kAnalysisProgress);

        // Only a complete analysis replaces the model: a failed pass would leave its table
        // unset, and a cancelled one half measured.
        if (analysed && !job.cancelRequested()) {
            job.addProgress(kStatisticsProgress);
            sample.PlaneMeans(work->statistics[0], work->statistics[1], work->statistics[2]);
            const std::array<float, 3> clipped = sampleClippedFractions(sample);
            for (int c = 0; c < 3; ++c) work->warnings[c] = clipped[static_cast<size_t>(c)] > kClippedWarningShare;
            for (int c = 0; c < 3; ++c)
                channelDeviation(planes.plane[static_cast<size_t>(c)], sample.width(), sample.height(),
                                 work->tables[c], work->channelParams[c], true, stacks[0]);
            result = 1;
        }
    }

    if (result == 1) {
        job.addProgress(kWriteProgress);
        work->built = 1;
        work->sizeClass = checkedSizeClass(static_cast<int32_t>(sizeClassPosition(sample.width(), sample.height())));
        profile->noiseModel = *work;
        if (autoFineTune) {
            resetProfileMatrices(profile->matrices);
            FineTuneMeasurement own;  // the sample against itself: weights and levels 1.0
            for (int c = 0; c < 3; ++c) {
                own.means[c] = work->statistics[c];
                own.flags[c] = work->warnings[c];
            }
            applyFineTune(profile->matrices, own);
        }
        storeSample(*profile, sample);
        profile->analysedWidth = static_cast<int32_t>(sample.width());
        profile->analysedHeight = static_cast<int32_t>(sample.height());
    }
    resetAdjustments(*profile);
    return result;
}

int rebuildProfileFromSample(FilterInstance& instance, const SampleImageOptions& options) {
    return rebuildNoiseProfile(instance, instance.stageHandle(), instance.profile(), options);
}

int rebuildNoiseProfile(JobProgress& job, StageHandle handle, DeviceNoiseProfile* profile,
                        const SampleImageOptions& options) {
    if (profile == nullptr) return 0;
    Image sample;
    if (!unpackSample(*profile, sample, options)) return 0;
    if (sample.width() <= kRebuildSide && sample.height() <= kRebuildSide)
        return buildNoiseProfile(job, handle, profile, sample, false);
    Image area;
    if (!sample.CropConvert(0, 0, std::min(sample.width(), kRebuildSide), std::min(sample.height(), kRebuildSide),
                            area, sample.bitDepth()))
        return 0;
    area.LabelGamma(sample.gamma());
    return buildNoiseProfile(job, handle, profile, area, false);
}

int rebuildLoadedProfile(FilterInstance& instance) {
    const DeviceNoiseProfile* profile = instance.profile();
    if (profile == nullptr || !profile->hasSample()) return 0;
    const SampleImageOptions options{ImageBitDepth::UInt8,
                                     profile->frameLinearGamma != 0 ? ImageGamma::Linear : ImageGamma::AsDelivered};
    instance.acquireJobSlot();
    struct SlotRelease {
        FilterInstance& instance;
        ~SlotRelease() { instance.releaseJobSlot(); }
    } release{instance};
    return rebuildNoiseProfile(instance, instance.stageHandle(), instance.profile(), options);
}

}  // namespace brelka
