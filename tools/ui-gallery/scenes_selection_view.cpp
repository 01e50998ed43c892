// The selection view over the generated test frame: a selection that is the preview area,
// drawn in a style with frame lines, its preview frames, the menu icon with its caption at
// the top centre, and a processed copy of the selected pixels shown inside it.
#include "tools/ui-gallery/gallery.h"
#include "tools/ui-gallery/gallery_frames.h"

#include "engine/core/image.h"
#include "ui/widgets/views/view_labels.h"
#include "ui/widgets/views/zoom_select_view.h"

#include <QGraphicsRectItem>
#include <QHBoxLayout>

#include <cstdint>
#include <cstring>
#include <memory>

namespace brelka::gallery {
namespace {

// The selection is the preview area; the overlay shows the frames, the icon and the outline.
class GallerySelectView : public ZoomSelectView {
public:
    explicit GallerySelectView(QWidget* parent) : ZoomSelectView(parent, 2, true, false) {
        selectionItem = new HintGraphicsItem(this, nullptr, &scene);
        selectionItem->hide();
    }
    void putSelection(QPoint) override {}

protected:
    bool followsSelectionOnSync() override { return true; }
    bool selectionIsPreviewArea() override { return true; }
    void updateOverlay() override {
        ZoomSelectView::updateOverlay();
        if (!srcImageItem) return;
        previewFrameItem->setVisible(hasSelection());
        previewFrameDashItem->setVisible(hasSelection());
        menuIconItem->setVisible(true);
        if (const SelectionStyle* style = styleFor(selectionSize())) {
            selectionItem->setPen(QPen(style->penColor, style->penWidth, Qt::PenStyle(style->penStyle)));
            selectionItem->setFrameVisible(style->frameVisible);
            selectionItem->setFrameColor(style->frameColor);
        }
        selectionItem->setScale(transform().m11());
    }
};

class SelectionViewScene : public QWidget {
public:
    SelectionViewScene() : frame(makeTestFrame()) {
        setObjectName(QStringLiteral("editorWidget"));
        setAttribute(Qt::WA_StyledBackground);
        auto* layout = new QHBoxLayout(this);
        view = new GallerySelectView(this);
        view->setFixedSize(400, 300);
        layout->addWidget(view);
        SelectionStyle style;
        style.sizeLimit = QSize(4000, 4000);
        style.penWidth = 2;
        style.penColor = QColor(255, 200, 40);
        style.frameVisible = true;
        style.frameColor = Qt::black;
        view->addSelectionStyle(style);
        view->setSrcImage(frame.get(), nullptr, QRect(), false);
        view->setCaptions(QStringLiteral("Preview Area"), QString());
        const QRect selection(QPoint(150, 110), QPoint(269, 199));
        view->setSelectionRect(selection);
        const std::unique_ptr<Image> processed = makeProcessedCopy(*frame);
        preview = crop(*processed, selection);
        view->setAutoPreview(true);
        view->setPreviewImages(preview.get(), nullptr, nullptr, nullptr, selection);
    }

    ~SelectionViewScene() override { delete view; }

private:
    std::unique_ptr<Image> frame;
    std::unique_ptr<Image> preview;
    GallerySelectView* view = nullptr;
};

const GalleryScene selectionView("selection view",
                                 [] { return std::unique_ptr<QWidget>(new SelectionViewScene); });

}  // namespace
}  // namespace brelka::gallery
