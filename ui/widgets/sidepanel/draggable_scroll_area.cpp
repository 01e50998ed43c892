/*
 * Scrolls a panel by dragging its content, and draws the arrow buttons that go with it. The event
 * filter turns mouse events of nested widgets into calls of the area's own handlers: a move
 * decides whether the spot may be dragged, a press starts a drag on that decision, and further
 * moves set the scroll bar. Changes of position or size end in one signal, after which listeners
 * can ask canScrollUp and canScrollDown again. installDragFilter reaches only widgets that exist
 * when it is called, so the content must be in place first.
 */
#include "ui/widgets/sidepanel/draggable_scroll_area.h"

#include "ui/widgets/controls/icon_and_tab_widgets.h"
#include "ui/widgets/controls/labels.h"
#include "ui/widgets/controls/themed_icons.h"
#include "ui/widgets/controls/tool_buttons.h"
#include "ui/widgets/style/application_stylist.h"

#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QQueue>
#include <QScrollBar>
#include <QSlider>

#include <cmath>
#include <cstdlib>

namespace brelka {
namespace {

// Controls that keep the mouse to themselves while enabled.
bool isInteractive(const QWidget* widget) {
    return qobject_cast<const ZkIconWidget*>(widget) != nullptr || qobject_cast<const EditableLabel*>(widget) != nullptr ||
           qobject_cast<const QSlider*>(widget) != nullptr || qobject_cast<const ZkComboBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractButton*>(widget) != nullptr;
}

}  // namespace

// ---- DraggableScrollArea -------------------------------------------------------------------

int DraggableScrollArea::layoutChangedEventType() {
    static const int type = QEvent::registerEventType();
    return type;
}

DraggableScrollArea::DraggableScrollArea(QWidget* parent) : QScrollArea(parent), DPICapable(this) {
    setAttribute(Qt::WA_MouseTracking);
    setFocusPolicy(Qt::StrongFocus);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &DraggableScrollArea::onScrollBarMoved);
    layoutChangedEventType();
}

void DraggableScrollArea::onScrollBarMoved() { emit scrollAvailabilityMayBeChanged(); }

// setValue keeps to the bar's range: from 10 this ends at 0, not at -10.
void DraggableScrollArea::scrollUp() { verticalScrollBar()->setValue(verticalScrollBar()->value() - 20); }

void DraggableScrollArea::scrollDown() { verticalScrollBar()->setValue(verticalScrollBar()->value() + 20); }

// An area without a widget counts as fitting, so it offers neither scrolling nor dragging.
bool DraggableScrollArea::contentFits() const { return widget() == nullptr || height() >= widget()->height(); }

bool DraggableScrollArea::canScrollUp() const { return !contentFits() && verticalScrollBar()->value() > 0; }

bool DraggableScrollArea::canScrollDown() const {
    return !contentFits() && verticalScrollBar()->value() < verticalScrollBar()->maximum();
}

void DraggableScrollArea::installDragFilter(const QSet<QWidget*>& excluded) {
    QQueue<QWidget*> queue;
    queue.enqueue(this);
    while (!queue.isEmpty()) {
        QWidget* current = queue.dequeue();
        for (QObject* object : current->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            // Skipping an excluded widget also leaves out everything below it.
            if (child == nullptr || excluded.contains(child)) continue;
            child->installEventFilter(this);
            // Without tracking, moves arrive only while a button is held, and the cursor and
            // dragAllowed_ would not follow a hovering pointer.
            child->setMouseTracking(true);
            queue.enqueue(child);
        }
    }
}

void DraggableScrollArea::mouseMoveEvent(QMouseEvent* event) {
    dragAllowed_ = false;
    const QPoint global = event->globalPos();
    if (!dragging_) {
        if (contentFits()) {
            setCursor(createCursor(Qt::ArrowCursor));
        } else {
            QWidget* deepest = this;
            QPoint at = mapFromGlobal(global);
            while (QWidget* child = deepest->childAt(at)) {
                at = child->mapFrom(deepest, at);
                deepest = child;
            }
            if (deepest != this && isInteractive(deepest) && deepest->isEnabled()) {
                setCursor(createCursor(Qt::ArrowCursor));
            } else {
                setCursor(createCursor(Qt::OpenHandCursor));
                dragAllowed_ = true;
            }
        }
    } else {
        // Measured in the viewport, which stays put, while the child that got the event moves with
        // the content.
        const int y = viewport()->mapFromGlobal(global).y();
        if (!dragStarted_) {
            const int d = std::abs(y - dragStartY_);
            // A drag starts at 4 pixels, so a slightly shaky click does not scroll. From then on
            // the flag stays set and smaller distances count too.
            dragStarted_ = d > 3;
            if (d < 4) {
                event->ignore();
                return;
            }
        }
        // The content follows the pointer: pressed at y 100 with the bar at 50, a pointer at 70
        // gives 50 - 70 + 100 = 80.
        verticalScrollBar()->setValue(dragStartValue_ - y + dragStartY_);
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void DraggableScrollArea::mousePressEvent(QMouseEvent* event) {
    // Relies on the last move, which sets dragAllowed_ only for overflowing content with no
    // enabled control under the pointer.
    if (event->button() != Qt::LeftButton || !dragAllowed_) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    dragging_ = true;
    dragStarted_ = false;
    dragStartY_ = viewport()->mapFromGlobal(event->globalPos()).y();
    dragStartValue_ = verticalScrollBar()->value();
    setCursor(createCursor(Qt::ClosedHandCursor));
    event->accept();
}

void DraggableScrollArea::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    // Cleared first, because the move handler works out cursor and dragAllowed_ only outside a
    // drag. The next press can then start a drag without a move in between.
    dragging_ = false;
    // The cursor is chosen again for the spot under the pointer.
    mouseMoveEvent(event);
    event->accept();
}

bool DraggableScrollArea::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Presses and releases in a menu are not passed on, so clicking an entry starts no drag.
    if (type == QEvent::MouseMove ||
        ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) && qobject_cast<QMenu*>(watched) == nullptr)) {
        const auto* incoming = static_cast<QMouseEvent*>(event);
        // The copy carries a position in this area's coordinates. Accepting or ignoring it leaves
        // the original event alone, which goes on to the base filter below.
        QMouseEvent forwarded(QEvent::MouseMove, mapFromGlobal(incoming->globalPos()), incoming->globalPos(),
                              incoming->button(), incoming->buttons(), incoming->modifiers());
        if (type == QEvent::MouseMove) mouseMoveEvent(&forwarded);
        else if (type == QEvent::MouseButtonPress) mousePressEvent(&forwarded);
        else mouseReleaseEvent(&forwarded);
    } else if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) &&
               qobject_cast<EditableLabel*>(watched) != nullptr) {
        // Keys that reach an editable label stop here: accepting ShortcutOverride keeps a shortcut
        // from firing, and returning true keeps the press from travelling further.
        event->accept();
        return true;
    } else if (type == QEvent::Resize && watched == widget()) {
        // Posted, because the base filter below still has to adapt the scroll bars to the new size
        // before listeners ask about them.
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(layoutChangedEventType())));
    }
    return QScrollArea::eventFilter(watched, event);
}

