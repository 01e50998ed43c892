// Generated frames that the scenes of the image views show.
#pragma once

#include <QRect>

#include <memory>

namespace brelka {
class Image;
}

namespace brelka::gallery {

// 360 x 270, 8 bits with alpha: horizontal and vertical ramps, a hard-edged square, a
// one-pixel checker band and a fully transparent top-right corner.
std::unique_ptr<Image> makeTestFrame();

// The frame smoothed by a 5 x 5 box and darkened a little: a stand-in for a processed copy.
std::unique_ptr<Image> makeProcessedCopy(const Image& source);

// The pixels of `rect` of an 8-bit image with alpha, as an image of their own.
std::unique_ptr<Image> crop(const Image& source, const QRect& rect);

}  // namespace brelka::gallery
