// Damaged filter settings reach the engine through instance data and through a preset file:
// NaN, infinities and out-of-range values in every float field a stage reads, and indices
// out of range. Each record filters a noisy frame like the defaults (within 0.5 dB), never
// worse than the noisy input.
#include "host/support/module_support.h"

#include "engine/core/device_noise_profile.h"
#include "engine/core/user_filter_parameters.h"
#include "engine/profile/files/dnp_file.h"
#include "engine/profile/files/kfp_file.h"
#include "tools/host/clip.h"
#include "tools/host/effect_host.h"
#include "tools/host/effect_instance.h"
#include "tools/host/frame_sink.h"
#include "tools/synthetic/camera_noise.h"
#include "tools/synthetic/generic_profile.h"
#include "tools/synthetic/host_frames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace brelka::hosttest {
namespace {

using synthetic::PlanarFrame;

// With a temporal radius of 1 the central frame 1 has a neighbour on both sides, so the three
// frames are just enough.
constexpr int kWidth = 96, kHeight = 80, kFrames = 3, kCentral = 1;
// White noise of sigma 10 in every channel.
constexpr synthetic::CameraNoiseModel kWhiteNoise{10.0f, 0.0f, 1.0f, 0.0f};
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using Damage = std::function<void(UserFilterParameters&)>;
// One test record: `damage` edits a copy of the base settings in place, and `name` labels a
// failure. The preset-file test also builds a folder name from it, so names there must suit a
// path.
struct Row {
    std::string name;
    Damage damage;
};

// The two overloads give a scalar and an array field the same shape, so one loop can damage
// either. The span refers to the field itself, and writing through it changes the settings it came
// from.
std::span<float> floats(float& value) { return {&value, 1}; }
template <size_t N>
std::span<float> floats(float (&values)[N]) {
    return values;
}

// Every float field a stage reads, by name.
struct FloatField {
    // A name and an accessor for one field. The accessor is a plain function pointer, which works
    // because the lambdas made by the macro below capture nothing.
    const char* name;
    std::span<float> (*of)(UserFilterParameters&);
};
// The field is spelled once: `#f` turns it into the label, and `s.f` picks the matching `floats`
// overload by its type.
#define BRELKA_FIELD(f) FloatField{#f, [](UserFilterParameters& s) { return floats(s.f); }}
// A float field added to the settings is not tested until it is listed here; each entry adds five
// rows to `badRows`.
const FloatField kFloatFields[] = {
    BRELKA_FIELD(overallNoiseLevel),   BRELKA_FIELD(bandNoiseLevel),        BRELKA_FIELD(bandReduction),
    BRELKA_FIELD(channelNoiseLevel),   BRELKA_FIELD(channelReduction),      BRELKA_FIELD(dotThreshold),
    BRELKA_FIELD(lineThreshold),       BRELKA_FIELD(artifactBandThreshold), BRELKA_FIELD(edgeSmoothing),
    BRELKA_FIELD(detailChannelAmount), BRELKA_FIELD(detailAmount),          BRELKA_FIELD(detailBandAmount),
    BRELKA_FIELD(channelSharpening),   BRELKA_FIELD(bandSharpening),        BRELKA_FIELD(temporalNoiseLevel),
    BRELKA_FIELD(repeatRate),          BRELKA_FIELD(mixAmount),             BRELKA_FIELD(channelMixAmount),
    BRELKA_FIELD(temporalGamma),       BRELKA_FIELD(jitterThreshold),       BRELKA_FIELD(motionScale),
    BRELKA_FIELD(motionLevelScale),    BRELKA_FIELD(frameFlickerThreshold),
};
#undef BRELKA_FIELD

// Every float field with each kind of bad value, and the indices out of range.
std::vector<Row> badRows() {
    // NaN fails every ordered comparison, so a clamp written with comparisons may let it through.
    // The finite values -1 and 1e6 pass a finiteness test and need a range check instead.
    const std::pair<const char*, float> values[] = {
        {"NaN", kNaN}, {"+inf", kInf}, {"-inf", -kInf}, {"-1", -1.0f}, {"1e6", 1e6f}};
    std::vector<Row> rows;
    for (const FloatField& field : kFloatFields) {
        for (const auto& [text, value] : values) {
            // The accessor and the value are captured by copy, so a row stays valid after the loop
            // variables are gone. An array field gets the bad value in all its elements at once.
            rows.push_back({std::string(field.name) + " " + text, [of = field.of, value](UserFilterParameters& s) {
                                for (float& v : of(s)) v = value;
                            }});
        }
    }
    rows.push_back({"temporalRadius -1", [](UserFilterParameters& s) { s.temporalRadius = -1; }});
    rows.push_back({"temporalRadius 99", [](UserFilterParameters& s) { s.temporalRadius = 99; }});
    rows.push_back({"spatialQualityMode 3", [](UserFilterParameters& s) { s.spatialQualityMode = 3; }});
    rows.push_back({"temporalQualityMode 7", [](UserFilterParameters& s) { s.temporalQualityMode = 7; }});
    rows.push_back({"colourMode -2", [](UserFilterParameters& s) { s.colourMode = -2; }});
    rows.push_back({"sharpeningRange 5", [](UserFilterParameters& s) {
                        for (int32_t& r : s.sharpeningRange) r = 5;
                    }});
    rows.push_back({"repeatRateMode 9", [](UserFilterParameters& s) { s.repeatRateMode = 9; }});
    rows.push_back({"detailMode 200", [](UserFilterParameters& s) { s.detailMode = 200; }});
    rows.push_back({"maskDisplayMode 3", [](UserFilterParameters& s) { s.maskDisplayMode = 3; }});
    return rows;
}

// The defaults with every stage on, so that every field above is read: temporal radius 1,
// mixing with the original, sharpening, edge smoothing and detail enhancement.
UserFilterParameters baseSettings() {
    // Works on a copy of the factory defaults, so each call starts undamaged. A stage left off
    // here would not read its fields, and their rows would pass without testing anything.
    UserFilterParameters s = kFactoryDefaultSettings;
    s.temporalRadius = 1;
    s.mixWithOriginalOn = 1;
    s.sharpeningOn = 1;
    s.edgeSmoothingOn = 1;
    s.detailEnhanceOn = 1;
    return s;
}

// The profile and the frames are built once for the suite and shared through the static accessors;
// the tests only read them. Both render helpers return a PSNR against the same clean central
// frame, so their results compare directly with `noisyPsnr`.
class BadSettings : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        useTemporarySettingsFolder();
        std::string error;
        // The profile is built from the same noise model that is added to the frames below, so it
        // describes their noise.
        ASSERT_TRUE(synthetic::buildGenericProfile(synthetic::ScanKind::Progressive, profile(), error, kWhiteNoise))
            << error;
        for (int k = 0; k < kFrames; ++k) {
            PlanarFrame scene = synthetic::testScene(kWidth, kHeight, k);
            // The seed differs per frame (500, 501, 502), which keeps the noise of neighbouring
            // frames from being the same pattern.
            noisy().push_back(synthetic::toHostFrame(synthetic::addCameraNoise(scene, kWhiteNoise, 500 + uint64_t(k))));
            // Must stay after the noise is added: the noise goes onto the unquantised scene, and
            // only then does the scene become the quantised reference.
            synthetic::quantise(scene);
            clean().push_back(std::move(scene));
        }
    }

    static DeviceNoiseProfile& profile() {
        static DeviceNoiseProfile p;
        return p;
    }
    static std::vector<standin::Frame>& noisy() {
        static std::vector<standin::Frame> frames;
        return frames;
    }
    static std::vector<PlanarFrame>& clean() {
        static std::vector<PlanarFrame> frames;
        return frames;
    }
    static double noisyPsnr() { return synthetic::psnr(synthetic::fromHostFrame(noisy()[kCentral]), clean()[kCentral]); }
    static double psnrOf(const standin::Frame& frame) {
        return synthetic::psnr(synthetic::fromHostFrame(frame), clean()[kCentral]);
    }

    // Renders the central frame once per record through the module in this process, each
    // record restored from its instance data; answers the PSNR of each against the clean frame.
    static std::vector<double> renderFromInstanceData(const std::vector<UserFilterParameters>& records) {
        standin::MemoryClip clip(noisy());
        standin::Host host;
        host.loadModule(modulePath());
        EXPECT_TRUE(host.globalSetup().ok());
        EXPECT_TRUE(host.paramsSetup().ok());
        std::vector<double> results;
        for (const UserFilterParameters& record : records) {
            // A new instance per record keeps the settings of one record out of the next, while
            // the module is loaded and set up just once for all.
            std::unique_ptr<standin::EffectInstance> instance = host.createInstance(clip, standin::ClipTiming{});
            EXPECT_TRUE(instance->resetup(synthetic::instanceRecord(profile(), record)).ok());
            standin::Frame out(instance->outputWidth(), instance->outputHeight(), 8, false);
            const standin::CommandOutcome outcome = instance->render(kCentral, 0, &out);
            // gtest's ASSERT macros cannot be used in a function that returns a value. A failed
            // render is therefore reported and still adds a result, which keeps the results in
            // step with the records.
            EXPECT_TRUE(outcome.ok()) << outcome.error << " " << outcome.message;
            results.push_back(psnrOf(out));
            EXPECT_TRUE(instance->setdown().ok());
        }
        EXPECT_TRUE(host.globalSetdown().ok());
        host.unloadModule();
        // Checked after the unload, so problems noted during teardown count too. Issues of lower
        // severity do not fail the test.
        for (const standin::Issue& issue : host.issues()) EXPECT_NE(issue.severity, standin::Severity::Error) << issue.text;
        return results;
    }

    // Renders the central frame in brelka-host with `record` as the default preset file of
    // the preferences and the profile as their default profile file, as a new instance
    // takes them; answers the PSNR against the clean frame (-1 when the run failed).
    static double renderFromPresetFile(const UserFilterParameters& record, const std::string& name) {
        const std::string folder = freshFolder("preset-" + name);
        const std::string input = folder + "/clip", output = folder + "/out";
        std::filesystem::create_directories(input);
        // All frames are written although only the central one is rendered, because the temporal
        // stage reads its neighbours.
        for (int k = 0; k < kFrames; ++k) {
            char file[32];
            std::snprintf(file, sizeof file, "/frame_%03d.png", k);
            standin::writeImageFile(input + file, noisy()[size_t(k)]);
        }
        const std::string profilePath = folder + "/white.dnp", presetPath = folder + "/damaged.kfp";
        EXPECT_EQ(saveDeviceNoiseProfileFile(profile(), profilePath.c_str(), true), StoreResult::Stored);
        EXPECT_EQ(saveFilterPresetFile(record, presetPath.c_str()), StoreResult::Stored);
        // The stream is a temporary that closes at the end of this statement, so the settings are
        // on disk before the host program starts.
        std::ofstream(folder + "/Settings.ini") << "[General]\nDefProfileMethod=3\nDefaultNoiseProfile=" << profilePath
                                                << "\nDefPresetMethod=1\nDefaultPreset=" << presetPath << "\n";
        const ProgramRun run = runHost({"--input", input, "--output", output, "--frames", std::to_string(kCentral),
                                        "--quiet"},
                                       folder);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        if (run.exitCode != 0) return -1.0;
        // The number in this name is `kCentral` written out; the two must change together.
        return psnrOf(standin::readImageFile(output + "/frame_001.png", 8));
    }
};

