// Frames read ahead of the renders and written behind them.
#include "tools/host/background_io.h"
#include "tools/host/clip.h"
#include "tools/host/host_error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>

namespace brelka::standin::test {
namespace {

// A clip of 4x4 frames that records which frames were asked for; frame `failing` cannot be
// read.
class RecordingClip final : public Clip {
public:
    explicit RecordingClip(int32_t frames, int32_t failing = -1) : frames_(frames), failing_(failing) {}

    int32_t frameCount() const override { return frames_; }
    int32_t width() const override { return 4; }
    int32_t height() const override { return 4; }
    int32_t bits() const override { return 8; }
    bool hasAlpha() const override { return false; }
    std::shared_ptr<const Frame> frame(int32_t index) const override {
        {
            std::lock_guard lock(mutex_);
            asked_.insert(index);
        }
        asked_changed_.notify_all();
        if (index == failing_) throw HostError("frame " + std::to_string(index) + " is damaged");
        return std::make_shared<const Frame>(4, 4, 8, false);
    }

    // Waits (at most a generous while) until `count` frames were asked for; the frames asked.
    std::set<int32_t> waitForAsked(size_t count) const {
        std::unique_lock lock(mutex_);
        asked_changed_.wait_for(lock, std::chrono::seconds(30), [&] { return asked_.size() >= count; });
        return asked_;
    }
    std::set<int32_t> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    int32_t frames_, failing_;
    mutable std::mutex mutex_;
    mutable std::condition_variable asked_changed_;
    mutable std::set<int32_t> asked_;
};

constexpr size_t kFrameBytes = 4 * 4 * 4;

TEST(ReadAhead, ReadsTheFramesAfterTheRenderWithinItsBudgetAndTheRange) {
    RecordingClip clip(20, 3);
    {
        ReadAhead ahead(clip, 100 * kFrameBytes);
        EXPECT_EQ(ahead.depth(), 4);  // no more than four, whatever the budget
        ahead.renderAt(0, 19);
        // Frame 0 is the render's own; a damaged frame is passed over (its render reports it).
        EXPECT_EQ(clip.waitForAsked(4), (std::set<int32_t>{1, 2, 3, 4}));
        ahead.renderAt(1, 19);
        EXPECT_EQ(clip.waitForAsked(5), (std::set<int32_t>{1, 2, 3, 4, 5}));
        // Not past the last frame of the range.
        ahead.renderAt(16, 17);
        EXPECT_EQ(clip.waitForAsked(6), (std::set<int32_t>{1, 2, 3, 4, 5, 17}));
    }
    EXPECT_EQ(clip.asked().size(), 6u);

    RecordingClip small(20);
    {
        ReadAhead ahead(small, 2 * kFrameBytes + 1);
        EXPECT_EQ(ahead.depth(), 2);
        ahead.renderAt(5, 19);
        EXPECT_EQ(small.waitForAsked(2), (std::set<int32_t>{6, 7}));
    }
    EXPECT_EQ(small.asked().size(), 2u);

    // A budget below one frame reads nothing ahead.
    RecordingClip none(20);
    {
        ReadAhead ahead(none, kFrameBytes - 1);
        EXPECT_EQ(ahead.depth(), 0);
        ahead.renderAt(0, 19);
    }
    EXPECT_TRUE(none.asked().empty());
}

TEST(WriteQueue, RunsEveryJobWithBoundedWaitingAndReportsFailures) {
    constexpr size_t kDepth = 3;
    std::mutex mutex;
    std::vector<std::string> failures;
    std::atomic<int> done{0};
    auto token = std::make_shared<int>(0);  // every job holds a copy while it waits or runs
    size_t mostHeld = 0;
    {
        WriteQueue queue(2, kDepth, [&](const std::string& why) {
            std::lock_guard lock(mutex);
            failures.push_back(why);
        });
        for (int i = 0; i < 40; ++i) {
            queue.push([i, &done, held = token] {
                // Some work, so that the queue fills.
                const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
                while (std::chrono::steady_clock::now() < until) {
                }
                if (i % 10 == 7) throw HostError("cannot write frame " + std::to_string(i));
                ++done;
            });
            mostHeld = std::max(mostHeld, size_t(token.use_count() - 1));
        }
        queue.drain();
        EXPECT_EQ(done.load(), 36);
        EXPECT_EQ(token.use_count(), 1);
        queue.push([&done] { ++done; });
    }  // the queue's end runs what is left
    EXPECT_EQ(done.load(), 37);
    EXPECT_LE(mostHeld, kDepth);
    EXPECT_GE(mostHeld, 1u);
    std::sort(failures.begin(), failures.end());
    EXPECT_EQ(failures, (std::vector<std::string>{"cannot write frame 17", "cannot write frame 27",
                                                  "cannot write frame 37", "cannot write frame 7"}));
}

}  // namespace
}  // namespace brelka::standin::test
