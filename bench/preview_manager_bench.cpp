// The preview manager on a 1920 x 1080 task (the synthetic task frames, temporal radius 2: a
// five-frame set) with a built profile: the time from a change of the page rectangle to
// previewImageChanged, with empty caches (a new manager: the temporal stage over the whole
// frame, then the spatial stage) and served from the caches (two rectangles computed once,
// then shown in turn). Milliseconds of wall time per change.
#include "bench/support/task_scene.h"
#include "host/tasks/preview_manager.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

namespace {

using namespace brelka;

const QRect kRects[] = {QRect(640, 300, 640, 480), QRect(100, 100, 640, 480)};

using Scene = bench::TaskScene;

Scene& scene() { return Scene::shared(); }

// A manager on the task whose first request (the whole frame, on attaching) is delayed and
// then forgotten, so that nothing is computed or cached before the first rectangle change.
struct Manager {
    explicit Manager(Scene& s) {
        QObject::connect(&manager, &PreviewManager::newPreviewImageCalculationRequested, [this](Bool* delay) {
            if (holdBack) *delay = true;
        });
        QObject::connect(&manager, &PreviewManager::previewImageChanged,
                         [this](const Image* preview, const Image*, const Image*, const Image*, QRect, Int) {
                             if (preview != nullptr) ++shown;
                         });
        manager.setRoughPreviewSize(QSize(640, 480));
        manager.setPageSetup(2, 0, 0, 1);
        manager.setTask(&s.task);
        holdBack = false;
    }
    // Milliseconds from the change to the preview; negative when none came.
    double changeTo(const QRect& rect) {
        const int before = shown;
        QElapsedTimer clock;
        clock.start();
        manager.onPreviewRectChanged(rect, 2);
        while (shown == before && manager.state() != PreviewManager::Idle)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return shown > before ? double(clock.nsecsElapsed()) / 1e6 : -1.0;
    }
    PreviewManager manager;
    bool holdBack = true;
    int shown = 0;
};

void BM_RectangleChangeWithEmptyCaches(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        Manager m(s);
        const double ms = m.changeTo(kRects[0]);
        if (ms < 0) {
            state.SkipWithError("no preview");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
}
BENCHMARK(BM_RectangleChangeWithEmptyCaches)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

void BM_RectangleChangeFromTheCaches(benchmark::State& state) {
    Scene& s = scene();
    Manager m(s);
    if (m.changeTo(kRects[0]) < 0 || m.changeTo(kRects[1]) < 0) {
        state.SkipWithError("no preview");
        return;
    }
    const int64_t temporalJobs = m.manager.preview().temporalJobCount();
    int next = 0;
    for (auto _ : state) {
        const double ms = m.changeTo(kRects[next]);
        if (ms < 0) {
            state.SkipWithError("no preview");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        next ^= 1;
    }
    state.counters["temporal_jobs"] = static_cast<double>(m.manager.preview().temporalJobCount() - temporalJobs);
}
BENCHMARK(BM_RectangleChangeFromTheCaches)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);

}  // namespace
