// The central image view: one frame at one of thirteen fixed zoom steps, panned with the
// mouse, the Space key, the middle button or a gesture, zoomed with the wheel, a pinch or
// the toolbar, with the pixel under the mouse reported and the viewer mode's caption.
#pragma once

#include "ui/common/meta_types.h"
#include "ui/widgets/style/dpi_capable.h"

#include <QGraphicsScene>
#include <QEvent>
#include <QGraphicsView>
#include <QPointer>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <array>

class QGraphicsRectItem;

namespace brelka {

class AbstractDrawer;
class Image;
class ImageWithLevels;
class SrcImageGraphicsItem;
class ZoomViewLabelGraphicsItem;
class ZoomViewPixmapGraphicsItem;
class ZoomViewProgressBar;

inline constexpr std::array<double, 13> kZoomSteps = {0.05, 0.1,  0.125, 1.0 / 6, 0.2, 0.25, 1.0 / 3,
                                                      0.5,  1.0,  2.0,   3.0,     4.0, 8.0};

class ZoomView : public QGraphicsView, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    // A view kept in step with this one; filled by the editor window.
    struct DependentView {
        QPointer<ZoomView> view;
        // The dependent view takes the frame, the images and the display settings.
        bool syncImages = false;
        // Align by copying the scroll values (mode 0) instead of by a reference point (mode 1).
        bool sameScrollValues = false;
        // Align the scroll position at all.
        bool alignScroll = false;
        // Without a selection in the source view, align on its mouse position or centre.
        bool followMouse = false;
    };

    // Asks a view to bring its dependent views into step once the event loop turns. With
    // value 0 the listed views' synchronisation counters are lowered first (the sender
    // raised them before posting). The views are guarded: one destroyed before delivery is
    // skipped.
    class SyncDependentViewsStateEvent : public QEvent {
    public:
        SyncDependentViewsStateEvent(int value, const QVector<ZoomView*>& views);
        int value;
        QVector<QPointer<ZoomView>> views;
    };

    static constexpr int kDefaultZoomIndex = 8;

    ZoomView(QWidget* parent, Int editorPageIdx, bool primary, bool linked);
    ~ZoomView() override;

    static double zoomFactor(int index);
    static constexpr int zoomStepCount() { return int(kZoomSteps.size()); }
    // The step whose factor is nearest, the lower index on a tie.
    static int nearestZoomIndex(double factor);
    // The custom event type of the synchronisation event (registered once per process).
    static int syncEventType();

    double currentZoomFactor() const { return zoomFactor(zoomIndex); }
    int currentZoomIndex() const { return zoomIndex; }
    void copyZoomFrom(ZoomView* other);

    virtual void setSrcImage(const Image* src, const Image* mask, const QRect& maskRect, bool keepViewState);
    void setSourceFreqImage(const ImageWithLevels* image);
    void setViewerMode(int mode, int subMode);
    void setLevelAdjustment(int level);
    void setPanningEnabled(bool enabled);
    void setPanning(bool on);
    virtual void setUseAlt(bool useAlt);
    void setRoughAltImage(const Image* image);
    // Keeps both scroll bars off (the component views of a multi-view layout); otherwise
    // they show as the image needs.
    void setScrollBarsHidden(bool hidden);
    void setProgress(int percent);
    void setProgressVisible(bool visible);
    void setVariantName(const QString& name);
    void scrollToImagePoint(QPoint p);
    QRectF visibleArea(int margin) const;
    void updateProgressBar(const QRectF& area);
    void addInteractiveItem(const QString& iconName, const QString& toolTip, ZoomViewPixmapGraphicsItem** out,
                            qreal z);
    void removeInteractiveItem(ZoomViewPixmapGraphicsItem* item);

    // Gesture steps with the gesture's state, scale and change flags as arguments.
    void handlePanGesture(Qt::GestureState state, QPointF delta);
    void handlePinchGesture(Qt::GestureState state, qreal scaleFactor, bool scaleChanged);

    void updateDPI() override;

