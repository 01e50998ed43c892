// Saving and restoring window placement and size in a settings store, with screen checks.
//
// Records are blobs of 16-bit signed integers in the machine's byte order:
//   placement (10 bytes) under name + "_v2": flags, x, y, width, height
//   older placement (10 bytes) under name:   flags, x, y, width, height
//   size (6 bytes) under name:               flags, width, height
// flags is 3 when the window state is exactly "maximized", else 0; the geometry is the
// window's normal (not maximized) geometry. When restoring, flags & 3 == 1 is understood
// too (maximized on the screen of the record). A record of the wrong length is absent.
#pragma once

#include <QString>

class QSettings;
class QWidget;

namespace brelka {

bool saveWindowPlacement(QSettings& store, const QString& name, const QWidget& widget);
// Without a usable record, or when the record's centre lies on no attached screen, or with
// `centreOnly`, the widget is centred on the primary screen.
void restoreWindowPlacement(const QSettings& store, const QString& name, QWidget& widget,
                            bool centreOnly);

bool saveWindowGeometry(QSettings& store, const QString& name, const QWidget& widget);
// Without a usable record nothing changes.
void restoreWindowGeometry(const QSettings& store, const QString& name, QWidget& widget);

}  // namespace brelka
