// The noise-profile page after a build: the profile built from the flat region of the
// fixture frames, its area marked as the main sample on the current frame, and a selection
// beside it with its noise-level text.
#include "tools/ui-gallery/gallery.h"

#include "host/tasks/zk_task.h"
#include "tools/task-frames/task_frames.h"
#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/main_menu.h"
#include "ui/pages/profile_page.h"
#include "ui/widgets/views/profile_page_view.h"

#include <QVBoxLayout>

namespace brelka::gallery {
namespace {

// The window the page needs: the base window with the menu and the page as its only page.
class ProfileSceneWindow : public BaseFiltrationTaskEditorForm {
public:
    ProfileSceneWindow() : BaseFiltrationTaskEditorForm(nullptr, 0) {
        auto* menu = new MainMenu(this);
        setMenuBar(menu);
        setMainMenu(menu);
        menu->createMenusAndActions();
        menu->assembleMenuBar();
    }
    QString windowTitleText() const override { return QStringLiteral("Brelka Video"); }
    void setLastOperation(const QString&, int64_t) override {}
    int currentViewIndex() const override { return kProfilePage; }
    void showPage(int) override {}
    bool isCurrentPage(const CommonEditorPage* p) const override { return p != nullptr && p == page_; }
    CommonEditorPage* page(int number) const override { return number == kProfilePage ? page_ : nullptr; }
    CommonEditorPage* currentPage() const override { return page_; }
    void setPage(CommonEditorPage* page) { page_ = page; }
    ZoomView* currentMainView() const override { return nullptr; }
    int thumbsModelValue() const override { return 0; }
    int minDustAndScratchesRadius(const UserFilterParameters&) const override { return 1; }
    int minRepeatedFramesRadius(const UserFilterParameters&) const override { return 1; }
    void afterShow() override {}
    int pageWidgetValue() const override { return kProfilePage; }
    PreviewManager* previewManager() const override { return nullptr; }

private:
    CommonEditorPage* page_ = nullptr;
};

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
    ProfileSceneWindow window_;
    ProfilePage* page_ = nullptr;
};

const GalleryScene profilePage("profile-page-after-build", [] { return std::make_unique<ProfilePageScene>(); });

}  // namespace
}  // namespace brelka::gallery
