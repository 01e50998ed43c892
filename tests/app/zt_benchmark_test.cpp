// The plug-in's benchmark: its texts, frame-size choices, run counts and configuration key;
// the test pattern and the sliding window of a job; real measurements through the engine's
// render job on small frames, a stop inside a measurement and frames that cannot be had.
#include "app/zt_benchmark.h"

#include "engine/core/image.h"
#include "engine/profile/filter_instance.h"
#include "engine/runtime/render_hook.h"
#include "engine/runtime/thread_counts.h"
#include "support/fake_gpu_layer.h"
#include "support/test_benchmark.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace brelka {
namespace {

using test::ScopedGpuLayer;

// Copies of a frame's colour planes, to compare pixels before and after a run.
std::vector<std::vector<uint8_t>> planeBytes(const Image& frame) {
    // The bytes are copied out, so a later run that writes to the frame does not change what was
    // saved.
    std::vector<std::vector<uint8_t>> planes;
    for (int p = 0; p < frame.colourPlaneCount(); ++p) {
        const auto* bytes = static_cast<const uint8_t*>(frame.plane(p));
        planes.emplace_back(bytes, bytes + frame.planeBytes());
    }
    return planes;
}

// ---- texts --------------------------------------------------------------------------------

TEST(ZtBenchmarkTexts, SpeedTextKeepsThreeDigitsBelowAThousandAndWholeFramesAbove) {
    // Below 1000 the speed has three significant digits, so 12.345 becomes 12.3. 999.7 is still
    // below the limit, rounds to 1000 and then needs the exponent form to fit three digits. From
    // 1000 on the speed is rounded to whole frames and written out in full.
    const std::pair<float, const char*> cases[] = {
        {12.345f, "12.3 frames/sec"},   {1234.6f, "1235 frames/sec"}, {12345.6f, "12346 frames/sec"},
        {999.7f, "1e+03 frames/sec"},   {0.0f, "0 frames/sec"},       {123456.7f, "123457 frames/sec"},
        {1.5f, "1.5 frames/sec"},
    };
    for (const auto& [speed, text] : cases) EXPECT_EQ(ZtBenchmark::formatSpeed(speed), text) << speed;
    ZtBenchmark benchmark(1, true);
    EXPECT_EQ(benchmark.speedText(25.0f), "25 frames/sec");
}

TEST(ZtBenchmarkTexts, ResultTextNamesTheFormatAndTheRadiusOfAnActiveTemporalFilter) {
    ZtBenchmark benchmark(1, true);
    benchmark.setFrameSize(1920, 1080);
    benchmark.setInterlaced(true);
    // The setter takes an index: 0 stands for 8 bits, 1 for 16 and 2 for 32. The static
    // resultText() further down takes the number of bits itself.
    benchmark.setBitDepth(1);
    UserFilterParameters settings = kFactoryDefaultSettings;
    settings.temporalFilterOn = 1;
    settings.temporalRadius = 2;
    benchmark.setFilterSettings(settings);
    EXPECT_EQ(benchmark.resultText("25 frames/sec"), "25 frames/sec (1920x1080 i, 16 bits, radius: 2)");

    // The radius in the settings is still 2, but a temporal filter that is off is reported as
    // radius 0.
    settings.temporalFilterOn = 0;
    benchmark.setFilterSettings(settings);
    benchmark.setInterlaced(false);
    benchmark.setBitDepth(2);
    EXPECT_EQ(benchmark.resultText("3 frames/sec"), "3 frames/sec (1920x1080 p, 32 bits, radius: 0)");
    // The static form uses nothing of the benchmark above; the size, scan, bits and radius all
    // come from the arguments.
    EXPECT_EQ(ZtBenchmark::resultText("7 frames/sec", 8888, 8888, false, 8, 5),
              "7 frames/sec (8888x8888 p, 8 bits, radius: 5)");
}

TEST(ZtBenchmarkTexts, FrameSizeChoicesPlaceTheRequestedSizeAmongTheStandardOnes) {
    struct Case {
        int64_t width, height;
        std::vector<int64_t> sizes;
        int position;
    };
    // The sizes are a flat list of width and height pairs, and the position is the index of the
    // requested width in that list. 1440x1080 becomes the third pair, so its position is 4. A
    // standard size is not listed twice, and a width or height that is not positive adds no pair
    // and gives -1.
    const Case cases[] = {
        {1440, 1080, {720, 576, 1280, 720, 1440, 1080, 1920, 1080, 3840, 2160}, 4},
        {1920, 1080, {720, 576, 1280, 720, 1920, 1080, 3840, 2160}, 4},
        {4096, 2160, {720, 576, 1280, 720, 1920, 1080, 3840, 2160, 4096, 2160}, 8},
        {1920, 1200, {720, 576, 1280, 720, 1920, 1080, 1920, 1200, 3840, 2160}, 6},
        {640, 480, {640, 480, 720, 576, 1280, 720, 1920, 1080, 3840, 2160}, 0},
        {0, 0, {720, 576, 1280, 720, 1920, 1080, 3840, 2160}, -1},
        {1920, -1, {720, 576, 1280, 720, 1920, 1080, 3840, 2160}, -1},
    };
    for (const Case& c : cases) {
        // The old contents show that the list is replaced and not appended to, and that the
        // position is written even when no size was requested.
        std::vector<int64_t> sizes = {1, 2, 3};
        int position = 99;
        ZtBenchmark::frameSizeChoices(c.width, c.height, sizes, position);
        EXPECT_EQ(sizes, c.sizes) << c.width << "x" << c.height;
        EXPECT_EQ(position, c.position) << c.width << "x" << c.height;
    }
}

TEST(ZtBenchmarkFormat, ClipFormatDoublesASingleFieldAndSettersRefuseNothingWhileIdle) {
    struct Case {
        ImageBitDepth depth;
        int64_t width, height;
        ImageField field;
        int64_t frameHeight;
        bool interlaced;
    };
    // An upper or lower field holds half the lines, so 540 becomes a frame height of 1080. A
    // separated image already holds both fields and keeps its 576 lines, yet it counts as
    // interlaced too.
    const Case cases[] = {
        {ImageBitDepth::UInt16, 1920, 540, ImageField::Upper, 1080, true},
        {ImageBitDepth::UInt8, 1920, 540, ImageField::Lower, 1080, true},
        {ImageBitDepth::Float, 1280, 720, ImageField::Whole, 720, false},
        {ImageBitDepth::UInt8, 720, 576, ImageField::Separated, 576, true},
    };
    for (const Case& c : cases) {
        Image image;
        ASSERT_TRUE(image.Allocate(c.width, c.height, c.depth, false));
        image.LabelField(c.field);
        ZtBenchmark benchmark(1, true);
        benchmark.setClipFormat(image);
        // The enum values serve directly as the depth index of the benchmark, so renumbering them
        // would break this.
        EXPECT_EQ(benchmark.bitDepth(), static_cast<int>(c.depth));
        EXPECT_EQ(benchmark.frameWidth(), c.width);
        EXPECT_EQ(benchmark.frameHeight(), c.frameHeight);
        EXPECT_EQ(benchmark.interlaced(), c.interlaced);
    }
}

TEST(ZtBenchmarkFormat, ConfigurationKeyFollowsSizeAndScanButNotTheBitDepth) {
    ZtBenchmark benchmark(1, true);
    benchmark.setFrameSize(1920, 1080);
    benchmark.setBitDepth(0);
    const uint64_t eightBit = benchmark.configurationKey();
    benchmark.setBitDepth(2);
    // Speeds measured at different bit depths fall under one key, so a change of depth alone must
    // leave it as it was.
    EXPECT_EQ(benchmark.configurationKey(), eightBit);
    benchmark.setFrameSize(1280, 720);
    EXPECT_NE(benchmark.configurationKey(), eightBit);
    benchmark.setFrameSize(1920, 1080);
    benchmark.setInterlaced(true);
    EXPECT_NE(benchmark.configurationKey(), eightBit);
    benchmark.setInterlaced(false);
    // Going back to the first size and scan gives the first key again: it is worked out from the
    // present values and does not count changes.
    EXPECT_EQ(benchmark.configurationKey(), eightBit);
}

TEST(ZtBenchmarkFormat, RunCountsLeaveOutTheWarmUpOfTheCombination) {
    ScopedGpuLayer layer({{"A", 1, 1}, {"B", 1, 2}});
    ZtBenchmark benchmark(1, true);
    benchmark.setMaxThreads(2);
    struct Case {
        int devices;
        bool onlyGpu;
        int64_t warmUp, total;
    };
    // The total is the warm-up plus 3 measured runs. The warm-up is 1 run for the CPU alone, 2 for
    // a single device alone and 7 for a mix or for several devices, which gives totals of 4, 5 and
    // 10.
    const Case cases[] = {{0, false, 1, 4}, {1, true, 2, 5}, {1, false, 7, 10}, {2, true, 7, 10}, {2, false, 7, 10}};
    for (const Case& c : cases) {
        // The selection starts as a copy of the layer's, so the cases do not change the shared
        // one. The use flags and the count must agree, hence both are set.
        GPUDeviceSelection selection = layer->active;
        for (int d = 0; d < c.devices; ++d) selection.use[static_cast<size_t>(d)] = 1;
        selection.count = c.devices;
        selection.useOnlyGPU = c.onlyGpu ? 1 : 0;
        EXPECT_EQ(benchmark.warmUpRuns(selection), c.warmUp) << c.devices << " " << c.onlyGpu;
        EXPECT_EQ(benchmark.totalRuns(selection), c.total) << c.devices << " " << c.onlyGpu;
    }
    // A whole search of two CPUs and the two devices: 1 and 2 threads (4 runs each), A and B
    // alone (5 each), A and B together and each with 2 CPU threads (10 each).
    EXPECT_EQ(benchmark.countRuns(kBenchmarkAll, false), 4 + 4 + 5 + 5 + 10 + 10 + 10);
    // With the CPU alone there is one combination for 1 thread and one for 2, at 4 runs each.
    EXPECT_EQ(benchmark.countRuns(kBenchmarkCpuOnly, false), 8);
}

// ---- the settings description -----------------------------------------------------------

class SettingsDescription : public ::testing::Test {
protected:
    SettingsDescription() {
        benchmark.setFrameSize(1920, 1080);
        benchmark.setBitDepth(0);
    }
    // The settings and the rich-text switch stay in the benchmark after the call, so later calls
    // in the same test still work with them.
    std::string describe(const UserFilterParameters& settings, bool rich, bool full, bool brief) {
        benchmark.setFilterSettings(settings);
        benchmark.setRichText(rich);
        return benchmark.settingsDescription(full, brief);
    }

