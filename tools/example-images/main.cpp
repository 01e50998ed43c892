// brelka-example-images OUT: writes the example pictures of the tuning guide into OUT/small
// (and the jitter frames also into OUT/large, at twice the size). Every picture is the
// synthetic camera's scene (docs/synthetic-camera.md) with a noise strong enough to see,
// filtered by the engine with a profile built from the same camera:
//   ProfileTuning{Low,Optimal,High}.jpg   spatial filter, noise level 0.3, 1 and 10
//   SlowShutterCheck{...}.jpg              temporal filter over frames whose noise repeats in
//                                          pairs, repeat rate 0.15, 0.5 and 1, with an assist tint
//                                          where more noise is left than the
//                                          optimal rate leaves on average
//   NoiseLevelCheck{...}.jpg               temporal filter, noise level 0.3, 1 and 4, with the
//                                          temporal filter's mask (its weights) as a tint
//   LocalFlickerCheck{...}.jpg             temporal filter over frames with local flicker, with
//                                          the mask of the areas whose local flicker lies under
//                                          0.4, 1.5 and 6 noise deviations
//   Jitter_{Original,Filtered,Filtered2}_{0,1,2}.jpg
//                                          three consecutive frames whose fine details tremble,
//                                          as they are and filtered with the temporal
//                                          threshold (noise level) at 1 and at 2.5
// The engine draws no masks or assist views itself yet; the program tints the filtered
// pictures with them.
#include "engine/core/device_noise_profile.h"
#include "engine/core/image.h"
#include "engine/core/user_filter_parameters.h"
#include "engine/profile/engine_job_thread.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/render/temporal_preview.h"
#include "tools/synthetic/camera_noise.h"
#include "tools/synthetic/generic_profile.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace brelka;
using synthetic::PlanarFrame;

namespace {

// A camera noisier than the generic one, so that the small pictures show the noise.
constexpr synthetic::CameraNoiseModel kExampleCamera{5.0f, 0.30f, 1.25f, 0.15f};
constexpr int kSmallWidth = 210;
constexpr int kSmallHeight = 150;
constexpr int kQuality = 82;
constexpr int kRadius = 2;

std::unique_ptr<Image> toImage(const PlanarFrame& frame) {
    auto image = std::make_unique<Image>();
    if (!image->Allocate(frame.width, frame.height, ImageBitDepth::UInt8, false, false, true)) return nullptr;
    for (int p = 0; p < 3; ++p) {
        uint8_t* out = image->planeAs<uint8_t>(p);
        for (size_t i = 0; i < frame.planes[p].size(); ++i) {
            out[i] = uint8_t(std::clamp(std::lround(frame.planes[p][i]), 0L, 255L));
        }
    }
    image->LabelField(ImageField::Whole);
    image->InvalidateHashes();
    return image;
}

PlanarFrame fromImage(const Image& image) {
    PlanarFrame frame(int32_t(image.width()), int32_t(image.height()));
    for (int p = 0; p < 3; ++p) {
        const uint8_t* in = image.planeAs<uint8_t>(p);
        for (size_t i = 0; i < frame.planes[p].size(); ++i) frame.planes[p][i] = in[i];
    }
    return frame;
}

QImage toQImage(const PlanarFrame& frame) {
    QImage out(frame.width, frame.height, QImage::Format_RGB888);
    for (int32_t y = 0; y < frame.height; ++y) {
        uchar* row = out.scanLine(y);
        for (int32_t x = 0; x < frame.width; ++x) {
            for (int p = 0; p < 3; ++p) row[3 * x + p] = uchar(std::clamp(std::lround(frame.at(p, x, y)), 0L, 255L));
        }
    }
    return out;
}

// A frame set in time order, the central frame in the middle.
struct FrameSet {
    std::vector<std::unique_ptr<Image>> owned;
    std::vector<Image*> frames;
    explicit FrameSet(const std::vector<PlanarFrame>& planar) {
        for (const PlanarFrame& f : planar) owned.push_back(toImage(f));
        for (auto& f : owned) frames.push_back(f.get());
    }
};

struct Filter {
    DeviceNoiseProfile* profile;
    UserFilterParameters settings = factoryDefaultSettings();

