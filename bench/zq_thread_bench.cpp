// The worker thread's filtering job (job kind 2 of a preview) over a 1920 x 1080 five-frame
// set on every core, against filterFrames called directly on the same frames: the thread
// should add nothing measurable (a thread start and the processing lock per job).
// Milliseconds per frame of wall time.
#include "engine/core/image.h"
#include "engine/core/user_filter_parameters.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/render/filter_jobs.h"
#include "engine/profile/support/render_scene.h"
#include "engine/runtime/thread_counts.h"
#include "host/tasks/zq_thread.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace brelka;

constexpr int64_t kWidth = 1920;
constexpr int64_t kHeight = 1080;
constexpr float kSigma = 8.0f;

struct FrameSet {
    FrameSet() : profile(test::whiteNoiseProfile(kSigma)) {
        setFilterThreads(static_cast<int64_t>(std::max(1u, std::thread::hardware_concurrency())));
        settings = factoryDefaultSettings();
        settings.temporalRadius = 2;
        for (int t = -2; t <= 2; ++t) {
            owned.push_back(test::sceneFrame(kWidth, kHeight, ImageBitDepth::UInt8, false, t, {}, kSigma, 7));
            frames.push_back(owned.back().get());
        }
    }
    DeviceNoiseProfile profile;
    UserFilterParameters settings;
    std::vector<std::unique_ptr<Image>> owned;
    std::vector<Image*> frames;
};

FrameSet& frameSet() {
    static FrameSet set;
    return set;
}

void BM_FilterFramesDirect(benchmark::State& state) {
    FrameSet& set = frameSet();
    DeviceNoiseProfile profile = set.profile;
    UserFilterParameters settings = set.settings;
    FilterInstance instance;
    instance.setProfile(&profile);
    instance.setSettings(&settings);
    const std::vector<const Image*> engineOrder = {set.frames[2], set.frames[3], set.frames[1], set.frames[4],
                                                   set.frames[0]};
    Image output;
    FilterFramesRequest request;
    request.source = set.frames[2];
    request.destination = &output;
    request.destinationBitDepth = ImageBitDepth::UInt8;
    request.neighbourFrames = engineOrder;
    for (auto _ : state) {
        if (filterFrames(instance, request) != 1) {
            state.SkipWithError("filterFrames failed");
            return;
        }
        benchmark::DoNotOptimize(output.plane(0));
    }
}
BENCHMARK(BM_FilterFramesDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_FilterPreviewThread(benchmark::State& state) {
    FrameSet& set = frameSet();
    // The preview's own filter instance, as the previews hand it to their threads.
    FilterInstance instance;
    Image output;
    for (auto _ : state) {
        // One thread object per job, as the previews make them; the copies of the profile and
        // the settings count as part of the job.
        ZqThread thread(set.profile, set.settings, nullptr, &instance);
        FramePreviewJob job;
        job.source = set.frames[2];
        job.output = &output;
        job.frames = set.frames;
        job.outputDepth = 0;
        thread.startFilterPreview(job);
        thread.wait();
        if (!thread.result()) {
            state.SkipWithError("the filtering job failed");
            return;
        }
        benchmark::DoNotOptimize(output.plane(0));
    }
}
BENCHMARK(BM_FilterPreviewThread)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
