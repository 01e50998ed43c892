/*
 * Renders a synthetic noisy scene through the filter and scores the result against the same scene
 * without noise. SceneSet makes the frames around one central frame plus its noise-free twin,
 * while Renderer ties a matching noise profile and settings to a filter instance. The test passes
 * one frame set through two renderers, one with the temporal filter off, so that any difference in
 * score comes from that filter alone.
 */
#include "engine/profile/render_frame.h"

#include "engine/core/image.h"
#include "engine/core/runtime/render_hook.h"
#include "engine/filter/motion_compensator.h"
#include "engine/profile/engine_job_thread.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/support/log_capture.h"
#include "engine/profile/support/render_scene.h"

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
    // The instance is handed the addresses of this object's own members, so a Renderer has to stay
    // where it was built.
    explicit Renderer(float sigma) : profile(test::whiteNoiseProfile(sigma)) {
        settings = factoryDefaultSettings();
        instance.setProfile(&profile);
        instance.setSettings(&settings);
    }
    void temporal(bool on, int radius = 2) {
        settings.temporalFilterOn = on ? 1 : 0;
        settings.temporalRadius = radius;
    }
    bool render(std::span<Image* const> frames, Image& output, int64_t position = 100) {
        if (!startRenderJob(instance, frames, &output, position)) return false;
        return waitRenderJob(instance);
    }

    // Declared before the instance, so the profile and settings are destroyed only after it.
    DeviceNoiseProfile profile;
    UserFilterParameters settings;
    FilterInstance instance;
};

// A frame set of the scene in caller's order (offsets -r .. +r).
struct SceneSet {
    // A radius of 2 gives five frames, t = -2 to 2. The clean frame repeats t = 0 with the same
    // motion and seed but sigma 0, so it lines up with the central frame pixel by pixel.
    SceneSet(int64_t width, int64_t height, ImageBitDepth depth, bool mono, int radius, float sigma,
             SceneMotion motion = {}, uint32_t seed = 1) {
        for (int t = -radius; t <= radius; ++t)
            owned.push_back(test::sceneFrame(width, height, depth, mono, t, motion, sigma, seed));
        for (auto& f : owned) frames.push_back(f.get());
        clean = test::sceneFrame(width, height, depth, mono, 0, motion, 0.0f, seed);
    }
    // The count is 2 * radius + 1, so the halved index lands on t = 0: for five frames, 5 / 2 = 2.
    Image& central() { return *frames[frames.size() / 2]; }
    std::vector<std::unique_ptr<Image>> owned;
    std::vector<Image*> frames;
    std::unique_ptr<Image> clean;
};

TEST(RenderFrame, TemporalFilterBeatsSpatialAloneWithoutGhosts) {
    constexpr int64_t kW = 192, kH = 144;
    const SceneMotion motion;
    for (const float sigma : {10.0f, 20.0f}) {
        SCOPED_TRACE(sigma);
        SceneSet set(kW, kH, ImageBitDepth::UInt8, false, 2, sigma, motion, 3);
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
        // A gain of 1.5 dB means the mean squared error must fall by a factor of about 1.41.
        EXPECT_GE(temporalPsnr, spatialPsnr + 1.5);

        // Around the moving square (where it is now and where it was or will be within the set).
        double left = 0.0, top = 0.0;
        test::objectOrigin(0, motion, kW, kH, left, top);
        const int64_t margin = 8;
        // The box reaches 14 pixels past the object at the left and right (6 + 8) and 10 above and
        // below (2 + 8). The 6 and 2 are written out here, not taken from the motion, so they must
        // follow any change to it.
        const int64_t x0 = static_cast<int64_t>(left) - 2 * 3 - margin, y0 = static_cast<int64_t>(top) - 2 - margin;
        const int64_t w = motion.objectSize + 2 * (6 + margin), h = motion.objectSize + 2 * (2 + margin);
        for (int p = 0; p < 3; ++p) {
            const double te = test::rmsDifference(temporal, *set.clean, p, x0, y0, w, h);
            const double se = test::rmsDifference(spatial, *set.clean, p, x0, y0, w, h);
            std::printf("  plane %d near the object: spatial %.2f, temporal %.2f\n", p, se, te);
            // A ghost trail covers little of the frame and could vanish in the PSNR of the whole
            // image, hence the separate check of each plane in this box.
            EXPECT_LE(te, se) << "plane " << p;
        }
    }
}

}  // namespace
}  // namespace brelka
