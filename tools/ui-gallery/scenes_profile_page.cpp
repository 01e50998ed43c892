// The noise-profile page after a build: the profile built from the flat region of the
// fixture frames, its area marked as the main sample on the current frame, and a selection
// beside it with its noise-level text.
#include "tools/ui-gallery/gallery.h"
#include "tools/ui-gallery/page_scene_window.h"

#include "host/tasks/zk_task.h"
#include "tools/task-frames/task_frames.h"
#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/main_menu.h"
#include "ui/pages/profile_page.h"
#include "ui/widgets/views/profile_page_view.h"

#include <QVBoxLayout>

namespace brelka::gallery {
namespace {

class ProfilePageScene : public QWidget {
public:
    ProfilePageScene() : task_(std::make_unique<ZkTask>()) {
        setObjectName(QStringLiteral("editorWidget"));
        setAttribute(Qt::WA_StyledBackground);
        task_->setVideoFrames(frames_.frames);
        ProfileVariant& variant = task_->currentProfile();
        variant.profile = frames_.profile;
        // The built profile's sample: the flat region's left square on the central frame.
        const synthetic::FrameRegion flat = frames_.flatRegion();
        variant.sampleArea = QRect(int(flat.left), int(flat.top), 160, 160);
        variant.sampleFrame = ZkTask::kCentralFrame;
        variant.sampleChecksum = variant.profile.contentHash();
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        page_ = new ProfilePage;
        layout->addWidget(page_);
        window_.setPage(page_);
        page_->attachToEditor(&window_, kProfilePage);
        window_.setTask(task_.get());
        page_->setViewerMode(ModeNormal);
        window_.updateControlsState();
        page_->view()->setSelectionRect(QRect(int(flat.left) + 170, int(flat.top) + 40, 96, 120));
        resize(760, 460);
    }
    ~ProfilePageScene() override {
        window_.setPage(nullptr);
        window_.setTask(nullptr);
    }

private:
    synthetic::TaskFrames frames_;
    std::unique_ptr<ZkTask> task_;
    PageSceneWindow window_{kProfilePage, kProfilePage, false};
    ProfilePage* page_ = nullptr;
};

const GalleryScene profilePage("profile-page-after-build", [] { return std::make_unique<ProfilePageScene>(); });

}  // namespace
}  // namespace brelka::gallery