bool DraggableScrollArea::event(QEvent* event) {
    if (event->type() == layoutChangedEventType()) {
        emit scrollAvailabilityMayBeChanged();
        return true;
    }
    return QScrollArea::event(event);
}

void DraggableScrollArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    emit scrollAvailabilityMayBeChanged();
}

// ---- ScrollButton --------------------------------------------------------------------------

ScrollButton::ScrollButton(QWidget* parent) : QAbstractButton(parent), DPICapable(this) {
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    if (ApplicationStylist* stylist = ApplicationStylist::current()) {
        connect(stylist, &ApplicationStylist::styleApplied, this, &ScrollButton::onStylistStyleChanged);
    }
    onStylistStyleChanged();
}

void ScrollButton::onStylistStyleChanged() {
    const ApplicationStylist* stylist = ApplicationStylist::current();
    if (stylist == nullptr) return;
    separatorUpperColour_ = stylist->colors().lineDarkColor;
    separatorLowerColour_ = stylist->colors().lineLightColor;
    update();
}

void ScrollButton::setDirection(int direction) {
    direction_ = direction;
    update();
}

void ScrollButton::setSeparatorWhenDisabled(bool on) {
    separatorWhenDisabled_ = on;
    // The setting shows only on a disabled button; an enabled one draws its arrow either way.
    if (!isEnabled()) update();
}

void ScrollButton::setSeparatorMargins(int left, int right) {
    separatorLeftMargin_ = left;
    separatorRightMargin_ = right;
    if (!isEnabled() && separatorWhenDisabled_) update();
}

QString ScrollButton::arrowIconName() const {
    // 1 points down, any other value up. The %1 stays in the name for themedIconName to fill.
    if (direction_ == 1) {
        return hovered_ ? QStringLiteral("SidePanelScrollDownInside%1.png") : QStringLiteral("SidePanelScrollDown%1.png");
    }
    return hovered_ ? QStringLiteral("SidePanelScrollUpInside%1.png") : QStringLiteral("SidePanelScrollUp%1.png");
}

void ScrollButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (isEnabled()) {
        const QPixmap pixmap = createPixmap(themedIconName(arrowIconName()));
        if (pixmap.isNull()) return;
        const qreal r = pixmap.devicePixelRatio();
        // Dividing by the ratio gives the logical size: a 40-pixel image at ratio 2 is 20 wide and
        // starts at x 40 in a button 100 wide.
        painter.drawPixmap(int((width() - pixmap.width() / r) * 0.5), int((height() - pixmap.height() / r) * 0.5),
                           pixmap);
        return;
    }
    if (!separatorWhenDisabled_) return;
    QImage line(1, 2, QImage::Format_RGB32);
    line.setPixel(0, 0, separatorUpperColour_.rgb());
    line.setPixel(0, 1, separatorLowerColour_.rgb());
    const qreal r = devicePixelRatioF();
    const QRectF target(separatorLeftMargin_, height() * 0.5, width() - separatorLeftMargin_ - separatorRightMargin_,
                        2 * std::floor(r) / r);
    painter.drawImage(target, line);
}

void ScrollButton::enterEvent(QEvent* event) {
    QAbstractButton::enterEvent(event);
    if (!hovered_) {
        hovered_ = true;
        update();
    }
}

void ScrollButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    if (hovered_) {
        hovered_ = false;
        update();
    }
}

// Strict, so it can serve as a sort order: equal positions give false. y() is relative to the
// parent, so the result means something only for widgets with the same parent.
bool widgetIsAbove(const QWidget* a, const QWidget* b) { return a->y() < b->y(); }

}  // namespace brelka