    // Gives up the drawer and its pictures (the page does so before it takes a view down).
    virtual void releaseDrawer();
    // The selection of the selection views (image pixels); none in a plain view.
    virtual bool hasSelection() { return false; }
    virtual QRect selectionRect() { return QRect(0, 0, -1, -1); }
    virtual QColor selectionColor() { return QColor(0, 0, 0, 0); }
    const Image* roughAlternativeImage() const { return roughAltImage; }

    // Keeping views in step.
    void setDependentViews(const QVector<DependentView>& views) { dependentViews = views; }
    void clearDependentViews() { dependentViews.clear(); }
    const QVector<DependentView>& dependentViewList() const { return dependentViews; }
    // Brings every dependent view whose counter is not raised in step with this one.
    void syncDependentViews();
    // Gives every dependent view this view's images and display settings.
    void pushSettingsToDependents();
    // Aligns the scroll position to `from`'s: mode 0 copies the scroll values, mode 1 brings
    // `from`'s centre (or its selection's) and mode 2 its mouse position to the centre of
    // the part this view and its same-size dependents show. Only between frames of one size
    // at one zoom step.
    void alignScrollTo(ZoomView* from, int mode);
    static void postSyncEvent(QObject* receiver, int value, const QVector<ZoomView*>& views);
    // The synchronisation counter: while above 0 the view neither pushes nor accepts a push.
    void raiseSyncDepth() { ++syncDepth; }
    void lowerSyncDepth() { syncDepth = std::max(0, syncDepth - 1); }
    int syncDepthCount() const { return syncDepth; }

    // The part of the view the navigator panel covers (view coordinates); null when none.
    void setNavigatorRect(const QRect& rect) { navigatorArea = rect; }
    QRect navigatorRect() const { return navigatorArea; }

    const Image* sourceImage() const { return srcImage; }
    AbstractDrawer* imageDrawer() const { return drawer; }
    SrcImageGraphicsItem* imageItem() const { return srcImageItem; }
    ZoomViewLabelGraphicsItem* modeCaption() const { return modeLabel; }
    ZoomViewLabelGraphicsItem* caption() const { return captionLabel; }
    ZoomViewProgressBar* progressOverlay() const { return progressBar; }
    QGraphicsRectItem* blendMaskRectItem() const { return blendMaskFrame; }
    bool isPanning() const { return panning; }
    bool isPrimary() const { return primary; }
    bool isLinked() const { return linked; }
    Int pageIndex() const { return editorPageIdx; }
    bool isZoomFitPending() const { return zoomFitPending; }
    int levelAdjustmentValue() const { return levelAdjustment; }
    // The viewer mode (component code) and its sub-mode last set with setViewerMode.
    int viewerModeValue() const { return viewerMode; }
    int viewerSubModeValue() const { return viewerSubMode; }
    // The progress last set (-1 busy) and whether it is to be shown.
    int progressPercent() const { return progressValue; }
    bool progressRequested() const { return progressShown; }

signals:
    void zoomIndexChanged(int newIndex);
    void mouseCoordsChanged(Bool workingWithSelection, QPoint pos, QSize selSize, float r, float g, float b,
                            float a, QSize picSize, int bitDepth);
    void visibleAreaChanged(Bool panInProgress);
    void panningStarted();
    void panningFinished();
    void painted(QWidget* sender);
    void mousePressed(QWidget* sender, QMouseEvent* e, bool& handled);
    void mouseReleased();
    void srcImageChanged(const Image* src);
    void selectionChanged(Bool operationInProgress);
    void useAltToggled(bool useAlt);
    void menuRequested(QPoint pos);
    void roughAltImageChanged(const Image* roughAlt);

private slots:
    void onScrollBarPressed();
    void onScrollBarReleased();
    void onStylistStyleChanged();

protected slots:
    virtual void onVisibleAreaChanged(Bool panInProgress);

public slots:
    void setUpdatingSrcFreqImage(Bool updating);
    void zoomIn();
    void zoomOut();
    void changeZoom(int zoomIndex);
    void zoomFit(double maxZoomK = -1);
    void onPanningModeChanged(bool panningModeEnabled);
    void onAlphaModeChanged(bool useAlpha);
    virtual void onOptionsChanged() {}

protected:
    virtual void updateHoverZone(QPointF scenePos);
    virtual void cursorShape(Qt::CursorShape& shape, QString& iconName, int& hotX, int& hotY, QPointF scenePos);
    virtual void updateOverlay();
    virtual bool progressMayShow();
    virtual void applyZoom();
    virtual void onZoomApplied();
    virtual bool mayStartOperation() { return !panning; }
    virtual bool isWorkingWithSelection() { return false; }
    virtual QSize selectionSize() { return QSize(0, 0); }
    virtual bool mayPanWithLeftButton() { return mayStartOperation(); }
    virtual void pixelInfoAt(QPoint pos, float& r, float& g, float& b, float& a, int& bitDepth);
    virtual void handleMousePress(QMouseEvent* event, bool& handled);
    virtual bool mayShowPixelInfo() { return !panning; }
    virtual void syncStateFrom(ZoomView* from, const DependentView& entry);
    virtual void syncSettingsFrom(ZoomView* from, const DependentView& entry);
    // The reference point of an alignment in `from`'s scroll content (logical pixels).
    virtual QPoint scrollPositionFor(ZoomView* from, int mode);

    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

