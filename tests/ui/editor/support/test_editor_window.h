// A small editor window for the tests of the window's parts: the base window with the main
// menu, one page slot and the operations the concrete window implements kept simple (the
// title records the last operation, showPage records the page asked for). Like the concrete
// window it hides the unconnected menu items at its first show and shows the editor mode in
// the menu.
#pragma once

#include "ui/editor/base_filtration_task_editor_form.h"
#include "host/tasks/preview_manager.h"
#include "ui/editor/main_menu.h"
#include "ui/editor/variant_gui_manager.h"

#include <QList>

#include <memory>
#include <QString>

class QShowEvent;

namespace brelka::test {

class TestEditorWindow : public BaseFiltrationTaskEditorForm {
    Q_OBJECT

public:
    explicit TestEditorWindow(int openFlags = 0, QWidget* parent = nullptr);
    ~TestEditorWindow() override;

    QString windowTitleText() const override;
    void setLastOperation(const QString& text, int64_t value) override;
    int currentViewIndex() const override { return pageNumber_; }
    void showPage(int pageNumber) override { shownPages.append(pageNumber); }
    bool isCurrentPage(const CommonEditorPage* page) const override { return page != nullptr && page == page_; }
    CommonEditorPage* page(int pageNumber) const override { return pageNumber == pageNumber_ ? page_ : nullptr; }
    CommonEditorPage* currentPage() const override { return page_; }
    ZoomView* currentMainView() const override { return nullptr; }
    void setEditorMode(int mode) override;
    int thumbsModelValue() const override { return 0; }
    int minDustAndScratchesRadius(const UserFilterParameters&) const override { return 1; }
    int minRepeatedFramesRadius(const UserFilterParameters&) const override { return 1; }
    void afterShow() override {}
    int pageWidgetValue() const override { return 0; }
    PreviewManager* previewManager() const override { return previewManager_.get(); }

    // The one page slot (null until a test fills it) and its page number.
    void setPage(CommonEditorPage* page, int pageNumber) {
        page_ = page;
        pageNumber_ = pageNumber;
    }

    // Gives the window its navigator panel (owned by the caller's parent).
    void setNavigatorPanel(NavigatorSidePanel* panel) { setNavigator(panel); }
    // Counts the requests and folds or unfolds the navigator.
    void toggleNavigator() override;

    // Gives the window its variant manager, as the concrete window does in its constructor.
    void setVariantGUIManager(VariantGUIManager* manager) { setVariantManager(manager); }

    QList<int> shownPages;
    int navigatorToggles = 0;
    int titleUpdates = 0;
    QString lastOperation;
    int64_t lastOperationValue = -1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<PreviewManager> previewManager_ = std::make_unique<PreviewManager>();
    CommonEditorPage* page_ = nullptr;
    int pageNumber_ = kPreviewPage;
    bool shown_ = false;
};

}  // namespace brelka::test
