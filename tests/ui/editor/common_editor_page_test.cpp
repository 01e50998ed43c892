// The common editor page on the test editor window with a test page of selection views:
// viewer-mode rules and rearrangement, the layout-2 stretch, the progress display, the
// panning and alpha actions, frequency images of the wrong size and the failed attachment.
#include "ui/editor/common_editor_page.h"

#include "engine/profile/support/log_capture.h"
#include "engine/core/image_with_levels.h"
#include "ui/widgets/views/image_drawers.h"
#include "ui/editor/support/editor_environment.h"
#include "ui/editor/support/test_editor_window.h"
#include "ui/editor/support/test_select_view.h"
#include "ui/editor/navigator_side_panel.h"
#include "ui/editor/viewer_frame.h"
#include "ui/editor/viewer_toolbar.h"

#include <QApplication>
#include <QGridLayout>
#include <QMouseEvent>
#include <QToolButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace brelka {
namespace {

using test::EditorEnvironment;
using test::TestEditorWindow;

using TestView = test::TestSelectView;

// A page with the selection views and the concrete pages' maximum modes.
class TestPage : public CommonEditorPage {
public:
    explicit TestPage(bool withViews = true) : withViews_(withViews) {}
    ZoomView* createZoomView(bool isMain, int) override {
        if (!withViews_) return nullptr;
        return new TestView(viewerFrame, kPreviewPage, isMain, !isMain);
    }
    int maxViewerMode() const override {
        return editorWindow() != nullptr && editorWindow()->editorMode() == kBeginnerMode ? 2 : 6;
    }

private:
    bool withViews_;
};

class CommonEditorPageTest : public ::testing::Test {
protected:
    void attach(bool mono = false) {
        synthetic::TaskFramesOptions options;
        options.mono = mono;
        task_ = EditorEnvironment::makeTask(options);
        page_ = new TestPage;
        window_.setCentralWidget(page_);
        window_.setPage(page_, kPreviewPage);
        ASSERT_TRUE(page_->attachToEditor(&window_, kPreviewPage));
        window_.setTask(task_.task.get());
        window_.resize(1000, 700);
        window_.show();
    }
    QList<int> codes() const {
        QList<int> list;
        for (int i = 1; i < page_->zoomViews().size(); ++i) list.append(page_->zoomViews()[i]->viewerModeValue());
        return list;
    }

