/*
 * Checks the synthetic noise by statistics: flat frames get camera noise, and the measured sigma
 * and neighbour correlation are compared with figures worked out from the model's own parameters.
 * modelSigmas gives the expected spread and moments the measured values, both per channel on the
 * 0..255 scale. Further tests cover the moving scene, the PSNR measure, the conversion to and from
 * host frames and the Gaussian source. The seeds are fixed, so the tolerances have to cover the
 * sampling error of one draw and not a change from run to run.
 */
#include "tools/synthetic/camera_noise.h"
#include "tools/synthetic/host_frames.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brelka::synthetic {
namespace {

// The red, green and blue sigma of the model at luma y, from its formulas.
void modelSigmas(const CameraNoiseModel& m, float y, double out[3]) {
    // Independent noises add by variance: each channel takes the luma variance plus the chroma
    // variance times its squared weights. Green takes two chroma terms, red and blue one each.
    const double sy = m.lumaSigma(y), sc = m.chromaFactor * sy;
    out[0] = std::sqrt(sy * sy + 1.402 * 1.402 * sc * sc);
    out[1] = std::sqrt(sy * sy + (0.344136 * 0.344136 + 0.714136 * 0.714136) * sc * sc);
    out[2] = std::sqrt(sy * sy + 1.772 * 1.772 * sc * sc);
}

PlanarFrame flat(int32_t w, int32_t h, float v) { return flatRamp(w, h, v, v); }

struct Moments {
    double sigma = 0;
    double horizontal = 0;  // correlation of neighbours along a row
    double vertical = 0;    // ... along a column
};

// Measures against the known level, not the sample mean. The last row and column are left out, so
// every pixel counted has a right and a lower neighbour. The frame must be noisy and at least 2x2,
// or the divisions have a zero below.
Moments moments(const PlanarFrame& noisy, int plane, float mean) {
    double sum2 = 0, sumH = 0, sumV = 0;
    for (int32_t y = 0; y + 1 < noisy.height; ++y) {
        for (int32_t x = 0; x + 1 < noisy.width; ++x) {
            const double d = noisy.at(plane, x, y) - mean;
            sum2 += d * d;
            sumH += d * (noisy.at(plane, x + 1, y) - mean);
            sumV += d * (noisy.at(plane, x, y + 1) - mean);
        }
    }
    return {std::sqrt(sum2 / double((noisy.width - 1) * (noisy.height - 1))), sumH / sum2, sumV / sum2};
}

TEST(CameraNoise, EachChannelHasTheSigmaOfTheModelAtItsBrightness) {
    for (float level : {40.0f, 128.0f, 210.0f}) {
        const PlanarFrame noisy = addCameraNoise(flat(512, 512, level), kGenericCameraModel, 11);
        double expected[3];
        modelSigmas(kGenericCameraModel, level, expected);
        for (int p = 0; p < 3; ++p) {
            // Rounding to whole values adds 1/12 to the variance.
            const double withRounding = std::sqrt(expected[p] * expected[p] + 1.0 / 12.0);
            // The ratio allows 2 % at each level; 511 x 511 pixels keep the sampling error well
            // below that.
            EXPECT_NEAR(moments(noisy, p, level).sigma / withRounding, 1.0, 0.02) << "level " << level << " plane " << p;
        }
    }
    // Brighter is noisier; chroma makes blue the noisiest channel and green the quietest.
    double dark[3], bright[3];
    modelSigmas(kGenericCameraModel, 30, dark);
    modelSigmas(kGenericCameraModel, 220, bright);
    EXPECT_GT(bright[1], 1.5 * dark[1]);
    EXPECT_GT(dark[2], dark[0]);
    EXPECT_GT(dark[0], dark[1]);
}

TEST(CameraNoise, NeighboursAreMildlyCorrelatedAndAFieldSkipsEveryOtherSensorRow) {
    const CameraNoiseModel& m = kGenericCameraModel;
    // The noise is smoothed by the weights s, c, s, which add up to 1. With s = 0.1, c is 0.8 and
    // norm 0.66, so direct neighbours correlate by 0.16 / 0.66 = 0.24 and pixels two apart by 0.01
    // / 0.66 = 0.015.
    const double s = m.kernelSide, c = 1 - 2 * s, norm = 2 * s * s + c * c;
    const double lag1 = 2 * s * c / norm, lag2 = s * s / norm;

    const Moments frame = moments(addCameraNoise(flat(400, 400, 128), m, 5), 1, 128);
    EXPECT_NEAR(frame.horizontal, lag1, 0.03);
    EXPECT_NEAR(frame.vertical, lag1, 0.03);

    // With a row step of 2, neighbouring rows of the field lie two sensor rows apart, so the
    // vertical figure falls to lag2 while the horizontal one stays.
    const Moments field = moments(addCameraNoise(flat(400, 400, 128), m, 5, /*rowStep=*/2), 1, 128);
    EXPECT_NEAR(field.horizontal, lag1, 0.03);
    EXPECT_NEAR(field.vertical, lag2, 0.03);
}

TEST(CameraNoise, TheSameSeedGivesTheSameFrame) {
    const PlanarFrame scene = testScene(96, 64, 3);
    const PlanarFrame a = addCameraNoise(scene, kGenericCameraModel, 77);
    const PlanarFrame b = addCameraNoise(scene, kGenericCameraModel, 77);
    const PlanarFrame c = addCameraNoise(scene, kGenericCameraModel, 78);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(a.planes[p], b.planes[p]);
        EXPECT_NE(a.planes[p], c.planes[p]);
    }
    // The noisy frame holds whole values, although its planes are floats.
    for (float v : a.planes[0]) ASSERT_EQ(v, std::nearbyint(v));
}

