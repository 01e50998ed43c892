// The zoom view over a generated test frame (ramps, edges, fine texture and a transparent
// corner) at zoom steps 6, 8 and 10, in the viewer modes 0, 4 and 8 with their caption, and
// with the progress bar over part of the frame; and a before/after pair: the frame and a
// processed copy in two views kept in step.
#include "tools/ui-gallery/gallery.h"
#include "tools/ui-gallery/gallery_frames.h"

#include "engine/core/image.h"
#include "ui/widgets/views/scene_items.h"
#include "ui/widgets/views/zoom_view.h"

#include <QGraphicsRectItem>
#include <QHBoxLayout>
#include <QScrollBar>

#include <cstdint>
#include <memory>
#include <vector>

namespace brelka::gallery {
namespace {

// Lays the progress bar over a fixed part of the frame whenever the overlay is refreshed, as
// the page views do over their preview rectangle.
class ProgressZoomView : public ZoomView {
public:
    explicit ProgressZoomView(QWidget* parent) : ZoomView(parent, -1, true, false) {}

protected:
    void updateOverlay() override {
        ZoomView::updateOverlay();
        updateProgressBar(QRectF(20, 30, 200, 120));
        // A picture shows the bar as it stands once faded in.
        for (QGraphicsRectItem* item : {progressOverlay()->frame(), progressOverlay()->bar()}) {
            QBrush brush = item->brush();
            QColor colour = brush.color();
            colour.setAlpha(255);
            brush.setColor(colour);
            item->setBrush(brush);
        }
    }
};

// Three views side by side, taken down before the frame they show.
class ZoomViewScene : public QWidget {
public:
    ZoomViewScene() : frame(makeTestFrame()) {
        setObjectName(QStringLiteral("editorWidget"));
        setAttribute(Qt::WA_StyledBackground);
        auto* layout = new QHBoxLayout(this);
        const struct {
            int step, mode;
            bool updating, progress;
        } setups[] = {{6, 0, false, false}, {8, 4, false, true}, {10, 8, true, false}};
        for (const auto& s : setups) {
            auto* view = s.progress ? new ProgressZoomView(this) : new ZoomView(this, -1, true, false);
            view->setFixedSize(240, 180);
            view->setViewerMode(s.mode, 0);
            view->onAlphaModeChanged(true);
            view->setSrcImage(frame.get(), nullptr, QRect(), false);
            view->changeZoom(s.step);
            view->setUpdatingSrcFreqImage(s.updating);
            if (s.progress) {
                view->setProgress(40);
                view->setProgressVisible(true);
            }
            layout->addWidget(view);
        }
    }

    ~ZoomViewScene() override { qDeleteAll(findChildren<ZoomView*>(QString(), Qt::FindDirectChildrenOnly)); }

private:
    std::unique_ptr<Image> frame;
};

const GalleryScene zoomView("zoom view", [] { return std::unique_ptr<QWidget>(new ZoomViewScene); });

// Before and after: the source frame on the left, the processed copy on the right, each
// view keeping the other at its zoom step and scroll position.
class BeforeAfterScene : public QWidget {
public:
    BeforeAfterScene() : frame(makeTestFrame()), processed(makeProcessedCopy(*frame)) {
        setObjectName(QStringLiteral("editorWidget"));
        setAttribute(Qt::WA_StyledBackground);
        auto* layout = new QHBoxLayout(this);
        before = new ZoomView(this, -1, true, true);
        after = new ZoomView(this, -1, false, true);
        for (ZoomView* view : {before, after}) {
            view->setFixedSize(300, 220);
            layout->addWidget(view);
        }
        before->setSrcImage(frame.get(), nullptr, QRect(), false);
        after->setSrcImage(processed.get(), nullptr, QRect(), false);
        // Each shows its own image and follows the other's zoom and scroll values.
        ZoomView::DependentView entry;
        entry.sameScrollValues = true;
        entry.alignScroll = true;
        entry.view = after;
        before->setDependentViews({entry});
        entry.view = before;
        after->setDependentViews({entry});
    }

    ~BeforeAfterScene() override {
        delete before;
        delete after;
    }

protected:
    void showEvent(QShowEvent* e) override {
        QWidget::showEvent(e);
        // The views have their sizes now: zoom in on the bright square's corner in one view,
        // and the other follows.
        before->changeZoom(10);
        before->horizontalScrollBar()->setValue(before->horizontalScrollBar()->maximum() / 3);
        before->verticalScrollBar()->setValue(before->verticalScrollBar()->maximum() / 3);
    }

private:
    std::unique_ptr<Image> frame;
    std::unique_ptr<Image> processed;
    ZoomView* before = nullptr;
    ZoomView* after = nullptr;
};

const GalleryScene beforeAfter("before-after", [] { return std::unique_ptr<QWidget>(new BeforeAfterScene); });

}  // namespace
}  // namespace brelka::gallery
