/*
 * Passes a frame's paint, press and resize events on as signals, choosing for each whether QFrame
 * acts first.
 */
#include "ui/editor/viewer_frame.h"

#include <QMouseEvent>

namespace brelka {

ViewerFrame::ViewerFrame(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Sunken);
}

void ViewerFrame::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    emit painted(this);
}

void ViewerFrame::mousePressEvent(QMouseEvent* event) {
    bool handled = false;
    // `handled` travels by reference, so only receivers called before emit returns can claim the
    // press.
    emit mousePressed(this, event, handled);
    if (handled) {
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void ViewerFrame::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    emit resized();
}

}  // namespace brelka
