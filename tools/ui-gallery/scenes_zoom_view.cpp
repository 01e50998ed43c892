// The zoom view over a generated test frame (ramps, edges, fine texture and a transparent
// corner) at zoom steps 6, 8 and 10, in the viewer modes 0, 4 and 8 with their caption, and
// with the progress bar over part of the frame; and a before/after pair: the frame and a
// processed copy in two views kept in step.
#include "tools/ui-gallery/gallery.h"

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

// 360 x 270, 8 bits with alpha: horizontal and vertical ramps, a hard-edged square, a
// one-pixel checker band and a fully transparent top-right corner.
std::unique_ptr<Image> makeTestFrame() {
    constexpr int w = 360;
    constexpr int h = 270;
    auto frame = std::make_unique<Image>();
    frame->Allocate(w, h, ImageBitDepth::UInt8, false, true);
    uint8_t* planes[4];
    for (int p = 0; p < 4; ++p) planes[p] = frame->planeAs<uint8_t>(p);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int i = y * w + x;
            uint8_t r = uint8_t(x * 255 / (w - 1));
            uint8_t g = uint8_t(y * 255 / (h - 1));
            uint8_t b = 96;
            if (x >= 120 && x < 200 && y >= 90 && y < 170) r = g = b = 240;
            if (y >= 200 && y < 230) r = g = b = ((x + y) & 1) ? 230 : 20;
            planes[0][i] = r;
            planes[1][i] = g;
            planes[2][i] = b;
            planes[3][i] = (x >= w - 60 && y < 60) ? 0 : 255;
        }
    }
    frame->InvalidateHashes();
    return frame;
}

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

// The frame smoothed by a 5 x 5 box and darkened a little: a stand-in for a processed copy.
std::unique_ptr<Image> makeProcessedCopy(const Image& source) {
    const int w = int(source.width());
    const int h = int(source.height());
    auto copy = std::make_unique<Image>();
    copy->Allocate(w, h, ImageBitDepth::UInt8, false, true);
    for (int p = 0; p < 4; ++p) {
        const uint8_t* in = source.planeAs<uint8_t>(p);
        uint8_t* out = copy->planeAs<uint8_t>(p);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                int sum = 0;
                int count = 0;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) {
                        const int sx = x + dx;
                        const int sy = y + dy;
                        if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
                        sum += in[sy * w + sx];
                        ++count;
                    }
                out[y * w + x] = uint8_t(p == 3 ? in[y * w + x] : sum / count * 7 / 8);
            }
        }
    }
    copy->InvalidateHashes();
    return copy;
}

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