    ZtBenchmark benchmark{1, true};
};

TEST_F(SettingsDescription, BriefPlainTextWithTheSpatialFilterOff) {
    UserFilterParameters s = kFactoryDefaultSettings;
    s.spatialFilterOn = 0;
    s.temporalFilterOn = 1;
    s.temporalRadius = 1;
    s.dustFilterOn = 0;
    // A filter that is off keeps its own row and loses the indented ones. The brief form also
    // drops the quality, repeat-rate and jitter rows of the active temporal filter. A radius of 1
    // is written as "1 frame", in the singular.
    EXPECT_EQ(describe(s, false, false, true),
              "Frame Size:\t1920x1080 progressive\n"
              "Bitdepth:\t8 bits per channel\n"
              "Temporal Filter:\tEnabled\n"
              "    Radius:\t1 frame\n"
              "    Dust and Scratches:\tDisabled\n"
              "Spatial Filter:\tDisabled\n"
              "\n");
}

TEST_F(SettingsDescription, FullPlainTextOfTheFactorySettings) {
    benchmark.setInterlaced(true);
    benchmark.setBitDepth(1);
    EXPECT_EQ(describe(kFactoryDefaultSettings, false, true, false),
              "Frame Size:\t1920x1080 interlaced\n"
              "Bitdepth:\t16 bits per channel\n"
              "Mix with Original:\tDisabled\n"
              "Temporal Filter:\tEnabled\n"
              "    Quality Mode:\tNormal\n"
              "    Radius:\t2 frames\n"
              "    Dust and Scratches:\tDisabled\n"
              "    Repeat Rate:\t0% of repeated frames\n"
              "    Jitter Filtration:\tNormal\n"
              "Spatial Filter:\tEnabled\n"
              "    Quality Mode:\tNormal\n"
              "    Frequencies:\tHigh, Mid, Low, Very Low\n"
              "    Artifact Removal:\tEnabled\n"
              "    Edge Smoothing:\tDisabled\n"
              "    Sharpening:\tDisabled\n"
              "\n");
    // Without full the mix, edge-smoothing and sharpening rows go.
    const std::string partial = describe(kFactoryDefaultSettings, false, false, false);
    EXPECT_EQ(partial.find("Mix with Original:"), std::string::npos);
    EXPECT_EQ(partial.find("Edge Smoothing:"), std::string::npos);
    // Artifact removal does not depend on the full switch, unlike the edge-smoothing and
    // sharpening rows around it.
    EXPECT_NE(partial.find("    Artifact Removal:\tEnabled\n"), std::string::npos);
}

// One row's value for a change of the factory settings.
TEST_F(SettingsDescription, RowValuesFollowTheSettings) {
    struct Case {
        const char* row;
        void (*change)(UserFilterParameters&);
        const char* value;
    };
    // A mix amount of 1.0 means that nothing is mixed in: with all amounts at 1.0 the row says
    // "Disabled" although the switch is on. A lower overall amount names all channels, a lower
    // channel amount just that channel. The repeat-rate row shows the complement, so 0.25 gives
    // 75%. An unknown quality mode is shown as its number. Zero reductions in bands 1 and 2 do not
    // remove a name, while zero in band 3 does.
    const Case cases[] = {
        {"Mix with Original:", [](UserFilterParameters& s) { s.mixWithOriginalOn = 1, s.mixAmount = 1.0f, s.channelMixAmount[2] = 0.5f; }, "Cb"},
        {"Mix with Original:", [](UserFilterParameters& s) { s.mixWithOriginalOn = 1, s.mixAmount = 1.0f, s.channelMixAmount[0] = 0.5f, s.channelMixAmount[1] = 0.2f; }, "Luminance, Cr"},
        {"Mix with Original:", [](UserFilterParameters& s) { s.mixWithOriginalOn = 1, s.mixAmount = 0.75f; }, "All channels"},
        {"Mix with Original:", [](UserFilterParameters& s) { s.mixWithOriginalOn = 1, s.mixAmount = 1.0f; }, "Disabled"},
        {"    Repeat Rate:", [](UserFilterParameters& s) { s.repeatRateMode = 0, s.repeatRate = 0.25f; }, "75% of repeated frames"},
        {"    Repeat Rate:", [](UserFilterParameters& s) { s.repeatRateMode = 1, s.repeatRate = 0.25f; }, "Auto"},
        {"    Dust and Scratches:", [](UserFilterParameters& s) { s.dustFilterOn = 1, s.dustMode = 0; }, "Normal"},
        {"    Dust and Scratches:", [](UserFilterParameters& s) { s.dustFilterOn = 1, s.dustMode = 1; }, "Aggressive"},
        {"    Jitter Filtration:", [](UserFilterParameters& s) { s.extendedJitter = 1; }, "Extended"},
        {"    Quality Mode:", [](UserFilterParameters& s) { s.temporalQualityMode = 2; }, "Highest"},
        {"    Quality Mode:", [](UserFilterParameters& s) { s.temporalQualityMode = 7; }, "7"},
        {"    Radius:", [](UserFilterParameters& s) { s.temporalRadius = 5; }, "5 frames"},
        {"    Frequencies:", [](UserFilterParameters& s) { s.bandReduction[3] = 0.0f; }, "High, Mid, Low"},
        {"    Frequencies:", [](UserFilterParameters& s) { s.bandReduction[4] = 0.5f; }, "High, Mid, Low, Very Low, Ultra Low"},
        {"    Frequencies:", [](UserFilterParameters& s) { s.bandReduction[1] = s.bandReduction[2] = s.bandReduction[3] = 0.0f; }, "High, Mid, Low"},
        {"    Sharpening:", [](UserFilterParameters& s) { s.sharpeningOn = 1; }, "Enabled"},
    };
    for (const Case& c : cases) {
        // A fresh copy of the factory settings keeps the change of one case out of the next.
        UserFilterParameters s = kFactoryDefaultSettings;
        c.change(s);
        const std::string text = describe(s, false, true, false);
        // The spatial quality row comes after the temporal one: the first match is the temporal.
        const std::string row = std::string(c.row) + "\t" + c.value + "\n";
        // The searched row ends with its line break. Without it "High, Mid, Low" would also match
        // the longer "High, Mid, Low, Very Low", and a band that should be gone would go
        // unnoticed.
        EXPECT_NE(text.find(row), std::string::npos) << row << "in\n" << text;
    }
}

TEST_F(SettingsDescription, RichTextIsAnHtmlTableWithGreyDisabledValues) {
    UserFilterParameters s = kFactoryDefaultSettings;
    s.temporalFilterOn = 0;
    s.bandReduction[3] = 0.0f;
    // Each frequency name has its own nobr, so a long list can wrap between names but not inside
    // "Very Low". The table ends without the empty line that closes the plain text.
    EXPECT_EQ(describe(s, true, true, false),
              "<table border=0 cellspacing=0 cellpadding=1>"
              "<tr><td><nobr>Frame Size:  </nobr></td><td>1920x1080 progressive</td></tr>"
              "<tr><td><nobr>Bitdepth:  </nobr></td><td>8 bits per channel</td></tr>"
              "<tr><td><nobr>Mix with Original:  </nobr></td><td><span style=\"color: grey;\">Disabled</span></td></tr>"
              "<tr><td><nobr>Temporal Filter:  </nobr></td><td><span style=\"color: grey;\">Disabled</span></td></tr>"
              "<tr><td><nobr>Spatial Filter:  </nobr></td><td>Enabled</td></tr>"
              "<tr><td>&nbsp;&nbsp;&nbsp;&nbsp;<nobr>Quality Mode:  </nobr></td><td>Normal</td></tr>"
              "<tr><td>&nbsp;&nbsp;&nbsp;&nbsp;<nobr>Frequencies:  </nobr></td>"
              "<td><nobr>High</nobr>, <nobr>Mid</nobr>, <nobr>Low</nobr></td></tr>"
              "<tr><td>&nbsp;&nbsp;&nbsp;&nbsp;<nobr>Artifact Removal:  </nobr></td><td>Enabled</td></tr>"
              "<tr><td>&nbsp;&nbsp;&nbsp;&nbsp;<nobr>Edge Smoothing:  </nobr></td>"
              "<td><span style=\"color: grey;\">Disabled</span></td></tr>"
              "<tr><td>&nbsp;&nbsp;&nbsp;&nbsp;<nobr>Sharpening:  </nobr></td>"
              "<td><span style=\"color: grey;\">Disabled</span></td></tr>"
              "</table>");
    // Rich text is still on from describe() above. For a given mode one of the two helpers passes
    // its text through and the other returns an empty string, so a caller can join both without
    // asking for the mode.
    EXPECT_EQ(benchmark.richOnly("x"), "x");
    EXPECT_EQ(benchmark.plainOnly("x"), "");
    benchmark.setRichText(false);
    EXPECT_EQ(benchmark.richOnly("x"), "");
    EXPECT_EQ(benchmark.plainOnly("x"), "x");
    EXPECT_EQ(benchmark.channelList(false, false, false), "");
    EXPECT_EQ(benchmark.channelList(true, true, true), "Luminance, Cr, Cb");
}

// ---- the test pattern and the window --------------------------------------------------------

TEST(ZtBenchmarkPattern, TheTileRepeatsEvery389PixelsAndEveryFrameGetsNewNoise) {
    // The frame is larger than the 389-pixel tile in both directions, 800 = 2 * 389 + 22 and 420 =
    // 389 + 31, so the repeat can be seen both across and down.
    constexpr int64_t kW = 800, kH = 420, kTile = ZtBenchmark::kPatternTile;
    for (const ImageBitDepth depth : {ImageBitDepth::UInt8, ImageBitDepth::UInt16, ImageBitDepth::Float}) {
        SCOPED_TRACE(static_cast<int>(depth));
        Image first, second;
        ASSERT_TRUE(first.Allocate(kW, kH, depth, false));
        ASSERT_TRUE(second.Allocate(kW, kH, depth, false));
        // A known identity is set first, so the check below can tell whether filling the frame
        // replaced it.
        first.SetContentHash(77);
        ZtBenchmark::fillTestFrame(first);
        ZtBenchmark::fillTestFrame(second);
        EXPECT_NE(first.ContentHash(), 77u);  // the identity was cleared with the new pixels
        EXPECT_NE(planeBytes(first), planeBytes(second));
        EXPECT_NE(planeBytes(first)[0], planeBytes(first)[1]);  // each plane its own tile
        for (int p = 0; p < 3; ++p) {
            const auto* plane = static_cast<const uint8_t*>(first.plane(p));
            // This brings all depths to the same 0 to 255 scale. 16-bit samples are 8-bit values
            // times 257, so 248 is stored as 63736, while float samples hold the value itself. The
            // index takes rows as packed, with no padding between them.
            auto sample = [&](int64_t x, int64_t y) {
                double v = 0;
                if (depth == ImageBitDepth::UInt8) v = plane[y * kW + x];
                if (depth == ImageBitDepth::UInt16) v = reinterpret_cast<const uint16_t*>(plane)[y * kW + x] / 257.0;
                if (depth == ImageBitDepth::Float) v = reinterpret_cast<const float*>(plane)[y * kW + x];
                return v;
            };
            // Faults are counted and checked once per plane, since a check for each of the 336000
            // samples could flood the log.
            int64_t mismatches = 0;
            for (int64_t y = 0; y < kH; ++y) {
                for (int64_t x = 0; x < kW; ++x) {
                    const double v = sample(x, y);
                    // Samples must be whole numbers from 0 to 248 at any depth. A 16-bit sample
                    // that is no multiple of 257 turns into a fraction and is counted here.
                    if (v < 0 || v > 248 || v != std::floor(v)) ++mismatches;
                    // Comparing with the sample one tile to the left, and below with the one a
                    // tile higher, is enough: step by step this ties the whole frame to its first
                    // tile.
                    if (x >= kTile && v != sample(x - kTile, y)) ++mismatches;
                    if (y >= kTile && v != sample(x, y - kTile)) ++mismatches;
                }
            }
            EXPECT_EQ(mismatches, 0) << "plane " << p;
            // Within a tile the samples are noise, not one value.
            std::set<double> values;
            for (int64_t x = 0; x < kTile; ++x) values.insert(sample(x, 0));
            EXPECT_GT(values.size(), 20u) << "plane " << p;
        }
    }
}

class ZtBenchmarkJob : public ::testing::Test {
protected:
    ZtBenchmarkJob() {
        // The small frame keeps the real filter runs in these tests short.
        benchmark.setFrameSize(200, 100);
        benchmark.setBitDepth(0);
    }
    void setRadius(int radius) {
        UserFilterParameters settings = kFactoryDefaultSettings;
        settings.temporalRadius = radius;
        benchmark.setFilterSettings(settings);
    }

