// The common toolbar: status-icon placement, painting and tool tips with their refresh, and
// its wiring through the owner page.
#include "ui/editor/common_toolbar.h"

#include "ui/editor/common_editor_page.h"
#include "ui/editor/support/editor_environment.h"
#include "ui/editor/support/test_editor_window.h"
#include "ui/editor/viewer_frame.h"
#include "ui/widgets/views/zoom_select_view.h"

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QImage>
#include <QToolTip>

#include <gtest/gtest.h>

namespace brelka {
namespace {

// The base offers no filler of the status icons: this bar adds two.
class IconToolbar : public CommonToolbar {
public:
    // Without icons statusIcons_ stays empty. With them, keys 1 and 2 give the order from left to
    // right, and iconPosition() takes the place in that order, not the key: place 0 is key 1.
    explicit IconToolbar(bool withIcons) {
        if (!withIcons) return;
        QPixmap narrow(16, 16);
        narrow.fill(Qt::red);
        QPixmap wide(24, 16);
        wide.fill(Qt::blue);
        statusIcons_.insert(1, {narrow, QStringLiteral("narrow"), QStringLiteral("First icon")});
        statusIcons_.insert(2, {wide, QStringLiteral("wide"), QStringLiteral("Second icon")});
    }
    // Calls event() directly, so the result tells at once whether the event was handled.
    bool sendToolTip(QPoint local) {
        QHelpEvent help(QEvent::ToolTip, local, mapToGlobal(local));
        return event(&help);
    }
    int controlsUpdates = 0;

protected:
    // Counts the calls in place of the base's work, which is not run here.
    void updateControlsState() override { ++controlsUpdates; }
};

TEST(CommonToolbar, StatusIconsStandRightAligned) {
    IconToolbar bar(true);
    bar.resize(300, 32);
    // Worked from the right edge of 300: the wide icon covers x 268 to 291, leaving 8 pixels free,
    // and the narrow one covers 250 to 265, with a gap of 2. Vertically (32 - 16) / 2 = 8.
    EXPECT_EQ(bar.iconPosition(0), QPoint(250, 8));
    EXPECT_EQ(bar.iconPosition(1), QPoint(268, 8));
    bar.show();
    const QImage picture = bar.grab().toImage();
    EXPECT_EQ(picture.pixelColor(251, 10), QColor(Qt::red));
    // x = 291 is the last column of the wide icon, so a shift of one pixel to the left would fail
    // here.
    EXPECT_EQ(picture.pixelColor(291, 10), QColor(Qt::blue));
}

TEST(CommonToolbar, WithoutIconsToolTipsGoToTheBase) {
    IconToolbar bar(false);
    bar.resize(300, 32);
    bar.setToolTip(QStringLiteral("The bar"));
    // The point used below would lie on the first icon if this bar had any.
    bar.show();
    // The base widget handles the event (and shows the bar's own tip).
    EXPECT_TRUE(bar.sendToolTip(QPoint(260, 16)));
    // The position stays at its default because no icon's tip was shown.
    EXPECT_EQ(bar.toolTipPos(), QPoint());
    QToolTip::hideText();
}

TEST(CommonToolbar, AnIconsToolTipRefreshesWhileThePointerRests) {
    IconToolbar bar(true);
    bar.resize(300, 32);
    bar.show();
    // The real pointer is placed on the same spot that the event names, inside the narrow icon.
    QCursor::setPos(bar.mapToGlobal(QPoint(255, 12)));
    ASSERT_TRUE(bar.sendToolTip(QPoint(255, 12)));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("First icon"));
    const QPoint shownAt = bar.toolTipPos();
    EXPECT_TRUE(bar.refreshToolTip(shownAt));
    // One pixel away the refreshing ends.
    EXPECT_FALSE(bar.refreshToolTip(shownAt + QPoint(1, 0)));
    // The tip is shared by the whole application, so it is hidden before the next test runs.
    QToolTip::hideText();
}

TEST(CommonToolbar, TheOwnerPageAttachesIt) {
    test::EditorEnvironment env;
    test::TestEditorWindow window;
    struct View : ZoomSelectView {
        using ZoomSelectView::ZoomSelectView;
        void putSelection(QPoint) override {}
        bool followsSelectionOnSync() override { return true; }
        bool selectionIsPreviewArea() override { return true; }
    };
    struct Page : CommonEditorPage {
        explicit Page(CommonToolbar* bar) { setToolbar(bar); }
        ZoomView* createZoomView(bool isMain, int) override { return new View(viewerFrame, kPreviewPage, isMain, false); }
    };
    auto* bar = new IconToolbar(false);
    auto* page = new Page(bar);
    window.setCentralWidget(page);
    ASSERT_TRUE(page->attachToEditor(&window, kPreviewPage));
    EXPECT_EQ(bar->page(), page);
    EXPECT_EQ(bar->parentWidget(), page->toolbarContainerWidget);
    EXPECT_EQ(bar->editorWindow(), &window);
    window.updateControlsState();
    // The counter runs from construction, so 1 also shows that attaching the bar did not update
    // it.
    EXPECT_EQ(bar->controlsUpdates, 1);
}

}  // namespace
}  // namespace brelka
