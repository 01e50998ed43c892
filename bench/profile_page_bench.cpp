// Auto Profile through the noise-profile page on eleven 1920 x 1080 frames (the fixture
// clip's slots 2 to 12 with the rest of its fifteen): the area search, the choice of the
// most noisy frame, the build and the fine-tuning on the task's worker thread, until the
// page has its answer and the task its profile. Milliseconds per run.
#include "ui/pages/profile_page.h"

#include "app/resource_bundles.h"
#include "host/tasks/profile_fields.h"
#include "host/tasks/zk_task.h"
#include "tools/task-frames/task_frames.h"
#include "ui/editor/base_filtration_task_editor_form.h"

#include <benchmark/benchmark.h>

#include <QApplication>

namespace {

QApplication& application() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_profile_page_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    static const bool registered = (brelka::registerResourceBundles(), true);
    (void)registered;
    return app;
}

// The window the page needs, with the page as its only page.
class BenchWindow : public brelka::BaseFiltrationTaskEditorForm {
public:
    BenchWindow() : BaseFiltrationTaskEditorForm(nullptr, 0) {}
    QString windowTitleText() const override { return QStringLiteral("Brelka Video"); }
    void setLastOperation(const QString&, int64_t) override {}
    int currentViewIndex() const override { return brelka::kProfilePage; }
    void showPage(int) override {}
    bool isCurrentPage(const brelka::CommonEditorPage* p) const override { return p != nullptr && p == page_; }
    brelka::CommonEditorPage* page(int n) const override { return n == brelka::kProfilePage ? page_ : nullptr; }
    brelka::CommonEditorPage* currentPage() const override { return page_; }
    brelka::ZoomView* currentMainView() const override { return nullptr; }
    int thumbsModelValue() const override { return 0; }
    int minDustAndScratchesRadius(const brelka::UserFilterParameters&) const override { return 1; }
    int minRepeatedFramesRadius(const brelka::UserFilterParameters&) const override { return 1; }
    void afterShow() override {}
    int pageWidgetValue() const override { return brelka::kProfilePage; }
    brelka::PreviewManager* previewManager() const override { return nullptr; }
    brelka::CommonEditorPage* page_ = nullptr;
};

brelka::synthetic::TaskFramesOptions fullHd() {
    brelka::synthetic::TaskFramesOptions o;
    o.width = 1920;
    o.height = 1080;
    o.buildProfile = false;
    return o;
}

void autoProfileElevenFrames(benchmark::State& state) {
    application();
    brelka::synthetic::TaskFrames frames(fullHd());
    brelka::ZkTask task;
    task.setVideoFrames(frames.frames);
    BenchWindow window;
    auto* page = new brelka::ProfilePage(&window);
    window.page_ = page;
    page->attachToEditor(&window, brelka::kProfilePage);
    window.setTask(&task);
    bool ready = false;
    for (auto _ : state) {
        state.PauseTiming();
        task.currentProfile().newProfile();
        task.setWorkingImageIndex(brelka::ZkTask::kCentralFrame);
        state.ResumeTiming();
        page->autoBuildProfileWithMultiFrames();
        while (task.thread() != nullptr) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        ready = brelka::profileReady(task.currentProfile().profile);
    }
    state.counters["ready"] = ready ? 1 : 0;
    window.setTask(nullptr);
}
BENCHMARK(autoProfileElevenFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

