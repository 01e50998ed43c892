/*
 * Renders synthetic scenes of known noise through the render job and compares the output with a
 * noise-free picture of the same scene, with the input frame, or with the counters and frame state
 * of the instance. Renderer ties a profile and settings to one FilterInstance, and SceneSet
 * supplies the neighbouring frames and the clean picture. Renderer::render starts a job and waits
 * for it; the tests that feed frames to the compensator during a render call these two steps
 * themselves. An instance carries state from one render to the next, so tests that compare two
 * results use two instances, while tests of continuity reuse one and choose the positions on
 * purpose.
 */
#include "engine/profile/render/render_frame.h"

#include "engine/core/image.h"
#include "engine/runtime/parallel_for.h"
#include "engine/runtime/render_hook.h"
#include "engine/runtime/thread.h"
#include "engine/runtime/thread_counts.h"
#include "engine/runtime/timer.h"
#include "engine/filter/motion/motion_compensator.h"
#include "engine/profile/engine_job_thread.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/building/profile_build.h"
#include "engine/profile/support/log_capture.h"
#include "engine/profile/support/render_scene.h"
#include "engine/profile/support/sample_frames.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace brelka {
namespace {

using test::SceneMotion;

// An instance with a white-noise profile and the settings of a test.
struct Renderer {
    // The instance is given pointers to the sibling members, so a test can change settings after
    // construction and the next render sees the change. A copied Renderer would still point into
    // the object it was copied from.
    explicit Renderer(float sigma) : profile(test::whiteNoiseProfile(sigma)) {
        settings = factoryDefaultSettings();
        instance.setProfile(&profile);
        instance.setSettings(&settings);
    }
    void temporal(bool on, int radius = 2) {
        settings.temporalFilterOn = on ? 1 : 0;
        settings.temporalRadius = radius;
    }
    // False means either that the job could not be started, in which case nothing is waited for,
    // or that the started job ended without a result. Calls that leave out the position all render
    // position 100, so a second such call repeats a position instead of moving on to the next
    // frame.
    bool render(std::span<Image* const> frames, Image& output, int64_t position = 100) {
        if (!startRenderJob(instance, frames, &output, position)) return false;
        return waitRenderJob(instance);
    }

