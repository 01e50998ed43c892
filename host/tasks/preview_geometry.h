// The geometry and progress of a preview calculation: the rectangle actually computed (widened
// to the filter's block grid when the request is small or a frequency mode is on), the cut back
// to the requested rectangle afterwards, and the progress over the temporal and spatial stages.
#pragma once

#include "engine/core/image.h"

#include <QRect>

#include <cstdint>
#include <memory>

namespace brelka {

// Requests narrower or lower than this are computed on the block grid.
inline constexpr int kSmallestPlainPreviewSide = 48;

// With a frequency mode (`frequencyMode` not 0) or a request narrower or lower than 48 pixels:
// left and top down to the block grid of `blockSize`, right and bottom up to the last pixel of
// their block, limited to the frame. Otherwise the request itself.
QRect previewCalculationRect(const QRect& request, int64_t frameWidth, int64_t frameHeight, int64_t blockSize,
                             int32_t frequencyMode);

// `image` covers `calcRect`; afterwards it covers `requestRect`. In place when the request is
// inside and each of its sides is at least nine tenths of the image's (the planes keep their
// buffers), else into a new image of the same sample type, mono flag and fourth plane. False,
// the image unchanged, when the image has no planes or does not cover the request.
bool cropPreviewToRequest(std::unique_ptr<Image>& image, const QRect& calcRect, const QRect& requestRect);

// The share p of the worker's filtering stages done, with the spatial stage's share t of the
// work: (1 - t) p in the temporal stage, (1 - t) + t p in the spatial one; 0 while nothing
// counts (no worker, a stop asked for, no filtering stage).
float previewProgress(bool counting, bool spatialStage, float p, float spatialShare);

}  // namespace brelka
