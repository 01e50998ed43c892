// The window base a page scene needs: the base window with its menu and one page as its only
// page, with a preview manager when the scene computes previews.
#pragma once

#include "host/tasks/preview_manager.h"
#include "ui/editor/base_filtration_task_editor_form.h"
#include "ui/editor/main_menu.h"

#include <memory>

namespace brelka::gallery {

class PageSceneWindow : public BaseFiltrationTaskEditorForm {
public:
    // `pageNumber` is the number the page answers to; `pageWidget` is the window's answer for
    // its page widget's value.
    PageSceneWindow(int pageNumber, int pageWidget, bool withPreviewManager)
        : BaseFiltrationTaskEditorForm(nullptr, 0),
          pageNumber_(pageNumber),
          pageWidget_(pageWidget),
          manager_(withPreviewManager ? std::make_unique<PreviewManager>() : nullptr) {
        auto* menu = new MainMenu(this);
        setMenuBar(menu);
        setMainMenu(menu);
        menu->createMenusAndActions();
        menu->assembleMenuBar();
    }
    QString windowTitleText() const override { return QStringLiteral("Brelka Video"); }
    void setLastOperation(const QString&, int64_t) override {}
    int currentViewIndex() const override { return pageNumber_; }
    void showPage(int) override {}
    bool isCurrentPage(const CommonEditorPage* p) const override { return p != nullptr && p == page_; }
    CommonEditorPage* page(int number) const override { return number == pageNumber_ ? page_ : nullptr; }
    CommonEditorPage* currentPage() const override { return page_; }
    void setPage(CommonEditorPage* page) { page_ = page; }
    void setPage(CommonEditorPage* page, int number) {
        page_ = page;
        pageNumber_ = number;
    }
    ZoomView* currentMainView() const override { return nullptr; }
    int thumbsModelValue() const override { return 0; }
    int minDustAndScratchesRadius(const UserFilterParameters&) const override { return 1; }
    int minRepeatedFramesRadius(const UserFilterParameters&) const override { return 1; }
    void afterShow() override {}
    int pageWidgetValue() const override { return pageWidget_; }
    PreviewManager* previewManager() const override { return manager_.get(); }
    void releaseManager() { manager_.reset(); }

private:
    CommonEditorPage* page_ = nullptr;
    int pageNumber_;
    int pageWidget_;
    std::unique_ptr<PreviewManager> manager_;
};

}  // namespace brelka::gallery