TEST_F(BadSettings, ThroughInstanceDataEveryRecordFiltersLikeTheDefaults) {
    const std::vector<Row> rows = badRows();
    // The undamaged settings go first, so `psnr[0]` is the reference and row i has its result at
    // `psnr[i + 1]`.
    std::vector<UserFilterParameters> records{baseSettings()};
    for (const Row& row : rows) {
        UserFilterParameters s = baseSettings();
        row.damage(s);
        records.push_back(s);
    }
    const std::vector<double> psnr = renderFromInstanceData(records);
    // Has to stop the test on a mismatch, since the loop below indexes by row.
    ASSERT_EQ(psnr.size(), records.size());
    const double noisyDb = noisyPsnr(), defaultDb = psnr[0];
    // Without this check a filter that did nothing would pass: every record would then match the
    // defaults and equal the noisy input.
    EXPECT_GT(defaultDb, noisyDb + 2.0) << "the defaults filter the frame";
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_NEAR(psnr[i + 1], defaultDb, 0.5) << rows[i].name;
        EXPECT_GE(psnr[i + 1], noisyDb) << rows[i].name;
    }
}

TEST_F(BadSettings, ThroughAPresetFileARecordFiltersLikeTheDefaults) {
    // Each row costs a run of the host program, so this is a small selection: NaN, both
    // infinities, a huge finite value and an index out of range.
    const Row rows[] = {
        {"nan-mix", [](UserFilterParameters& s) { s.mixAmount = kNaN; }},
        {"inf-noise-level", [](UserFilterParameters& s) { s.overallNoiseLevel = kInf; }},
        {"negative-gamma", [](UserFilterParameters& s) { s.temporalGamma = -kInf; }},
        {"huge-motion-scale", [](UserFilterParameters& s) { s.motionScale = 1e6f; }},
        {"radius-99", [](UserFilterParameters& s) { s.temporalRadius = 99; }},
    };
    const double noisyDb = noisyPsnr();
    // The reference takes the same route through files as the damaged records, so a difference in
    // dB comes from the damage and not from the route.
    const double defaultDb = renderFromPresetFile(baseSettings(), "defaults");
    EXPECT_GT(defaultDb, noisyDb + 2.0) << "the defaults filter the frame";
    for (const Row& row : rows) {
        UserFilterParameters s = baseSettings();
        row.damage(s);
        const double db = renderFromPresetFile(s, row.name);
        EXPECT_NEAR(db, defaultDb, 0.5) << row.name;
        EXPECT_GE(db, noisyDb) << row.name;
    }
}

}  // namespace
}  // namespace brelka::hosttest
