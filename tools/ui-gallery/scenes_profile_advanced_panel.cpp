// The advanced noise-profile panel on the noise-profile page after auto fine-tuning of the
// fixture clip's profile, for a colour and a mono clip.
#include "tools/ui-gallery/gallery.h"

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

class PanelSceneWindow : public BaseFiltrationTaskEditorForm {
public:
    PanelSceneWindow() : BaseFiltrationTaskEditorForm(nullptr, 0) {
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
        page_ = new ProfilePage;
        window_.setPage(page_);
        window_.setEditorMode(kAdvancedMode);
        page_->attachToEditor(&window_, kProfilePage);
        window_.setTask(task_.get());
        task_->autoFineTune();
        QElapsedTimer waited;
        waited.start();
        while (task_->thread() != nullptr && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        window_.updateControlsState();
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page_);
        resize(900, 800);
    }
    ~AdvancedPanelScene() override {
        window_.setPage(nullptr);
        window_.setTask(nullptr);
    }

private:
    synthetic::TaskFrames frames_;
    std::unique_ptr<ZkTask> task_;
    PanelSceneWindow window_;
    ProfilePage* page_ = nullptr;
};

const GalleryScene advancedColour("profile-advanced-panel-colour",
                                  [] { return std::make_unique<AdvancedPanelScene>(false); });
const GalleryScene advancedMono("profile-advanced-panel-mono", [] { return std::make_unique<AdvancedPanelScene>(true); });

}  // namespace
}  // namespace brelka::gallery
