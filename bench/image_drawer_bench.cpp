// The image drawer: a 1920 x 1080 float RGB frame drawn into a 1920 x 1080 picture at zooms
// 1, 0.5 and 2, in the Normal, Y and Y High modes, with 1 and 4 workers (megapixels per
// second of destination pixels drawn).
#include "ui/widgets/views/image_drawers.h"

#include "engine/core/image.h"
#include "engine/core/image_with_levels.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <algorithm>
#include <cmath>

namespace {

void drawFrame(benchmark::State& state) {
    const double zoom = state.range(0) / 100.0;
    const int mode = int(state.range(1));
    const int workers = int(state.range(2));
    brelka::Image frame;
    frame.Allocate(1920, 1080, brelka::ImageBitDepth::Float, false);
    brelka::ImageWithLevels bands;
    bands.Allocate(1920, 1080, brelka::ImageBitDepth::Float, false);
    for (int p = 0; p < 3; ++p) {
        float* a = frame.planeAs<float>(p);
        float* b = bands.planeAs<float>(p);
        for (int i = 0; i < 1920 * 1080; ++i) {
            a[i] = float(std::fmod(i * 0.37 + p * 40.0, 255.0));
            b[i] = a[i] - 127.5f;
        }
        bands.lowLevels[p] = -127.5f;
        bands.highLevels[p] = 127.5f;
    }
    brelka::BresenhamDrawer drawer(&frame);
    drawer.setThreadCount(workers);
    drawer.setSourceFreqImage(&bands);
    drawer.viewerMode = mode;
    drawer.computeDisplayLevels(50);
    QImage picture(1920, 1080, QImage::Format_RGB32);
    for (auto _ : state) {
        drawer.draw(&picture, QRectF(0, 0, 1920 / zoom, 1080 / zoom), zoom);
        benchmark::DoNotOptimize(picture.constBits());
    }
    // Pixels drawn: the picture, cut where the zoomed frame ends (a quarter of it at 0.5).
    const double drawn = std::min(1920.0, std::round(1920 * zoom)) * std::min(1080.0, std::round(1080 * zoom));
    state.counters["MP/s"] = benchmark::Counter(drawn / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(drawFrame)
    ->ArgNames({"zoom%", "mode", "workers"})
    ->ArgsProduct({{100, 50, 200}, {0, 4, 7}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
