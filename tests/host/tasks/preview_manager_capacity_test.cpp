// The preview cache budget's level, temporal mode and label at the boundaries of each level.
#include "host/tasks/preview_manager.h"

#include <gtest/gtest.h>

namespace brelka {
namespace {

using Mode = PreviewCacheMemoryManagerT::TemporalModeT;

constexpr QSize kFullHd(1920, 1080);
constexpr QSize kRough(640, 480);

struct Case {
    int64_t cacheSize;
    int level;
    Mode mode;
    const char* label;
};

// 1080p without alpha, rough 640 x 480 (fitted to 640 x 360), no frequency image, radius 5:
// B + M = 412,653,152, B + W x M + D = 1,048,567,992, B + W x M + 3D = 1,656,835,432.
TEST(PreviewManagerCapacity, LevelBoundariesForFullHd) {
    const Case cases[] = {
        {0, 0, Mode::OneFrame, "No smooth playback"},
        {412653151, 0, Mode::OneFrame, "No smooth playback"},
        {412653152, 1, Mode::OneFrame, "Minimum for smooth playback"},
        {744434272, 1, Mode::OneFrame, "Minimum for smooth playback"},  // q = 1
        {1048567991, 1, Mode::OneFrame, "Minimum for smooth playback"},
        {1048567992, 2, Mode::PlaybackWindow, "Good for playback and comparison"},
        {1656835431, 2, Mode::PlaybackWindow, "Good for playback and comparison"},
        {1656835432, 3, Mode::PlaybackWindow, "Best for playback and comparison"},
        {int64_t(64) << 30, 3, Mode::PlaybackWindow, "Best for playback and comparison"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cacheSize);
        const PreviewCacheCapacityT got = PreviewManager::cacheCapacity(c.cacheSize, kFullHd, kRough, false, false, 5);
        EXPECT_EQ(got.level, c.level);
        EXPECT_EQ(got.temporalMode, c.mode);
        EXPECT_EQ(got.label, QString::fromLatin1(c.label));
    }
}

// Between B + M and B + W x M the level stays at 1 although q would be below 1 there.
TEST(PreviewManagerCapacity, NeverDropsBelowMinimumOnceReached) {
    for (int64_t size = 412653152; size < 744434272; size += 33178112) {
        EXPECT_EQ(PreviewManager::cacheCapacity(size, kFullHd, kRough, false, false, 5).level, 1) << size;
    }
}

// Alpha, frequency images and a wider window all need more: at the first minimum of the
// plain case each of them gives no smooth playback.
TEST(PreviewManagerCapacity, AlphaFrequencyAndRadiusRaiseTheRequirement) {
    const int64_t minimum = 412653152;
    EXPECT_EQ(PreviewManager::cacheCapacity(minimum, kFullHd, kRough, false, false, 5).level, 1);
    EXPECT_EQ(PreviewManager::cacheCapacity(minimum, kFullHd, kRough, false, true, 5).level, 0);
    EXPECT_EQ(PreviewManager::cacheCapacity(minimum, kFullHd, kRough, true, false, 5).level, 0);
    EXPECT_EQ(PreviewManager::cacheCapacity(minimum, kFullHd, kRough, false, false, 6).level, 0);
    // A smaller window needs less: radius 0 is one frame.
    EXPECT_EQ(PreviewManager::cacheCapacity(minimum, kFullHd, kRough, false, false, 0).level, 3);
}

// The slot the preferences dialog calls answers the same as the static function.
TEST(PreviewManagerCapacity, SlotAnswersTheStaticFunction) {
    PreviewManager manager;
    PreviewCacheMemoryManagerT::TemporalModeT mode = Mode::OneFrame;
    QString label;
    manager.getCacheCapacity(1656835432, kFullHd, kRough, false, false, 5, mode, label);
    EXPECT_EQ(mode, Mode::PlaybackWindow);
    EXPECT_EQ(label, QStringLiteral("Best for playback and comparison"));
}

// An empty frame or rough size still gives a level (the fixed overheads only).
TEST(PreviewManagerCapacity, EmptySizes) {
    EXPECT_EQ(PreviewManager::cacheCapacity(0, QSize(), QSize(), false, false, 5).level, 0);
    EXPECT_EQ(PreviewManager::cacheCapacity(int64_t(1) << 20, QSize(), kRough, false, false, 5).level, 3);
}

}  // namespace
}  // namespace brelka
