// Small free helpers of the interface: font sizing, break points in long words, brush
// colours, custom event types, level-icon names, separator tidying and size fitting.
#pragma once

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>

class QBrush;
class QWidget;

namespace brelka {

// The icon folders for a device pixel ratio of 1 and for a ratio above 1.
inline constexpr char kSmallIconFolder[] = ":/icons/small/";
inline constexpr char kLargeIconFolder[] = ":/icons/large/";

// The font with its size changed by `delta`: the point size (at least 0.1) when the font
// has one, otherwise the pixel size (at least 1).
QFont adjustFontSize(const QFont& font, int delta);

// The text with zero-width spaces inserted into runs of more than `limit` characters
// without a space, line feed, hyphen or tab, so that a label can wrap them.
QString insertBreakPoints(const QString& text, int limit);

// The mean colour of a texture brush's pixels (rounded; invalid for an empty texture);
// the colour of any other brush.
QColor brushColour(const QBrush& brush);

// Sets `type` to a new custom event type of the toolkit when it is still 0.
void registerEventTypeOnce(int& type);

// The file name of a level icon: the base, a suffix and ".png". The suffix is "_hole" for
// -1, "_hole_start" for -2, "00" for 1 and otherwise the level 15 - round(15 v) of the
// value clamped to [0, 1] in two digits; -3 gives an empty name.
QString levelIconName(const QString& base, float value);

// Hides the separators among the widget's actions that would stand at the start, at the
// end or next to another shown separator, and shows the others.
void tidySeparators(QWidget* widget);

// The largest size with the wanted size's proportions within the smaller of the two sizes
// in each direction; an empty wanted size gives an empty size.
QSize fitSize(const QSize& available, const QSize& wanted);

}  // namespace brelka
