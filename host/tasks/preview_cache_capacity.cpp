/*
 * Rates a cache budget by estimating the bytes that one playback window of previews needs and
 * comparing the budget with growing multiples of it. The resulting level indexes a table that
 * supplies the temporal mode and the label.
 */
#include "host/tasks/preview_cache_capacity.h"

#include <QCoreApplication>

#include "ui/common/utilities.h"

namespace brelka {

namespace {

struct LevelRowT {
    const char* label;
    PreviewCacheMemoryManagerT::TemporalModeT temporalMode;
};

// Indexed by level, so the rows must stay in ascending order, one for each value from 0 to 3.
constexpr LevelRowT kLevels[] = {
    {QT_TRANSLATE_NOOP("PreviewManager", "No smooth playback"), PreviewCacheMemoryManagerT::TemporalModeT::OneFrame},
    {QT_TRANSLATE_NOOP("PreviewManager", "Minimum for smooth playback"),
     PreviewCacheMemoryManagerT::TemporalModeT::OneFrame},
    {QT_TRANSLATE_NOOP("PreviewManager", "Good for playback and comparison"),
     PreviewCacheMemoryManagerT::TemporalModeT::PlaybackWindow},
    {QT_TRANSLATE_NOOP("PreviewManager", "Best for playback and comparison"),
     PreviewCacheMemoryManagerT::TemporalModeT::PlaybackWindow},
};

}  // namespace

PreviewCacheCapacityT computeCacheCapacity(int64_t cacheSize, QSize imageSize, QSize roughPreviewSize,
                                           bool freqNeeded, bool hasAlpha, int64_t playbackRad) {
    // Widened before multiplying, so that the pixel count is not computed in 32 bits.
    const int64_t n = int64_t(imageSize.width()) * imageSize.height();
    const int64_t p = (3 + (hasAlpha ? 1 : 0)) * 4 * n;
    const QSize rough = fitSize(roughPreviewSize, imageSize);
    const int64_t r = int64_t(rough.width()) * rough.height();
    const int64_t f = freqNeeded ? 12 * n : 0;
    // A radius of 2 gives 5 frames: the middle one and two on each side.
    const int64_t w = 2 * playbackRad + 1;

    // B: one frame's working set plus a playback window of temporal results; M: one more
    // preview; D: one more window of temporal results for comparison.
    const int64_t b = p + 24 * n + (3 * r + n + p + 2 * f + 520) * w + 3 * r + 520;
    const int64_t m = p + 4 * n + 512;
    const int64_t d = (3 * r + n + p + f + 520) * w;

    int level = 0;
    if (cacheSize >= b + m) {
        level = 1;
        if (cacheSize >= b + w * m && d > 0) {
            // The budget check above keeps the dividend from being negative, so q is at least 1. A
            // remainder of exactly d gives q = 2 and level 2; 3 * d gives q = 4 and level 3.
            const int64_t q = (cacheSize - (b + w * m)) / d + 1;
            if (q >= 4)
                level = 3;
            else if (q >= 2)
                level = 2;
        }
    }

    PreviewCacheCapacityT result;
    result.level = level;
    result.temporalMode = kLevels[level].temporalMode;
    // The table literals are only marked for translation; the lookup happens here on each call,
    // under the same context name as the marks.
    result.label = QCoreApplication::translate("PreviewManager", kLevels[level].label);
    return result;
}

}  // namespace brelka
