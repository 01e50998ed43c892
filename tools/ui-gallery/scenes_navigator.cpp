// The navigator over a zoomed view of the generated test frame (the red frame on the part
// the view shows), and a frame thumbnail strip with every kind of cell: not provided, ready,
// the two repeat marks, the current frame, failed (with and without a mark) and waiting.
#include "tools/ui-gallery/gallery.h"
#include "tools/ui-gallery/gallery_frames.h"

#include "engine/core/image.h"
#include "ui/common/frame_thumb_roles.h"
#include "ui/widgets/controls/frame_thumbs_list_view.h"
#include "ui/widgets/views/zoom_view.h"
#include "ui/widgets/views/zoom_view_navigator.h"

#include <QScrollBar>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace brelka::gallery {
namespace {

// Shows a zoomed view with its navigator above a thumbnail strip, both fed from one test frame.
// The constructor builds the widgets; the show event then zooms, scrolls, links the navigator to
// the view and fills the strip's model. The widgets work on raw pointers to images and a model
// that the scene owns, so the destructor has to take the widgets down first.
constexpr QSize kThumbSize(54, 30);

class NavigatorScene : public QWidget {
public:
    NavigatorScene() : frame(makeTestFrame()) {
        setObjectName(QStringLiteral("editorWidget"));
        setAttribute(Qt::WA_StyledBackground);
        auto* layout = new QVBoxLayout(this);
        view = new ZoomView(this, -1, true, false);
        view->setFixedSize(662, 300);
        layout->addWidget(view);
        view->setSrcImage(frame.get(), nullptr, QRect(), false);
        // In the view's top-right corner, with the frame's proportions.
        navigator = new ZoomViewNavigator(view);
        navigator->setFrameShape(QFrame::Box);
        // x is 662 - 160 - 24 = 478, which leaves 24 pixels to the view's right edge.
        navigator->setGeometry(662 - 160 - 24, 8, 160, 122);

        strip = new FrameThumbsListView(this);
        strip->setObjectName(QStringLiteral("thumbsListView"));
        strip->setFlow(QListView::LeftToRight);
        strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip->setFixedSize(662, 40);
        layout->addWidget(strip);
    }

    // Left to the QWidget destructor, the children would go after the members frame, thumbs and
    // model. So the navigator lets go of the view, then strip and view are deleted while their
    // data still exists.
    ~NavigatorScene() override {
        navigator->setZoomView(nullptr);
        delete strip;
        delete view;
    }

protected:
    void showEvent(QShowEvent* e) override {
        QWidget::showEvent(e);
        // Zoom comes before scrolling because the scroll bars' maximum follows from the zoomed
        // size.
        view->changeZoom(10);
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum() / 3);
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
        navigator->setZoomView(view);
        fillStrip(devicePixelRatioF());
    }

private:
    void fillStrip(double ratio) {
        const std::unique_ptr<Image> processed = makeProcessedCopy(*frame);
        // State 1 is ready and gets a picture, 2 is failed and 0 has no result yet; mark 0 means
        // no repeat mark.
        const struct {
            bool provided;
            int state;
            int mark;
            bool current;
        } cells[] = {{false, 0, 0, false}, {true, 1, 0, false}, {true, 1, 1, false}, {true, 1, 0, true},
                     {true, 1, 2, false},  {true, 2, 0, false}, {true, 2, 1, false}, {true, 0, 0, false}};
        for (const auto& c : cells) {
            auto* item = new QStandardItem;
            item->setData(c.provided, kFrameProvidedRole);
            if (c.state == 1) {
                auto thumb = std::make_unique<Image>();
                // The ready cells are rows 1 to 4 and meet a count of 0, 1, 2, 3: rows 1 and 3
                // take the plain frame, rows 2 and 4, which carry the repeat marks, the processed
                // copy.
                const Image& source = (thumbs.size() % 2) ? *processed : *frame;
                // The image is sized in device pixels: at a ratio of 2 the 54 x 30 cell gets 108 x
                // 60.
                source.DownscaleTo(*thumb, qRound(kThumbSize.width() * ratio), qRound(kThumbSize.height() * ratio));
                // The model gets a bare pointer while thumbs keeps the image alive. Each image has
                // its own heap block, so the address holds when the vector grows; it must be read
                // before the move below empties thumb.
                item->setData(QVariant::fromValue(static_cast<void*>(thumb.get())), kThumbImageRole);
                thumbs.push_back(std::move(thumb));
            }
            item->setData(c.state, kThumbStateRole);
            item->setData(kThumbSize, kThumbSizeRole);
            item->setData(ratio, kThumbPixelRatioRole);
            item->setData(c.current, kCurrentFrameRole);
            item->setData(c.mark, kRepeatMarkRole);
            model.appendRow(item);
        }
        strip->setModel(&model);
    }

    std::unique_ptr<Image> frame;
    std::vector<std::unique_ptr<Image>> thumbs;
    QStandardItemModel model;
    ZoomView* view = nullptr;
    ZoomViewNavigator* navigator = nullptr;
    FrameThumbsListView* strip = nullptr;
};

const GalleryScene navigatorScene("navigator and strip", [] { return std::unique_ptr<QWidget>(new NavigatorScene); });

}  // namespace
}  // namespace brelka::gallery
