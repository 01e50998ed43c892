// The noise profile's figures: the advanced statistics panel and the profile viewer, for a
// profile built from the fixture frames' flat region and for the generic profile.
#include "tools/ui-gallery/gallery.h"

#include "engine/profile/building/profile_analysis.h"
#include "host/tasks/zk_task.h"
#include "tools/task-frames/task_frames.h"
#include "ui/pages/noise_level_display.h"
#include "ui/pages/profile_stats_panel_advanced.h"
#include "ui/pages/profile_viewer_dialog.h"
#include "ui/widgets/controls/labels.h"

#include <QLabel>

#include <algorithm>
#include <cmath>

namespace brelka::gallery {
namespace {

// The panel as the advanced panel fills it from the built profile; the low level is raised
// so that one row shows its warning colour.
std::unique_ptr<QWidget> statisticsPanel() {
    const synthetic::TaskFrames frames;
    const DeviceNoiseProfile& profile = frames.profile;
    float average, sample, levels[5], y, cb, cr;
    profileStatistics(profile, average, sample, levels, y, cb, cr);
    levels[2] = std::max(levels[2], 0.9f * levels[1]);
    auto panel = std::make_unique<ProfileStatsPanelAdvanced>();
    panel->advancedMatchCaptionLabel->setText(QStringLiteral(" "));
    panel->advancedMatchLabel->hide();
    panel->noiseLevelSelectionLabel->setText(QStringLiteral("-"));
    panel->advancedQualityLabel->setPercent(int(std::floor(100.0f * profileQuality(profile) + 0.5f)));
    panel->noiseLevelLabel->setText(QString::number(double(sample), 'f', 1));
    float maximum = 0.0f;
    for (float level : levels) maximum = std::max(maximum, level);
    const auto graphs = panel->frequencyGraphs();
    showFrequencyLevels(graphs, {}, levels, maximum);
    panel->resize(300, 110);
    return panel;
}

// A viewer over its own task: the task is made before the dialog and goes after it.
struct ViewerTask {
    explicit ViewerTask(bool generic) : frames(options(generic)), task(std::make_unique<ZkTask>()) {
        task->setVideoFrames(frames.frames);
        if (generic)
            task->currentProfile().loadGenericProfile(false, 0);
        else
            task->currentProfile().profile = frames.profile;
    }
    static synthetic::TaskFramesOptions options(bool generic) {
        synthetic::TaskFramesOptions o;
        o.buildProfile = !generic;
        return o;
    }
    synthetic::TaskFrames frames;
    std::unique_ptr<ZkTask> task;
};

class ViewerScene : private ViewerTask, public ProfileViewerDialog {
public:
    explicit ViewerScene(bool generic) : ViewerTask(generic), ProfileViewerDialog(nullptr, ViewerTask::task.get()) {}
};

const GalleryScene statsPanel("profile-statistics-panel", statisticsPanel);
const GalleryScene viewerBuilt("profile-viewer-built", [] { return std::make_unique<ViewerScene>(false); });
const GalleryScene viewerGeneric("profile-viewer-generic", [] { return std::make_unique<ViewerScene>(true); });

}  // namespace
}  // namespace brelka::gallery
