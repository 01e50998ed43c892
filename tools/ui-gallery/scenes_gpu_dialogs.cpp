// Scenes of the GPU settings dialog and of the best-combination dialog after a finished
// search on a small frame.
#include "tools/ui-gallery/gallery.h"

#include "app/benchmark_runner.h"
#include "app/zt_benchmark.h"
#include "ui/dialogs/detect_best_parameters_dialog.h"
#include "ui/dialogs/gpu_detection_log_dialog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace brelka::gallery {
namespace {

// The benchmark and its runner live as long as the dialog (destroyed after it).
struct OptimizerBenchmark {
    OptimizerBenchmark() { benchmark.setMaxThreads(2); }
    ZtBenchmark benchmark{1, true};
    BenchmarkRunner runner{nullptr, &benchmark};
};

class FinishedOptimizer final : private OptimizerBenchmark, public DetectBestParametersDialog {
public:
    FinishedOptimizer() : DetectBestParametersDialog(nullptr, &runner) {
        // The smallest offered size keeps the search short.
        sizeCombo->setCurrentIndex(0);
        startButton->click();
        QDeadlineTimer deadline(120000);
        while (runner.isRunning() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
};

const GalleryScene gpuSettings("gpu-detection-log", [] { return std::make_unique<GPUDetectionLogDialog>(nullptr); });
const GalleryScene optimizer("best-combination-finished", [] { return std::make_unique<FinishedOptimizer>(); });

}  // namespace
}  // namespace brelka::gallery