    ZtBenchmark benchmark{1, true};
};

TEST_F(ZtBenchmarkJob, ARunRotatesTheWindowAndGivesTheOldestFrameANewIdentity) {
    setRadius(1);
    // Preparing fills the window and builds the noise profile. runOnce() needs both, and finish()
    // releases the window again.
    benchmark.prepare(Benchmark::LogFunction(), std::nullopt);
    ASSERT_FALSE(benchmark.stopRequested());
    // The window holds the central frame and the radius on both sides, 2 * 1 + 1 = 3 frames.
    ASSERT_EQ(benchmark.windowLength(), 3);
    EXPECT_EQ(benchmark.windowPosition(), 2);
    for (int64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(benchmark.windowFrame(i)->field(), ImageField::Whole);
        EXPECT_TRUE(benchmark.windowFrame(i)->pinnedAtAllocation());
    }
    EXPECT_EQ(benchmark.noiseProfile().noiseModel.built, 1);

    // These are pointers to the frames themselves, taken before the run, so that the checks can
    // follow each frame to its new place.
    Image* oldest = benchmark.windowFrame(0);
    Image* middle = benchmark.windowFrame(1);
    Image* newest = benchmark.windowFrame(2);
    const uint64_t identity = oldest->ContentHash();
    const auto pixels = planeBytes(*oldest);
    const auto central = planeBytes(*middle);
    benchmark.runOnce();
    EXPECT_EQ(benchmark.windowFrame(0), middle);
    EXPECT_EQ(benchmark.windowFrame(1), newest);
    EXPECT_EQ(benchmark.windowFrame(2), oldest);
    // The oldest frame moves to the end with its pixels unchanged. The raised identity is what
    // marks it as a new frame, without the cost of filling it again.
    EXPECT_EQ(oldest->ContentHash(), identity + 1);
    EXPECT_EQ(planeBytes(*oldest), pixels);
    // The position advances by one per run and wraps at the window length: 2, then 0, then 1.
    EXPECT_EQ(benchmark.windowPosition(), 0);
    // The job filtered the central frame (noise through the filter comes out changed).
    ASSERT_EQ(benchmark.output().width(), 200);
    // The comparison is with the frame that was in the middle before the run, since the window has
    // moved on by now.
    EXPECT_NE(planeBytes(benchmark.output()), central);
    benchmark.runOnce();
    EXPECT_EQ(benchmark.windowPosition(), 1);

    benchmark.finish();
    // After finish() the window and the output are gone, and the position is -1, which tells "no
    // window" from a first place of 0.
    EXPECT_EQ(benchmark.windowLength(), 0);
    EXPECT_EQ(benchmark.windowPosition(), -1);
    EXPECT_FALSE(benchmark.output().allocated());
}

TEST_F(ZtBenchmarkJob, RadiusZeroFiltersOneFrameUnderANewIdentityEachRun) {
    setRadius(0);
    benchmark.setInterlaced(true);
    benchmark.prepare(Benchmark::LogFunction(), std::nullopt);
    // 2 * 0 + 1 = 1 frame. It cannot change places with another, so the new identity is the sole
    // difference between two runs.
    ASSERT_EQ(benchmark.windowLength(), 1);
    EXPECT_EQ(benchmark.windowPosition(), 0);
    Image* only = benchmark.windowFrame(0);
    EXPECT_EQ(only->field(), ImageField::Separated);
    const uint64_t identity = only->ContentHash();
    benchmark.runOnce();
    benchmark.runOnce();
    EXPECT_EQ(benchmark.windowFrame(0), only);
    // Two runs raise the identity by one each.
    EXPECT_EQ(only->ContentHash(), identity + 2);
    EXPECT_EQ(benchmark.windowPosition(), 0);
    EXPECT_EQ(benchmark.currentRunProgress(), 0.0f);  // interlaced runs report no progress
    benchmark.finish();
}

TEST(ZtBenchmarkSample, TheNoiseSampleIsTheMiddleOfTheFrameAtMost256OnASide) {
    struct Case {
        int64_t width, height;
        ZtBenchmark::SampleArea area;
    };
    // A side longer than 256 is cut to its middle 256 pixels: (1920 - 256) / 2 = 832 and (1080 -
    // 256) / 2 = 412. A shorter side is used whole, starting at 0. Without a frame size 3840x2160
    // is assumed, which gives 1792 and 952.
    const Case cases[] = {
        {200, 100, {0, 0, 200, 100}},
        {1920, 1080, {832, 412, 256, 256}},
        {300, 1000, {22, 372, 256, 256}},
        {0, 0, {1792, 952, 256, 256}},  // no frame: the last offered size
    };
    for (const Case& c : cases) {
        ZtBenchmark benchmark(1, true);
        benchmark.setFrameSize(c.width, c.height);
        const ZtBenchmark::SampleArea a = benchmark.sampleArea();
        // Putting both areas into vectors compares the four numbers at once and prints them when
        // they differ.
        EXPECT_EQ(std::vector<int64_t>({a.left, a.top, a.width, a.height}),
                  std::vector<int64_t>({c.area.left, c.area.top, c.area.width, c.area.height}))
            << c.width << "x" << c.height;
    }
}

// ---- jobs -----------------------------------------------------------------------------------

TEST(ZtBenchmarkMeasure, ACpuMeasurementGivesASpeedAndRestoresTheThreadCount) {
    const int64_t saved = filterThreads();
    // The thread count is shared by the whole process. It is set to 3, unlike the 2 threads
    // measured below, so that a count left behind by the measurement would show.
    setFilterThreads(3);
    ZtBenchmark benchmark(1, true);
    benchmark.setFrameSize(640, 360);
    benchmark.setBitDepth(0);
    UserFilterParameters settings = kFactoryDefaultSettings;
    settings.temporalRadius = 1;
    benchmark.setFilterSettings(settings);
    // The parameters are a copy, so changes take effect with setParams() and not before. Both the
    // device count and the use flags are cleared to keep the selection consistent.
    ProcessingParams params = benchmark.params();
    params.kind = ProcessingKind::CpuOnly;
    params.threads = 2;
    params.selection.count = 0;
    params.selection.use.fill(0);
    benchmark.setParams(params);

    benchmark.measure();
    EXPECT_GT(benchmark.bestSpeed(), 0.0f);
    EXPECT_FALSE(benchmark.stopRequested());
    EXPECT_FALSE(benchmark.gpuErrorOccurred());
    // One warm-up run and three measured ones, as in the run counts for the CPU alone.
    EXPECT_EQ(benchmark.completedRuns(), 4);
    EXPECT_EQ(filterThreads(), 3);
    EXPECT_EQ(benchmark.windowLength(), 0);
    // The checks above are EXPECTs, so this line is reached even when one fails, and later tests
    // get the former count back.
    setFilterThreads(saved);
}

// The render hook is a plain function without an argument for its caller, so the benchmark to stop
// has to be reached through a global.
ZtBenchmark* stoppedByHook = nullptr;
void stopTheBenchmark() {
    if (stoppedByHook != nullptr) stoppedByHook->stop();
}

TEST(ZtBenchmarkMeasure, AStopInsideARunEndsTheMeasurementWithoutAResult) {
    ZtBenchmark benchmark(1, true);
    benchmark.setFrameSize(320, 180);
    // The engine calls the render hook first in every render: the first run is stopped in
    // the middle, as a user's stop would.
    stoppedByHook = &benchmark;
    // The order matters: the pointer is set before the hook goes in, and the old hook is back
    // before the pointer is cleared, so the hook does not run without its benchmark during the
    // measurement.
    const RenderHook previous = setRenderHook(&stopTheBenchmark);
    benchmark.measure();
    setRenderHook(previous);
    stoppedByHook = nullptr;
    EXPECT_TRUE(benchmark.stopRequested());
    EXPECT_EQ(benchmark.bestSpeed(), 0.0f);
    // The interrupted run is not counted, and the speed of 0 stands for "no result".
    EXPECT_EQ(benchmark.completedRuns(), 0);
    EXPECT_EQ(benchmark.busy(), BenchmarkBusy::Idle);
}

TEST(ZtBenchmarkMeasure, FramesThatCannotBeAllocatedEndTheJobWithoutAResult) {
    ZtBenchmark benchmark(1, false);
    // Frames whose byte count does not fit 64 bits.
    benchmark.setFrameSize(int64_t{1} << 40, int64_t{1} << 40);
    benchmark.setMaxThreads(2);
    test::LogLines log;
    benchmark.detectBest(log.function(), std::nullopt, kBenchmarkCpuOnly);
    EXPECT_TRUE(benchmark.stopRequested());
    EXPECT_EQ(benchmark.bestSpeed(), 0.0f);
    EXPECT_EQ(benchmark.completedRuns(), 0);
    ASSERT_GE(log.lines.size(), 2u);
    // The reason comes just ahead of the closing line. At least two lines are asserted first,
    // because this index counts back from the end.
    EXPECT_EQ(log.lines[log.lines.size() - 2], "Not enough memory for the test frames (1099511627776x1099511627776, 8 bits)");
    EXPECT_EQ(log.lines.back(), "Detection of best combination terminated");
    EXPECT_EQ(benchmark.windowLength(), 0);

    // A single measurement after the failed search must end the same way, so the state the search
    // left behind does not hide the failure.
    benchmark.measure();
    EXPECT_TRUE(benchmark.stopRequested());
    EXPECT_EQ(benchmark.bestSpeed(), 0.0f);
}

}  // namespace
}  // namespace brelka
