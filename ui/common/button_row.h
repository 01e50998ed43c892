// Sizing and arranging rows of push buttons.
#pragma once

class QAbstractButton;
class QWidget;

namespace brelka {

// The width a push button needs: the advance of its text in its own font, plus 18 without
// an icon or the icon width and 22 with one, plus 6 more unless it is a `SquareButton`.
int buttonWidth(const QAbstractButton* button);

// Raises `width` to the buttonWidth of every visible direct child button of the widget.
void maxButtonWidth(const QWidget* widget, int& width);

// Arranges the visible direct child buttons of the widget from left to right in the order
// of their x positions, each `buttonWidth` wide and 4 pixels after the previous one, and
// fixes the widget's width to the whole row, the gap after the last button included.
void layoutButtonRow(QWidget* widget, int buttonWidth);

}  // namespace brelka
