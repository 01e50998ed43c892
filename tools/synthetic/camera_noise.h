// A synthetic camera: the documented noise model that the compiled-in generic noise profiles
// are built from and that the demo clip and the render benchmark carry, a flat sample for
// profile building, a moving test scene and the PSNR of frames against their clean originals.
// docs/synthetic-camera.md describes the model.
//
// Frames are planar red, green and blue on the 8-bit scale (0..255). Everything here is
// deterministic: the same seed gives the same frames, run after run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brelka::synthetic {

struct PlanarFrame {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<float> planes[3];  // red, green, blue; width * height samples each

    PlanarFrame() = default;
    PlanarFrame(int32_t w, int32_t h);
    float& at(int plane, int32_t x, int32_t y) { return planes[plane][size_t(y) * size_t(width) + size_t(x)]; }
    float at(int plane, int32_t x, int32_t y) const { return planes[plane][size_t(y) * size_t(width) + size_t(x)]; }
};

// The camera's noise. Luma Y = 0.299 R + 0.587 G + 0.114 B of the clean signal sets the
// strength; the noise is drawn in luma and the two colour differences and carried into red,
// green and blue:
//   sigmaY(Y) = sqrt(readNoise^2 + shotGain * Y)       (read noise plus photon shot noise)
//   sigmaC(Y) = chromaFactor * sigmaY(Y)               (each colour difference)
//   nR = nY + 1.402 nCr,  nG = nY - 0.344136 nCb - 0.714136 nCr,  nB = nY + 1.772 nCb
// nY, nCb and nCr are independent Gaussian fields, each smoothed by the separable kernel
// (side, centre, side) scaled to keep unit variance: the mild pixel-to-pixel correlation of
// a demosaiced sensor. The noisy signal is rounded and clipped to 0..255 like a camera's
// 8-bit output.
struct CameraNoiseModel {
    float readNoise = 1.6f;
    float shotGain = 0.045f;
    float chromaFactor = 1.25f;
    float kernelSide = 0.15f;  // the kernel is (side, 1 - 2 side, side)

    float lumaSigma(float luma) const;
};

// The model of the generic profiles and of the demo clip.
inline constexpr CameraNoiseModel kGenericCameraModel{};

// Noise of `model` for a clean frame. `rowStep` 1 draws the noise for the frame as it is;
// 2 treats the frame as one field of an interlaced frame of twice its height: the noise is
// drawn and smoothed over the full frame and every second row is kept (the field's rows are
// two sensor rows apart). Answers the noisy frame rounded and clipped to whole 8-bit values.
PlanarFrame addCameraNoise(const PlanarFrame& clean, const CameraNoiseModel& model, uint64_t seed,
                           int32_t rowStep = 1);

// Plain white Gaussian noise of `sigma` (0..255 scale), drawn independently for every sample
// of every plane, rounded and clipped like addCameraNoise: a clip noisier than the camera's
// for which the generic profiles do not fit.
PlanarFrame addGaussianNoise(const PlanarFrame& clean, float sigma, uint64_t seed);

// A flat sample for profile building: a smooth grey ramp from `low` to `high` across the
// width (every brightness the profile describes), the same on every row.
PlanarFrame flatRamp(int32_t width, int32_t height, float low = 16.0f, float high = 240.0f);

// Frame `index` of the moving test scene: soft colour gradients, a grating and a few discs
// on a background that pans by a sub-pixel step per frame, and a bright striped disc that
// crosses the other way. Values stay within 20..235, so noise is rarely clipped.
PlanarFrame testScene(int32_t width, int32_t height, int32_t index);

// Rounds and clips every sample to a whole value in 0..255.
void quantise(PlanarFrame& frame);

// PSNR in dB over the three planes of `frame` against `reference` (peak 255); 99 for equal
// frames. Both must have the same size.
double psnr(const PlanarFrame& frame, const PlanarFrame& reference);

// Deterministic random numbers: splitmix64 words and Gaussian values by Box-Muller.
class NoiseSource {
public:
    explicit NoiseSource(uint64_t seed) : state_(seed) {}
    uint64_t next();
    double uniform();   // in (0, 1)
    double gaussian();  // mean 0, variance 1

private:
    uint64_t state_;
    double spare_ = 0;
    bool hasSpare_ = false;
};

}  // namespace brelka::synthetic
