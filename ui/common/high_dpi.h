// The toolkit's high-DPI settings of the application: scaling by the screens' ratios,
// high-DPI pixmaps, and fractional scale factors used as they are. Set before the
// QApplication is created. Also the thumbnail box of the frame thumbnails.
#pragma once

namespace brelka {

void setHighDpiAttributes();

// The frame thumbnails' box, 231 x 172, and the device-pixel scale they are made at: the
// largest device-pixel ratio of the attached screens, at least 2.0 (2.0 without a screen).
void thumbnailGeometry(int* width, int* height, double* ratio);

}  // namespace brelka
