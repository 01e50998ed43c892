// The selection view of the noise-profile page: the selection is the noise sample, the
// preview rectangle follows the visible area. It also outlines the main sample the page
// designates, shows warnings about the sample under the selection with info icons that open
// their explanations, a note from the page, and an icon beside the selection that opens the
// page's context menu.
#pragma once

#include "ui/widgets/views/zoom_select_view.h"

#include <QBrush>
#include <QStringList>

namespace brelka {

class ProfilePageView : public ZoomSelectView {
    Q_OBJECT

public:
    ProfilePageView(QWidget* parent, Int editorPageIdx, bool primary, bool linked);

    QColor selectionColor() override { return selectionPen.color(); }
    void addSelectionStyle(const SelectionStyle& style) override;
    void clearSelectionStyles() override;

    void setWarnings(const QStringList& nonUniform, const QStringList& clipping);
    void clearWarnings();
    void setSampleNote(const QString& text);
    void hideSampleNote();
    void setMainSample(const QRect& rect, bool sameFrame);
    void setShowMainSample(bool show);
    void setMainSampleColor(const QColor& color);
    void setMainSampleFrameColor(const QColor& color);
    // The size of a selection put by a double click.
    void setPutSize(QSize size) { putSize = size; }

    void setSrcImage(const Image* src, const Image* mask, const QRect& maskRect, bool keepViewState) override;
    void updateDPI() override;

    const QPen& currentSelectionPen() const { return selectionPen; }
    bool selectionFramed() const { return framePen.style() != Qt::NoPen; }
    const QPen& currentMainSamplePen() const { return mainSamplePen; }
    HintGraphicsItem* mainSampleOutline() const { return mainSampleItem; }
    ZoomViewPixmapGraphicsItem* expandIconItem() const { return expandIcon; }
    ZoomViewPixmapGraphicsItem* nonUniformIconItem() const { return nonUniformIcon; }
    ZoomViewPixmapGraphicsItem* clippingIconItem() const { return clippingIcon; }

signals:
    void autoProfile();
    void fineTune();

private slots:
    void onSelectionMenuIconClicked(QGraphicsSceneMouseEvent* e);
    void onNonUniformInfoIconClicked();
    void onClippingInfoIconClicked();

protected slots:
    void onSelectionChanged(Bool operationInProgress) override;

public slots:
    void putSelection(QPoint p) override;

protected:
    bool followsSelectionOnSync() override { return false; }
    bool selectionIsPreviewArea() override { return false; }
    void updateOverlay() override;
    void onZoomApplied() override;
    void syncStateFrom(ZoomView* from, const DependentView& entry) override;

private:
    void createIcons();
    void chooseSelectionPen();
    void refreshMainSample();
    // A caption block of a hint item in viewport pixels (empty when not shown).
    void hintBlocks(const HintGraphicsItem* item, QRect* lower, QRect* upper) const;
    // A scene item's box in viewport pixels.
    QRect viewportBox(const QGraphicsItem* item) const;
    void placeInfoIcon(ZoomViewPixmapGraphicsItem* icon, const QRect& block, int line);

    HintGraphicsItem* mainSampleItem = nullptr;
    QPen mainSamplePen;
    QBrush sampleBrush = QBrush(Qt::NoBrush);
    QColor mainSampleColor;
    QPen framePen;
    QColor mainSampleFrameColor;
    QSize putSize = QSize(-1, -1);
    QRect mainSampleRect = QRect(0, 0, -1, -1);
    bool mainSampleSameFrame = false;
    bool showMainSample = false;
    ZoomViewPixmapGraphicsItem* expandIcon = nullptr;
    ZoomViewPixmapGraphicsItem* nonUniformIcon = nullptr;
    ZoomViewPixmapGraphicsItem* clippingIcon = nullptr;
    bool nonUniformShown = false;
    bool clippingShown = false;
};

}  // namespace brelka