TEST(TestScene, MovesFromFrameToFrameAndStaysInRange) {
    const PlanarFrame first = testScene(160, 90, 0), second = testScene(160, 90, 1);
    // Below 35 dB the mean squared difference exceeds about 20, so the scene has clearly moved.
    EXPECT_LT(psnr(second, first), 35.0);
    for (int p = 0; p < 3; ++p) {
        for (float v : first.planes[p]) {
            ASSERT_GE(v, 20.0f);
            ASSERT_LE(v, 235.0f);
        }
    }
}

TEST(Psnr, OfEqualAndOfOffsetFrames) {
    const PlanarFrame a = flat(8, 8, 100);
    // Equal frames have no error to divide by, so the measure gives 99 instead of infinity.
    EXPECT_EQ(psnr(a, a), 99.0);
    const PlanarFrame b = flat(8, 8, 110);  // MSE 100
    EXPECT_NEAR(psnr(b, a), 10 * std::log10(255.0 * 255.0 / 100.0), 1e-9);
}

// Planar frames go to host frames rounded and clamped to 0..255, and come back as those whole
// values from 8-bit frames, scaled from 16-bit ones.
TEST(HostFrames, RoundTripOfEveryLevel) {
    // Row 0 holds offsets of 0.4 that must round back to x, with plane 2 reversed so that swapped
    // channels would show. Row 1 holds values beyond both ends of the range.
    PlanarFrame planar(256, 2);
    for (int32_t x = 0; x < 256; ++x) {
        planar.at(0, x, 0) = float(x) + 0.4f;
        planar.at(1, x, 0) = float(x) - 0.4f;
        planar.at(2, x, 0) = 255.0f - float(x);
        for (int c = 0; c < 3; ++c) planar.at(c, x, 1) = x % 2 ? 300.0f : -20.0f;
    }
    const standin::Frame frame = toHostFrame(planar);
    const PlanarFrame back = fromHostFrame(frame);
    for (int32_t x = 0; x < 256; ++x) {
        EXPECT_EQ(back.at(0, x, 0), float(x));
        EXPECT_EQ(back.at(1, x, 0), float(std::max(x, 0)));
        EXPECT_EQ(back.at(2, x, 0), 255.0f - float(x));
        EXPECT_EQ(back.at(1, x, 1), x % 2 ? 255.0f : 0.0f);
    }
    // A 16-bit sample keeps its fraction: 0.5 comes back as 127.5 and is not rounded to a whole
    // level.
    standin::Frame deep(2, 1, 16, false);
    deep.setSample(0, 0, 0, 0.5);
    deep.setSample(1, 0, 2, 1.0);
    const PlanarFrame deepBack = fromHostFrame(deep);
    EXPECT_NEAR(deepBack.at(0, 0, 0), 127.5f, 0.01f);
    EXPECT_EQ(deepBack.at(2, 1, 0), 255.0f);
}

TEST(NoiseSource, GaussianHasUnitVariance) {
    NoiseSource source(1);
    double sum = 0, sum2 = 0;
    constexpr int kCount = 200000;
    for (int i = 0; i < kCount; ++i) {
        const double v = source.gaussian();
        sum += v;
        sum2 += v * v;
    }
    // With 200000 draws the standard error is about 0.002 for the mean and 0.003 for the mean
    // square, so 0.01 leaves room for chance.
    EXPECT_NEAR(sum / kCount, 0.0, 0.01);
    EXPECT_NEAR(sum2 / kCount, 1.0, 0.01);
}

}  // namespace
}  // namespace brelka::synthetic