    // Members are destroyed in reverse order, so the instance goes first, while the profile and
    // settings it points to still exist. Keep it declared last.
    DeviceNoiseProfile profile;
    UserFilterParameters settings;
    FilterInstance instance;
};

// A frame set of the scene in caller's order (offsets -r .. +r).
struct SceneSet {
    // Radius r gives 2r + 1 frames and puts offset 0 at index r; radius 0 gives the central frame
    // alone. The clean picture uses the same seed and motion with sigma 0, so it differs from the
    // central frame by the noise only.
    SceneSet(int64_t width, int64_t height, ImageBitDepth depth, bool mono, int radius, float sigma,
             SceneMotion motion = {}, uint32_t seed = 1) {
        for (int t = -radius; t <= radius; ++t)
            owned.push_back(test::sceneFrame(width, height, depth, mono, t, motion, sigma, seed));
        for (auto& f : owned) frames.push_back(f.get());
        clean = test::sceneFrame(width, height, depth, mono, 0, motion, 0.0f, seed);
    }
    // Reads the pointer list, not the owned images: once a test has replaced entries of frames,
    // this returns the replacement. With 5 frames it is index 2.
    Image& central() { return *frames[frames.size() / 2]; }
    std::vector<std::unique_ptr<Image>> owned;
    // Borrowed pointers, kept apart from the owners so that a test can swap an entry without
    // freeing or losing the scene frame behind it. Whoever puts in another image has to keep it
    // alive until the render is over.
    std::vector<Image*> frames;
    std::unique_ptr<Image> clean;
};

TEST(RenderFrame, TemporalFilterBeatsSpatialAloneWithoutGhosts) {
    constexpr int64_t kW = 192, kH = 144;
    const SceneMotion motion;
    for (const float sigma : {10.0f, 20.0f}) {
        SCOPED_TRACE(sigma);
        SceneSet set(kW, kH, ImageBitDepth::UInt8, false, 2, sigma, motion, 3);
        // Each result comes from its own instance, so nothing the spatial render leaves behind can
        // influence the temporal one.
        Renderer spatialOnly(sigma);
        spatialOnly.temporal(false);
        Image spatial;
        ASSERT_TRUE(spatialOnly.render(set.frames, spatial));
        Renderer full(sigma);
        full.temporal(true, 2);
        Image temporal;
        ASSERT_TRUE(full.render(set.frames, temporal));

        const double noisyPsnr = test::psnr(set.central(), *set.clean);
        const double spatialPsnr = test::psnr(spatial, *set.clean);
        const double temporalPsnr = test::psnr(temporal, *set.clean);
        std::printf("sigma %.0f: noisy %.2f dB, spatial %.2f dB, temporal %.2f dB\n", sigma, noisyPsnr, spatialPsnr,
                    temporalPsnr);
        // A gain of 1.5 dB means that the mean squared error falls by a factor of about 1.4 (10 to
        // the power 0.15).
        EXPECT_GE(temporalPsnr, spatialPsnr + 1.5);

        // Around the moving square (where it is now and where it was or will be within the set).
        double left = 0.0, top = 0.0;
        test::objectOrigin(0, motion, kW, kH, left, top);
        const int64_t margin = 8;
        // The region is widened by 6 + 8 = 14 pixels on the left and right and by 2 + 8 = 10 rows
        // above and below, so it measures objectSize + 28 by objectSize + 20. It covers the places
        // the square passes through during the set, where a ghost would show.
        const int64_t x0 = static_cast<int64_t>(left) - 2 * 3 - margin, y0 = static_cast<int64_t>(top) - 2 - margin;
        const int64_t w = motion.objectSize + 2 * (6 + margin), h = motion.objectSize + 2 * (2 + margin);
        for (int p = 0; p < 3; ++p) {
            const double te = test::rmsDifference(temporal, *set.clean, p, x0, y0, w, h);
            const double se = test::rmsDifference(spatial, *set.clean, p, x0, y0, w, h);
            std::printf("  plane %d near the object: spatial %.2f, temporal %.2f\n", p, se, te);
            // The PSNR of the whole frame can hide a ghost, because the square covers a small part
            // of it. Here the temporal result has to hold its own in just that part, in each
            // plane.
            EXPECT_LE(te, se) << "plane " << p;
        }
    }
}

// A separated interlaced frame of the scene: field 1 (even rows) in the upper half, field 2
// (odd rows) in the lower half.
std::unique_ptr<Image> separated(const Image& whole) {
    auto out = std::make_unique<Image>();
    out->Allocate(whole.width(), whole.height(), whole.bitDepth(), whole.mono());
    const int64_t rows = whole.height() / 2, bytes = whole.rowBytes();
    for (int p = 0; p < whole.colourPlaneCount(); ++p) {
        const auto* src = static_cast<const uint8_t*>(whole.plane(p));
        auto* dst = static_cast<uint8_t*>(out->plane(p));
        for (int64_t y = 0; y < whole.height(); ++y) {
            // With 161 rows, rows is 80: row 0 goes to 0, row 1 to 80, row 2 to 1 and row 159 to
            // 159. Row 160 is outside 2 * rows and stays where it is; without that check it would
            // land on row 80 and overwrite the first row of field 2.
            const int64_t to = (y & 1) == 0 ? y / 2 : rows + y / 2;
            std::memcpy(dst + (y < 2 * rows ? to : y) * bytes, src + y * bytes, static_cast<size_t>(bytes));
        }
    }
    out->LabelField(ImageField::Separated);
    // The samples were written through raw plane pointers, so hashes must not be carried over from
    // before the writes.
    out->InvalidateHashes();
    return out;
}

// The geometry is compared first because the loop uses the plane count and plane size of a for
// both images. The samples are compared as bytes, so float planes have to agree bit for bit. The
// field label is not part of the comparison.
bool samePlanes(const Image& a, const Image& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.bitDepth() != b.bitDepth() || a.mono() != b.mono())
        return false;
    for (int p = 0; p < a.colourPlaneCount(); ++p)
        if (std::memcmp(a.plane(p), b.plane(p), static_cast<size_t>(a.planeBytes())) != 0) return false;
    return true;
}

