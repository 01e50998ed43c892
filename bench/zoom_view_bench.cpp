// The zoom view: a full repaint of a 1920 x 1080 float frame in a 1920 x 1080 view at zoom 1
// on the offscreen platform (scene, frame item and drawer together).
#include "ui/widgets/views/zoom_view.h"

#include "engine/core/image.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWindow>

#include <cmath>

namespace {

QApplication& application() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_zoom_view_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

void repaintFullView(benchmark::State& state) {
    application();
    brelka::Image frame;
    frame.Allocate(1920, 1080, brelka::ImageBitDepth::Float, false);
    for (int p = 0; p < 3; ++p) {
        float* a = frame.planeAs<float>(p);
        for (int i = 0; i < 1920 * 1080; ++i) a[i] = float(std::fmod(i * 0.37 + p * 40.0, 255.0)) / 255.0f;
    }
    frame.InvalidateHashes();
    brelka::ZoomView view(nullptr, -1, true, false);
    view.resize(1920, 1080);
    view.setSrcImage(&frame, nullptr, QRect(), false);
    view.show();
    for (int i = 0; i < 100 && !(view.windowHandle() && view.windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents();
    view.changeZoom(8);
    for (auto _ : state) view.viewport()->repaint();
    state.SetItemsProcessed(state.iterations() * int64_t(view.viewport()->width()) * view.viewport()->height());
}
BENCHMARK(repaintFullView)->Unit(benchmark::kMillisecond);

}  // namespace
