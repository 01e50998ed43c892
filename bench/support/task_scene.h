// The 1920 x 1080 task of the preview benchmarks: the synthetic task frames with their built
// profile and the factory settings with the temporal filter on at radius 2 (a five-frame
// set), made once behind the Qt application whose event loop the preview's queued signals
// need.
#pragma once

#include "engine/core/user_filter_parameters.h"
#include "host/tasks/zk_task.h"
#include "tools/task-frames/task_frames.h"

#include <QCoreApplication>

#include <memory>

namespace brelka::bench {

struct TaskScene {
    TaskScene() {
        ensureApplication();
        synthetic::TaskFramesOptions options;
        options.width = 1920;
        options.height = 1080;
        frames = std::make_unique<synthetic::TaskFrames>(options);
        task.setVideoFrames(frames->frames);
        task.currentProfile().profile = frames->profile;
        settings = factoryDefaultSettings();
        settings.temporalFilterOn = 1;
        settings.temporalRadius = 2;
        task.currentPreset().current = settings;
    }

    // The scene the benchmarks of one program share.
    static TaskScene& shared() {
        static TaskScene scene;
        return scene;
    }

    std::unique_ptr<synthetic::TaskFrames> frames;
    ZkTask task;
    UserFilterParameters settings;

private:
    static void ensureApplication() {
        static int argc = 1;
        static char name[] = "brelka_bench";
        static char* argv[] = {name, nullptr};
        static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
        static_cast<void>(app);
    }
};

}  // namespace brelka::bench