// Cancels at the n-th question.
struct CancelAfter final : TerminationObserver {
    explicit CancelAfter(int64_t n) : left(n) {}
    // fetch_sub returns the value before the subtraction: with n = 3 the answers are false, false,
    // true, and with n = 1 the first answer is already true. The counter keeps falling, so the
    // answer stays true from then on.
    bool terminationRequested() const override { return left.fetch_sub(1) <= 1; }
    // Mutable because the question is a const method, and atomic so that questions from several
    // threads are each counted once.
    mutable std::atomic<int64_t> left;
};

TEST(RenderFrame, FormatsLayoutsAndEdgeCases) {
    struct Case {
        const char* name;
        int64_t width, height;
        ImageBitDepth depth;
        bool mono;
        bool interlaced;
        int radius;       // 0: the temporal filter off
        bool invalidSet;  // the -1 frame has another size
        bool result;
        bool copied;      // the output equals the central frame
        // Expected pipeline runs: 0 when the frame is only copied, 1 for a whole frame and 2 for
        // an interlaced one, which runs once for each field.
        int64_t pipelines;
    };
    const std::vector<Case> cases = {
        {"8-bit RGB", 96, 80, ImageBitDepth::UInt8, false, false, 1, false, true, false, 1},
        {"16-bit RGB", 96, 80, ImageBitDepth::UInt16, false, false, 1, false, true, false, 1},
        {"float RGB", 96, 80, ImageBitDepth::Float, false, false, 1, false, true, false, 1},
        {"8-bit mono", 96, 80, ImageBitDepth::UInt8, true, false, 1, false, true, false, 1},
        {"16-bit mono", 96, 80, ImageBitDepth::UInt16, true, false, 2, false, true, false, 1},
        {"float mono, spatial only", 96, 80, ImageBitDepth::Float, true, false, 0, false, true, false, 1},
        {"8-bit RGB interlaced", 96, 161, ImageBitDepth::UInt8, false, true, 1, false, true, false, 2},
        {"float mono interlaced", 96, 160, ImageBitDepth::Float, true, true, 1, false, true, false, 2},
        {"47 pixels wide", 47, 80, ImageBitDepth::UInt8, false, false, 1, false, true, true, 0},
        {"47 pixels high", 96, 47, ImageBitDepth::UInt16, false, false, 1, false, true, true, 0},
        {"invalid set", 96, 80, ImageBitDepth::UInt8, false, false, 1, true, true, true, 0},
    };
    const float sigma = 10.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so the message of the invalid set cannot be counted against
        // another case.
        test::LogCapture log;
        Renderer r(sigma);
        r.temporal(c.radius > 0, std::max(c.radius, 1));
        // A case with radius 0 switches the temporal filter off but still hands over three frames,
        // so it also shows that the neighbours do no harm then.
        const int radius = std::max(c.radius, 1);
        SceneSet set(c.width, c.height, c.depth, c.mono, radius, sigma);
        std::unique_ptr<Image> shortFrame;
        if (c.invalidSet) {
            shortFrame = test::sceneFrame(64, c.height, c.depth, c.mono, -1, {}, sigma, 1);
            // Offset -1 sits just before the central frame: index 0 for radius 1, index 1 for
            // radius 2.
            set.frames[static_cast<size_t>(radius - 1)] = shortFrame.get();
        }
        std::vector<std::unique_ptr<Image>> fields;
        std::unique_ptr<Image> cleanField;
        if (c.interlaced) {
            // The loop variable is a reference to the pointer, so the set itself now lists the
            // separated frames and central() returns one of them. The whole frames remain owned by
            // the set and the separated ones by fields.
            for (Image*& f : set.frames) {
                fields.push_back(separated(*f));
                f = fields.back().get();
            }
            // The clean picture gets the same row order; otherwise the error would compare rows of
            // different fields.
            cleanField = separated(*set.clean);
        }
        const Image& clean = c.interlaced ? *cleanField : *set.clean;

        Image output;
        // A frame that is too small and a set that does not fit together still count as a
        // successful render: the central frame is copied to the output. What tells them apart from
        // a filtered frame is the pipeline count and the equality check below.
        ASSERT_EQ(r.render(set.frames, output), c.result);
        EXPECT_EQ(r.instance.renderTimes().pipelines, c.pipelines);
        EXPECT_EQ(output.width(), c.width);
        EXPECT_EQ(output.height(), c.height);
        EXPECT_EQ(output.bitDepth(), c.depth);
        EXPECT_EQ(output.mono(), c.mono);
        EXPECT_EQ(output.field(), set.central().field());
        // Works in both directions: a copy has to be byte-identical, and a filtered frame has to
        // differ from its input.
        EXPECT_EQ(samePlanes(output, set.central()), c.copied);
        if (!c.copied) {
            // Filtered: closer to the clean picture than the noisy frame, in each field.
            const int64_t half = c.height / 2;
            for (int64_t top : {int64_t{0}, c.interlaced ? half : int64_t{0}})
                for (int p = 0; p < output.colourPlaneCount(); ++p) {
                    const double before = test::rmsDifference(set.central(), clean, p, 0, top, c.width, half);
                    const double after = test::rmsDifference(output, clean, p, 0, top, c.width, half);
                    // An rms error of 10 before the render has to come out below 8.
                    EXPECT_LT(after, 0.8 * before) << "plane " << p << " rows from " << top;
                }
        }
        if (c.interlaced && (c.height & 1) != 0) {
            // The odd last row belongs to neither field and passes through.
            const int64_t row = c.height - 1;
            for (int p = 0; p < output.colourPlaneCount(); ++p)
                EXPECT_EQ(std::memcmp(static_cast<const uint8_t*>(output.plane(p)) + row * output.rowBytes(),
                                      static_cast<const uint8_t*>(set.central().plane(p)) + row * output.rowBytes(),
                                      static_cast<size_t>(output.rowBytes())),
                          0);
        }
        if (c.invalidSet) {
            // The whole text is compared, spaces and line breaks included. It describes the
            // central frame and the side frame that differs from it, here by its width of 64
            // against 96; the +1 frame matches and is not mentioned.
            const std::string expected =
                "Rendering frame: Incorrect Input Data.\nCentral Frame (0): Width=96, Height=80, BitDepth=0, Field=0, "
                "Gamma=0 \n   Side Frame (-1): Width=64, Height=80, BitDepth=0, Field=0, Gamma=0";
            const auto texts = log.texts();
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0], expected);
        } else {
            EXPECT_TRUE(log.texts().empty());
        }
        EXPECT_TRUE(log.fatal.reports().empty());
    }
}

