// The toolkit's high-DPI settings of the application: scaling by the screens' ratios,
// high-DPI pixmaps, and fractional scale factors used as they are. Set before the
// QApplication is created.
#pragma once

namespace brelka {

void setHighDpiAttributes();

}  // namespace brelka