    // `previous`, when given, is rendered first, as a host renders the frame before: the
    // render's temporal strength (the repeat rate's) reaches the filter parameters at the
    // next frame.
    PlanarFrame render(const std::vector<PlanarFrame>& planar, int64_t position,
                       const std::vector<PlanarFrame>* previous = nullptr) {
        FrameSet set(planar);
        FilterInstance instance;
        instance.setProfile(profile);
        instance.setSettings(&settings);
        Image output;
        const auto run = [&](FrameSet& frames, int64_t at) {
            if (!startRenderJob(instance, frames.frames, &output, at) || !waitRenderJob(instance)) {
                std::fprintf(stderr, "brelka-example-images: the render failed\n");
                std::exit(1);
            }
        };
        if (previous) {
            FrameSet before(*previous);
            run(before, position - 1);
        }
        run(set, position);
        return fromImage(output);
    }

    // The central frame's share of the temporal average, per pixel.
    std::vector<float> temporalWeights(const std::vector<PlanarFrame>& planar) {
        FrameSet set(planar);
        FilterInstance instance;
        instance.setProfile(profile);
        instance.setSettings(&settings);
        Image output;
        const PlanarFrame& central = planar[planar.size() / 2];
        std::vector<float> weights(size_t(central.width) * size_t(central.height), 1.0f);
        if (!renderTemporalPreview(instance, set.frames, output, weights.data(), nullptr, nullptr)) {
            std::fprintf(stderr, "brelka-example-images: the temporal preview failed\n");
            std::exit(1);
        }
        return weights;
    }
};

// Box blur of one plane (or of the luma, plane -1) with the given radius.
std::vector<float> blurred(const PlanarFrame& f, int plane, int radius) {
    const int w = f.width, h = f.height;
    std::vector<float> source(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            source[size_t(y) * w + x] = plane >= 0 ? f.at(plane, x, y)
                                                   : 0.299f * f.at(0, x, y) + 0.587f * f.at(1, x, y) +
                                                         0.114f * f.at(2, x, y);
        }
    }
    std::vector<float> out(source.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float sum = 0;
            int n = 0;
            for (int dy = -radius; dy <= radius; ++dy) {
                for (int dx = -radius; dx <= radius; ++dx) {
                    const int xx = std::clamp(x + dx, 0, w - 1), yy = std::clamp(y + dy, 0, h - 1);
                    sum += source[size_t(yy) * w + xx];
                    ++n;
                }
            }
            out[size_t(y) * w + x] = sum / float(n);
        }
    }
    return out;
}

// Lays `colour` over the picture with the strength of the mask (0..1) times `opacity`.
PlanarFrame tinted(PlanarFrame frame, const std::vector<float>& mask, QColor colour, float opacity) {
    const float c[3] = {float(colour.red()), float(colour.green()), float(colour.blue())};
    for (size_t i = 0; i < mask.size(); ++i) {
        const float a = std::clamp(mask[i], 0.0f, 1.0f) * opacity;
        for (int p = 0; p < 3; ++p) frame.planes[p][i] = frame.planes[p][i] * (1.0f - a) + c[p] * a;
    }
    return frame;
}

void drawDetails(PlanarFrame& frame, float scale, float t);

// The synthetic camera's test scene with fine details in view, moving with its background:
// a building with a grid of small windows and a fine grating. The scene is drawn at the
// large size; the small picture is its half-size reduction, so both show the same view.
PlanarFrame exampleScene(int w, int h, int index) {
    const int largeWidth = 2 * kSmallWidth, largeHeight = 2 * kSmallHeight;
    PlanarFrame frame = synthetic::testScene(largeWidth, largeHeight, index);
    const float scale = 2.0f;
    drawDetails(frame, scale, float(index));
    if (w == largeWidth && h == largeHeight) return frame;
    PlanarFrame small(w, h);
    for (int p = 0; p < 3; ++p) {
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                small.at(p, x, y) = 0.25f * (frame.at(p, 2 * x, 2 * y) + frame.at(p, 2 * x + 1, 2 * y) +
                                             frame.at(p, 2 * x, 2 * y + 1) + frame.at(p, 2 * x + 1, 2 * y + 1));
            }
        }
    }
    return small;
}