TEST(RenderFrame, CancelGivesFalseAndTheSecondFieldWaitsForTheFirst) {
    Renderer r(10.0f);
    r.temporal(true, 1);
    SceneSet set(96, 160, ImageBitDepth::UInt8, false, 1, 10.0f);
    std::vector<std::unique_ptr<Image>> fields;
    for (Image*& f : set.frames) {
        fields.push_back(separated(*f));
        f = fields.back().get();
    }
    // Answers true at the first question, so the first field is stopped and the render has no
    // reason to begin the second.
    CancelAfter cancel(1);
    r.instance.setTerminationObserver(&cancel);
    Image output;
    EXPECT_FALSE(r.render(set.frames, output));
    EXPECT_EQ(r.instance.renderTimes().pipelines, 1);  // field 1 stopped: field 2 never ran

    // A cancel during the second field ends the render with false as well.
    struct CancelInSecondField final : TerminationObserver {
        explicit CancelInSecondField(FilterInstance& i) : instance(i) {}
        bool terminationRequested() const override { return instance.renderTimes().pipelines >= 2; }
        FilterInstance& instance;
    } inSecond(r.instance);
    r.instance.setTerminationObserver(&inSecond);
    EXPECT_FALSE(r.render(set.frames, output));
    EXPECT_EQ(r.instance.renderTimes().pipelines, 2);
    // The observers are locals that go away before the renderer does, so the instance has to let
    // go of them. It also lets the last render run to its end.
    r.instance.setTerminationObserver(nullptr);
    EXPECT_TRUE(r.render(set.frames, output));
    // Still 2 after a render that also ended with 2: the count belongs to one render and starts
    // again with the next. The instance is usable again after two cancelled renders.
    EXPECT_EQ(r.instance.renderTimes().pipelines, 2);
}

