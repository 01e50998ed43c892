// Test pages for the whole editor window: a page of selection views for each page number,
// registered with the window's page factory for the scope of a test.
//
//   TestEditorPages pages;                       // pages 1 and 2 from now on
//   FiltrationTaskEditorForm window(nullptr, task, 0);
#pragma once

#include "ui/editor/common_editor_page.h"
#include "ui/editor/editor_page_factory.h"

#include <memory>

namespace brelka::test {

class TestEditorPage : public CommonEditorPage {
public:
    TestEditorPage(QWidget* parent, int pageNumber, bool withViews = true);

    ZoomView* createZoomView(bool isMain, int viewerLayout) override;
    int maxViewerMode() const override;
    int defaultViewerMode() const override { return 0; }

private:
    int pageNumber_;
    bool withViews_;
};

class TestEditorPages {
public:
    // With `withViews` false page 2 answers no main view (its attachment fails).
    explicit TestEditorPages(bool withViews = true);

private:
    std::unique_ptr<ScopedEditorPage> profile_;
    std::unique_ptr<ScopedEditorPage> preview_;
};

}  // namespace brelka::test
