// The generic profiles: what the profile builder makes of the synthetic camera's flat
// samples, and what the plug-in module does with such a profile on a noisy clip of the same
// camera, rendered in the stand-in host in this process.
#include "tools/synthetic/generic_profile.h"

#include "engine/core/device_noise_profile.h"
#include "engine/filter/noise_analysis/noise_analysis.h"
#include "engine/profile/files/default_filter_settings.h"
#include "engine/profile/files/dnp_file.h"
#include "tools/host/clip.h"
#include "tools/host/effect_host.h"
#include "tools/host/effect_instance.h"
#include "tools/synthetic/host_frames.h"
#include "support/process_temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace brelka::synthetic {
namespace {

namespace api = platform::hostapi;
namespace ai = analysis_index;

DeviceNoiseProfile built(ScanKind scan) {
    DeviceNoiseProfile p;
    std::string error;
    EXPECT_TRUE(buildGenericProfile(scan, p, error)) << error;
    return p;
}

// Each profile is built once per test process, when a test first needs it.
const DeviceNoiseProfile& genericProfile(ScanKind scan) {
    if (scan == ScanKind::Interlaced) {
        static const DeviceNoiseProfile interlaced = built(ScanKind::Interlaced);
        return interlaced;
    }
    static const DeviceNoiseProfile progressive = built(ScanKind::Progressive);
    return progressive;
}

// The finest band's noise of a channel at brightness level j (16 j .. 16 j + 15).
float curve(const DeviceNoiseProfile& p, int channel, int level) {
    return p.noiseModel.tables[channel].analysis[ai::curve(0, level)];
}

TEST(GenericProfile, IsBuiltFromItsFlatSampleAndDescribesItsScan) {
    for (ScanKind scan : {ScanKind::Progressive, ScanKind::Interlaced}) {
        const DeviceNoiseProfile& p = genericProfile(scan);
        EXPECT_EQ(p.noiseModel.built, 1);
        EXPECT_TRUE(p.hasSample());
        EXPECT_EQ(p.sampleWidth(), kGenericSampleSide);
        EXPECT_EQ(p.sampleHeight(), kGenericSampleSide);
        EXPECT_EQ(p.frameFieldMode, scan == ScanKind::Interlaced ? 1 : 0);
        EXPECT_STREQ(p.description(), scan == ScanKind::Interlaced ? "Generic profile (interlaced)"
                                                                  : "Generic profile (progressive)");
        // The file form keeps all of it.
        const ByteBlock bytes = serializeDeviceNoiseProfile(p, true);
        DeviceNoiseProfile loaded;
        bool rebuild = true;
        ASSERT_EQ(loadDeviceNoiseProfileMemory(loaded, bytes.bytes(), rebuild), ProfileReadResult::Loaded);
        EXPECT_FALSE(rebuild);
        EXPECT_EQ(loaded.contentHash(), p.contentHash());
    }
}

TEST(GenericProfile, NoiseRisesWithBrightnessAndChromaMakesBlueTheNoisiest) {
    const DeviceNoiseProfile& p = genericProfile(ScanKind::Progressive);
    const CameraNoiseModel& m = kGenericCameraModel;
    // Levels 2 and 13 hold the ramp's brightness of about 40 and 216.
    const double expectedRise = m.lumaSigma(216) / m.lumaSigma(40);
    for (int c = 0; c < 3; ++c) {
        ASSERT_GT(curve(p, c, 2), 0.0f) << c;
        EXPECT_NEAR(curve(p, c, 13) / curve(p, c, 2) / expectedRise, 1.0, 0.15) << "channel " << c;
    }
    // Blue over green at mid grey, as the model's colour differences give it.
    const double sy = m.lumaSigma(128), sc = m.chromaFactor * sy;
    const double blue = std::sqrt(sy * sy + 1.772 * 1.772 * sc * sc);
    const double green = std::sqrt(sy * sy + (0.344136 * 0.344136 + 0.714136 * 0.714136) * sc * sc);
    EXPECT_NEAR(curve(p, 2, 8) / curve(p, 1, 8) / (blue / green), 1.0, 0.15);
    EXPECT_GT(curve(p, 0, 8), curve(p, 1, 8));
}

TEST(GenericProfile, TheInterlacedProfileSeesTheFieldsWeakerRowCorrelation) {
    // A field's rows are two sensor rows apart, so the smoothing that joins neighbouring rows
    // is gone from it: more of its noise lies in the finest band.
    const DeviceNoiseProfile& progressive = genericProfile(ScanKind::Progressive);
    const DeviceNoiseProfile& interlaced = genericProfile(ScanKind::Interlaced);
    for (int c = 0; c < 3; ++c) {
        EXPECT_GT(curve(interlaced, c, 8), 1.04f * curve(progressive, c, 8)) << c;
    }
}

// ---- the profile at work -------------------------------------------------------------------

class GenericRender : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static const test::ProcessTempFolder folder("brelka-synthetic-tests");
        setenv("Ts5PR_QX_PATH", folder.path().c_str(), 1);
    }

    struct Result {
        double noisy = 0;
        double filtered = 0;
    };

    // Renders a noisy clip of the synthetic camera through the module with the generic
    // profile and the default settings at `radius`, and answers the mean PSNR of the input
    // and of the output against the clean frames.
    static Result render(api::PixelFormat format, int32_t radius) {
        constexpr int kFrames = 7, kWidth = 192, kHeight = 128;
        std::vector<PlanarFrame> clean;
        std::vector<standin::Frame> noisy;
        for (int k = 0; k < kFrames; ++k) {
            PlanarFrame scene = testScene(kWidth, kHeight, k);
            noisy.push_back(toHostFrame(addCameraNoise(scene, kGenericCameraModel, 100 + uint64_t(k))));
            quantise(scene);
            clean.push_back(std::move(scene));
        }
        standin::MemoryClip clip(noisy);
        standin::HostConfig config;
        config.renderFormat = format;
        standin::Host host(config);
        host.loadModule(BRELKA_MODULE_PATH);
        EXPECT_TRUE(host.globalSetup().ok());
        EXPECT_TRUE(host.paramsSetup().ok());

        UserFilterParameters settings = defaultFilterSettings().settings;
        settings.temporalFilterOn = radius > 0;
        if (radius > 0) settings.temporalRadius = radius;
        Result result;
        {
            std::unique_ptr<standin::EffectInstance> instance = host.createInstance(clip, standin::ClipTiming{});
            EXPECT_TRUE(instance->resetup(instanceRecord(genericProfile(ScanKind::Progressive), settings)).ok());
            for (int k = 0; k < kFrames; ++k) {
                standin::Frame out(instance->outputWidth(), instance->outputHeight(), 8, false);
                const standin::CommandOutcome outcome = instance->render(k, 0, &out);
                EXPECT_TRUE(outcome.ok()) << outcome.error << " " << outcome.message;
                result.noisy += psnr(fromHostFrame(noisy[size_t(k)]), clean[size_t(k)]) / kFrames;
                result.filtered += psnr(fromHostFrame(out), clean[size_t(k)]) / kFrames;
            }
            EXPECT_TRUE(instance->setdown().ok());
        }
        EXPECT_TRUE(host.globalSetdown().ok());
        host.unloadModule();
        for (const standin::Issue& issue : host.issues()) EXPECT_NE(issue.severity, standin::Severity::Error) << issue.text;
        return result;
    }
};

TEST_F(GenericRender, EightBitAndFloatClipsGainClearly) {
    struct Case {
        api::PixelFormat format;
        int32_t radius;
    } cases[] = {{api::kPixelFormatArgb8, 2}, {api::kPixelFormatArgbFloat, 1}, {api::kPixelFormatArgb8, 0}};
    for (const Case& c : cases) {
        const Result r = render(c.format, c.radius);
        EXPECT_GT(r.filtered, r.noisy + 4.0) << "format " << std::hex << c.format << std::dec << " radius " << c.radius
                                             << ": " << r.noisy << " dB -> " << r.filtered << " dB";
    }
}

}  // namespace
}  // namespace brelka::synthetic