TEST(RenderFrame, MissingProfileCopiesTheFrameAndACentralFrameWithoutSamplesFails) {
    test::LogCapture log;
    Renderer r(10.0f);
    SceneSet set(96, 80, ImageBitDepth::UInt8, false, 2, 10.0f);
    Image output;
    r.instance.setProfile(nullptr);
    EXPECT_TRUE(r.render(set.frames, output));
    EXPECT_TRUE(samePlanes(output, set.central()));
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_EQ(log.texts()[0], "Warning: calling filter without initialized profile.");

    // A default-constructed profile is treated like none at all: the render succeeds and logs one
    // more message. The log was not cleared, hence 2 in total.
    DeviceNoiseProfile unbuilt;
    r.instance.setProfile(&unbuilt);
    EXPECT_TRUE(r.render(set.frames, output));
    EXPECT_EQ(log.texts().size(), 2u);

    r.instance.setProfile(&r.profile);
    // An image that was never allocated takes the central place of the five. There is nothing to
    // copy as a fallback, so the render returns false, but without a fatal report.
    Image empty;
    set.frames[2] = &empty;
    log.clear();
    EXPECT_FALSE(r.render(set.frames, output));
    EXPECT_TRUE(log.fatal.reports().empty());
}

// One +Inf, one -Inf and one NaN sample in the float frames handed to the engine disturb only
// their surroundings: everywhere else the render stays within 30 levels of the render of the
// same clip without them, and no output sample is NaN.
TEST(RenderFrame, SamplesThatAreNoNumbersStayLocal) {
    // Distance in pixels, horizontally and vertically, up to which a bad sample may change the
    // result: a square of 33 by 33 around it.
    constexpr int64_t kW = 160, kH = 96, kNeighbourhood = 16;
    struct Bad {
        size_t frame;  // in the set's order; 2 is the central frame
        int plane;
        int64_t x, y;
        float value;
    };
    const Bad bad[] = {{2, 0, 40, 30, INFINITY}, {2, 1, 110, 60, -INFINITY}, {3, 2, 70, 20, NAN}};
    // Both sets have the same seed and motion, so the three samples written below are the only
    // difference between the two inputs.
    SceneSet reference(kW, kH, ImageBitDepth::Float, false, 2, 10.0f, {}, 5);
    SceneSet damaged(kW, kH, ImageBitDepth::Float, false, 2, 10.0f, {}, 5);
    // Samples are addressed as y * kW + x; the first entry, x = 40 and y = 30, is float number
    // 4840 of its plane.
    for (const Bad& b : bad) static_cast<float*>(damaged.frames[b.frame]->plane(b.plane))[b.y * kW + b.x] = b.value;

    Renderer first(10.0f), second(10.0f);
    first.temporal(true, 2);
    second.temporal(true, 2);
    Image expected, got;
    ASSERT_TRUE(first.render(reference.frames, expected));
    ASSERT_TRUE(second.render(damaged.frames, got));
    double worst = 0;
    for (int p = 0; p < 3; ++p) {
        const auto* e = static_cast<const float*>(expected.plane(p));
        const auto* g = static_cast<const float*>(got.plane(p));
        for (int64_t y = 0; y < kH; ++y) {
            for (int64_t x = 0; x < kW; ++x) {
                const float v = g[y * kW + x];
                // Checked for every sample, those next to the bad ones included, and stricter than
                // a NaN test: an infinity in the output fails too.
                ASSERT_TRUE(std::isfinite(v)) << "plane " << p << " at " << x << ", " << y;
                // The plane is left out on purpose: a bad sample in one plane excuses the same
                // neighbourhood in all three, since planes may influence each other in the filter.
                const bool near = std::any_of(std::begin(bad), std::end(bad), [&](const Bad& b) {
                    return std::abs(x - b.x) <= kNeighbourhood && std::abs(y - b.y) <= kNeighbourhood;
                });
                if (!near) worst = std::max(worst, std::fabs(double(v) - e[y * kW + x]));
            }
        }
    }
    EXPECT_LE(worst, 30.0);
}

