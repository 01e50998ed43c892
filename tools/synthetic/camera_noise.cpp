#include "tools/synthetic/camera_noise.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brelka::synthetic {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Frames higher than this keep the moving disc at the size it has here.
constexpr float kObjectHeightLimit = 360.0f;

// The colour-difference shares of the luma-chroma to RGB transform (BT.601).
constexpr float kCrToRed = 1.402f;
constexpr float kCbToGreen = 0.344136f;
constexpr float kCrToGreen = 0.714136f;
constexpr float kCbToBlue = 1.772f;

float luma(float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; }

// A white Gaussian field smoothed by the separable kernel, scaled back to unit variance.
std::vector<float> correlatedField(int32_t width, int32_t height, float side, NoiseSource& source) {
    const size_t n = size_t(width) * size_t(height);
    std::vector<float> white(n);
    for (float& v : white) v = float(source.gaussian());
    const float centre = 1.0f - 2.0f * side;
    // Sum of squares of the 1-D kernel: the 2-D kernel's is its square.
    const float norm = 1.0f / (2.0f * side * side + centre * centre);
    std::vector<float> rows(n);
    for (int32_t y = 0; y < height; ++y) {
        const float* in = white.data() + size_t(y) * size_t(width);
        float* out = rows.data() + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) {
            const float left = in[std::max(x - 1, 0)], right = in[std::min(x + 1, width - 1)];
            out[x] = side * (left + right) + centre * in[x];
        }
    }
    std::vector<float> field(n);
    for (int32_t y = 0; y < height; ++y) {
        const float* up = rows.data() + size_t(std::max(y - 1, 0)) * size_t(width);
        const float* mid = rows.data() + size_t(y) * size_t(width);
        const float* down = rows.data() + size_t(std::min(y + 1, height - 1)) * size_t(width);
        float* out = field.data() + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) out[x] = (side * (up[x] + down[x]) + centre * mid[x]) * norm;
    }
    return field;
}

float smoothStep(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Coverage of a disc of radius r at distance d, with an edge about one pixel wide.
float disc(float d, float r) { return 1.0f - smoothStep(r - 0.75f, r + 0.75f, d); }

}  // namespace

PlanarFrame::PlanarFrame(int32_t w, int32_t h) : width(w), height(h) {
    for (auto& plane : planes) plane.assign(size_t(w) * size_t(h), 0.0f);
}

float CameraNoiseModel::lumaSigma(float y) const {
    return std::sqrt(readNoise * readNoise + shotGain * std::max(y, 0.0f));
}

PlanarFrame addCameraNoise(const PlanarFrame& clean, const CameraNoiseModel& model, uint64_t seed, int32_t rowStep) {
    rowStep = std::max(rowStep, 1);
    const int32_t w = clean.width, h = clean.height;
    NoiseSource source(seed);
    const int32_t sensorRows = h * rowStep;
    const std::vector<float> nY = correlatedField(w, sensorRows, model.kernelSide, source);
    const std::vector<float> nCb = correlatedField(w, sensorRows, model.kernelSide, source);
    const std::vector<float> nCr = correlatedField(w, sensorRows, model.kernelSide, source);

    PlanarFrame noisy(w, h);
    for (int32_t y = 0; y < h; ++y) {
        const size_t sensorRow = size_t(y) * size_t(rowStep) * size_t(w);
        for (int32_t x = 0; x < w; ++x) {
            const float r = clean.at(0, x, y), g = clean.at(1, x, y), b = clean.at(2, x, y);
            const float sy = model.lumaSigma(luma(r, g, b));
            const float sc = model.chromaFactor * sy;
            const size_t i = sensorRow + size_t(x);
            const float ny = sy * nY[i], cb = sc * nCb[i], cr = sc * nCr[i];
            noisy.at(0, x, y) = r + ny + kCrToRed * cr;
            noisy.at(1, x, y) = g + ny - kCbToGreen * cb - kCrToGreen * cr;
            noisy.at(2, x, y) = b + ny + kCbToBlue * cb;
        }
    }
    quantise(noisy);
    return noisy;
}

PlanarFrame addGaussianNoise(const PlanarFrame& clean, float sigma, uint64_t seed) {
    NoiseSource source(seed);
    PlanarFrame noisy = clean;
    for (auto& plane : noisy.planes) {
        for (float& v : plane) v += sigma * float(source.gaussian());
    }
    quantise(noisy);
    return noisy;
}

