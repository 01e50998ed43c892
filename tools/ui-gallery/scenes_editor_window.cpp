// The editor window's frame with its menu bar: the menus a window with both pages shows
// (their items served as the pages serve them) and the bold mode menu in the corner; the
// pages in their viewer modes; and the whole window on the synthetic task, alone and under
// its first-use questions.
#include "tools/ui-gallery/gallery.h"
#include "tools/ui-gallery/page_select_view.h"

#include "host/tasks/zk_task.h"
#include "tools/task-frames/task_frames.h"
#include "ui/editor/base_filtration_task_editor_form.h"
#include "engine/profile/files/profile_texts.h"
#include "ui/common/osx_message_box.h"
#include "ui/editor/common_editor_page.h"
#include "ui/editor/editor_page_factory.h"
#include "ui/editor/filtration_task_editor_form.h"
#include "ui/editor/variant_toolbar.h"
#include "ui/editor/viewer_frame.h"
#include "ui/editor/main_menu.h"
#include "ui/editor/viewer_toolbar.h"
#include "ui/widgets/views/zoom_view.h"

#include <QLabel>
#include <QMessageBox>
#include <QShowEvent>
#include <QVBoxLayout>

namespace brelka::gallery {
namespace {

// A window base with a placeholder body; it applies the first-show rule as the editor does.
class SceneEditorWindow : public BaseFiltrationTaskEditorForm {
public:
    // Builds the menu in a fixed order: it is installed in the window, its actions are created,
    // some of them are connected, and then the bar is assembled. The action pointers are used
    // right after createMenusAndActions(), so that call has to come first. Items without a
    // connection are dealt with later, in showEvent().
    SceneEditorWindow() : BaseFiltrationTaskEditorForm(nullptr, 0) {
        auto* menu = new MainMenu(this);
        setMenuBar(menu);
        setMainMenu(menu);
        menu->createMenusAndActions();
        // What the pages, the variant manager and the window connect.
        for (QAction* action :
             {static_cast<QAction*>(menu->applyAction), static_cast<QAction*>(menu->panningAction),
              static_cast<QAction*>(menu->alphaAction), static_cast<QAction*>(menu->showNavigatorAction),
              static_cast<QAction*>(menu->profileUndoAction), static_cast<QAction*>(menu->loadProfileAction),
              static_cast<QAction*>(menu->filterUndoAction), static_cast<QAction*>(menu->loadPresetAction),
              static_cast<QAction*>(menu->showVariantsAction), static_cast<QAction*>(menu->newVariantAction)}) {
            // The handler is empty on purpose: choosing the item does nothing here, and the
            // connection exists so that the item counts as served when the unconnected ones are
            // hidden.
            connect(action, &QAction::triggered, this, [] {});
        }
        menu->assembleMenuBar();
        auto* body = new QLabel(QStringLiteral("Editor pages"));
        body->setObjectName(QStringLiteral("editorWidget"));
        body->setAttribute(Qt::WA_StyledBackground);
        body->setAlignment(Qt::AlignCenter);
        setCentralWidget(body);
        resize(760, 160);
    }
    QString windowTitleText() const override { return QStringLiteral("Brelka Video"); }
    void setLastOperation(const QString&, int64_t) override {}
    // Agrees with page(), which returns the page for this number and null for any other.
    int currentViewIndex() const override { return kPreviewPage; }
    void showPage(int) override {}
    // The null test matters while no page is set: page_ is null then, and a null argument would
    // otherwise compare equal and count as the current page.
    bool isCurrentPage(const CommonEditorPage* p) const override { return p != nullptr && p == page_; }
    CommonEditorPage* page(int number) const override { return number == kPreviewPage ? page_ : nullptr; }
    CommonEditorPage* currentPage() const override { return page_; }
    // Stores a borrowed pointer. The caller keeps the page alive while it is set and passes null
    // before the page goes.
    void setPage(CommonEditorPage* page) { page_ = page; }
    ZoomView* currentMainView() const override { return nullptr; }
    int thumbsModelValue() const override { return 0; }
    int minDustAndScratchesRadius(const UserFilterParameters&) const override { return 1; }
    int minRepeatedFramesRadius(const UserFilterParameters&) const override { return 1; }
    void afterShow() override {}
    int pageWidgetValue() const override { return 0; }
    PreviewManager* previewManager() const override { return nullptr; }

protected:
    // Runs the menu clean-up once, on the first show that the program itself causes. Spontaneous
    // show events, such as the window system restoring a minimized window, are passed to the base
    // class and otherwise ignored. Separators are tidied after the hiding, because hidden items
    // can leave separators next to one another or at a menu's end.
    void showEvent(QShowEvent* event) override {
        BaseFiltrationTaskEditorForm::showEvent(event);
        if (!event->spontaneous() && !hidden_) {
            hidden_ = true;
            mainMenu()->hideUnconnectedItems();
            mainMenu()->tidyMenuSeparators();
        }
    }

private:
    // Tells that the unconnected menu items have been hidden, not that the window is hidden.
    bool hidden_ = false;
    // Not owned; null in scenes that set no page, and then currentPage() returns null as well.
    CommonEditorPage* page_ = nullptr;
};

const GalleryScene editorMenuBar("editor-main-menu", [] { return std::make_unique<SceneEditorWindow>(); });

// The viewer toolbar over a task's frame: the window (never shown) gives it the task.
class ToolbarScene : public QWidget {
public:
    // Gives the toolbar its window first, attaches it, and only then sets the task on the window,
    // so the toolbar is already connected when the task arrives. The frames are made in the
    // initializer list and handed to the task before anything reads them.
    explicit ToolbarScene(const synthetic::TaskFramesOptions& options)
        : frames_(options), task_(std::make_unique<ZkTask>()) {
        setObjectName(QStringLiteral("editorWidget"));
        setAttribute(Qt::WA_StyledBackground);
        task_->setVideoFrames(frames_.frames);
        auto* layout = new QVBoxLayout(this);
        auto* toolbar = new ViewerToolbar(this);
        // The zoom levels are added under their step index as code, and they must be in place
        // before the default index is selected below.
        for (int code = 0; code < ZoomView::zoomStepCount(); ++code) toolbar->addZoomLevel(code, ZoomView::zoomFactor(code));
        toolbar->setZoomIndex(ZoomView::kDefaultZoomIndex);
        toolbar->editor = &window_;
        toolbar->attachToEditor();
        window_.setTask(task_.get());
        // Fills the read-out with sample values, since no mouse moves over a view here. The size
        // is read from the frame at index 7, so the synthetic task has to hold a frame there.
        toolbar->updateCoordsOrSize(false, QPoint(10, 10), QSize(120, 80), 118.5f, 96.25f, 40.0f, 255.0f,
                                    QSize(int(frames_.frames[7]->width()), int(frames_.frames[7]->height())),
                                    int(options.depth));
        layout->addWidget(toolbar);
        resize(760, 40);
    }
    // Takes the task away from the window while both still exist. The members are then destroyed
    // in reverse order of declaration: the window, the task, the frames.
    ~ToolbarScene() override { window_.setTask(nullptr); }

private:
    // Declared first, so the frames are built before the task that uses them and outlive it.
    synthetic::TaskFrames frames_;
    std::unique_ptr<ZkTask> task_;
    SceneEditorWindow window_;
};

// Makes the toolbar scene for one bit depth and for colour or mono frames. Building the noise
// profile is switched off because this scene never reads it.
std::unique_ptr<QWidget> toolbarOver(ImageBitDepth depth, bool mono) {
    synthetic::TaskFramesOptions options;
    options.depth = depth;
    options.mono = mono;
    options.buildProfile = false;
    return std::make_unique<ToolbarScene>(options);
}

const GalleryScene toolbarRgb("viewer-toolbar-rgb16", [] { return toolbarOver(ImageBitDepth::UInt16, false); });
const GalleryScene toolbarMono("viewer-toolbar-mono", [] { return toolbarOver(ImageBitDepth::UInt8, true); });


// A page of selection views as the concrete pages have, offering every viewer mode.
class ScenePage : public CommonEditorPage {
public:
    // The last two arguments are opposites: the main view gets true and false, the other views
    // false and true. The view's number is not used.
    ZoomView* createZoomView(bool isMain, int) override {
        return new samples::PageSelectView(viewerFrame, kPreviewPage, isMain, !isMain);
    }
    int maxViewerMode() const override { return 6; }
};

// The page in a window, over the synthetic task's frame, in one viewer mode and layout.
class PageScene : public QWidget {
public:
    // The page is set on the window before it attaches, so the window already answers page() and
    // currentPage() with it during attachToEditor() and setTask(). The viewer mode and layout are
    // chosen last, when the page has both its window and a task with frames.
    PageScene(int mode, int layout) : task_(std::make_unique<ZkTask>()) {
        synthetic::TaskFramesOptions options;
        options.buildProfile = false;
        frames_ = std::make_unique<synthetic::TaskFrames>(options);
        task_->setVideoFrames(frames_->frames);
        auto* layoutBox = new QVBoxLayout(this);
        layoutBox->setContentsMargins(0, 0, 0, 0);
        auto* page = new ScenePage;
        // The layout makes the page a child of this scene, so the window's pointer to it is a
        // borrowed one.
        layoutBox->addWidget(page);
        window_.setPage(page);
        page->attachToEditor(&window_, kPreviewPage);
        window_.setTask(task_.get());
        page->setViewerMode(mode, layout);
        resize(900, 600);
    }
    // Clears the page before the task, so currentPage() is already null while the window lets go
    // of the task.
    ~PageScene() override {
        window_.setPage(nullptr);
        window_.setTask(nullptr);
    }

private:
    // Created in the constructor's body, after the options are set, but declared before the task
    // so that it is destroyed after it.
    std::unique_ptr<synthetic::TaskFrames> frames_;
    std::unique_ptr<ZkTask> task_;
    SceneEditorWindow window_;
};

const GalleryScene pageNormal("editor-page-normal", [] { return std::make_unique<PageScene>(ModeNormal, 1); });
const GalleryScene pageGrid("editor-page-rgb-2x2", [] { return std::make_unique<PageScene>(ChannelRGB, Grid2x2); });
const GalleryScene pageBottom("editor-page-ycrcb-1-3-bottom",
                              [] { return std::make_unique<PageScene>(ChannelYCrCb, OnePlusThreeBottom); });
const GalleryScene pageRight("editor-page-rgb-1-3-right",
                             [] { return std::make_unique<PageScene>(ChannelRGB, OnePlusThreeRight); });


// The variant toolbar of the filter-settings page with three variants, the third without a
// ready noise profile.
class VariantScene : public QWidget {
public:
    // Prepares the task fully before the toolbar sees it: frames, a profile, two more variants,
    // and the active one. The default options are used here because the scene needs the profile
    // that the other toolbar scenes switch off.
    VariantScene() : task_(std::make_unique<ZkTask>()) {
        setObjectName(QStringLiteral("editorWidget"));
        setAttribute(Qt::WA_StyledBackground);
        frames_ = std::make_unique<synthetic::TaskFrames>(synthetic::TaskFramesOptions{});
        task_->setVideoFrames(frames_->frames);
        task_->currentProfile().profile = frames_->profile;
        task_->duplicateVariant(&task_->currentPreset(), 2);
        task_->duplicateVariant(&task_->currentPreset(), 2);
        // Indices start at 0, so 2 is the third variant, which exists only after the two
        // duplications. Clearing the flag there gives the toolbar a variant whose profile is not
        // ready.
        task_->profileVariant(2).profile.noiseModel.built = 0;
        // Makes the first variant active, whichever one the duplications left active.
        task_->activateVariant(0);
        auto* layout = new QVBoxLayout(this);
        auto* toolbar = new VariantToolbar(this);
        layout->addWidget(toolbar);
        // The toolbar attaches to the window before the task is set, as in the viewer toolbar's
        // scene.
        toolbar->attach(&window_, kPreviewPage);
        window_.setTask(task_.get());
        resize(720, 40);
    }
    // The window drops the task before the members are destroyed, the window first and the frames
    // last.
    ~VariantScene() override { window_.setTask(nullptr); }

private:
    std::unique_ptr<synthetic::TaskFrames> frames_;
    std::unique_ptr<ZkTask> task_;
    SceneEditorWindow window_;
};

const GalleryScene variantToolbar("variant-toolbar", [] { return std::make_unique<VariantScene>(); });

// The whole editor window on the synthetic task with a ready profile, both pages of
// selection views from the page factory.
struct SceneTask {
    // The profile is copied into the task's current variant at once, so the editor window gets a
    // task with frames and profile in place.
    SceneTask() : frames(std::make_unique<synthetic::TaskFrames>(synthetic::TaskFramesOptions{})),
                  task(std::make_unique<ZkTask>()) {
        task->setVideoFrames(frames->frames);
        task->currentProfile().profile = frames->profile;
    }
    std::unique_ptr<synthetic::TaskFrames> frames;
    std::unique_ptr<ZkTask> task;
};

// The task is held in a base class, not in a member, because the form's constructor needs it.
// Bases are built in the order listed and before any member, so SceneTask must stay first; it is
// also destroyed after the form, which keeps the task alive through the form's destructor.
class WindowScene : private SceneTask, public FiltrationTaskEditorForm {
public:
    WindowScene() : FiltrationTaskEditorForm(nullptr, SceneTask::task.get(), 0) { resize(1225, 736); }
};

// Builds the window while two scoped page makers are in force, one for the profile page and one
// for the preview page. They end when the function returns, after the window has been constructed,
// so pages created later would not come from them.
std::unique_ptr<QWidget> editorWindow() {
    const auto page = [](QWidget* parent) -> CommonEditorPage* {
        auto* created = new ScenePage;
        // ScenePage has no constructor that takes a parent, so the parent is set after creation.
        created->setParent(parent);
        return created;
    };
    ScopedEditorPage profile(kProfilePage, page);
    ScopedEditorPage preview(kPreviewPage, page);
    return std::make_unique<WindowScene>();
}

const GalleryScene editorWindowScene("editor-window", [] { return editorWindow(); });

// A first-use question over the window: the window and the box, as children of one widget so
// that the picture holds both.
class QuestionScene : public QWidget {
public:
    // Turns two top-level windows into children of one widget. The window fills the scene, and the
    // box is placed over it. The flags are reset to a plain widget after the parent is set;
    // otherwise either could remain a window of its own and be missing from the picture.
    explicit QuestionScene(std::unique_ptr<QMessageBox> box) : box_(std::move(box)) {
        resize(1225, 736);
        window_ = editorWindow();
        window_->setParent(this);
        window_->setWindowFlags(Qt::Widget);
        window_->setGeometry(rect());
        box_->setParent(this);
        box_->setWindowFlags(Qt::Widget);
        box_->adjustSize();
        // Centres the box across the scene and leaves a third of the free height above it. A box
        // of 425 by 136 lands at x = (1225 - 425) / 2 = 400 and y = (736 - 136) / 3 = 200. The
        // size must be settled by adjustSize() first.
        box_->move((width() - box_->width()) / 2, (height() - box_->height()) / 3);
        box_->raise();
    }
    // The box and the window each have two owners, a unique pointer and this parent widget.
    // Deleting them here takes them off the parent's list of children before the base class
    // deletes what is left on it, so each is deleted once.
    ~QuestionScene() override {
        box_.reset();
        window_.reset();
    }

private:
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<QMessageBox> box_;
};

// The question is created without a parent, as QuestionScene gives it one.
const GalleryScene scanTypeQuestion("editor-first-use-scan-type", [] {
    return std::make_unique<QuestionScene>(FiltrationTaskEditorForm::createScanTypeQuestion(nullptr));
});

const GalleryScene defaultPresetQuestion("editor-first-use-default-preset", [] {
    // The reason is the text for an unreadable preset, asked for directly, so the scene needs no
    // preset file that really fails to load.
    const QString reason = QString::fromStdString(presetLoadErrorText(std::string_view(), PresetReadResult::Unreadable));
    auto box = std::make_unique<OSXMessageBox>(nullptr, QMessageBox::tr("Confirm"),
                                               FiltrationTaskEditorForm::defaultPresetQuestion(reason));
    // The buttons are set before the box goes to QuestionScene, which sizes and places it with
    // them included.
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    return std::make_unique<QuestionScene>(std::move(box));
});

}  // namespace
}  // namespace brelka::gallery
