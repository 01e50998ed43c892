// The frame thumbnail strip over a QStandardItemModel filled with the shared roles: every
// cell kind, the blue frame of the current frame, the cache by content hash, the frame
// choice by keys and wheel, the press and release signals, and pictures of a strip.
#include "ui/widgets/controls/frame_thumbs_list_view.h"

#include "engine/core/image.h"
#include "ui/common/frame_thumb_roles.h"
#include "ui/support/golden_image.h"
#include "ui/widgets/style/application_stylist.h"
#include "ui/widgets/support/themed_fixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace brelka {
namespace {

// Shows a real thumbnail strip over a standard item model and checks it by its pixels, its render
// count and its current row. A strip is built from short cell descriptions: each becomes an item
// with the shared roles, and where wanted a generated image that the strip keeps alive. Tests then
// grab a picture and read pixels at logical positions, or send keys, wheel and mouse events and
// look at the selection. Generated images differ by a seed, which lets a test tell from one pixel
// which image was drawn.
constexpr QSize kThumb(54, 30);

// Makes an image in device pixels: at a ratio of 1.5 the 54 x 30 thumbnail becomes 81 x 45.
std::unique_ptr<Image> makeThumb(int seed, double ratio) {
    const int w = qRound(kThumb.width() * ratio);
    const int h = qRound(kThumb.height() * ratio);
    auto image = std::make_unique<Image>();
    image->Allocate(w, h, ImageBitDepth::UInt8, false, false);
    // Plane 0 is flat and carries the seed: seed 2 gives 60 + 2 * 30 = 120. Planes 1 and 2 rise
    // across and down the image. Seeds up to 6 fit a byte (240); from 7 on the value wraps.
    for (int p = 0; p < 3; ++p) {
        auto* data = image->planeAs<uint8_t>(p);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                data[y * w + x] = uint8_t(p == 0 ? 60 + seed * 30 : p == 1 ? x * 200 / w : y * 200 / h);
    }
    // The pixels were written directly, so hashes kept from before would no longer match them, and
    // the strip's picture cache relies on the hash.
    image->InvalidateHashes();
    return image;
}

// The defaults describe an ordinary ready cell, so a test names only what differs.
struct Cell {
    bool provided = true;
    // 0 is a thumbnail still to come, 1 a ready one and 2 a failed one.
    int state = 1;
    bool withImage = true;
    int mark = 0;
    bool current = false;
};

// A strip of the given cells, shown at the editor's size.
struct Strip {
    explicit Strip(const std::vector<Cell>& cells) {
        const double ratio = view.devicePixelRatioF();
        for (size_t i = 0; i < cells.size(); ++i) {
            const Cell& c = cells[i];
            auto* item = new QStandardItem;
            item->setData(c.provided, kFrameProvidedRole);
            if (c.withImage) {
                // The model gets only a bare pointer, so the image is kept here. Growing the
                // vector moves the owners, not the images.
                images.push_back(makeThumb(int(i), ratio));
                item->setData(QVariant::fromValue(static_cast<void*>(images.back().get())), kThumbImageRole);
            }
            item->setData(c.state, kThumbStateRole);
            item->setData(kThumb, kThumbSizeRole);
            item->setData(ratio, kThumbPixelRatioRole);
            item->setData(c.current, kCurrentFrameRole);
            item->setData(c.mark, kRepeatMarkRole);
            item->setEditable(false);
            // The model takes ownership of the item here.
            model.appendRow(item);
        }
        view.setObjectName(QStringLiteral("thumbsListView"));
        view.setFlow(QListView::LeftToRight);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setModel(&model);
        // With a fixed size and no scroll bars, every picture of a strip has the same dimensions.
        view.setFixedSize(662, 40);
        view.show();
        // An EXPECT, because the fatal ASSERT form returns from the function and cannot be used in
        // a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    QImage picture() { return test::grabImage(&view); }
    // A picture pixel at a logical position of the viewport.
    QColor at(const QImage& picture, QPointF logical) {
        const qreal r = view.devicePixelRatioF();
        const QPointF onView = logical + QPointF(view.viewport()->pos());
        return picture.pixelColor(int(onView.x() * r), int(onView.y() * r));
    }
    QRect cellRect(int row) { return view.visualRect(model.index(row, 0)); }
    void key(int k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(&view, &e);
    }
    void wheel(int delta) {
        // Unlike keys, wheel events go to the viewport, which is where a scroll area receives
        // them.
        QWheelEvent e(QPointF(10, 10), QPointF(view.mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &e);
    }
    int currentRow() { return view.currentIndex().isValid() ? view.currentIndex().row() : -1; }

    // Declared before the model and the view, so it is destroyed last and their pointers to the
    // images stay valid until both are gone.
    std::vector<std::unique_ptr<Image>> images;
    QStandardItemModel model;
    FrameThumbsListView view{nullptr};
};

const QColor kBlue(22, 134, 239);

TEST(FrameThumbsListView, CellKindsAndTheBlueFrameOfTheCurrentFrame) {
    Strip s({Cell{false, 0, false, 0, true}, Cell{true, 2, false, 1, true}, Cell{true, 1, true, 0, true},
             Cell{true, 1, true, 2, false}, Cell{true, 0, false, 0, false}});
    EXPECT_EQ(s.view.spacing(), 2);
    // The thumbnail gets a border of 3 pixels on each side: 54 x 30 becomes 60 x 36.
    EXPECT_EQ(s.view.thumbsDelegate()->sizeHint(QStyleOptionViewItem(), s.model.index(0, 0)), kThumb + QSize(6, 6));
    const QImage picture = s.picture();
    // Not provided: dark blue under "N/A" and no blue frame, although marked current.
    const QRect na = s.cellRect(0);
    EXPECT_EQ(s.at(picture, QPointF(na.left() + 5, na.top() + 5)), QColor(0, 0, 140));
    EXPECT_NE(s.at(picture, QPointF(na.left() + 1.5, na.center().y())), kBlue);
    // Failed: red, no blue frame.
    const QRect failed = s.cellRect(1);
    EXPECT_EQ(s.at(picture, QPointF(failed.left() + 5, failed.top() + 5)), QColor(Qt::red));
    EXPECT_NE(s.at(picture, QPointF(failed.left() + 1.5, failed.center().y())), kBlue);
    // Ready and current: the picture centred, the grey outline and the blue frame 1.5 pixels in.
    const QRect ready = s.cellRect(2);
    EXPECT_EQ(s.at(picture, QPointF(ready.left() + 1.5, ready.center().y())), kBlue);
    EXPECT_EQ(s.at(picture, QPointF(ready.center().x(), ready.top() + 1.5)), kBlue);
    // Halfway across and just inside the picture. Plane 0 is flat, so the red value depends on the
    // seed alone, which is the row number: 60 + 2 * 30 = 120.
    const QColor inside = s.at(picture, QPointF(ready.left() + 3 + 0.5 * (ready.width() - 6), ready.top() + 3 + 2.5));
    EXPECT_EQ(inside.red(), 60 + 2 * 30);
    // An exact copy of the previous frame is marked in white; no blue frame when not current.
    const QRect copy = s.cellRect(3);
    EXPECT_EQ(s.at(picture, QPointF(copy.left() + 3.5, copy.center().y())), QColor(147, 139, 128));
    EXPECT_NE(s.at(picture, QPointF(copy.left() + 1.5, copy.center().y())), kBlue);
    bool white = false;
    // Where the strokes of the mark fall depends on the font, so the whole inside is searched for
    // one white pixel.
    for (int x = copy.left() + 4; x < copy.right() - 4; ++x)
        for (int y = copy.top() + 4; y < copy.bottom() - 4; ++y)
            white = white || s.at(picture, QPointF(x, y)) == QColor(Qt::white);
    EXPECT_TRUE(white);
    // A frame without a thumbnail yet: nothing is filled.
    const QRect waiting = s.cellRect(4);
    // The cell's centre is compared with the empty strip to its right, so the check works with any
    // background colour.
    EXPECT_EQ(s.at(picture, QPointF(waiting.center())), s.at(picture, QPointF(waiting.right() + 1.5, 2)));
}

TEST(FrameThumbsListView, APictureIsRenderedOnlyWhenTheImageContentChanges) {
    Strip s({Cell{}, Cell{}, Cell{}});
    s.picture();
    FrameThumbsItemDelegate* delegate = s.view.thumbsDelegate();
    const int first = delegate->renderCount();
    // One rendering for each of the three cells; painting them again must come from the cache.
    EXPECT_EQ(first, 3);
    s.picture();
    EXPECT_EQ(delegate->renderCount(), first);
    // The same pixels in another image: nothing is rendered.
    auto twin = makeThumb(1, s.view.devicePixelRatioF());
    s.model.item(1)->setData(QVariant::fromValue(static_cast<void*>(twin.get())), kThumbImageRole);
    s.picture();
    EXPECT_EQ(delegate->renderCount(), first);
    // Other pixels are.
    auto other = makeThumb(5, s.view.devicePixelRatioF());
    s.model.item(1)->setData(QVariant::fromValue(static_cast<void*>(other.get())), kThumbImageRole);
    const QImage picture = s.picture();
    EXPECT_EQ(delegate->renderCount(), first + 1);
    const QRect cell = s.cellRect(1);
    // The count alone would not show which picture was drawn; 60 + 5 * 30 = 210 belongs to the new
    // one.
    EXPECT_EQ(s.at(picture, QPointF(cell.left() + 3 + 0.5 * (cell.width() - 6), cell.top() + 5.5)).red(), 60 + 5 * 30);
}

TEST(FrameThumbsListView, KeysAndWheelChooseWithinTheRowsThatCanBeChosen) {
    std::vector<Cell> cells(11);
    Strip s(cells);
    // Without a current index Left and Right both choose row 0.
    s.key(Qt::Key_Left);
    EXPECT_EQ(s.currentRow(), 0);
    s.view.setCurrentIndex(QModelIndex());
    s.key(Qt::Key_Right);
    EXPECT_EQ(s.currentRow(), 0);
    // A negative angle steps back, and row 0 has nothing before it, so the choice stays.
    s.wheel(-120);
    EXPECT_EQ(s.currentRow(), 0);
    // An angle of zero counts as a step forward.
    s.wheel(0);
    EXPECT_EQ(s.currentRow(), 1);
    s.key(Qt::Key_Right);
    EXPECT_EQ(s.currentRow(), 2);
    s.view.setCurrentIndex(s.model.index(10, 0));
    // The last row is an end as well: neither wheel nor key wraps round to row 0.
    s.wheel(120);
    EXPECT_EQ(s.currentRow(), 10);
    s.key(Qt::Key_Right);
    EXPECT_EQ(s.currentRow(), 10);
    EXPECT_TRUE(s.view.selectionModel()->isSelected(s.model.index(10, 0)));
    // A disabled row is not chosen.
    s.model.item(9)->setEnabled(false);
    // The disabled neighbour is not skipped: row 8 could still be chosen here, yet the choice
    // stays at 10.
    s.key(Qt::Key_Left);
    EXPECT_EQ(s.currentRow(), 10);
    s.model.item(8)->setSelectable(false);
    s.view.setCurrentIndex(s.model.index(7, 0));
    // A row that is enabled but not selectable blocks the step in the same way.
    s.wheel(120);
    EXPECT_EQ(s.currentRow(), 7);
    // Other keys go to the list view.
    s.view.setCurrentIndex(s.model.index(3, 0));
    s.key(Qt::Key_End);
    EXPECT_EQ(s.currentRow(), 10);
}

TEST(FrameThumbsListView, PressAndReleaseAreSignalledAfterTheListHandlesThem) {
    Strip s({Cell{}, Cell{}, Cell{}});
    QSignalSpy pressed(&s.view, &FrameThumbsListView::mousePressed);
    QSignalSpy released(&s.view, &FrameThumbsListView::mouseReleased);
    int rowAtPress = -1;
    // Records the row while the signal is being sent. Had it been sent before the list handled the
    // press, this would still be -1.
    QObject::connect(&s.view, &FrameThumbsListView::mousePressed, [&] { rowAtPress = s.currentRow(); });
    const QPoint at = s.cellRect(1).center();
    // A list view takes its mouse events through the viewport, and the cell position is already in
    // viewport coordinates.
    QTest::mousePress(s.view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(s.view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(released.count(), 1);
    EXPECT_EQ(rowAtPress, 1);
}

using ThemedStripTest = test::ThemedFixture<>;

TEST_F(ThemedStripTest, AStripWithEveryCellKindMatchesItsPictures) {
    for (const auto& [setting, theme] : {std::pair{1, "light"}, std::pair{2, "dark"}}) {
        stylist_->setColorTheme(setting);
        // Built after the theme is set and dropped at the end of each pass, so no rendered picture
        // carries over from one theme to the next.
        Strip s({Cell{false, 0, false, 0, false}, Cell{true, 1, true, 0, false}, Cell{true, 1, true, 1, false},
                 Cell{true, 1, true, 0, true}, Cell{true, 1, true, 2, false}, Cell{true, 2, false, 0, false},
                 Cell{true, 2, false, 1, false}, Cell{true, 0, false, 0, false}});
        EXPECT_TRUE(test::matchesGolden(s.picture(), QStringLiteral("widgets/frame_strip_%1").arg(QLatin1String(theme))));
    }
}

}  // namespace
}  // namespace brelka