// The hook is a lambda without captures, so it can reach the test only through variables of
// namespace scope. They have to be set before the hook is installed.
int hookCalls = 0;
FilterInstance* hookInstance = nullptr;
bool hookSawIdleInstance = false;

TEST(RenderFrame, TheRenderHookComesFirst) {
    Renderer r(10.0f);
    r.temporal(true, 1);
    SceneSet set(96, 80, ImageBitDepth::UInt8, false, 1, 10.0f);
    hookCalls = 0;
    hookInstance = &r.instance;
    const RenderHook previous = setRenderHook([] {
        ++hookCalls;
        // Nothing of the render has happened yet: the compensator is still starting (the
        // render sets it running or idle) and there are no render times.
        hookSawIdleInstance = hookInstance->compensatorState().load() == 1 &&
                              hookInstance->renderTimes().pipelines == 0;
    });
    Image output;
    EXPECT_TRUE(r.render(set.frames, output));
    // The hook is global to the process: left in place, it would also run in later tests and use a
    // pointer to an instance that is gone.
    setRenderHook(previous);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_TRUE(hookSawIdleInstance);
}

TEST(RenderFrame, RenderingTheSamePositionAgainDoesNotContinueTheLastFrame) {
    Renderer r(10.0f);
    r.temporal(true, 1);
    r.settings.repeatRateMode = 1;  // measured strength: blended only when the frame continues
    SceneSet set(96, 80, ImageBitDepth::UInt8, false, 1, 10.0f);
    Image output;
    ASSERT_TRUE(r.render(set.frames, output, 10));
    // A planted value far above a fresh measurement. Had the render blended it in, 0.9 * 7 = 6.3
    // would remain, so a result of at most 2 shows that the repeated position started anew.
    r.instance.frameState().temporalStrength = 7.0f;
    ASSERT_TRUE(r.render(set.frames, output, 10));  // the same position: not continuing
    const float fresh = r.instance.frameState().temporalStrength;
    EXPECT_LE(fresh, 2.0f);
    r.instance.frameState().temporalStrength = 7.0f;
    ASSERT_TRUE(r.render(set.frames, output, 11));  // the next frame: 0.1 new, 0.9 old
    // The same frames are measured again, so the new part is about fresh: with fresh = 1 the
    // result is 0.1 + 6.3 = 6.4.
    EXPECT_NEAR(r.instance.frameState().temporalStrength, 0.1f * fresh + 6.3f, 0.05f);
    EXPECT_EQ(r.instance.frameState().lastPosition, 11);
}

