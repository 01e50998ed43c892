// The item-data roles of the frame-thumbnail strip, shared by its model and its delegate.
#pragma once

#include <Qt>

namespace brelka {

enum FrameThumbRole : int {
    // bool: the host provided the frame (a valid frame with content).
    kFrameProvidedRole = Qt::UserRole + 0,
    // The thumbnail Image as a pointer value; null when there is none.
    kThumbImageRole = Qt::UserRole + 1,
    // int: 1 thumbnail ready, 0 frame without a thumbnail yet, 2 no frame (failed).
    kThumbStateRole = Qt::UserRole + 2,
    // QSize: the thumbnail size in device-independent pixels.
    kThumbSizeRole = Qt::UserRole + 3,
    // double: the device pixel ratio of the thumbnails.
    kThumbPixelRatioRole = Qt::UserRole + 4,
    // bool: the row shows the current frame.
    kCurrentFrameRole = Qt::UserRole + 5,
    // bool: the row lies within the temporal filter's radius of the current frame.
    kWithinRadiusRole = Qt::UserRole + 6,
    // int: repeat mark, 1 almost exact copy, 2 exact copy of an earlier frame.
    kRepeatMarkRole = Qt::UserRole + 7,
    // int: the frame analysis value times 100.
    kAnalysisValueRole = Qt::UserRole + 8,
};

}  // namespace brelka
