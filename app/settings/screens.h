// Screen queries and window centring used by the window-geometry storage and the dialogs.
// Screen indices are positions in the toolkit's screen list.
#pragma once

class QPoint;
class QWidget;

namespace brelka {

// The index of the first screen whose geometry contains the global point; -1 when none.
int screenIndexAt(const QPoint& globalPoint);
// 0 for no widget; otherwise screenIndexAt of the centre of the widget's rectangle in global
// coordinates (the rounded midpoints of its left and right and of its top and bottom edges).
int screenIndexOfWidget(const QWidget* widget);
// Moves the widget so that it is centred in the available area of the screen; a negative
// (or unknown) index means the primary screen. Without any screen nothing moves.
void centreOnScreen(QWidget* widget, int screenIndex);

}  // namespace brelka
