/*
 * Finds the screen that a point or widget is on and centres widgets on a given screen. Indexes
 * refer to the current QGuiApplication::screens() list, so they may go stale when screens change.
 */
#include "app/settings/screens.h"

#include <QGuiApplication>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace brelka {

int screenIndexAt(const QPoint& globalPoint) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i) {
        if (screens[i]->geometry().contains(globalPoint)) return i;
    }
    return -1;
}

int screenIndexOfWidget(const QWidget* widget) {
    if (widget == nullptr) return 0;
    // A window's geometry is already in global coordinates, whereas a child's is relative to its
    // parent and needs mapping.
    const QRect rect(widget->isWindow() ? widget->geometry().topLeft()
                                        : widget->mapToGlobal(QPoint(0, 0)),
                     widget->size());
    // QRect's right edge is left + width - 1: edges 0 and 99 give 49.5, rounded to 50.
    const auto midpoint = [](int a, int b) {
        return static_cast<int>(std::lround((static_cast<double>(a) + b) / 2.0));
    };
    return screenIndexAt(QPoint(midpoint(rect.left(), rect.right()),
                                midpoint(rect.top(), rect.bottom())));
}

void centreOnScreen(QWidget* widget, int screenIndex) {
    if (widget == nullptr) return;
    const QList<QScreen*> screens = QGuiApplication::screens();
    // An index out of range, such as the -1 of a failed search, selects the primary screen.
    QScreen* screen = screenIndex >= 0 && screenIndex < screens.size()
                          ? screens[screenIndex]
                          : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    const QSize size = widget->frameGeometry().size();
    widget->move(area.left() + (area.width() - size.width()) / 2,
                 area.top() + (area.height() - size.height()) / 2);
}

}  // namespace brelka
