#pragma once

#include <cstdint>

#include <QSize>
#include <QString>

#include "host/tasks/preview_cache_memory_manager.h"

namespace brelka {

// What a preview cache budget allows: how well playback and comparison are served, the
// temporal mode the memory manager is set to, and the label the preferences show for it.
struct PreviewCacheCapacityT {
    int level = 0;  // 0 no smooth playback ... 3 best for playback and comparison
    PreviewCacheMemoryManagerT::TemporalModeT temporalMode = PreviewCacheMemoryManagerT::TemporalModeT::OneFrame;
    QString label;  // translated in the PreviewManager context
};

// The budget's level from the sizes one playback window of previews takes: frames of
// `imageSize` (with a fourth plane when `hasAlpha`), rough previews of `roughPreviewSize`
// fitted to the frame, frequency images when `freqNeeded`, and 2 x `playbackRad` + 1
// frames. Depends only on its arguments.
PreviewCacheCapacityT computeCacheCapacity(int64_t cacheSize, QSize imageSize, QSize roughPreviewSize,
                                           bool freqNeeded, bool hasAlpha, int64_t playbackRad);

}  // namespace brelka
