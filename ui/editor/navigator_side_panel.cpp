#include "ui/editor/navigator_side_panel.h"

#include "app/application.h"
#include "app/base_options.h"
#include "app/settings/settings_values.h"
#include "engine/core/image.h"
#include "ui/common/keyboard.h"
#include "ui/common/utilities.h"
#include "ui/editor/viewer_frame.h"
#include "ui/widgets/views/zoom_view.h"
#include "ui/widgets/views/zoom_view_navigator.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>

namespace brelka {
namespace {

constexpr char kSizeKey[] = "NavigatorSidePanel";
constexpr char kVisibleKey[] = "NavigatorVisible";
constexpr QSize kDefaultSize(160, 120);
constexpr QSize kLargestSize(640, 480);

int gRestoreEventType = 0;

}  // namespace

}  // namespace brelka

void Ui_navigatorSidePanel::setupUi(QWidget* form) {
    if (form->objectName().isEmpty()) form->setObjectName(QStringLiteral("navigatorSidePanel"));
    form->resize(160, 120);
    form->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    form->setMinimumSize(160, 120);
    form->setMaximumSize(640, 480);
    form->setMouseTracking(true);
    form->setAutoFillBackground(true);
    topLayout = new QGridLayout(form);
    topLayout->setObjectName(QStringLiteral("topLayout"));
    topLayout->setSpacing(0);
    topLayout->setContentsMargins(0, 0, 0, 0);
    navigatorFrame = new QFrame(form);
    navigatorFrame->setObjectName(QStringLiteral("navigatorFrame"));
    navigatorFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    navigatorFrame->setFrameShape(QFrame::Box);
    navigatorFrame->setFrameShadow(QFrame::Sunken);
    navigatorFrameLayout = new QGridLayout(navigatorFrame);
    navigatorFrameLayout->setObjectName(QStringLiteral("navigatorFrameLayout"));
    navigatorFrameLayout->setSpacing(0);
    navigatorFrameLayout->setContentsMargins(12, 5, 5, 5);
    zoomViewNavigator = new brelka::ZoomViewNavigator(navigatorFrame);
    zoomViewNavigator->setObjectName(QStringLiteral("zoomViewNavigator"));
    zoomViewNavigator->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    zoomViewNavigator->setMouseTracking(true);
    zoomViewNavigator->setFrameShape(QFrame::Panel);
    zoomViewNavigator->setFrameShadow(QFrame::Sunken);
    navigatorFrameLayout->addWidget(zoomViewNavigator, 0, 0);
    topLayout->addWidget(navigatorFrame, 0, 0);
    retranslateUi(form);
}

void Ui_navigatorSidePanel::retranslateUi(QWidget* form) {
    form->setWindowTitle(QCoreApplication::translate("navigatorSidePanel", "Form"));
}

