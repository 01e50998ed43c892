// The fixture of the tests of the real pages: the editor tests' environment with the pages of
// the page factory installed for the test (every page number's former creator put back
// afterwards) and, once openPreviewPage has run, the real editor window on the fixture task
// showing the filter-settings page.
#pragma once

#include "ui/editor/editor_page_factory.h"
#include "ui/editor/filtration_task_editor_form.h"
#include "ui/editor/support/editor_environment.h"
#include "ui/pages/editor_pages.h"
#include "ui/pages/preview_page.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace brelka::test {

class RealPagesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (int number = 0; number < kEditorPageCount; ++number) saved_[number] = registerEditorPage(number, {});
        installEditorPages();
    }
    void TearDown() override {
        window_.reset();
        for (int number = 0; number < kEditorPageCount; ++number) registerEditorPage(number, std::move(saved_[number]));
    }

    // Opens the window on a new fixture task with its pages attached and the filter-settings
    // page shown, into `page_` (call it under ASSERT_NO_FATAL_FAILURE).
    void openPreviewPage() {
        task_ = EditorEnvironment::makeTask();
        window_ = std::make_unique<FiltrationTaskEditorForm>(nullptr, task_.task.get(), 0);
        window_->show();
        QCoreApplication::processEvents();
        ASSERT_TRUE(window_->pagesAttached());
        window_->showPage(kPreviewPage);
        page_ = qobject_cast<PreviewPage*>(window_->page(kPreviewPage));
        ASSERT_NE(page_, nullptr);
    }

    EditorEnvironment env_;
    EditorPageCreator saved_[kEditorPageCount];
    EditorTask task_;
    std::unique_ptr<FiltrationTaskEditorForm> window_;
    PreviewPage* page_ = nullptr;
};

}  // namespace brelka::test
