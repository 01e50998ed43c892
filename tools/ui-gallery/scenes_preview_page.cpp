// The filter-settings page over the fixture task with a selection and the filtered preview the
// preview manager computed for it, the toolbars of both pages in both editor modes, and the
// preset description dialog in both forms.
#include "tools/ui-gallery/gallery.h"
#include "tools/ui-gallery/page_scene_window.h"

#include "host/tasks/preview_manager.h"
#include "host/tasks/zk_task.h"
#include "tools/task-frames/task_frames.h"
#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/common_toolbar.h"
#include "ui/editor/main_menu.h"
#include "ui/pages/preset_info_dialog.h"
#include "ui/pages/preview_page.h"
#include "ui/pages/profile_page.h"
#include "ui/widgets/views/image_drawers.h"
#include "ui/widgets/views/preview_page_view.h"
#include "ui/widgets/views/profile_page_view.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>

namespace brelka::gallery {
namespace {

// Runs the real filter-settings and noise-profile pages over a task made of synthetic frames and
// turns them into gallery widgets. PreviewPageScene connects page, window, task and preview
// manager, makes a selection and serves events until the filtered preview arrives. The toolbar
// scenes bring up a whole page, grab its toolbar into a pixmap and show that as a label. Page,
// window and task refer to each other, so the destructors release the manager first and then
// detach page and task from the window. The last two scenes open the description dialog on a
// shared text.
class PreviewPageScene : public QWidget {
public:
    // The editor mode is set before the page is attached. Members are built in declaration order,
    // frames_, task_, window_, so the window is also destroyed before the task and the frames.
    explicit PreviewPageScene(int editorMode = kAdvancedMode)
        : frames_(synthetic::TaskFramesOptions{}), task_(std::make_unique<ZkTask>()) {
        window_.setEditorMode(editorMode);
        task_->setVideoFrames(frames_.frames);
        task_->currentProfile().profile = frames_.profile;
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        page_ = new PreviewPage;
        layout->addWidget(page_);
        window_.setPage(page_);
        page_->attachToEditor(&window_, kPreviewPage);
        window_.setTask(task_.get());
        window_.emitSrcImageChanged(true);
        window_.previewManager()->setTask(task_.get());
        window_.previewManager()->setPageSetup(kPreviewPage, 0, 0, kFinalResultPreview);
        resize(900, 600);
        // The page is shown and laid out before the selection is made, so the view has its real
        // size by then.
        show();
        QCoreApplication::processEvents();
        PreviewPageView* view = page_->previewView();
        view->setSelectionRect(QRect(96, 72, 128, 96));
        // The preview is computed on the manager's thread; the scene waits for it.
        QElapsedTimer clock;
        clock.start();
        // The drawer may not exist yet, so it is tested before its image. After 30 seconds the
        // loop gives up without an error and the scene appears without the filtered preview.
        while (clock.elapsed() < 30000 &&
               (view->imageDrawer() == nullptr || view->imageDrawer()->previewImage() == nullptr)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    PreviewPage* page() const { return page_; }
    ~PreviewPageScene() override {
        // The manager stops its calculation before the task and the page go.
        window_.releaseManager();
        // page_ is a child widget that the QWidget destructor deletes after window_ is gone, so
        // the link between them is cut here.
        window_.setPage(nullptr);
        window_.setTask(nullptr);
    }

private:
    synthetic::TaskFrames frames_;
    std::unique_ptr<ZkTask> task_;
    PageSceneWindow window_{kPreviewPage, 0, true};
    PreviewPage* page_ = nullptr;
};

// The page's toolbar as the page shows it, in one editor mode.
class PreviewToolbarScene : public QLabel {
public:
    // Builds the complete page scene, including its wait for the preview, just to have the toolbar
    // in its true state.
    explicit PreviewToolbarScene(int editorMode) : scene_(std::make_unique<PreviewPageScene>(editorMode)) {
        QWidget* toolbar = scene_->page()->toolbar();
        const QPixmap picture = toolbar->grab();
        setPixmap(picture);
        // The page scene showed itself as a window of its own in its constructor; it is no longer
        // needed on screen once the picture is taken.
        scene_->hide();
        // The pixmap is measured in device pixels: 1200 x 80 at a ratio of 2 gives a label of 600
        // x 40.
        resize(picture.size() / picture.devicePixelRatio());
    }

private:
    std::unique_ptr<PreviewPageScene> scene_;
};

// The noise-profile page's toolbar over the fixture task with a selection, in one editor mode.
class ProfileToolbarScene : public QLabel {
public:
    explicit ProfileToolbarScene(int editorMode) : frames_(synthetic::TaskFramesOptions{}), task_(std::make_unique<ZkTask>()) {
        task_->setVideoFrames(frames_.frames);
        task_->currentProfile().profile = frames_.profile;
        window_.setEditorMode(editorMode);
        auto* page = new ProfilePage(&holder_);
        auto* layout = new QVBoxLayout(&holder_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(page);
        // window_ is constructed with kPreviewPage, so the page kind is passed explicitly here.
        window_.setPage(page, kProfilePage);
        page->attachToEditor(&window_, kProfilePage);
        window_.setTask(task_.get());
        window_.emitSrcImageChanged(true);
        page->view()->setSelectionRect(QRect(56, 0, 192, 192));
        // Comes after the selection, so that the toolbar's state takes it into account before the
        // grab.
        window_.updateControlsState();
        holder_.resize(900, 600);
        holder_.show();
        // Lets the pending show and layout events run; a grab before them could catch the toolbar
        // at an unfinished size.
        QCoreApplication::processEvents();
        const QPixmap picture = page->toolbar()->grab();
        setPixmap(picture);
        holder_.hide();
        resize(picture.size() / picture.devicePixelRatio());
    }
    ~ProfileToolbarScene() override {
        window_.releaseManager();
        window_.setPage(nullptr);
        window_.setTask(nullptr);
    }

private:
    synthetic::TaskFrames frames_;
    std::unique_ptr<ZkTask> task_;
    PageSceneWindow window_{kPreviewPage, 0, true};
    // Holds the page as its child. Being declared last, it is destroyed first, and the page with
    // it, which is why the destructor has already cleared the window's page.
    QWidget holder_;
};

// Declared above the scenes that use it; its line breaks and leading spaces show how the dialog
// keeps the layout of the text.
const QString kDescription = QStringLiteral(
    "Night shots, ISO 3200\n\n"
    "        Spatial  >  Spatial Filter  >  Noise Reduction Amount  >  Components  >  Very Low  =  100%\n"
    "Temporal filter on, radius 3.");

const GalleryScene previewPage("preview-page-filtered", [] { return std::make_unique<PreviewPageScene>(); });
const GalleryScene toolbarAdvanced("preview-page-toolbar-advanced",
                                   [] { return std::make_unique<PreviewToolbarScene>(kAdvancedMode); });
const GalleryScene toolbarBeginner("preview-page-toolbar-beginner",
                                   [] { return std::make_unique<PreviewToolbarScene>(kBeginnerMode); });
const GalleryScene profileToolbarAdvanced("profile-page-toolbar-advanced",
                                          [] { return std::make_unique<ProfileToolbarScene>(kAdvancedMode); });
const GalleryScene profileToolbarBeginner("profile-page-toolbar-beginner",
                                          [] { return std::make_unique<ProfileToolbarScene>(kBeginnerMode); });
// Both dialog scenes pass the same text and the same 2047, so the final flag alone makes the
// difference: false for editing, true for viewing.
const GalleryScene infoEdit("preset-info-dialog-edit",
                            [] { return std::make_unique<PresetInfoDialog>(nullptr, kDescription, 2047, false); });
const GalleryScene infoView("preset-info-dialog-view",
                            [] { return std::make_unique<PresetInfoDialog>(nullptr, kDescription, 2047, true); });

}  // namespace
}  // namespace brelka::gallery