// The building and the grating, in the small picture's units times `scale`, panning with
// the background of frame t.
void drawDetails(PlanarFrame& frame, float scale, float t) {
    const int32_t w = frame.width, h = frame.height;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // Background coordinates on the small picture's scale.
            const float u = (float(x) + 1.3f * t * scale) / scale, v = (float(y) + 0.55f * t * scale) / scale;
            float add[3] = {0, 0, 0};
            bool set = false;
            float colour[3] = {0, 0, 0};
            if (u > 14 && u < 80 && v > 12 && v < 96) {
                const bool window = std::fmod(u - 14, 7.0f) > 2.5f && std::fmod(u - 14, 7.0f) < 5.5f &&
                                    std::fmod(v - 12, 8.0f) > 2.5f && std::fmod(v - 12, 8.0f) < 6.5f;
                colour[0] = window ? 205.0f : 84.0f;
                colour[1] = window ? 192.0f : 90.0f;
                colour[2] = window ? 140.0f : 108.0f;
                set = true;
            } else if (v > 108 && v < 132) {
                const float g = 24.0f * std::sin(6.2831853f * u / 6.0f);
                add[0] = add[1] = add[2] = g;
            }
            for (int p = 0; p < 3; ++p) {
                float& value = frame.at(p, x, y);
                value = std::clamp((set ? colour[p] : value) + add[p], 20.0f, 235.0f);
            }
        }
    }
}

// The scene at frame `index`, with the example camera's noise (seed per noise frame).
PlanarFrame noisyScene(int w, int h, int index, uint64_t noiseFrame) {
    return synthetic::addCameraNoise(exampleScene(w, h, index), kExampleCamera, 0xE1A4000 + noiseFrame);
}

std::vector<PlanarFrame> sceneSet(int w, int h, int centre, const std::function<uint64_t(int)>& noiseFrame) {
    std::vector<PlanarFrame> set;
    for (int k = centre - kRadius; k <= centre + kRadius; ++k) set.push_back(noisyScene(w, h, k, noiseFrame(k)));
    return set;
}

// The luma deviation of the example camera at mid grey: the unit of the thresholds below.
float noiseSigma() { return kExampleCamera.lumaSigma(128.0f); }

