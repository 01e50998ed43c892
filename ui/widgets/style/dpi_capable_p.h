// The padded copy of createIcon, visible to the tests.
#pragma once

#include <QPixmap>

namespace brelka::detail {

// A transparent pixmap 1.25 times the size (rounded), the pixmap drawn unscaled in its
// centre (integer offsets), with the device pixel ratio 1.25.
QPixmap paddedCopy(const QPixmap& pixmap);

}  // namespace brelka::detail
