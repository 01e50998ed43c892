/*
 * Paints a strip of thumbnails and moves the current row by wheel or arrow keys. The delegate
 * reads a cell's state from the model's roles, converts the engine image to a QImage and keeps one
 * picture per row, tied to a hash of the image's content. The view turns input into a row number,
 * and chooseRow decides whether the model lets that row become current. The caches, counter and
 * working memory are changed from const paint calls, so painting is meant for one thread at a
 * time.
 */
#include "ui/widgets/controls/frame_thumbs_list_view.h"

#include "engine/core/image.h"
#include "engine/runtime/memory_stack.h"
#include "ui/common/frame_thumb_roles.h"
#include "ui/widgets/style/application_stylist.h"
#include "ui/widgets/views/image_drawers.h"

#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace brelka {

FrameThumbsItemDelegate::FrameThumbsItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent), DPICapable(qobject_cast<QWidget*>(parent)),
      scratch(std::make_unique<GrowingMemoryStack>()) {}

// Defined here because GrowingMemoryStack is only declared in the header, and unique_ptr needs the
// full type to delete it.
FrameThumbsItemDelegate::~FrameThumbsItemDelegate() = default;

QSize FrameThumbsItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    // Three pixels on each side, which paint takes off again; a 120 x 80 thumbnail asks for 126 x
    // 86.
    return index.data(kThumbSizeRole).toSize() + QSize(6, 6);
}

QImage FrameThumbsItemDelegate::render(const Image& image, double ratio) const {
    const int w = int(image.width());
    const int h = int(image.height());
    QImage picture(w, h, QImage::Format_RGB32);
    BresenhamDrawer drawer(&image, scratch.get());
    drawer.draw(&picture, QRectF(0, 0, w - 1, h - 1), 1.0);
    // Set after drawing, so that the drawer works on the image's own pixels; the ratio only
    // affects how the picture is shown.
    picture.setDevicePixelRatio(ratio);
    ++renders;
    return picture;
}

QImage FrameThumbsItemDelegate::pictureFor(int row, const Image& image, double ratio) const {
    // Rows past the cache are painted without it.
    if (row < 0 || row >= kCachedRows) return render(image, ratio);
    const uint64_t hash = image.ContentHash();
    // The null test is needed besides the hash: the stored hashes start at 0, which a real image
    // might also have.
    if (imageCache[size_t(row)].isNull() || imageHashes[size_t(row)] != hash) {
        imageCache[size_t(row)] = render(image, ratio);
        imageHashes[size_t(row)] = hash;
    }
    return imageCache[size_t(row)];
}

// Changes the painter's font and pen and leaves them changed; paint restores them at its end.
void FrameThumbsItemDelegate::writeMark(QPainter* painter, const QRect& rect, const QString& text,
                                        const QColor& color, const QColor& halo) const {
    QPen pen = painter->pen();
    pen.setWidth(1);
    QFont font = painter->font();
    font.setStyleHint(QFont::SansSerif, QFont::PreferDefault);
    font.setWeight(75);
    const ApplicationStylist* stylist = ApplicationStylist::current();
    const double size = std::max(0.1, (stylist ? stylist->baseFontSize() : 13.0) - 2);
    // A whole point size; below 1 the toolkit refuses it.
    font.setPointSize(std::max(1, int(size)));
    painter->setFont(font);
    pen.setColor(halo);
    painter->setPen(pen);
    // The text is drawn at nine positions, the centre and its eight neighbours, to form the halo;
    // the coloured text then goes on top.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) painter->drawText(rect.translated(dx, dy), Qt::AlignCenter, text);
    pen.setColor(color);
    painter->setPen(pen);
    painter->drawText(rect, Qt::AlignCenter, text);
}

void FrameThumbsItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    const QRect r = option.rect.adjusted(3, 3, -3, -3);
    double ratio = index.data(kThumbPixelRatioRole).toDouble();
    if (ratio <= 0) ratio = 1;
    painter->save();
    QPen pen(QBrush(Qt::black), 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    painter->setPen(pen);
    // Tells whether the cell may carry the current-frame outline. It stays false for a frame not
    // provided, a red cell and state 1 without an image.
    bool drawn = false;
    if (!index.data(kFrameProvidedRole).toBool()) {
        painter->fillRect(r, QColor(0, 0, 140));
        writeMark(painter, r, QStringLiteral("N/A"), Qt::white, QColor(0, 0, 140));
    } else {
        switch (index.data(kThumbStateRole).toInt()) {
        case 1: {
            painter->fillRect(r, Qt::black);
            // The role holds an untyped pointer, so the model must store exactly an Image pointer
            // there and keep it valid during this call.
            const auto* image = static_cast<const Image*>(index.data(kThumbImageRole).value<void*>());
            if (image && image->width() > 0 && image->height() > 0 && image->plane(0)) {
                const QImage picture = pictureFor(index.row(), *image, ratio);
                // The image is measured in device pixels, so it is divided by the ratio before
                // centring. In a cell 120 wide, an image of 200 at ratio 2 takes 100 and starts 10
                // from the left.
                const int x = int(r.left() + (r.width() - image->width() / ratio) * 0.5);
                const int y = int(r.top() + (r.height() - image->height() / ratio) * 0.5);
                painter->drawImage(QPoint(x, y), picture);
            }
            drawn = image != nullptr;
            break;
        }
        case 2: painter->fillRect(r, Qt::red); break;
        default: drawn = true; break;
        }
        const int mark = index.data(kRepeatMarkRole).toInt();
        if (mark == 1) writeMark(painter, r, QStringLiteral("Rep"), Qt::yellow, Qt::black);
        if (mark == 2) writeMark(painter, r, QStringLiteral("Copy"), Qt::white, Qt::black);
    }
    pen.setColor(QColor(147, 139, 128));
    pen.setWidth(1);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // The half-pixel shift puts the one-pixel pen on whole pixels inside the cell.
    painter->drawRect(QRectF(r.left() + 0.5, r.top() + 0.5, r.width() - 1, r.height() - 1));
    if (drawn && index.data(kCurrentFrameRole).toBool()) {
        pen.setColor(QColor(22, 134, 239));
        pen.setWidth(3);
        painter->setPen(pen);
        const QRectF outer(option.rect);
        // A pen of 3 drawn 1.5 inside the edge fills just the three-pixel margin around the
        // thumbnail.
        painter->drawRoundedRect(outer.adjusted(1.5, 1.5, -1.5, -1.5), 3, 3, Qt::AbsoluteSize);
    }
    painter->restore();
}

FrameThumbsListView::FrameThumbsListView(QWidget* parent)
    : QListView(parent), DPICapable(this), delegate(new FrameThumbsItemDelegate(this)) {
    setItemDelegate(delegate);
    setSpacing(2);
}

void FrameThumbsListView::mousePressEvent(QMouseEvent* e) {
    // The base class goes first, so listeners of the signal see the selection already updated.
    QListView::mousePressEvent(e);
    emit mousePressed();
}

void FrameThumbsListView::mouseReleaseEvent(QMouseEvent* e) {
    QListView::mouseReleaseEvent(e);
    emit mouseReleased();
}

// If the row is missing, disabled or not selectable, the current row stays; no other row is tried.
void FrameThumbsListView::chooseRow(int row) {
    if (!model() || !selectionModel()) return;
    const QModelIndex index = model()->index(row, 0);
    if (!index.isValid()) return;
    const Qt::ItemFlags flags = model()->flags(index);
    if (!(flags & Qt::ItemIsSelectable) || !(flags & Qt::ItemIsEnabled)) return;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void FrameThumbsListView::wheelEvent(QWheelEvent* e) {
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    const int row = e->angleDelta().y() >= 0 ? current + 1 : current - 1;
    // Without a current row, counting starts at -1, so a step up gives row 0 and a step down gives
    // -2, clamped to 0. kLastRow may lie past the model's end, where chooseRow finds no valid
    // index.
    chooseRow(std::clamp(row, 0, kLastRow));
    e->accept();
}

void FrameThumbsListView::keyPressEvent(QKeyEvent* e) {
    if (e->key() != Qt::Key_Left && e->key() != Qt::Key_Right) {
        QListView::keyPressEvent(e);
        return;
    }
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    // Left and Right do not wrap: they stop at row 0 and kLastRow.
    chooseRow(e->key() == Qt::Key_Right ? std::min(current + 1, kLastRow) : std::max(current - 1, 0));
    e->accept();
}

}  // namespace brelka