namespace brelka {

NavigatorSidePanel::NavigatorSidePanel(QWidget* parent) : QWidget(parent, Qt::SubWindow), DPICapable(this) {
    hide();
    setupUi(this);
    registerEventTypeOnce(gRestoreEventType);
    navigatorFrame->installEventFilter(this);
    navigatorFrame->setMouseTracking(true);
    setMouseTracking(true);
    loadPixmaps();
}

NavigatorSidePanel::~NavigatorSidePanel() {
    if (QSettings* store = mainStore()) {
        const QByteArray bytes = storedSize(size());
        writeBlob(*store, QLatin1String(kSizeKey), bytes.constData(), int(bytes.size()));
        writeBool(*store, QLatin1String(kVisibleKey), unfolded_);
    }
    zoomViewNavigator->setZoomView(nullptr);
    setZoomView(nullptr);
}

int NavigatorSidePanel::restoreEventType() {
    registerEventTypeOnce(gRestoreEventType);
    return gRestoreEventType;
}

void NavigatorSidePanel::postRestoreRequest(QObject* target) {
    QCoreApplication::postEvent(target, new QEvent(QEvent::Type(restoreEventType())));
}

int NavigatorSidePanel::navigatorPosition() {
    const BrelkaVideoOptions* options = applicationOptions();
    return options != nullptr ? options->navigatorPosition : 1;
}

void NavigatorSidePanel::setNavigatorPosition(int position) {
    if (BrelkaVideoOptions* options = applicationOptions()) options->navigatorPosition = position;
}

QSize NavigatorSidePanel::panelSizeFor(double diagonal, double k, int ow, int oh, int maxW, int maxH) {
    const double u = diagonal / std::sqrt(k * k + 1.0);
    int w = int(k * u + ow + 0.5);
    int h = 0;
    if (w > 98) {
        h = int(u + oh + 0.5);
    } else {
        // An image so narrow that the content width rounds to nothing keeps the side at 99.
        h = w - ow != 0 ? (99 - ow) * int(u + oh + 0.5) / (w - ow) : 99;
        w = 99;
    }
    if (h <= 98) {
        w = h - oh != 0 ? (99 - oh) * w / (h - oh) : 99;
        h = 99;
    } else if (h > maxH) {
        h = maxH;
        w = int((maxH - oh) * k + ow);
    }
    if (w > maxW) {
        h = int((maxW - ow) / k + oh);
        w = maxW;
    }
    return {w, h};
}

QSize NavigatorSidePanel::restoredSize(const QByteArray& stored, bool commandKeyDown) {
    QSize size = kDefaultSize;
    if (stored.size() == 4) {
        const auto* b = reinterpret_cast<const uint8_t*>(stored.constData());
        size = QSize(int16_t(uint16_t(b[0] | b[1] << 8)), int16_t(uint16_t(b[2] | b[3] << 8)));
    }
    const int w = size.width(), h = size.height();
    if (commandKeyDown || w < 0 || h < 0 || int(std::sqrt(double(w) * w + double(h) * h)) < 200) return kDefaultSize;
    if (std::sqrt(double(w) * w + double(h) * h) <= 600.0) return size;
    return kLargestSize;
}

QByteArray NavigatorSidePanel::storedSize(QSize size) {
    const auto w = uint16_t(int16_t(std::clamp(size.width(), -32768, 32767)));
    const auto h = uint16_t(int16_t(std::clamp(size.height(), -32768, 32767)));
    const char bytes[4] = {char(w & 0xFF), char(w >> 8), char(h & 0xFF), char(h >> 8)};
    return QByteArray(bytes, 4);
}

QSize NavigatorSidePanel::frameOverhead() const {
    const QMargins m = navigatorFrameLayout->contentsMargins();
    return {m.left() + m.right() + 2, m.top() + m.bottom() + 2};
}

void NavigatorSidePanel::setZoomView(ZoomView* view) {
    setParent(nullptr, windowFlags());
    if (zoomView_) {
        if (auto* frame = qobject_cast<ViewerFrame*>(viewerFrame_.data()))
            disconnect(frame, &ViewerFrame::resized, this, &NavigatorSidePanel::onParentWidgetResized);
        disconnect(zoomView_, &ZoomView::srcImageChanged, this, &NavigatorSidePanel::onZoomViewSrcImageChanged);
        disconnect(zoomView_, &ZoomView::visibleAreaChanged, this,
                   &NavigatorSidePanel::onZoomViewVisibleAreaChanged);
        zoomView_->setNavigatorRect(QRect());
    }
    zoomView_ = nullptr;
    viewerFrame_ = nullptr;
    if (view == nullptr) return;
    zoomView_ = view;
    viewerFrame_ = view->parentWidget();
    setParent(viewerFrame_, windowFlags());
    zoomViewNavigator->setZoomView(view);
    place(width(), height());
    if (auto* frame = qobject_cast<ViewerFrame*>(viewerFrame_.data()))
        connect(frame, &ViewerFrame::resized, this, &NavigatorSidePanel::onParentWidgetResized);
    connect(view, &ZoomView::srcImageChanged, this, &NavigatorSidePanel::onZoomViewSrcImageChanged);
    connect(view, &ZoomView::visibleAreaChanged, this, &NavigatorSidePanel::onZoomViewVisibleAreaChanged);
    fitToImage(view->sourceImage(), width(), height());
    coverView(unfolded_ && view->sourceImage() != nullptr);
    zoomViewNavigator->onZoomViewSelectionChanged();
}

void NavigatorSidePanel::coverView(bool covered) {
    if (zoomView_) zoomView_->setNavigatorRect(covered ? geometry() : QRect());
}

void NavigatorSidePanel::place(int w, int h) {
    const int parentHeight = parentWidget() != nullptr ? parentWidget()->height() : 0;
    if (navigatorPosition() == 1)
        setGeometry(0, parentHeight - h - kBottomGap, w, h);
    else
        setGeometry(0, 0, w, h);
    if (!isHidden()) coverView(true);
    update();
}

void NavigatorSidePanel::fitToImage(const Image* image, int a, int b) {
    hide();
    QSize result(a, b);
    const bool fitted = image != nullptr && image->width() > 0 && image->height() > 0 && initialised_;
    if (fitted) {
        const QSize over = frameOverhead();
        const int ow = over.width(), oh = over.height();
        aspect_ = double(image->width()) / double(image->height());
        const QWidget* parent = parentWidget();
        const int parentWidth = parent != nullptr ? parent->width() : 0;
        const int parentHeight = parent != nullptr ? parent->height() : 0;
        const int maxW = std::max(parentWidth / 2, 99);
        const int maxH = parentHeight / 2 < 124 ? 99 : parentHeight / 2 - kBottomGap;
        const auto atLeastZero = [](QSize s) { return QSize(std::max(s.width(), 0), std::max(s.height(), 0)); };
        minimumPanelSize_ = atLeastZero(panelSizeFor(200.0, aspect_, ow, oh, maxW, maxH));
        maximumPanelSize_ = atLeastZero(panelSizeFor(600.0, aspect_, ow, oh, maxW, maxH));
        setMinimumSize(minimumPanelSize_);
        setMaximumSize(maximumPanelSize_);
        const double d = std::sqrt(double(a - ow) * (a - ow) + double(b - oh) * (b - oh));
        result = atLeastZero(panelSizeFor(std::max(d, 200.0), aspect_, ow, oh, maxW, maxH));
    }
    place(result.width(), result.height());
    if (fitted && unfolded_) show();
}

void NavigatorSidePanel::setUnfolded(bool unfolded) {
    if (unfolded == unfolded_) return;
    if (unfolded && zoomView_ && zoomView_->sourceImage() != nullptr) {
        show();
        coverView(true);
    } else {
        coverView(false);
        hide();
    }
    unfolded_ = unfolded;
    emit unfoldStateChanged();
}

void NavigatorSidePanel::onUnfoldButtonClicked() { toggleUnfolded(); }

void NavigatorSidePanel::onZoomViewSrcImageChanged(const Image* src) { fitToImage(src, width(), height()); }

void NavigatorSidePanel::onZoomViewVisibleAreaChanged(Bool) { onParentWidgetResized(); }

void NavigatorSidePanel::onParentWidgetResized() {
    if (zoomView_) {
        const bool wasShown = !isHidden();
        fitToImage(zoomView_->sourceImage(), width(), height());
        if (wasShown && unfolded_ && !isVisible() && zoomView_->sourceImage() != nullptr) show();
    } else {
        place(width(), height());
    }
}

bool NavigatorSidePanel::event(QEvent* event) {
    if (event->type() != QEvent::Type(restoreEventType())) return QWidget::event(event);
    if (initialised_) return true;
    initialised_ = true;
    QByteArray stored;
    if (const QSettings* store = mainStore()) {
        char bytes[8] = {};
        if (readBlob(*store, QLatin1String(kSizeKey), bytes, int(sizeof bytes)) == 4) stored = QByteArray(bytes, 4);
    }
    const QSize size = restoredSize(stored, isCommandKeyDown());
    if (zoomView_)
        fitToImage(zoomView_->sourceImage(), size.width(), size.height());
    else
        place(size.width(), size.height());
    const QSettings* store = mainStore();
    const bool visible = store != nullptr && readBool(*store, QLatin1String(kVisibleKey), false);
    if (visible && !unfolded_) {
        if (zoomView_ && zoomView_->sourceImage() != nullptr) {
            show();
            coverView(true);
        } else {
            coverView(false);
            hide();
        }
        unfolded_ = true;
        emit unfoldStateChanged();
    }
    if (!unfolded_) {
        // Shown and hidden once, so that the native widget exists.
        show();
        hide();
    }
    return true;
}

bool NavigatorSidePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == navigatorFrame && event->type() == QEvent::Paint) {
        paintNavigatorFrame();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void NavigatorSidePanel::paintNavigatorFrame() {
    QPainter painter(navigatorFrame);
    QStyleOptionFrame option;
    option.initFrom(navigatorFrame);
    option.rect = navigatorFrame->rect();
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.frameShape = QFrame::Box;
    option.state |= QStyle::State_Sunken;
    navigatorFrame->style()->drawControl(QStyle::CE_ShapedFrame, &option, &painter, navigatorFrame);
    const int frameHeight = navigatorFrame->height();
    const auto logicalHeight = [](const QPixmap& p) { return p.height() / p.devicePixelRatio(); };
    painter.drawPixmap(QPointF(1, std::floor(frameHeight / 2.0 - logicalHeight(hidePixmap_) / 2.0 + 0.5)),
                       hidePixmap_);
    if (navigatorPosition() == 1)
        painter.drawPixmap(QPointF(1, 1), moveTopPixmap_);
    else
        painter.drawPixmap(QPointF(1, frameHeight - logicalHeight(moveBottomPixmap_) - 1), moveBottomPixmap_);
}

void NavigatorSidePanel::hitTest(QPoint p) {
    hoverZones_ = 0;
    const auto logicalSize = [](const QPixmap& pixmap) {
        return (QSizeF(pixmap.size()) / pixmap.devicePixelRatio()).toSize();
    };
    if (navigatorPosition() == 1) {
        if (QRect(QPoint(1, 1), logicalSize(moveTopPixmap_)).contains(p)) {
            hoverZones_ = MoveToTop;
            return;
        }
    } else {
        const QSize icon = logicalSize(moveBottomPixmap_);
        if (QRect(QPoint(1, height() - icon.height() - 1), icon).contains(p)) {
            hoverZones_ = MoveToBottom;
            return;
        }
    }
    const QMargins m = navigatorFrameLayout->contentsMargins();
    if (p.x() > width() - m.right()) hoverZones_ |= RightMargin;
    if (p.y() > height() - m.bottom()) hoverZones_ |= BottomMargin;
    if (p.x() <= m.left()) hoverZones_ |= LeftMargin;
    if (p.y() <= m.top()) hoverZones_ |= TopMargin;
}

void NavigatorSidePanel::updateCursor() {
    const int z = hoverZones_;
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (navigatorPosition() == 1) {
        if ((z & TopMargin) && (z & RightMargin))
            shape = Qt::SizeBDiagCursor;
        else if (z == RightMargin)
            shape = Qt::SizeHorCursor;
        else if (z == TopMargin)
            shape = Qt::SizeVerCursor;
    } else {
        if ((z & RightMargin) && (z & BottomMargin))
            shape = Qt::SizeFDiagCursor;
        else if (z == RightMargin)
            shape = Qt::SizeHorCursor;
        else if (z == BottomMargin)
            shape = Qt::SizeVerCursor;
    }
    setCursor(createCursor(shape));
}

void NavigatorSidePanel::mousePressEvent(QMouseEvent* event) {
    if (!dragging_) {
        hitTest(event->pos());
        updateCursor();
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (hoverZones_ == LeftMargin) {
        toggleUnfolded();
        event->accept();
        return;
    }
    if (hoverZones_ == MoveToBottom || hoverZones_ == MoveToTop) {
        setNavigatorPosition(hoverZones_ == MoveToBottom ? 1 : 0);
        place(width(), height());
        emit positionChanged();
        return;
    }
    dragging_ = true;
    pressPos_ = event->globalPos();
    pressSize_ = size();
}

void NavigatorSidePanel::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        hitTest(event->pos());
        updateCursor();
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QSize over = frameOverhead();
    const int ow = over.width(), oh = over.height();
    const double k = aspect_;
    const QPoint g = event->globalPos();
    const int z = hoverZones_;
    const int dx = (z & RightMargin) ? g.x() - pressPos_.x() : (z & LeftMargin) ? pressPos_.x() - g.x() : 0;
    const int dy = (z & TopMargin) ? pressPos_.y() - g.y() : (z & BottomMargin) ? g.y() - pressPos_.y() : 0;
    const bool vertical = (z & (TopMargin | BottomMargin)) != 0;
    const bool horizontal = (z & (LeftMargin | RightMargin)) != 0;
    int w = 0, h = 0;
    const int h1 = pressSize_.height() + dy;
    const int w1 = int(ow + (h1 - oh) * k);
    const int w2 = pressSize_.width() + dx;
    const int h2 = int(oh + (w2 - ow) / k);
    if (vertical && !horizontal) {
        w = w1, h = h1;
    } else if (horizontal && !vertical) {
        w = w2, h = h2;
    } else if (double(w1) * w1 + double(h1) * h1 < double(w2) * w2 + double(h2) * h2) {
        w = w2, h = h2;
    } else {
        w = w1, h = h1;
    }
    h = std::max(h, minimumPanelSize_.height());
    if (maximumPanelSize_.height() >= 0) h = std::min(h, maximumPanelSize_.height());
    w = std::max(w, minimumPanelSize_.width());
    const int parentWidth = parentWidget() != nullptr ? parentWidget()->width() : 0;
    const int parentHeight = parentWidget() != nullptr ? parentWidget()->height() : 0;
    const int a = parentWidth / 2;
    const int b = parentHeight / 2 - kBottomGap;
    int width = b < h ? int(ow + (b - oh) * k) : std::min(w, maximumPanelSize_.width());
    int height = 0;
    if (a < width) {
        width = a;
        height = int(oh + (a - ow) / k);
    } else {
        height = b < h ? b : h;
    }
    if (QSize(width, height) != size()) place(width, height);
}

void NavigatorSidePanel::mouseReleaseEvent(QMouseEvent* event) {
    hitTest(event->pos());
    dragging_ = false;
    updateCursor();
    QWidget::mouseReleaseEvent(event);
}

void NavigatorSidePanel::loadPixmaps() {
    hidePixmap_ = createPixmap(QStringLiteral("HideNavigatorL.png"));
    moveTopPixmap_ = createPixmap(QStringLiteral("MoveNavigatorTL.png"));
    moveBottomPixmap_ = createPixmap(QStringLiteral("MoveNavigatorBL.png"));
}

void NavigatorSidePanel::updateDPI() {
    DPICapable::updateDPI();
    loadPixmaps();
    update();
}

}  // namespace brelka