TEST(RenderFrame, NoiseReestimationFollowsTheFramesNoiseEveryThirdFrame) {
    // A profile built from a flat sample with noise 5; frames of four grey bands with noise
    // 7.5, so every colour plane measures about 1.5 times the profile's noise.
    DeviceNoiseProfile profile;
    UserFilterParameters settings = factoryDefaultSettings();
    FilterInstance instance;
    instance.setProfile(&profile);
    instance.setSettings(&settings);
    Image sample;
    sample_frames::flatNoiseImage(sample, 128, 128, 120.0f, 5.0f, 31, ImageBitDepth::UInt8);
    ASSERT_EQ(buildProfile(instance, sample, true), 1);
    // With the temporal filter off, a set of one frame is enough.
    settings.temporalFilterOn = 0;
    settings.adaptToChangingNoise = 1;
    const std::vector<sample_frames::Region> bands = sample_frames::greyBands(7.5f);
    Image frame;
    sample_frames::fillImage(frame, 320, 256, ImageBitDepth::UInt8, bands, 32);
    Image* frames[] = {&frame};
    Image output;
    auto render = [&](int64_t position) {
        return startRenderJob(instance, frames, &output, position) && waitRenderJob(instance);
    };

    ASSERT_TRUE(render(10));
    // A copy, not a reference: the later renders change the frame state, and the first gains are
    // needed for the comparison at the end.
    const FrameState first = instance.frameState();
    for (float gain : first.colourGains) EXPECT_NEAR(gain, 1.5f, 0.25f);
    EXPECT_EQ(first.framesUntilEstimate, 3);

    // The next two frames keep the gains; the third measures again and blends.
    instance.frameState().colourGains[0] = 1.0f;
    ASSERT_TRUE(render(11));
    ASSERT_TRUE(render(12));
    EXPECT_FLOAT_EQ(instance.frameState().colourGains[0], 1.0f);
    ASSERT_TRUE(render(13));
    // The same frame measures the same gain again, so about 0.3 * 1.5 + 0.7 * 1 = 1.15 is
    // expected: 0.3 of the new value and 0.7 of the marker.
    EXPECT_NEAR(instance.frameState().colourGains[0], 0.3f * first.colourGains[0] + 0.7f, 0.05f);

    // Switched off, the gains return to 1.
    settings.adaptToChangingNoise = 0;
    ASSERT_TRUE(render(14));
    for (float gain : instance.frameState().colourGains) EXPECT_FLOAT_EQ(gain, 1.0f);
}

TEST(RenderFrame, AttemptsAreBoundedAndTheSpatialTreeFollowsTheTileSize) {
    EXPECT_EQ(renderAttemptLimit(0), 1);
    EXPECT_EQ(renderAttemptLimit(2), 7);
    // A negative argument gives the same limit as 0, so at least one attempt is always allowed
    // here.
    EXPECT_EQ(renderAttemptLimit(-1), 1);

    // A device that fails in every attempt: without devices on offer the render stops after
    // its one CPU attempt instead of trying again and again.
    static EngineJobTable failing = engineJobTable();
    failing[static_cast<size_t>(EngineJobKind::SpatialStage)] = [](EngineJobThread& job) {
        job.instance->setGpuFailed();
        return false;
    };
    Renderer r(10.0f);
    r.temporal(false);
    r.instance.setJobTable(failing);
    SceneSet set(300, 200, ImageBitDepth::UInt8, false, 0, 10.0f);
    Image output;
    const int64_t threads = r.instance.cpuThreadCount();
    if (threads > 1) {
        EXPECT_FALSE(r.render(set.frames, output));
        EXPECT_EQ(r.instance.renderTimes().attempts, 1);
    }
    // With the regular stage back the same instance renders in one attempt, so the earlier failure
    // does not stick.
    r.instance.setJobTable(engineJobTable());
    ASSERT_TRUE(r.render(set.frames, output));
    EXPECT_EQ(r.instance.renderTimes().attempts, 1);
    TileTree& tree = r.instance.spatialTileTree();
    EXPECT_EQ(tree.tileWidth, r.instance.tileSize());
    EXPECT_GE(tree.tileCapacity, tree.tilesUsed);
    const int64_t ts = r.instance.tileSize();
    // The divisions round up, so a tile that is only partly covered counts: a tile size of 32
    // would give 10 columns for 300 pixels and 7 rows for 200. The capacity is that grid times the
    // records per cell, or the number of tiles used if that is larger.
    EXPECT_EQ(tree.tileCapacity, std::max(tree.tilesUsed, kTileRecordsPerCell * ((300 + ts - 1) / ts) * ((200 + ts - 1) / ts)));
}

