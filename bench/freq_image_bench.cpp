// The viewer's component images of a 1920 x 1080 frame on all cores: the bands of the Y
// channel (mode 1) and the three enhanced channels (mode 4), from the start of the
// calculation to its finished signal (milliseconds per image).
#include "host/tasks/freq_image.h"

#include "engine/core/image_with_levels.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace brelka {
namespace {

// Times a calculation by starting it on a FreqImage and running a local event loop until the
// finished signal delivers its success flag. Both modes go through runMode and share one input
// frame. The event loop needs a Qt application, so runMode calls this function first; argc and
// argv are static because Qt requires them to live as long as the application object.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "freq_image_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// A textured frame with some noise, 8-bit.
const Image& frame() {
    static const std::unique_ptr<Image> image = [] {
        auto out = std::make_unique<Image>();
        out->Allocate(1920, 1080, ImageBitDepth::UInt8, false);
        uint32_t seed = 12345;
        for (int p = 0; p < 3; ++p) {
            uint8_t* samples = out->planeAs<uint8_t>(p);
            for (int64_t y = 0; y < 1080; ++y) {
                for (int64_t x = 0; x < 1920; ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    const double texture = 128.0 + 60.0 * std::sin(double(x) * 0.05 + p) * std::cos(double(y) * 0.03);
                    // The top byte of the seed gives -128 to 127, so the noise stays within -10.24
                    // to 10.16. With a texture of 68 to 188 the sum keeps inside the 8-bit range.
                    const double noise = double(int(seed >> 24) - 128) * 0.08;
                    samples[y * 1920 + x] = uint8_t(std::clamp(texture + noise, 0.0, 255.0));
                }
            }
        }
        out->InvalidateHashes();
        return out;
    }();
    return *image;
}

void runMode(benchmark::State& state, FreqImage::Mode mode) {
    application();
    FreqImage freq;
    ImageWithLevels image;
    image.Allocate(1920, 1080, ImageBitDepth::Float, false);
    for (auto _ : state) {
        QEventLoop loop;
        bool success = false;
        // Connected before the start, so the signal cannot be missed. With the loop as context
        // object the connection ends with this iteration, and no later signal reaches its dead
        // locals.
        QObject::connect(&freq, &FreqImage::calculationFinished, &loop, [&](bool ok) {
            success = ok;
            loop.quit();
        });
        if (!freq.startCalculation(frame(), image, mode, 0)) {
            state.SkipWithError("the calculation did not start");
            return;
        }
        loop.exec();
        if (!success) {
            state.SkipWithError("the calculation failed");
            return;
        }
        benchmark::DoNotOptimize(image.plane(0));
    }
}

void BM_FreqImageYBands(benchmark::State& state) { runMode(state, FreqImage::ModeYFreq); }
void BM_FreqImageEnhanced(benchmark::State& state) { runMode(state, FreqImage::ModeYCrCbEnhanced); }
// Wall time is what counts here, since the calling thread mostly waits in its event loop.
BENCHMARK(BM_FreqImageYBands)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_FreqImageEnhanced)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
}  // namespace brelka
