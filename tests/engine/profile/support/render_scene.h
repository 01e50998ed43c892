// Generated frame sets of the render tests: a textured picture panning by sub-pixel steps
// with a bright square moving the other way, Gaussian noise with a fixed seed, a profile
// that describes that noise, and the measures the tests compare.
#pragma once

#include "engine/core/device_noise_profile.h"
#include "engine/core/image.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace brelka::test {

struct SceneMotion {
    double panX = 0.6, panY = 0.35;       // background shift per frame (pixels)
    double objectX = -3.0, objectY = 1.0; // the square's shift per frame
    int64_t objectSize = 24;
};

// The clean value of plane p at (x, y) of the frame at time offset t.
float sceneValue(double x, double y, int plane, int64_t t, const SceneMotion& motion, int64_t width,
                 int64_t height);

// The square's rectangle at time t: left, top (its size is motion.objectSize).
void objectOrigin(int64_t t, const SceneMotion& motion, int64_t width, int64_t height, double& left, double& top);

// A frame of the scene at time t; sigma > 0 adds Gaussian noise (seeded by seed and t).
std::unique_ptr<Image> sceneFrame(int64_t width, int64_t height, ImageBitDepth depth, bool mono, int64_t t,
                                  const SceneMotion& motion, float sigma, uint32_t seed);

// A built profile whose band levels are those of white noise of `sigma` in every channel of
// `channelMode` (0 RGB), with motion noise floors to match when `motionFloors` is set.
DeviceNoiseProfile whiteNoiseProfile(float sigma, int channelMode = 0, bool motionFloors = true);

// Root mean square difference of plane p of two images over a rectangle (0..255 scale).
double rmsDifference(const Image& a, const Image& b, int plane, int64_t left, int64_t top, int64_t width,
                     int64_t height);
// PSNR over the colour planes and the whole frame, from the mean squared error.
double psnr(const Image& image, const Image& reference);

}  // namespace brelka::test
