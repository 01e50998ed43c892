// A small frame with a thumbnail of the frame that one zoom view shows: it marks the part of
// the image the view shows (the red frame) and the view's selection, moves the view's visible
// area by clicks and drags on the thumbnail and zooms it with the wheel. It keeps its own
// reduced copies of the view's source and rough alternative images, so switching between the
// two needs no new reduction.
#pragma once

#include "engine/core/image.h"
#include "ui/common/meta_types.h"
#include "ui/widgets/style/dpi_capable.h"

#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <memory>

namespace brelka {

class ZoomView;

class ZoomViewNavigator : public QFrame, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    // The box of the thumbnails, in logical pixels (device pixels: times the ratio).
    static constexpr int kThumbBoxWidth = 640;
    static constexpr int kThumbBoxHeight = 480;
    // Below this width or height no pixmap is built.
    static constexpr int kMinimumSide = 40;

    explicit ZoomViewNavigator(QWidget* parent);
    ~ZoomViewNavigator() override;

    // Follows `view` (null: none).
    void setZoomView(ZoomView* view);

    void updateDPI() override;

    const Image& sourceThumbnail() const { return srcThumb; }
    const Image& alternativeThumbnail() const { return altThumb; }
    double sourceScale() const { return srcScale; }
    double viewScale() const { return scale; }
    const QPixmap* thumbnailPixmap() const { return pixmap.get(); }
    const QRect& thumbnailRect() const { return thumbnailArea; }
    const QRect& visibleFrameRect() const { return visibleFrame; }
    const QRect& selectionFrameRect() const { return selectionFrame; }
    // How many times the pixmap has been built.
    int pixmapBuilds() const { return builds; }
    bool showsAlternative() const { return useAlt; }

signals:
    void zoomedIn();
    void zoomedOut();

public slots:
    void onZoomViewSrcImageChanged(const Image* src);
    void onZoomViewVisibleAreaChanged(Bool panInProgress);
    void onZoomViewRoughAltImageChanged(const Image* roughAlt);
    void onZoomViewUseAltToggled(bool useAlt);
    void onZoomViewSelectionChanged();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // Reduces `image` into `thumb` when its content changed; true when the thumbnail changed.
    bool updateThumbnail(const Image* image, Image& thumb, uint64_t& stamp, double& thumbScale);
    void rebuildPixmap();
    void updateVisibleFrame();
    void updateSelectionFrame();
    void updateCursor(QPoint pos);
    // The red frame in widget pixels, limited to the thumbnail.
    QRect visibleFrameOnWidget() const;
    // The image point that puts the visible area's corner under `mouse` less the grab offset.
    QPoint imagePointFor(QPoint mouse) const;
    void repaintAround(const QRect& a, const QRect& b);

    QPointer<ZoomView> view;
    uint64_t srcStamp = 0;
    uint64_t altStamp = 0;
    Image srcThumb;
    Image altThumb;
    bool useAlt = false;
    std::unique_ptr<QPixmap> pixmap;
    QRect thumbnailArea = QRect(0, 0, -1, -1);
    QRect visibleFrame = QRect(0, 0, -1, -1);
    QRect selectionFrame = QRect(0, 0, -2, -2);
    QColor selectionFrameColor = QColor(0, 0, 0, 0);
    QPoint dragOffset;
    double srcScale = 1.0;
    double altScale = 1.0;
    double scale = 1.0;
    // Navigator pixels per source pixel along each axis; both equal `scale` when the
    // navigator has the image's proportions.
    double scaleX = 1.0;
    double scaleY = 1.0;
    bool dragging = false;
    QPoint lastMousePos;
    int builds = 0;
};

}  // namespace brelka
