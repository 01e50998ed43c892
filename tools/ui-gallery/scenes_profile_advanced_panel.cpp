// The advanced noise-profile panel on the noise-profile page after auto fine-tuning of the
// fixture clip's profile, for a colour and a mono clip.
#include "tools/ui-gallery/gallery.h"
#include "tools/ui-gallery/page_scene_window.h"

#include "host/tasks/zk_task.h"
#include "tools/task-frames/task_frames.h"
#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/main_menu.h"
#include "ui/pages/profile_page.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

namespace brelka::gallery {
namespace {

// Shows the noise-profile page with its advanced panel after the task has fine-tuned a synthetic
// clip's profile, once in colour and once in mono. The constructor connects page, window and task,
// starts the tuning and serves events until the task's thread is gone, then refreshes the controls
// and lays out the page. The destructor detaches page and task from the window before the members
// are destroyed.
synthetic::TaskFramesOptions clip(bool mono) {
    synthetic::TaskFramesOptions o;
    o.mono = mono;
    return o;
}

// The page with its advanced panel: the profile fine-tuned on the working frame.
class AdvancedPanelScene : public QWidget {
public:
    explicit AdvancedPanelScene(bool mono) : frames_(clip(mono)), task_(std::make_unique<ZkTask>()) {
        setObjectName(QStringLiteral("editorWidget"));
        setAttribute(Qt::WA_StyledBackground);
        task_->setVideoFrames(frames_.frames);
        task_->currentProfile().profile = frames_.profile;
        // Has no parent until addWidget below makes it a child of the scene, which then deletes
        // it.
        page_ = new ProfilePage;
        window_.setPage(page_);
        window_.setEditorMode(kAdvancedMode);
        page_->attachToEditor(&window_, kProfilePage);
        window_.setTask(task_.get());
        task_->autoFineTune();
        QElapsedTimer waited;
        waited.start();
        // A null thread marks the end of the tuning. After 60 seconds the scene carries on with
        // whatever state the task has reached.
        while (task_->thread() != nullptr && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        // Has to follow the wait, or the panel would show the state from before the tuning.
        window_.updateControlsState();
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page_);
        resize(900, 800);
    }
    ~AdvancedPanelScene() override {
        // The page, a child widget, outlives window_, and window_ goes before task_, so both links
        // are cut while all three exist.
        window_.setPage(nullptr);
        window_.setTask(nullptr);
    }

private:
    synthetic::TaskFrames frames_;
    std::unique_ptr<ZkTask> task_;
    PageSceneWindow window_{kProfilePage, kProfilePage, false};
    ProfilePage* page_ = nullptr;
};

const GalleryScene advancedColour("profile-advanced-panel-colour",
                                  [] { return std::make_unique<AdvancedPanelScene>(false); });
const GalleryScene advancedMono("profile-advanced-panel-mono", [] { return std::make_unique<AdvancedPanelScene>(true); });

}  // namespace
}  // namespace brelka::gallery