    EditorEnvironment env_;
    TestEditorWindow window_;
    test::EditorTask task_;
    TestPage* page_ = nullptr;
};

TEST_F(CommonEditorPageTest, ModeRulesOnAMonoFrame) {
    attach(true);
    QSignalSpy changed(page_, &CommonEditorPage::viewerModeChanged);
    page_->setViewerMode(ChannelYFreq);
    EXPECT_EQ(page_->viewerMode(), ChannelYFreq);
    page_->setViewerMode(ChannelYCrCbLowSum);
    EXPECT_EQ(page_->viewerMode(), ChannelYCrCbLowSum);
    // A colour-only mode on a mono frame gives the default mode, and says so.
    page_->setViewerMode(ChannelCrFreq);
    EXPECT_EQ(page_->viewerMode(), ModeNormal);
    ASSERT_EQ(changed.count(), 3);
    EXPECT_EQ(changed.at(2).at(0).toInt(), ModeNormal);
    EXPECT_EQ(page_->zoomViews().size(), 1);
    // The current mode again without the skip flag: nothing happens.
    page_->setViewerMode(ModeNormal, -1);
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(CommonEditorPageTest, BeginnerModeKeepsTheCurrentMode) {
    attach();
    window_.setEditorMode(kBeginnerMode);
    page_->setViewerMode(ChannelRGB);
    QSignalSpy changed(page_, &CommonEditorPage::viewerModeChanged);
    page_->setViewerMode(ChannelYCrCb);
    EXPECT_EQ(page_->viewerMode(), ChannelRGB);
    EXPECT_EQ(changed.count(), 0);
    // The toolbar offers only what the mode rules allow.
    const QList<QAction*> items = page_->viewerToolbar()->viewerModeColumnItems(ViewerToolbar::kModeColumn);
    EXPECT_TRUE(items[ChannelRGB]->isVisible());
    EXPECT_FALSE(items[ChannelYCrCb]->isVisible());
    EXPECT_FALSE(items[ChannelYFreq]->isVisible());
}

TEST_F(CommonEditorPageTest, MultiViewChangesKeepOrRebuildTheViews) {
    attach();
    page_->setViewerMode(ChannelRGB, OnePlusThreeBottom);
    ASSERT_EQ(page_->zoomViews().size(), 4);
    const QList<ZoomView*> before = page_->zoomViews();
    EXPECT_EQ(codes(), QList<int>({1, 2, 3}));
    page_->setViewerMode(ChannelYCrCb, OnePlusThreeBottom);
    EXPECT_EQ(page_->zoomViews(), before);
    EXPECT_EQ(codes(), QList<int>({4, 5, 6}));

    page_->setViewerMode(ChannelRGB, Grid2x2);
    EXPECT_NE(page_->zoomViews()[1], before[1]);
    EXPECT_EQ(codes(), QList<int>({2, 1, 3}));
    // 2 x 2: the main view top left, the component views round it.
    QGridLayout* grid = page_->viewGrid();
    int row, column, rows, columns;
    grid->getItemPosition(grid->indexOf(page_->zoomViews()[3]), &row, &column, &rows, &columns);
    EXPECT_EQ(QPoint(column, row), QPoint(1, 1));
    for (ZoomView* view : page_->zoomViews()) {
        EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }
    // Every view follows every other: three records each, the main view hands its images.
    for (ZoomView* view : page_->zoomViews()) {
        ASSERT_EQ(view->dependentViewList().size(), 3);
        for (const ZoomView::DependentView& record : view->dependentViewList()) {
            EXPECT_EQ(record.syncImages, view == page_->mainView());
            EXPECT_TRUE(record.sameScrollValues);
            EXPECT_TRUE(record.alignScroll);
            EXPECT_FALSE(record.followMouse);
        }
    }
    // Back to normal: one view.
    page_->setViewerMode(ModeNormal);
    EXPECT_EQ(page_->zoomViews(), QList<ZoomView*>({page_->mainView()}));
    EXPECT_TRUE(page_->mainView()->dependentViewList().isEmpty());
}

TEST(CommonEditorPageGeometry, LayoutSharesStretchesAndSideButton) {
    EXPECT_EQ(CommonEditorPage::layoutTwoStretches(QSize(1000, 600)), std::make_pair(3000, 1000));
    EXPECT_EQ(CommonEditorPage::viewAreaShares(QSize(1000, 600), true, OnePlusThreeRight), std::make_pair(1.0, 3.0));
    // A wide frame: the column of three 4:3 views takes its own share.
    const auto wide = CommonEditorPage::viewAreaShares(QSize(3000, 600), true, OnePlusThreeRight);
    EXPECT_NEAR(wide.first, 800.0 / 3 / 3000, 1e-9);
    EXPECT_NEAR(wide.second, 1 - 800.0 / 3 / 3000, 1e-9);
    EXPECT_EQ(CommonEditorPage::layoutTwoStretches(QSize(3000, 600)), std::make_pair(911, 88));
    EXPECT_EQ(CommonEditorPage::viewAreaShares(QSize(1000, 600), true, Grid2x2), std::make_pair(1.0, 1.0));
    EXPECT_EQ(CommonEditorPage::viewAreaShares(QSize(1000, 600), true, OnePlusThreeBottom), std::make_pair(1.0, 2.0));
    EXPECT_EQ(CommonEditorPage::viewAreaShares(QSize(1000, 600), false, OnePlusThreeBottom), std::make_pair(0.0, 1.0));
    EXPECT_EQ(CommonEditorPage::viewAreaShares(QSize(1000, 600), true, 5), std::make_pair(0.0, 0.0));
    EXPECT_EQ(CommonEditorPage::sideButtonLength(90), 53);
    EXPECT_EQ(CommonEditorPage::sideButtonLength(200), 150);
}

TEST_F(CommonEditorPageTest, LayoutTwoTakesTheStretchOfItsFrame) {
    attach();
    page_->setViewerMode(ChannelRGB, OnePlusThreeRight);
    const auto expected = CommonEditorPage::layoutTwoStretches(page_->viewerFrame->size());
    EXPECT_EQ(page_->viewGrid()->columnStretch(0), expected.first);
    EXPECT_EQ(page_->viewGrid()->columnStretch(1), expected.second);
}

TEST_F(CommonEditorPageTest, ProgressShowsTheDeterminateSourceFirst) {
    attach();
    ZoomView* view = page_->mainView();
    QObject first, second, other;
    const auto update = [](QObject* source, int32_t state, bool indeterminate, float progress) {
        ProgressUpdateT u;
        u.source = source;
        u.state = state;
        u.value = indeterminate ? 1 : 0;
        u.progress = progress;
        return u;
    };
    PreviewManager* manager = window_.previewManager();
    // Not the current page: nothing is stored, its progress is ignored.
    window_.setPage(nullptr, kPreviewPage);
    emit manager->progressUpdated(nullptr, update(&other, ProgressUpdateT::Started, false, 0));
    emit manager->progressUpdated(nullptr, update(&other, ProgressUpdateT::Running, false, 0.5f));
    EXPECT_TRUE(page_->progressUpdates().isEmpty());
    window_.setPage(page_, kPreviewPage);

    // An indeterminate job starts first, then a determinate one: the determinate one shows.
    QObject* indeterminateSource = &first < &second ? &first : &second;
    QObject* determinateSource = indeterminateSource == &first ? &second : &first;
    emit manager->progressUpdated(nullptr, update(determinateSource, ProgressUpdateT::Started, false, 0));
    emit manager->progressUpdated(nullptr, update(indeterminateSource, ProgressUpdateT::Started, true, 0));
    emit manager->progressUpdated(nullptr, update(indeterminateSource, ProgressUpdateT::Running, true, 0.1f));
    emit manager->progressUpdated(nullptr, update(determinateSource, ProgressUpdateT::Running, false, 0.425f));
    EXPECT_EQ(page_->progressUpdates().size(), 2);
    EXPECT_EQ(page_->progressUpdates().value(determinateSource).progress, 0.425f);
    EXPECT_EQ(view->progressPercent(), 43);  // halves away from zero
    EXPECT_TRUE(view->progressRequested());

    // The determinate one finishes: the other's stored update is shown (busy, no percentage).
    emit manager->progressUpdated(nullptr, update(determinateSource, ProgressUpdateT::Finished, false, 1));
    EXPECT_EQ(page_->progressUpdates().keys(), QList<QObject*>({indeterminateSource}));
    EXPECT_EQ(view->progressPercent(), -1);
    emit manager->progressUpdated(nullptr, update(indeterminateSource, ProgressUpdateT::Failed, true, 0));
    EXPECT_TRUE(page_->progressUpdates().isEmpty());
}

TEST_F(CommonEditorPageTest, PanningAlphaAndLevel) {
    attach();
    // The first call also turns the toolbar's button on, which reports back once.
    page_->setPanningMode(true);
    QSignalSpy panning(page_, &CommonEditorPage::panningModeChanged);
    page_->setPanningMode(true);
    page_->setPanningMode(true);
    EXPECT_EQ(panning.count(), 2);
    EXPECT_EQ(window_.mainMenu()->panningAction->text(), QStringLiteral("Disable &Panning Mode"));
    EXPECT_TRUE(window_.mainMenu()->panningAction->isChecked());
    EXPECT_TRUE(page_->viewerToolbar()->dragButton->isChecked());
    page_->setAlphaMode(true);
    EXPECT_EQ(window_.mainMenu()->alphaAction->text(), QStringLiteral("Ignore Alpha Channel"));
    page_->setAlphaMode(false);
    EXPECT_EQ(window_.mainMenu()->alphaAction->text(), QStringLiteral("Use Alpha Channel"));

    QSignalSpy level(page_, &CommonEditorPage::levelAdjustmentChanged);
    page_->viewerToolbar()->setLevelAdjustment(80);
    EXPECT_EQ(page_->levelAdjustment(), 80);
    EXPECT_EQ(page_->mainView()->levelAdjustmentValue(), 80);
    page_->setLevelAdjustment(80);
    EXPECT_EQ(level.count(), 1);
    // What the dialogs read follows the filter-settings page.
    page_->setViewerMode(ChannelCbFreq);
    EXPECT_EQ(window_.previewViewerMode(), ChannelCbFreq);
    EXPECT_EQ(window_.previewFreqImageKind(), 3);
}

TEST_F(CommonEditorPageTest, AFrequencyImageOfAnotherSizeIsDropped) {
    attach();
    ImageWithLevels wrong;
    ASSERT_TRUE(wrong.Allocate(16, 16, ImageBitDepth::Float, false));
    emit window_.previewManager()->freqImageChanged(kPreviewPage, &wrong);
    ASSERT_NE(page_->mainView()->imageDrawer(), nullptr);
    EXPECT_EQ(page_->mainView()->imageDrawer()->sourceFreqImage(), nullptr);
    ImageWithLevels right;
    const Image* source = page_->mainView()->sourceImage();
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(right.Allocate(source->width(), source->height(), ImageBitDepth::Float, false));
    page_->setViewerMode(ChannelYFreq, OnePlusThreeBottom);
    emit window_.previewManager()->freqImageChanged(kPreviewPage, &right);
    EXPECT_EQ(page_->mainView()->imageDrawer()->sourceFreqImage(), &right);
    EXPECT_EQ(codes(), QList<int>({7, 8, 9}));
    emit window_.previewManager()->freqImageChanged(kPreviewPage, nullptr);
}

// The side button: drawn on the main view once a folded navigator has its stored state, placed
// by the navigator's corner, and a press on it asks the window to unfold the navigator.
TEST_F(CommonEditorPageTest, SideButtonIsDrawnPlacedAndPressed) {
    attach();
    QCoreApplication::processEvents();
    const QImage without = page_->viewerFrame->grab().toImage();
    EXPECT_FALSE(page_->sideButtonShown());

    env_.options().navigatorPosition = 0;
    auto* navigator = new NavigatorSidePanel(&window_);
    window_.setNavigatorPanel(navigator);
    navigator->setZoomView(page_->mainView());
    NavigatorSidePanel::postRestoreRequest(navigator);
    QCoreApplication::sendPostedEvents(navigator, NavigatorSidePanel::restoreEventType());
    navigator->setUnfolded(false);
    ASSERT_TRUE(page_->sideButtonShown());

    const int length = CommonEditorPage::sideButtonLength(navigator->height());
    QRect rect = page_->sideButtonRect();
    EXPECT_EQ(rect.x(), 1);
    EXPECT_EQ(rect.height(), length);
    EXPECT_EQ(rect.top(), (navigator->height() - length) / 2);
    EXPECT_EQ(page_->composeSideButton().height(), int(std::lround(length * page_->composeSideButton().devicePixelRatio())));

    // Drawn over the main view: the button's place differs from the picture without it.
    const QImage with = page_->viewerFrame->grab().toImage();
    int changed = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) changed += with.pixel(x, y) != without.pixel(x, y);
    EXPECT_GT(changed, rect.width() * rect.height() / 4);
    // Outside its place nothing changed.
    EXPECT_EQ(with.pixel(rect.right() + 40, rect.bottom() + 40), without.pixel(rect.right() + 40, rect.bottom() + 40));

    // At the bottom corner the button follows the panel down.
    env_.options().navigatorPosition = 1;
    rect = page_->sideButtonRect();
    EXPECT_EQ(rect.top(), page_->viewerFrame->height() - page_->viewerToolbar()->height() -
                              (length + navigator->height()) / 2);

    // A press beside the button goes on to the view; one on it unfolds the navigator.
    QWidget* viewport = page_->mainView()->viewport();
    auto press = [&](QPoint inFrame) {
        const QPoint local = viewport->mapFrom(page_->viewerFrame, inFrame);
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(local), QPointF(viewport->mapToGlobal(local)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    press(rect.center() + QPoint(rect.width() + 20, 0));
    EXPECT_EQ(window_.navigatorToggles, 0);
    press(rect.center());
    EXPECT_EQ(window_.navigatorToggles, 1);
    EXPECT_TRUE(navigator->isUnfolded());
    // The unfolded panel covers the button: it is neither drawn nor pressed.
    EXPECT_FALSE(page_->sideButtonShown());
    delete navigator;
    window_.setNavigatorPanel(nullptr);
}

TEST(CommonEditorPageAttach, WithoutAMainViewTheAttachmentFails) {
    EditorEnvironment env;
    test::LogCapture log;
    TestEditorWindow window;
    auto* page = new TestPage(false);
    window.setCentralWidget(page);
    EXPECT_FALSE(page->attachToEditor(&window, kPreviewPage));
    EXPECT_FALSE(page->isAttached());
    ASSERT_EQ(log.fatal.reports().size(), 1u);
    EXPECT_EQ(log.fatal.reports()[0].title, "Assertion failed");
    EXPECT_EQ(log.fatal.reports()[0].message, "Failed to initialize GUI elements [1].");
    // Nothing else runs on the unattached page.
    page->setViewerMode(ChannelRGB);
    EXPECT_EQ(page->viewerMode(), ModeNormal);
}

}  // namespace
}  // namespace brelka
