// Turns the mouse wheel over a widget (a vertical `delta` at (5, 5), no buttons) and expects
// the widget to take the event.
#pragma once

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

namespace brelka::test {

inline void wheel(QWidget* w, int delta) {
    QWheelEvent e(QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    e.ignore();
    QApplication::sendEvent(w, &e);
    EXPECT_TRUE(e.isAccepted());
}

}  // namespace brelka::test
