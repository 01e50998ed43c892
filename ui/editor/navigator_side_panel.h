// NavigatorSidePanel: the small floating panel in a corner of the viewer that holds the
// navigator of the current page's main zoom view (a thumbnail with the visible area marked).
// It lives in the followed view's viewer frame, at the top-left corner or 25 pixels above the
// bottom-left corner (the preference "NavigatorPosition"), keeps the image's aspect while its
// free edges are dragged, folds away through the strip on its left edge, moves between the
// corners by a small icon and keeps its size and folded state in the settings.
//
//   auto* navigator = new NavigatorSidePanel(window);
//   navigator->setZoomView(page->mainView());
//   NavigatorSidePanel::postRestoreRequest(navigator);   // once the window is laid out
#pragma once

#include "ui/common/meta_types.h"
#include "ui/widgets/style/dpi_capable.h"
#include "ui/widgets/views/zoom_view.h"

#include <QByteArray>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QWidget>

class QFrame;
class QGridLayout;

namespace brelka {
class Image;
class ZoomViewNavigator;
}  // namespace brelka

// The panel's form, object by object (in the global namespace, as the forms' classes are).
class Ui_navigatorSidePanel {
public:
    QGridLayout* topLayout = nullptr;
    QFrame* navigatorFrame = nullptr;
    QGridLayout* navigatorFrameLayout = nullptr;
    brelka::ZoomViewNavigator* zoomViewNavigator = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

namespace Ui {
class navigatorSidePanel : public Ui_navigatorSidePanel {};
}  // namespace Ui

namespace brelka {

class NavigatorSidePanel : public QWidget, public ::Ui::navigatorSidePanel, public DPICapable {
    Q_OBJECT
    Q_INTERFACES(brelka::DPICapable)

public:
    // Pointer zones (hoverZones bits).
    enum Zone : int { TopMargin = 1, LeftMargin = 2, RightMargin = 4, BottomMargin = 8, MoveToTop = 16,
                      MoveToBottom = 32 };
    // Distance of the panel's bottom edge from the viewer frame's bottom at the bottom position.
    static constexpr int kBottomGap = 25;

    explicit NavigatorSidePanel(QWidget* parent);
    ~NavigatorSidePanel() override;

    void setZoomView(ZoomView* view);
    ZoomView* zoomView() const { return zoomView_; }
    void setUnfolded(bool unfolded);
    void toggleUnfolded() { setUnfolded(!unfolded_); }
    bool isUnfolded() const { return unfolded_; }
    bool isInitialised() const { return initialised_; }
    int hoverZones() const { return hoverZones_; }

    // Posts the restore request (applied once per panel) to `target`.
    static void postRestoreRequest(QObject* target);
    static int restoreEventType();

    // The panel size S(D) for a content diagonal D, an image aspect k (width / height), the
    // frame's margins ow x oh and the parent limits.
    static QSize panelSizeFor(double diagonal, double aspect, int ow, int oh, int maxWidth, int maxHeight);
    // The size the restore request applies: the stored 4 bytes (two little-endian 16-bit
    // values) when their diagonal is 200 to 600, else 160 x 120 (wrong length, negative
    // parts, too small, or the Command key held) or 640 x 480 (too large).
    static QSize restoredSize(const QByteArray& stored, bool commandKeyDown);
    // The panel's size as "NavigatorSidePanel" stores it.
    static QByteArray storedSize(QSize size);

    void updateDPI() override;

signals:
    void unfoldStateChanged();
    void positionChanged();

private slots:
    void onUnfoldButtonClicked();
    void onZoomViewSrcImageChanged(const brelka::Image* src);
    void onZoomViewVisibleAreaChanged(brelka::Bool panInProgress);
    void onParentWidgetResized();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    static int navigatorPosition();
    static void setNavigatorPosition(int position);
    QSize frameOverhead() const;
    void place(int width, int height);
    void fitToImage(const Image* image, int width, int height);
    void coverView(bool covered);
    void hitTest(QPoint position);
    void updateCursor();
    void paintNavigatorFrame();
    void loadPixmaps();

    QPixmap hidePixmap_;
    QPixmap moveTopPixmap_;
    QPixmap moveBottomPixmap_;
    bool unfolded_ = false;
    QPointer<ZoomView> zoomView_;
    QPointer<QWidget> viewerFrame_;
    double aspect_ = 1.0;
    QSize minimumPanelSize_{-1, -1};
    QSize maximumPanelSize_{-1, -1};
    int hoverZones_ = 0;
    bool dragging_ = false;
    QPoint pressPos_;
    QSize pressSize_;
    bool initialised_ = false;
};

}  // namespace brelka
