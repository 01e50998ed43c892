// The frame strip's model: the thumbnails of eleven 1920 x 1080 frames, built one job after
// another on the thumbnail builder's thread, from the frames-changed signal until the last
// one is cached (the exact-copy pass over the frames' cached content hashes included).
#include "ui/editor/frame_thumbs_model.h"

#include "host/tasks/zk_task.h"
#include "tools/task-frames/task_frames.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

namespace {

QApplication& application() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_frame_thumbs_model_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

void elevenFrameThumbnails(benchmark::State& state) {
    application();
    brelka::synthetic::TaskFramesOptions options;
    options.width = 1920;
    options.height = 1080;
    options.buildProfile = false;
    const brelka::synthetic::TaskFrames frames(options);
    brelka::ZkTask task;
    task.setVideoFrames(frames.frames);
    QWidget window;
    brelka::FrameThumbsModel model(&task, &window);
    const auto finished = [&] { return !model.building() && model.cachedThumbCount() == 11; };
    while (!finished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    for (auto _ : state) {
        emit task.videoFramesChanged();
        while (!finished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    state.counters["jobs"] = double(model.thumbJobCount());
}
BENCHMARK(elevenFrameThumbnails)->Unit(benchmark::kMillisecond);

}  // namespace
