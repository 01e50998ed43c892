// The strip of frame thumbnails under the editor's pages: the central frame and its temporal
// neighbours (at most eleven rows of the frame-thumbnail model). The delegate paints each
// cell: the thumbnail, "N/A" for a frame the host did not provide, a red cell for a failed
// thumbnail, the "Rep" and "Copy" marks and the blue frame of the current frame. Frames are
// chosen by clicks, the Left and Right keys and the wheel.
#pragma once

#include "ui/widgets/style/dpi_capable.h"

#include <QImage>
#include <QListView>
#include <QStyledItemDelegate>

#include <array>
#include <cstdint>
#include <memory>

namespace brelka {

class GrowingMemoryStack;
class Image;

class FrameThumbsItemDelegate : public QStyledItemDelegate, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    // Rows whose pictures are cached: the model never holds more.
    static constexpr int kCachedRows = 11;

    explicit FrameThumbsItemDelegate(QObject* parent);
    ~FrameThumbsItemDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // How many pictures have been rendered from thumbnail images.
    int renderCount() const { return renders; }

private:
    // The picture of `image` for `row`, rendered again only when the image's content changed.
    QImage pictureFor(int row, const Image& image, double ratio) const;
    QImage render(const Image& image, double ratio) const;
    // `text` centred in `rect`, in `color` over a one-pixel halo of `halo`.
    void writeMark(QPainter* painter, const QRect& rect, const QString& text, const QColor& color,
                   const QColor& halo) const;

    // Working memory of every drawer the delegate creates: one worker, no allocation per paint.
    std::unique_ptr<GrowingMemoryStack> scratch;
    mutable std::array<QImage, kCachedRows> imageCache;
    mutable std::array<uint64_t, kCachedRows> imageHashes{};
    mutable int renders = 0;
};

class FrameThumbsListView : public QListView, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    // The last row a key or the wheel may choose.
    static constexpr int kLastRow = 10;

    explicit FrameThumbsListView(QWidget* parent);

    FrameThumbsItemDelegate* thumbsDelegate() const { return delegate; }

signals:
    void mousePressed();
    void mouseReleased();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    // Makes `row` current when it can be selected and is enabled.
    void chooseRow(int row);

    FrameThumbsItemDelegate* delegate;
};

}  // namespace brelka