TEST(RenderFrame, FeedingFramesWaitsForARunningCompensator) {
    Renderer r(10.0f);
    r.temporal(true, 1);
    SceneSet set(96, 80, ImageBitDepth::UInt8, false, 1, 10.0f);
    // No compensator yet: nothing to feed, no wait.
    feedMotionCompensator(r.instance, set.central());
    Image output;
    ASSERT_TRUE(r.render(set.frames, output));
    ASSERT_NE(r.instance.compensator(), nullptr);
    // The render left the compensator idle: the feed gives up at once.
    const int64_t start = nowMicroseconds();
    feedMotionCompensator(r.instance, *set.frames[0]);
    // One second, in microseconds: a generous limit that tells an immediate return from a wait
    // without depending on the speed of the machine.
    EXPECT_LT(nowMicroseconds() - start, 1000000);
    // A running compensator whose analysis is prepared takes the frame at once.
    r.instance.compensatorState().store(2);
    const int64_t taken = nowMicroseconds();
    feedMotionCompensator(r.instance, *set.frames[2]);
    EXPECT_LT(nowMicroseconds() - taken, 1000000);
    // The state was set by hand with no render behind it, so it is put back to idle before the
    // next job starts.
    r.instance.compensatorState().store(0);
    // Frames fed while a render runs (from the host's thread) do not disturb it.
    ASSERT_TRUE(startRenderJob(r.instance, set.frames, &output, 101));
    std::thread feeder([&] {
        for (Image* frame : set.frames) feedMotionCompensator(r.instance, *frame);
    });
    // EXPECT rather than ASSERT: an ASSERT would leave the function before the join, and
    // destroying a thread that is still joinable ends the process.
    EXPECT_TRUE(waitRenderJob(r.instance));
    feeder.join();
}

// A clip rendered frame after frame as the host does (render job, the next frame fed to the
// compensator while it runs, the frame copies' row loops): after the first frame the worker
// pool has every worker it needs, and no frame makes a thread.
TEST(RenderFrame, NoFrameAfterTheFirstMakesAThread) {
    constexpr int kRadius = 2, kFrames = 10;
    Renderer r(10.0f);
    r.temporal(true, kRadius);
    const SceneMotion motion;
    std::vector<std::unique_ptr<Image>> clip;
    // Offsets -2 to 12, 15 frames in all. The last step, k = 9, feeds index 9 + 5 = 14, which is
    // the last one.
    for (int t = -kRadius; t < kFrames + kRadius + 1; ++t)
        clip.push_back(test::sceneFrame(160, 120, ImageBitDepth::UInt8, false, t, motion, 10.0f, 5));
    Image output;
    int64_t afterFirst = 0;
    for (int k = 0; k < kFrames; ++k) {
        std::vector<Image*> set;
        // A window of five frames that moves on by one each time; its centre, clip[k + 2], is the
        // scene at time k. The positions 100 + k follow each other, so each render continues the
        // one before.
        for (int i = 0; i < 2 * kRadius + 1; ++i) set.push_back(clip[size_t(k + i)].get());
        std::atomic<int64_t> copied{0};
        ZkParallelFor(120, renderThreads(), [&](int64_t) { copied.fetch_add(1); });
        ASSERT_TRUE(startRenderJob(r.instance, set, &output, 100 + k));
        // This frame is not in the current set; it is the newest one of the next set.
        feedMotionCompensator(r.instance, *clip[size_t(k + 2 * kRadius + 1)]);
        EXPECT_TRUE(waitRenderJob(r.instance)) << "frame " << k;
        ZkParallelFor(120, renderThreads(), [&](int64_t) { copied.fetch_add(1); });
        // Two loops of 120 rows each: every index has to be run exactly once.
        EXPECT_EQ(copied.load(), 240);
        // Taken at the end of the first round, after both row loops, the render and the feed have
        // claimed the workers they need.
        if (k == 0) afterFirst = startedThreadCount();
    }
    EXPECT_EQ(startedThreadCount(), afterFirst) << "threads made after the first frame";
}

}  // namespace
}  // namespace brelka
