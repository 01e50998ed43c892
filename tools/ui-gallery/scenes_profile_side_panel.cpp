// The noise-profile page's beginner side panel over a task, once with the profile built from
// the fixture frames' flat region and once with the generic profile.
#include "tools/ui-gallery/gallery.h"

#include "host/tasks/zk_task.h"
#include "tools/task-frames/task_frames.h"
#include "ui/pages/profile_page_simple_side_panel.h"
#include "ui/widgets/sidepanel/side_panel_scroll_area.h"

#include <QWidget>

namespace brelka::gallery {
namespace {

// The panel's task: made before the panel and gone after it.
struct PanelTask {
    explicit PanelTask(bool generic) : frames(options(generic)), task(std::make_unique<ZkTask>()) {
        task->setVideoFrames(frames.frames);
        if (generic) {
            task->currentProfile().loadGenericProfile(false, 0);
        } else {
            task->currentProfile().profile = frames.profile;
            task->currentProfile().profile.setDeviceText("Synthetic camera");
            task->currentProfile().profile.setDescription("ISO 1600\nfine compression");
        }
    }
    static synthetic::TaskFramesOptions options(bool generic) {
        synthetic::TaskFramesOptions o;
        o.buildProfile = !generic;
        return o;
    }
    synthetic::TaskFrames frames;
    std::unique_ptr<ZkTask> task;
};

// The panel on the editor's background, as the page shows it.
class PanelScene : public QWidget {
public:
    explicit PanelScene(bool generic) : task_(generic), panel_(new ProfilePageSimpleSidePanel(this)) {
        setObjectName(QStringLiteral("editorWidget"));
        setAttribute(Qt::WA_StyledBackground);
        panel_->onTaskChanged(nullptr, task_.task.get());
        panel_->onAfterTaskChanged();
        panel_->updateControlsState();
        panel_->onStylistStyleChanged();
        panel_->scrollArea()->expandAll();
        panel_->resize(290, 600);
        resize(290, 600);
    }
    ~PanelScene() override { delete panel_; }

private:
    PanelTask task_;
    ProfilePageSimpleSidePanel* panel_;
};

const GalleryScene built("profile-side-panel-beginner-built", [] { return std::make_unique<PanelScene>(false); });
const GalleryScene generic("profile-side-panel-beginner-generic", [] { return std::make_unique<PanelScene>(true); });

}  // namespace
}  // namespace brelka::gallery
