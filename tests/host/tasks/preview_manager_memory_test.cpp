// The preview manager when the frequency image cannot be allocated: the caches are purged,
// the allocation is tried once more, the failure is announced and the preview still comes.
//
// Large blocks are refused in this executable alone: the host allocation pair it installs
// fails from a size the test sets, and the system heap the engine then falls back to refuses
// the same block (malloc is replaced here, which the address sanitizer does not allow: the
// test is skipped under it).
#include "host/tasks/preview_manager.h"

#include "app/application.h"
#include "engine/core/user_filter_parameters.h"
#include "engine/runtime/allocator.h"
#include "host/tasks/support/options_scope.h"
#include "host/tasks/support/task_frames.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define BRELKA_REPLACED_MALLOC 0
#else
#define BRELKA_REPLACED_MALLOC 1
#endif

namespace {

// Blocks of this size or more are refused (0: none), at most `refusalsLeft` times.
std::atomic<size_t> refuseFrom{0};
std::atomic<int> refusalsLeft{0};
std::atomic<int> refused{0};
// The engine asks the host first and then the system heap: an attempt the host refused is
// refused by the heap too.
thread_local bool refuseFallback = false;

bool refuseAttempt(size_t size) {
    const size_t limit = refuseFrom.load(std::memory_order_relaxed);
    if (limit == 0 || size < limit || refusalsLeft.fetch_sub(1, std::memory_order_relaxed) <= 0) return false;
    refused.fetch_add(1, std::memory_order_relaxed);
    return true;
}

}  // namespace

#if BRELKA_REPLACED_MALLOC
extern "C" void* __libc_malloc(size_t size);
extern "C" void* malloc(size_t size) {
    if (refuseFallback) {
        refuseFallback = false;
        return nullptr;
    }
    return __libc_malloc(size);
}
#endif

namespace brelka {
namespace {

using test::TaskFrames;

void* hostAllocate(size_t size) {
    if (!refuseAttempt(size)) return std::malloc(size);
    refuseFallback = true;
    return nullptr;
}
void hostFree(void* block) { std::free(block); }

void runUntil(const std::function<bool()>& done) {
    QElapsedTimer guard;
    guard.start();
    QTimer tick;
    tick.start(5);
    while (!done() && guard.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_TRUE(done()) << "timed out";
}

TEST(PreviewManagerMemory, FrequencyImageThatCannotBeAllocatedPurgesRetriesAndThePreviewStillComes) {
#if !BRELKA_REPLACED_MALLOC
    GTEST_SKIP() << "malloc cannot be replaced under the address sanitizer";
#endif
    // The engine keeps the first pair it is given: installed before anything allocates.
    setHostMemoryFunctions(hostAllocate, hostFree);

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    test::OptionsScope scope(folder.path(), "preview-manager-memory");
    scope.options().maxPreviewCacheSize = int64_t{1} << 30;

    {
        TaskFrames frames;
        ZkTask task;
        task.setVideoFrames(frames.frames);
        task.currentProfile().profile = frames.profile;
        UserFilterParameters settings = factoryDefaultSettings();
        settings.temporalFilterOn = 1;
        settings.temporalRadius = 1;
        task.currentPreset().current = settings;

        PreviewManager manager;
        std::vector<std::string> events;
        int previews = 0;
        QObject::connect(&manager, &PreviewManager::freqImageChanged, [&](Int page, const ImageWithLevels* image) {
            events.push_back("freq(" + std::to_string(page) + (image != nullptr ? ",image)" : ",null)"));
        });
        QObject::connect(&manager, &PreviewManager::freqImageAllocateFailed, [&] {
            events.push_back("freqAllocateFailed");
            // From here on memory is there again, for the preview.
            refuseFrom = 0;
        });
        QObject::connect(&manager, &PreviewManager::previewImageChanged,
                         [&](const Image* preview, const Image*, const Image*, const Image*, QRect, Int) {
                             if (preview != nullptr) ++previews;
                             events.push_back(preview != nullptr ? "preview(image)" : "preview(null)");
                         });

        // A preview first, so that the caches hold entries to purge.
        manager.setPageSetup(2, 0, 0, 1);
        manager.setTask(&task);
        runUntil([&] { return manager.state() == PreviewManager::Idle; });
        ASSERT_EQ(previews, 1);
        ASSERT_GT(manager.previewCache().count, 0);
        ASSERT_GT(manager.preview().temporalCache().count, 0);

        // One float plane of the frame is 4 x 320 x 240 bytes; the frames themselves are 8-bit.
        const size_t floatPlane = size_t(frames.width() * frames.height() * 4);
        events.clear();
        previews = 0;
        refused = 0;
        refusalsLeft = 1000;
        refuseFrom = floatPlane;
        manager.setPageSetup(2, FreqImage::ModeYFreq, 0, 1);
        refuseFrom = 0;
        EXPECT_EQ(refused.load(), 2) << "allocated, purged and allocated again";
        const std::vector<std::string> failed = {"freq(0,null)", "preview(null)", "freq(1,null)", "preview(null)",
                                                 "freq(2,null)", "preview(null)", "freq(3,null)", "preview(null)",
                                                 "freqAllocateFailed"};
        ASSERT_GE(events.size(), failed.size());
        EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + long(failed.size())), failed);
        EXPECT_EQ(manager.previewCache().count + manager.freqCache().count, 0) << "purged";

        runUntil([&] { return manager.state() == PreviewManager::Idle && previews == 1; });

        // Only the first attempt refused: after the purge the frequency image is computed.
        manager.setPageSetup(2, 0, 0, 1);
        runUntil([&] { return manager.state() == PreviewManager::Idle; });
        ASSERT_GT(manager.previewCache().count, 0);
        events.clear();
        refused = 0;
        refusalsLeft = 1;
        refuseFrom = floatPlane;
        manager.setPageSetup(2, FreqImage::ModeCrFreq, 0, 1);
        refuseFrom = 0;
        EXPECT_EQ(refused.load(), 1);
        EXPECT_EQ(manager.previewCache().count, 0) << "purged";
        runUntil([&] { return manager.state() == PreviewManager::Idle; });
        EXPECT_EQ(std::count(events.begin(), events.end(), "freqAllocateFailed"), 0);
        EXPECT_EQ(std::count(events.begin(), events.end(), "freq(2,image)"), 1);
        EXPECT_EQ(events.back(), "preview(image)");
    }
}

}  // namespace
}  // namespace brelka
