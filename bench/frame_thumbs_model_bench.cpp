// The frame strip's model on eleven 1920 x 1080 frames: the thumbnails, built one job after
// another on the thumbnail builder's thread until the last one is cached, and the frame
// statuses (exact copies by content, then the temporal analysis of the eleven frames on the
// calling thread).
#include "ui/editor/frame_thumbs_model.h"

#include "app/application.h"
#include "app/resource_bundles.h"
#include "host/tasks/zk_task.h"
#include "tools/task-frames/task_frames.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <memory>

namespace {

QApplication& application() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_frame_thumbs_model_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    static const bool registered = (brelka::registerResourceBundles(), true);
    (void)registered;
    return app;
}

struct Clip {
    Clip() : frames(options()) { task.setVideoFrames(frames.frames); }
    static brelka::synthetic::TaskFramesOptions options() {
        brelka::synthetic::TaskFramesOptions o;
        o.width = 1920;
        o.height = 1080;
        o.buildProfile = false;
        return o;
    }
    brelka::synthetic::TaskFrames frames;
    brelka::ZkTask task;
};

void elevenFrameThumbnails(benchmark::State& state) {
    application();
    Clip clip;
    QWidget window;
    int jobs = 0;
    for (auto _ : state) {
        // The model's construction runs the analysis and starts the first job.
        state.PauseTiming();
        auto model = std::make_unique<brelka::FrameThumbsModel>(&clip.task, &window);
        state.ResumeTiming();
        while (model->building() || model->cachedThumbCount() < 11)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        jobs = model->thumbJobCount();
    }
    state.counters["jobs"] = jobs;
}
BENCHMARK(elevenFrameThumbnails)->Unit(benchmark::kMillisecond);

void elevenFrameStatuses(benchmark::State& state) {
    application();
    Clip clip;
    QWidget window;
    brelka::FrameThumbsModel model(&clip.task, &window);
    for (auto _ : state) model.updateFrameStatuses();
    state.counters["analysed"] = model.analysisProfileReady() ? 1 : 0;
}
BENCHMARK(elevenFrameStatuses)->Unit(benchmark::kMillisecond);

}  // namespace