bool save(const PlanarFrame& frame, const QString& path) {
    if (!toQImage(frame).save(path, "JPG", kQuality)) {
        std::fprintf(stderr, "brelka-example-images: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

const char* const kLevels[] = {"Low", "Optimal", "High"};

bool profileTuning(Filter filter, const QString& small) {
    const PlanarFrame noisy = noisyScene(kSmallWidth, kSmallHeight, 0, 0);
    filter.settings.temporalFilterOn = 0;
    const float levels[] = {0.3f, 1.0f, 10.0f};
    for (int i = 0; i < 3; ++i) {
        filter.settings.overallNoiseLevel = levels[i];
        if (!save(filter.render({noisy}, 100), small + QStringLiteral("ProfileTuning%1.jpg").arg(kLevels[i]))) {
            return false;
        }
    }
    return true;
}

bool slowShutterCheck(Filter filter, const QString& small) {
    // The noise repeats in pairs of frames, as in slow-shutter clips.
    const auto pairs = [](int k) { return uint64_t(k / 2); };
    const auto before = sceneSet(kSmallWidth, kSmallHeight, 9, pairs);
    const auto set = sceneSet(kSmallWidth, kSmallHeight, 10, pairs);
    const PlanarFrame clean = exampleScene(kSmallWidth, kSmallHeight, 10);
    const std::vector<float> cleanLuma = blurred(clean, -1, 0);
    // The flat parts of the scene, where noise left over shows.
    PlanarFrame moments = clean;
    for (size_t j = 0; j < cleanLuma.size(); ++j) {
        moments.planes[1][j] = cleanLuma[j];
        moments.planes[2][j] = cleanLuma[j] * cleanLuma[j];
    }
    const std::vector<float> mean = blurred(moments, 1, 2), meanSquare = blurred(moments, 2, 2);
    std::vector<float> flat(cleanLuma.size());
    for (size_t j = 0; j < flat.size(); ++j) {
        flat[j] = std::clamp((6.0f - std::sqrt(std::max(0.0f, meanSquare[j] - mean[j] * mean[j]))) / 3.0f, 0.0f, 1.0f);
    }
    // The repeat rate runs from 0 to 1 (1: no repeats); the temporal strength is its inverse.
    const float rates[] = {0.15f, 0.5f, 1.0f};
    PlanarFrame outs[3];
    std::vector<float> left[3];
    for (int i = 0; i < 3; ++i) {
        filter.settings.repeatRateMode = 0;
        filter.settings.repeatRate = rates[i];
        outs[i] = filter.render(set, 100, &before);
        PlanarFrame residual = outs[i];
        const std::vector<float> luma = blurred(outs[i], -1, 0);
        for (size_t j = 0; j < luma.size(); ++j) residual.planes[0][j] = (luma[j] - cleanLuma[j]) * (luma[j] - cleanLuma[j]);
        left[i] = blurred(residual, 0, 8);
        for (float& v : left[i]) v = std::sqrt(v);
    }
    // Assist view: the flat areas where more noise is left than the optimal rate leaves on
    // average.
    double sum = 0, weight = 0;
    for (size_t j = 0; j < flat.size(); ++j) {
        sum += flat[j] * left[1][j];
        weight += flat[j];
    }
    const float reference = float(sum / std::max(weight, 1.0));
    for (int i = 0; i < 3; ++i) {
        std::vector<float> mask(flat.size());
        for (size_t j = 0; j < mask.size(); ++j) {
            mask[j] = flat[j] * (left[i][j] - 1.1f * reference) / (0.15f * reference);
        }
        if (!save(tinted(outs[i], mask, QColor(235, 40, 200), 0.6f),
                  small + QStringLiteral("SlowShutterCheck%1.jpg").arg(kLevels[i]))) {
            return false;
        }
    }
    return true;
}

bool noiseLevelCheck(Filter filter, const QString& small) {
    const auto set = sceneSet(kSmallWidth, kSmallHeight, 20, [](int k) { return uint64_t(1000 + k); });
    const float levels[] = {0.3f, 1.0f, 4.0f};
    for (int i = 0; i < 3; ++i) {
        filter.settings.temporalNoiseLevel = levels[i];
        const PlanarFrame out = filter.render(set, 100);
        // The mask: where the neighbours took part, the central frame's share is small.
        const std::vector<float> weights = filter.temporalWeights(set);
        std::vector<float> mask(weights.size());
        const float alone = 1.0f, even = 1.0f / float(2 * kRadius + 1);
        for (size_t j = 0; j < weights.size(); ++j) mask[j] = (alone - weights[j]) / (alone - even);
        if (!save(tinted(out, mask, QColor(40, 200, 60), 0.55f),
                  small + QStringLiteral("NoiseLevelCheck%1.jpg").arg(kLevels[i]))) {
            return false;
        }
    }
    return true;
}

// Soft blobs of brightness that change from frame to frame: local flicker.
void addLocalFlicker(PlanarFrame& frame, int index) {
    synthetic::NoiseSource random(0xF11C0000u + uint64_t(index + 100));
    for (int blob = 0; blob < 5; ++blob) {
        const float cx = float(random.next() % 1000) / 1000.0f * frame.width;
        const float cy = float(random.next() % 1000) / 1000.0f * frame.height;
        const float r = frame.width * 0.18f;
        const float amount = (float(random.next() % 1000) / 1000.0f - 0.5f) * 24.0f;
        for (int32_t y = 0; y < frame.height; ++y) {
            for (int32_t x = 0; x < frame.width; ++x) {
                const float d2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (r * r);
                const float gain = amount * std::exp(-d2);
                for (int p = 0; p < 3; ++p) frame.at(p, x, y) += gain;
            }
        }
    }
}

bool localFlickerCheck(Filter filter, const QString& small) {
    std::vector<PlanarFrame> set;
    for (int k = 30 - kRadius; k <= 30 + kRadius; ++k) {
        PlanarFrame clean = exampleScene(kSmallWidth, kSmallHeight, k);
        addLocalFlicker(clean, k);
        set.push_back(synthetic::addCameraNoise(clean, kExampleCamera, 0xF1000 + uint64_t(k)));
    }
    const PlanarFrame out = filter.render(set, 100);
    // The local flicker of the central frame against its neighbours: the difference of the
    // blurred luma, which the noise hardly reaches.
    const std::vector<float> centre = blurred(set[kRadius], -1, 4);
    std::vector<float> change(centre.size(), 0.0f);
    for (int k : {kRadius - 1, kRadius + 1}) {
        const std::vector<float> other = blurred(set[size_t(k)], -1, 4);
        for (size_t j = 0; j < change.size(); ++j) change[j] = std::max(change[j], std::fabs(centre[j] - other[j]));
    }
    const float thresholds[] = {0.4f, 1.5f, 6.0f};
    for (int i = 0; i < 3; ++i) {
        const float limit = thresholds[i] * noiseSigma();
        std::vector<float> mask(change.size());
        for (size_t j = 0; j < change.size(); ++j) mask[j] = (limit - change[j]) / (0.25f * limit);
        if (!save(tinted(out, mask, QColor(40, 120, 235), 0.55f),
                  small + QStringLiteral("LocalFlickerCheck%1.jpg").arg(kLevels[i]))) {
            return false;
        }
    }
    return true;
}

// The still scene whose fine details tremble: each frame samples it through a small smooth
// displacement field that changes from frame to frame.
PlanarFrame trembling(int w, int h, int index) {
    const PlanarFrame still = exampleScene(w, h, 0);
    synthetic::NoiseSource random(0x717E0000u + uint64_t(index + 100));
    float phase[4];
    for (float& p : phase) p = float(random.next() % 6283) / 1000.0f;
    const float amplitude = 0.9f * float(w) / float(kSmallWidth);
    const float k = 6.2831853f / (0.12f * float(w));
    PlanarFrame out(w, h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const float dx = amplitude * std::sin(k * y + phase[0]) * std::cos(0.7f * k * x + phase[1]);
            const float dy = amplitude * std::sin(k * x + phase[2]) * std::cos(0.8f * k * y + phase[3]);
            const float sx = std::clamp(x + dx, 0.0f, float(w - 1)), sy = std::clamp(y + dy, 0.0f, float(h - 1));
            const int x0 = int(sx), y0 = int(sy);
            const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
            const float fx = sx - x0, fy = sy - y0;
            for (int p = 0; p < 3; ++p) {
                const float top = still.at(p, x0, y0) * (1 - fx) + still.at(p, x1, y0) * fx;
                const float bottom = still.at(p, x0, y1) * (1 - fx) + still.at(p, x1, y1) * fx;
                out.at(p, x, y) = top * (1 - fy) + bottom * fy;
            }
        }
    }
    return out;
}

bool jitter(Filter filter, const QString& folder, int scale) {
    const int w = kSmallWidth * scale, h = kSmallHeight * scale;
    std::vector<PlanarFrame> frames;
    for (int k = -kRadius; k < 3 + kRadius; ++k) {
        frames.push_back(synthetic::addCameraNoise(trembling(w, h, k), kExampleCamera, 0x717E + uint64_t(k + 10)));
    }
    for (int i = 0; i < 3; ++i) {
        const std::vector<PlanarFrame> set(frames.begin() + i, frames.begin() + i + 2 * kRadius + 1);
        if (!save(set[kRadius], folder + QStringLiteral("Jitter_Original_%1.jpg").arg(i))) return false;
        const float thresholds[] = {1.0f, 2.5f};
        const char* const names[] = {"Jitter_Filtered_%1.jpg", "Jitter_Filtered2_%1.jpg"};
        for (int t = 0; t < 2; ++t) {
            filter.settings.temporalNoiseLevel = thresholds[t];
            if (!save(filter.render(set, 100 + i), folder + QString::fromLatin1(names[t]).arg(i))) return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::fprintf(stderr, "usage: brelka-example-images OUT\n  writes OUT/small/*.jpg and OUT/large/Jitter_*.jpg\n");
        return argc == 2 ? 0 : 1;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString small = out + QStringLiteral("/small/"), large = out + QStringLiteral("/large/");
    if (!QDir().mkpath(small) || !QDir().mkpath(large)) {
        std::fprintf(stderr, "brelka-example-images: cannot make the folders under %s\n", argv[1]);
        return 1;
    }
    DeviceNoiseProfile profile;
    std::string error;
    if (!synthetic::buildGenericProfile(synthetic::ScanKind::Progressive, profile, error, kExampleCamera)) {
        std::fprintf(stderr, "brelka-example-images: %s\n", error.c_str());
        return 1;
    }
    const Filter filter{&profile};
    const bool ok = profileTuning(filter, small) && slowShutterCheck(filter, small) &&
                    noiseLevelCheck(filter, small) && localFlickerCheck(filter, small) &&
                    jitter(filter, small, 1) && jitter(filter, large, 2);
    return ok ? 0 : 1;
}
