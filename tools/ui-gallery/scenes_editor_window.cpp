// The editor window's frame with its menu bar: the menus a window with both pages shows
// (their items served as the pages serve them) and the bold mode menu in the corner.
#include "tools/ui-gallery/gallery.h"

#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/main_menu.h"

#include <QLabel>
#include <QShowEvent>

namespace brelka::gallery {
namespace {

// A window base with a placeholder body; it applies the first-show rule as the editor does.
class SceneEditorWindow : public BaseFiltrationTaskEditorForm {
public:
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
    int currentViewIndex() const override { return kPreviewPage; }
    void showPage(int) override {}
    bool isCurrentPage(const CommonEditorPage*) const override { return false; }
    CommonEditorPage* page(int) const override { return nullptr; }
    CommonEditorPage* currentPage() const override { return nullptr; }
    ZoomView* currentMainView() const override { return nullptr; }
    int thumbsModelValue() const override { return 0; }
    int minDustAndScratchesRadius(const UserFilterParameters&) const override { return 1; }
    int minRepeatedFramesRadius(const UserFilterParameters&) const override { return 1; }
    void afterShow() override {}
    int pageWidgetValue() const override { return 0; }
    PreviewManager* previewManager() const override { return nullptr; }

protected:
    void showEvent(QShowEvent* event) override {
        BaseFiltrationTaskEditorForm::showEvent(event);
        if (!event->spontaneous() && !hidden_) {
            hidden_ = true;
            mainMenu()->hideUnconnectedItems();
            mainMenu()->tidyMenuSeparators();
        }
    }

private:
    bool hidden_ = false;
};

const GalleryScene editorMenuBar("editor-main-menu", [] { return std::make_unique<SceneEditorWindow>(); });

}  // namespace
}  // namespace brelka::gallery