    void applyZoomAndSync();
    void updateScrollBarPolicy();
    void updateVisibleArea();
    void updateModeLabel();
    void updateCursor(bool refreshHover, QPointF scenePos);
    void reportMouseCoords(QPointF scenePos);
    QPointF cursorScenePos() const;
    // The topmost interactive item under a viewport position, or null.
    QGraphicsItem* interactiveItemAt(QPoint pos) const;
    QSize frameSize() const;
    double viewScale() const;
    // The widget size this view shares with its dependents of (within a pixel) its size.
    QSize commonWidgetSize() const;

    bool mouseOver = false;
    bool panning = false;
    bool panningMode = false;
    bool updatingSrcFreqImage = false;
    QPointF lastMouseScenePos;
    QPoint lastPanPos;
    int panSource = 0;
    bool zoomFitPending = false;
    double zoomFitMaxZoom = -1.0;
    int zoomChanging = 0;
    int scrollPolicyGuard = 0;
    bool firstPaintDone = false;
    bool lastPanInProgress = false;
    int pinchBaseIndex = kDefaultZoomIndex;
    QRectF lastVisibleArea = QRectF(0, 0, 0, 0);
    int scrollBarsPressed = 0;
    bool scrollBarsHidden = false;
    int viewerMode = 0;
    int viewerSubMode = 0;
    ZoomViewLabelGraphicsItem* modeLabel = nullptr;
    QGraphicsRectItem* blendMaskFrame = nullptr;
    bool anchorUnderMouse = false;
    int levelAdjustment = 50;
    bool resizing = false;
    int wheelRemainder = 0;
    const Image* srcImage = nullptr;
    QRect navigatorArea;
    const Image* roughAltImage = nullptr;
    bool altKeyPressed = false;
    bool spaceKeyPressed = false;
    bool alphaMode = false;
    QString variantName;
    bool primary;
    Int editorPageIdx;
    bool linked;
    int syncDepth = 0;
    int hoverZone = -1;
    int zoomIndex = kDefaultZoomIndex;
    QGraphicsScene scene;
    AbstractDrawer* drawer = nullptr;
    SrcImageGraphicsItem* srcImageItem = nullptr;
    bool destroying = false;
    QVector<DependentView> dependentViews;
    ZoomViewProgressBar* progressBar = nullptr;
    int progressValue = 0;
    bool progressShown = false;
    ZoomViewLabelGraphicsItem* captionLabel = nullptr;
    bool panningEnabled = true;
    QSet<QGraphicsItem*> interactiveItems;
};

}  // namespace brelka