PlanarFrame flatRamp(int32_t width, int32_t height, float low, float high) {
    PlanarFrame frame(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const float v = width > 1 ? low + (high - low) * float(x) / float(width - 1) : low;
            for (int p = 0; p < 3; ++p) frame.at(p, x, y) = v;
        }
    }
    return frame;
}

PlanarFrame testScene(int32_t width, int32_t height, int32_t index) {
    PlanarFrame frame(width, height);
    const float t = float(index);
    // The moving object: a striped disc crossing from right to left.
    const float objectX = float(width) * 0.78f - 3.1f * t, objectY = float(height) * 0.58f + 0.4f * t;
    // Its radius is 12 % of the height up to 360-line frames and stays at that size beyond,
    // as every other feature of the scene keeps its pixel size: a larger frame shows more of
    // the scene, not a magnified object. Grown with the frame, the disc's stripes became a
    // field of one pure wave, even in every block and with no coarse structure, large enough
    // to hold the squares of a uniform-area search, which cannot tell it from noise.
    const float objectR = std::min(float(height), kObjectHeightLimit) * 0.12f;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Background coordinates pan by (1.3, 0.55) pixels per frame.
            const double u = double(x) + 1.3 * t, v = double(y) + 0.55 * t;
            float r = float(128 + 55 * std::sin(kTwoPi * u / 173) * std::cos(kTwoPi * v / 131) +
                            18 * std::sin(kTwoPi * (u + v) / 37));
            float g = float(120 + 45 * std::cos(kTwoPi * u / 97 + 0.5) + 22 * std::sin(kTwoPi * v / 59));
            float b = float(110 + 40 * std::sin(kTwoPi * (u - v) / 211) +
                            18 * std::cos(kTwoPi * u / 23) * std::sin(kTwoPi * v / 29));
            // A fine grating in a band of the background.
            const double band = std::fmod(v, 240.0);
            if (band > 150 && band < 190) {
                const float s = float(22 * std::sin(kTwoPi * u / 7.5));
                r += s;
                g += s;
                b += s;
            }
            // Discs on a 160-pixel tiling of the background.
            const float du = float(std::fmod(u, 160.0)) - 80.0f, dv = float(std::fmod(v, 160.0)) - 80.0f;
            const float c = disc(std::hypot(du, dv), 26.0f);
            r += c * (215 - r);
            g += c * (190 - g);
            b += c * (70 - b);
            // The object in front.
            const float dx = float(x) - objectX, dy = float(y) - objectY;
            const float o = disc(std::hypot(dx, dy), objectR);
            if (o > 0) {
                const float stripe = float(28 * std::sin(kTwoPi * (dx + 0.5 * dy) / 11));
                r += o * (200 + stripe - r);
                g += o * (90 + stripe - g);
                b += o * (150 - stripe - b);
            }
            frame.at(0, x, y) = std::clamp(r, 20.0f, 235.0f);
            frame.at(1, x, y) = std::clamp(g, 20.0f, 235.0f);
            frame.at(2, x, y) = std::clamp(b, 20.0f, 235.0f);
        }
    }
    return frame;
}

void quantise(PlanarFrame& frame) {
    for (auto& plane : frame.planes) {
        for (float& v : plane) v = std::clamp(std::nearbyint(v), 0.0f, 255.0f);
    }
}

double psnr(const PlanarFrame& frame, const PlanarFrame& reference) {
    double sum = 0;
    size_t count = 0;
    for (int p = 0; p < 3; ++p) {
        const std::vector<float>& a = frame.planes[p];
        const std::vector<float>& b = reference.planes[p];
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            const double d = double(a[i]) - double(b[i]);
            sum += d * d;
        }
        count += n;
    }
    if (count == 0 || sum == 0) return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 / (sum / double(count)));
}

uint64_t NoiseSource::next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double NoiseSource::uniform() { return (double(next() >> 11) + 0.5) * (1.0 / 9007199254740992.0); }

double NoiseSource::gaussian() {
    if (hasSpare_) {
        hasSpare_ = false;
        return spare_;
    }
    const double radius = std::sqrt(-2.0 * std::log(uniform()));
    const double angle = kTwoPi * uniform();
    spare_ = radius * std::sin(angle);
    hasSpare_ = true;
    return radius * std::cos(angle);
}

}  // namespace brelka::synthetic
