/*
 * Lays the noise-profile page's extras over the zoomed frame and keeps them from covering one
 * another. Setters store a warning, note or main-sample value and then run the steps that depend
 * on it: chooseSelectionPen restyles the selection, refreshMainSample restyles the main-sample
 * outline, and updateOverlay works out what is visible and where. updateOverlay runs again after
 * zoom, DPI and frame changes, so lasting state belongs in the fields, not in the items. Linked
 * views pull the main-sample fields through syncStateFrom, so these must be set before
 * syncDependentViews is called.
 */
#include "ui/widgets/views/profile_page_view.h"

#include "engine/profile/building/sample_area.h"
#include "ui/common/hooks.h"
#include "ui/widgets/style/application_stylist.h"
#include "ui/widgets/views/image_drawers.h"
#include "ui/widgets/views/scene_items.h"
#include "ui/widgets/views/view_labels.h"

#include <QFontMetrics>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>

#include <algorithm>

namespace brelka {

namespace {

// The shorter side a selection needs before the profile can be built from it.
constexpr int kMinimumSampleSize = int(kSizeClassSides[0]);

double baseFontSize() {
    const ApplicationStylist* stylist = ApplicationStylist::current();
    return stylist ? stylist->baseFontSize() : 13.0;
}

// A whole point size of at least 1 (the toolkit refuses smaller ones).
QFont withPointSize(QFont font, double size) {
    font.setPointSize(std::max(1, int(std::max(0.1, size))));
    return font;
}

// QPen's own comparison would also look at the join style. selectionPen has a miter join and a
// freshly built pen has a bevel join, so the two would never be equal. Only the three properties
// that chooseSelectionPen copies are compared.
bool samePen(const QPen& a, const QPen& b) {
    return a.style() == b.style() && a.width() == b.width() && a.color() == b.color();
}

}  // namespace

ProfilePageView::ProfilePageView(QWidget* parent, Int editorPageIdx, bool primary, bool linked)
    : ZoomSelectView(parent, editorPageIdx, primary, linked) {
    selectionPen.setJoinStyle(Qt::MiterJoin);
    selectionItem = new HintGraphicsItem(this, nullptr, &scene);
    selectionItem->setAcceptedMouseButtons(Qt::NoButton);
    selectionItem->hide();
    selectionItem->setPen(selectionPen);
    selectionItem->setBrush(sampleBrush);
    selectionItem->setUpperColor(QColor(220, 220, 220));
    selectionItem->setLowerColor(QColor(255, 200, 0));
    selectionItem->setFont(withPointSize(selectionItem->captionFont(), baseFontSize()));

    mainSamplePen = selectionPen;
    mainSamplePen.setColor(Qt::gray);
    mainSampleItem = new HintGraphicsItem(this, nullptr, &scene);
    mainSampleItem->setAcceptedMouseButtons(Qt::NoButton);
    mainSampleItem->hide();
    mainSampleItem->setLowerColor(QColor(220, 220, 220));
    mainSampleItem->setBrush(sampleBrush);
    mainSampleItem->setFrameColor(QColor(100, 100, 100));
    mainSampleItem->setFrameVisible(true);
    mainSampleItem->setFont(withPointSize(mainSampleItem->captionFont(), baseFontSize() - 2));
    mainSampleItem->setPen(mainSamplePen);

    // No painting here uses this pen. It records whether the selection has a frame and in which
    // colour, for chooseSelectionPen to pass to the item and selectionFramed to report.
    framePen = QPen(Qt::NoPen);
    framePen.setWidth(1);
    framePen.setCosmetic(true);

    if (const ApplicationStylist* stylist = ApplicationStylist::current())
        progressBar->setColors(stylist->colors().profileProgressColors[0], stylist->colors().profileProgressColors[1]);
    else
        progressBar->setColors(QColor(0, 110, 110), QColor(0, 240, 240));
    createIcons();
}

// Icons

void ProfilePageView::createIcons() {
    // In other views the three pointers stay null, which is why setWarnings, clearWarnings and
    // updateOverlay test them before use.
    if (!primary) return;
    // updateDPI calls this again, so icons from an earlier call are disconnected and removed
    // first. The loop goes over the addresses of the members because it must reset the members
    // themselves.
    for (ZoomViewPixmapGraphicsItem** icon : {&expandIcon, &nonUniformIcon, &clippingIcon}) {
        if (!*icon) continue;
        disconnect(*icon, nullptr, this, nullptr);
        removeInteractiveItem(*icon);
        *icon = nullptr;
    }
    addInteractiveItem(QStringLiteral("Expand.png"), tr("Click to show additional actions"), &expandIcon, 9);
    addInteractiveItem(QStringLiteral("Info.png"), tr("Click to show additional information"), &nonUniformIcon, 9);
    addInteractiveItem(QStringLiteral("Info.png"), tr("Click to show additional information"), &clippingIcon, 9);
    connect(expandIcon, &ZoomViewPixmapGraphicsItem::pressed, this, &ProfilePageView::onSelectionMenuIconClicked);
    connect(nonUniformIcon, &ZoomViewPixmapGraphicsItem::pressed, this, &ProfilePageView::onNonUniformInfoIconClicked);
    connect(clippingIcon, &ZoomViewPixmapGraphicsItem::pressed, this, &ProfilePageView::onClippingInfoIconClicked);
}

// The icon lies outside the selection, beyond its right edge, so hoverZone is set by hand as if
// the pointer were inside. The signal carries widget coordinates, whereas the event gives global
// ones.
void ProfilePageView::onSelectionMenuIconClicked(QGraphicsSceneMouseEvent* e) {
    hoverZone = kZoneInside;
    emit customContextMenuRequested(mapFromGlobal(e->screenPos()));
}

void ProfilePageView::onNonUniformInfoIconClicked() {
    if (uiHooks().openExampleDialog) uiHooks().openExampleDialog(this, 6);
}

void ProfilePageView::onClippingInfoIconClicked() {
    if (uiHooks().openExampleDialog) uiHooks().openExampleDialog(this, 7);
}

void ProfilePageView::updateDPI() {
    ZoomSelectView::updateDPI();
    createIcons();
    updateOverlay();
}

// Warnings, note and main sample

void ProfilePageView::setWarnings(const QStringList& nonUniform, const QStringList& clipping) {
    if (nonUniform.isEmpty() && clipping.isEmpty()) {
        clearWarnings();
        return;
    }
    QString text;
    if (!nonUniform.isEmpty()) text += QStringLiteral("Not Uniform: ") + nonUniform.join(QStringLiteral(", "));
    if (!nonUniform.isEmpty() && !clipping.isEmpty()) text += QLatin1Char('\n');
    if (!clipping.isEmpty()) text += QStringLiteral("Clipping: ") + clipping.join(QStringLiteral(", "));
    // Room for an icon at the end of each line; a view without icons needs none.
    int indent = 0;
    if (nonUniformIcon) {
        const QPixmap icon = nonUniformIcon->pixmap();
        // Pixmap width is in device pixels: 32 at a ratio of 2 is 16 on screen, giving an indent
        // of 26.
        indent = int(icon.width() / icon.devicePixelRatio()) + 10;
    }
    selectionItem->setLowerText(text, indent);
    selectionItem->setShowLowerText(true);
    nonUniformShown = !nonUniform.isEmpty();
    clippingShown = !clipping.isEmpty();
    updateOverlay();
}

void ProfilePageView::clearWarnings() {
    selectionItem->setShowLowerText(false);
    nonUniformShown = false;
    clippingShown = false;
    for (ZoomViewPixmapGraphicsItem* icon : {nonUniformIcon, clippingIcon})
        if (icon) icon->hide();
    updateOverlay();
}

void ProfilePageView::setSampleNote(const QString& text) {
    selectionItem->setUpperText(text);
    selectionItem->setShowUpperText(true);
    updateOverlay();
}

void ProfilePageView::hideSampleNote() {
    selectionItem->setShowUpperText(false);
    updateOverlay();
}

// Does nothing if neither value changes. The caption and dash depend only on the frame flag, so
// refreshMainSample runs just when that flips, but the selection pen is chosen again either way
// because the selection may have become the main sample or stopped being it. Linked views copy the
// fields in the last step.
void ProfilePageView::setMainSample(const QRect& rect, bool sameFrame) {
    if (rect == mainSampleRect && sameFrame == mainSampleSameFrame) return;
    mainSampleRect = rect;
    if (sameFrame != mainSampleSameFrame) {
        mainSampleSameFrame = sameFrame;
        refreshMainSample();
    }
    chooseSelectionPen();
    updateOverlay();
    syncDependentViews();
}

void ProfilePageView::setShowMainSample(bool show) {
    if (show == showMainSample) return;
    showMainSample = show;
    syncDependentViews();
    updateOverlay();
}

void ProfilePageView::setMainSampleColor(const QColor& color) {
    mainSampleColor = color;
    chooseSelectionPen();
    refreshMainSample();
}

void ProfilePageView::setMainSampleFrameColor(const QColor& color) {
    mainSampleFrameColor = color;
    chooseSelectionPen();
    refreshMainSample();
}

// Has to run after a change to the frame flag or the main-sample colours. An invalid colour leaves
// the previous one in place, which at first is the grey set in the constructor.
void ProfilePageView::refreshMainSample() {
    if (mainSampleSameFrame) {
        mainSampleItem->setLowerText(QStringLiteral("Main Sample"), 0);
        mainSamplePen.setStyle(Qt::SolidLine);
    } else {
        mainSampleItem->setLowerText(QStringLiteral("Main Sample\n(other frame)"), 0);
        // A dash pattern switches the pen to a custom dash style, so the branch above has to set
        // the solid style explicitly to undo it. Dash and gap lengths count in pen widths.
        mainSamplePen.setDashPattern({5, 5});
    }
    if (mainSampleColor.isValid())
        mainSamplePen.setColor(QColor::fromHsv(mainSampleColor.hsvHue(), int(mainSampleColor.hsvSaturation() * 0.67),
                                               mainSampleColor.value(), 255));
    // Half the saturation and a fifth more brightness: a value of 200 becomes 240, while 230 would
    // become 276 and is kept at 255.
    if (mainSampleFrameColor.isValid()) {
        // A value pushed past the range is kept at its top.
        const QColor frame =
            QColor::fromHsv(mainSampleFrameColor.hsvHue(), int(mainSampleFrameColor.hsvSaturation() * 0.5),
                            std::min(255, int(mainSampleFrameColor.value() * 1.2)), 255);
        mainSampleItem->setFrameColor(frame);
    }
    mainSampleItem->setPen(mainSamplePen);
    mainSampleItem->setShowLowerText(true);
}

void ProfilePageView::chooseSelectionPen() {
    // The same rectangle in another frame is a different sample, so both tests are needed.
    const bool isMain = selection == mainSampleRect && mainSampleSameFrame;
    if (const SelectionStyle* style = styleFor(selectionSize())) {
        const QPen wanted(QBrush(isMain ? mainSampleColor : style->penColor), style->penWidth,
                          Qt::PenStyle(style->penStyle));
        if (!samePen(selectionPen, wanted)) {
            selectionPen.setStyle(wanted.style());
            selectionPen.setWidth(wanted.width());
            selectionPen.setColor(wanted.color());
            if (style->frameVisible) {
                framePen.setStyle(Qt::SolidLine);
                framePen.setColor(isMain ? mainSampleFrameColor : style->frameColor);
            } else {
                framePen.setStyle(Qt::NoPen);
            }
        }
    } else {
        const QPen wanted(QBrush(isMain ? mainSampleColor : QColor(255, 15, 15, 127)), 1, Qt::SolidLine);
        if (!samePen(selectionPen, wanted)) {
            selectionPen.setStyle(Qt::SolidLine);
            selectionPen.setWidth(1);
            selectionPen.setColor(wanted.color());
            framePen.setStyle(Qt::NoPen);
        }
    }
    selectionItem->setPen(selectionPen);
    selectionItem->setFrameColor(framePen.color());
    selectionItem->setFrameVisible(framePen.style() != Qt::NoPen);
}

void ProfilePageView::addSelectionStyle(const SelectionStyle& style) {
    ZoomSelectView::addSelectionStyle(style);
    chooseSelectionPen();
}

void ProfilePageView::clearSelectionStyles() {
    ZoomSelectView::clearSelectionStyles();
    chooseSelectionPen();
}

void ProfilePageView::onSelectionChanged(Bool inProgress) {
    ZoomSelectView::onSelectionChanged(inProgress);
    chooseSelectionPen();
}

// Overlay

QRect ProfilePageView::viewportBox(const QGraphicsItem* item) const {
    return mapFromScene(item->sceneBoundingRect()).boundingRect();
}

void ProfilePageView::hintBlocks(const HintGraphicsItem* item, QRect* lower, QRect* upper) const {
    const QRect clip(0, 0, viewport()->width(), viewport()->height());
    const QTransform t = viewportTransform();
    QRect outline;
    item->layout(clip, t.dx(), t.dy(), &outline, lower, upper);
}

void ProfilePageView::placeInfoIcon(ZoomViewPixmapGraphicsItem* icon, const QRect& block, int line) {
    const double s = transform().m11();
    const QTransform t = viewportTransform();
    const int h = QFontMetrics(selectionItem->captionFont()).height();
    const QPixmap pixmap = icon->pixmap();
    const double iconW = pixmap.width() / pixmap.devicePixelRatio();
    const double iconH = pixmap.height() / pixmap.devicePixelRatio();
    const double left = block.right() - iconW + 1;
    const double top = block.top() + line * h + (h - iconH) / 2 + 1;
    icon->setPos((left - t.dx()) / s, (top - t.dy()) / s);
    icon->show();
}

void ProfilePageView::updateOverlay() {
    ZoomSelectView::updateOverlay();
    if (!mainSampleItem) return;
    const double s = transform().m11();
    const bool still = !panning && scrollBarsPressed <= 0 && !changedByDrag;
    const QRectF visible = visibleArea(0);
    const QRectF preview(previewRect);
    // A preview that covers the whole visible area has no edge in view to mark, and during a pan,
    // scroll or drag the frame is left out as well.
    const bool frames = autoPreview && still && !previewRectPending && !preview.contains(visible);
    previewFrameItem->setVisible(frames);
    previewFrameDashItem->setVisible(frames);
    updateProgressBar(frames ? preview : visible);

    const bool mainShown = showMainSample && mainSampleRect.isValid() && !dragging && !creating &&
                           !(selectionValid && selection == mainSampleRect);
    mainSampleItem->setScale(s);
    mainSampleItem->setAnchorRect(mainSampleRect);
    mainSampleItem->setPen(mainSamplePen);
    mainSampleItem->setVisible(mainShown);

    bool labelMay = false;
    if (drawer) {
        captionLabel->setScale(s);
        const double x = std::min(previewRect.right() + 1.0, visible.right());
        const double y = std::max(visible.top(), double(previewRect.top()));
        captionLabel->setPosition(1, x, y);
        captionLabel->updateCaption(!drawer->useAlt || !drawer->previewImage(), variantName);
        labelMay = !previewRectPending && still && autoPreview;
    }
    const bool menuMay = still;
    if (selectionValid && selectionItem->isVisible()) {
        QList<QRect> avoid;
        if (autoPreview && drawer) avoid.append(captionLabel->sceneBoundingRect().toAlignedRect());
        if (menuMay) avoid.append(menuIconItem->sceneBoundingRect().toAlignedRect());
        selectionItem->setAvoidRects(avoid);
    }
    QRect lower, upper;
    if (selectionValid && selectionItem->isVisible()) hintBlocks(selectionItem, &lower, &upper);
    // Where things overlap, the selection's captions win over the label, and the label wins over
    // the main sample's text and the menu icon. labelShown therefore has to be settled before
    // those two are tested.
    const auto meetsBlocks = [&](const QRect& box) {
        return (!lower.isEmpty() && lower.intersects(box)) || (!upper.isEmpty() && upper.intersects(box));
    };
    const QRect labelBox = viewportBox(captionLabel);
    const bool labelShown = labelMay && !meetsBlocks(labelBox);
    captionLabel->setVisible(labelShown);
    if (mainShown) {
        QRect mainLower, mainUpper;
        hintBlocks(mainSampleItem, &mainLower, &mainUpper);
        const bool hidden = !mainLower.isEmpty() && ((labelShown && mainLower.intersects(labelBox)) || meetsBlocks(mainLower));
        mainSampleItem->setShowLowerText(!hidden);
    }
    const QRect iconBox = viewportBox(menuIconItem);
    menuIconItem->setVisible(menuMay && !(labelShown && iconBox.intersects(labelBox)) && !meetsBlocks(iconBox));

    if (!primary || !expandIcon) return;
    const bool expand = selectionValid && !changedByDrag && selectionItem->isVisible() &&
                        std::min(selection.width(), selection.height()) >= kMinimumSampleSize;
    if (!expand) {
        for (ZoomViewPixmapGraphicsItem* icon : {expandIcon, nonUniformIcon, clippingIcon}) icon->hide();
        return;
    }
    // Screen distances are divided by the zoom because the position is in scene units. At zoom 2,
    // a pen of width 1 and a right edge of 99 give 99 + 1 + 1.5 + 2.5 = 104, so the gap looks the
    // same at other zooms.
    const double a = (selectionPen.width() + 2) / s;
    const QPixmap pixmap = expandIcon->pixmap();
    const double iconH = pixmap.height() / pixmap.devicePixelRatio();
    const double left = selection.right() + 1 + a + 5 / s;
    const double bottom = selection.bottom() + 1 + a + 3 / s;
    expandIcon->setPos(left, bottom - iconH / s);
    expandIcon->show();
    nonUniformIcon->hide();
    clippingIcon->hide();
    if (lower.isEmpty()) return;
    if (nonUniformShown) placeInfoIcon(nonUniformIcon, lower, 0);
    if (clippingShown) placeInfoIcon(clippingIcon, lower, nonUniformShown ? 1 : 0);
}

void ProfilePageView::onZoomApplied() {
    ZoomSelectView::onZoomApplied();
    const double s = transform().m11();
    selectionItem->setScale(s);
    mainSampleItem->setScale(s);
    updateOverlay();
}

// Synchronisation, frame and put

void ProfilePageView::syncStateFrom(ZoomView* from, const DependentView& entry) {
    ZoomSelectView::syncStateFrom(from, entry);
    auto* other = qobject_cast<ProfilePageView*>(from);
    if (!other) return;
    mainSampleRect = other->mainSampleRect;
    showMainSample = other->showMainSample;
    if (mainSampleSameFrame != other->mainSampleSameFrame) {
        mainSampleSameFrame = other->mainSampleSameFrame;
        refreshMainSample();
    }
}

void ProfilePageView::setSrcImage(const Image* src, const Image* mask, const QRect& maskRect, bool keepViewState) {
    // Detached first: a graphics item deletes its children, so the outline would be lost if the
    // base class destroys the old frame item.
    if (mainSampleItem) mainSampleItem->setParentItem(nullptr);
    ZoomSelectView::setSrcImage(src, mask, maskRect, keepViewState);
    if (srcImageItem && mainSampleItem) {
        mainSampleItem->setParentItem(srcImageItem);
        mainSampleItem->setZValue(5);
    }
    updateOverlay();
}

void ProfilePageView::putSelection(QPoint p) {
    // Both sides of putSize must be positive, otherwise the last style's size limit is taken, or 0
    // by 0 when there are no styles.
    QSize size = putSize;
    if (size.width() <= 0 || size.height() <= 0)
        size = selectionStyles.isEmpty() ? QSize(0, 0) : selectionStyles.last().sizeLimit;
    const QSize frame = frameSize();
    const QPoint centre = imagePixel(p);
    // The rectangle is centred on the given pixel, cut to the frame's size and then shifted
    // inside. With 128 by 128 put at (40, 500) in a frame of 1000 by 800, left moves from -24 to 0
    // and top stays at 436. In a frame only 100 wide the width becomes 100 and left can only be 0.
    QRect rect(centre.x() - size.width() / 2, centre.y() - size.height() / 2, std::min(size.width(), frame.width()),
               std::min(size.height(), frame.height()));
    rect.moveLeft(std::clamp(rect.left(), 0, std::max(0, frame.width() - rect.width())));
    rect.moveTop(std::clamp(rect.top(), 0, std::max(0, frame.height() - rect.height())));
    // The drag flags are cleared before updateOverlay reads them, as it hides the icons and the
    // main sample during a drag. The selection is complete before the signal, so slots see the new
    // rectangle, and linked views come last.
    dragging = false;
    changedByDrag = false;
    creating = false;
    selectionValid = true;
    selection = rect;
    const QPointF scenePos(centre);
    updateHoverZone(scenePos);
    updateCursor(false, scenePos);
    emit selectionChanged(false);
    updateOverlay();
    syncDependentViews();
}

}  // namespace brelka
