// The processing worker thread: its jobs on generated frames (area search outcomes, builds,
// fine-tunes, filtering, previews, frequency images), stops, progress, the processing lock
// and the end of a thread through waitForThread.
#include "host/tasks/zq_thread.h"

#include "engine/core/image.h"
#include "engine/profile/building/noise_images.h"
#include "engine/profile/building/profile_build.h"
#include "engine/profile/building/sample_area.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/job_costs.h"
#include "engine/profile/render/temporal_preview.h"
#include "engine/profile/support/render_scene.h"
#include "engine/profile/support/sample_frames.h"
#include "engine/runtime/locks.h"
#include "host/tasks/device_noise_profile_with_attrs.h"
#include "host/tasks/output_image.h"
#include "host/tasks/processing_lock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace brelka {
namespace {

using sample_frames::Region;

// The profile's whole record, for byte comparisons.
QByteArray bytesOf(const DeviceNoiseProfile& profile) {
    // The other attributes keep their defaults, so two results differ only where the profiles do.
    DeviceNoiseProfileWithAttrs attrs;
    attrs.profile = profile;
    return serializeProfileWithAttrs(attrs);
}

// Starts the job and runs an event loop until the thread's finished() arrived, as an owner
// does.
void runJob(ZqThread& thread, const std::function<void()>& start) {
    // The connection is made before the start and is queued, so a job that ends before exec()
    // leaves its quit waiting in the event queue. A direct quit at that moment would be lost, and
    // the loop would run on forever.
    QEventLoop loop;
    QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    start();
    loop.exec();
    // finished() is emitted shortly before the thread has really ended. Waiting here lets callers
    // read results and destroy the thread object at once.
    thread.wait();
}

// A profile built from a flat sample of sigma 4.
DeviceNoiseProfile builtProfile(float sigma = 4.0f) {
    DeviceNoiseProfile profile;
    // The instance holds pointers to the local profile and the settings, which is enough because
    // it ends with this function. The caller receives the profile by value.
    FilterInstance instance;
    instance.setProfile(&profile);
    const UserFilterParameters& settings = factoryDefaultSettings();
    instance.setSettings(&settings);
    Image sample;
    sample_frames::flatNoiseImage(sample, 128, 128, 120.0f, sigma, 31, ImageBitDepth::UInt8);
    // A non-fatal check, since the fatal ones of GoogleTest return without a value and can't be
    // used in a function that returns one.
    EXPECT_EQ(buildProfile(instance, sample, true), 1);
    return profile;
}

// With the temporal filter off, a job needs just the one frame it is given.
UserFilterParameters spatialSettings() {
    UserFilterParameters settings = factoryDefaultSettings();
    settings.temporalFilterOn = 0;
    return settings;
}

// The frames of the area-search fixtures, by the code the search answers for them.
void searchFrame(Image& frame, int code) {
    switch (code) {
        case UniformAreaTooSmall: {
            // Two clipped channels leave no usable area at all, so the answer is "too small". The
            // fixture with a single clipped channel differs from this one in that alone, and still
            // yields an area.
            Region twoClipped{0, 0, 360, 300, 120.0f, 4.0f};
            twoClipped.clipped[0] = twoClipped.clipped[1] = true;
            sample_frames::fillImage(frame, 360, 300, ImageBitDepth::UInt8, {twoClipped}, 6);
            break;
        }
        // An even but small frame: an area is found, below the size the search would like.
        case UniformAreaSmall: sample_frames::flatNoiseImage(frame, 120, 120, 100.0f, 5.0f, 3, ImageBitDepth::UInt16); break;
        case UniformAreaNotUniform: {
            const Region textured{0, 0, 320, 240, 100.0f, 3.0f, 50.0f};
            sample_frames::fillImage(frame, 320, 240, ImageBitDepth::Float, {textured}, 8);
            break;
        }
        case UniformAreaClipped: {
            Region oneClipped{0, 0, 360, 300, 120.0f, 4.0f};
            oneClipped.clipped[2] = true;
            sample_frames::fillImage(frame, 360, 300, ImageBitDepth::UInt8, {oneClipped}, 6);
            break;
        }
        // Serves UniformAreaFound: even noise on a frame large enough for a full area.
        default: sample_frames::flatNoiseImage(frame, 200, 150, 100.0f, 5.0f, 3, ImageBitDepth::UInt8); break;
    }
}

// A thread whose engine calls see a stop once `when` answers true (the stop of a user who
// presses Stop at that moment, without the timing).
class StoppingThread : public ZqThread {
public:
    // No instance is passed on, so the engine that the predicate watches through instance() is the
    // thread's own.
    StoppingThread(const DeviceNoiseProfile& profile, const UserFilterParameters& settings,
                   std::function<bool(StoppingThread&)> when)
        : ZqThread(profile, settings), when_(std::move(when)) {}
    // The worker's polls for a stop end up here, so the predicate runs in the worker while the job
    // is going on, and this object must outlive the job. A real stop request is looked at first
    // and skips the predicate. The const_cast is needed because the function is const while the
    // predicate takes a plain reference; the objects themselves are not const.
    bool terminationRequested() const override {
        return ZqThread::terminationRequested() || when_(const_cast<StoppingThread&>(*this));
    }

private:
    std::function<bool(StoppingThread&)> when_;
};

TEST(ZqThread, AStopBeforeTheBodyStartsCallsNothing) {
    const DeviceNoiseProfile profile = builtProfile();
    const UserFilterParameters settings = spatialSettings();
    FilterInstance instance;
    // An odd value as a marker: a body that started and reported its progress would replace it.
    instance.setProgress(0.37f);
    Image frame;
    searchFrame(frame, UniformAreaFound);
    for (const int kind : {1, 6, 8}) {
        SCOPED_TRACE(kind);
        ZqThread thread(profile, settings, nullptr, &instance);
        EXPECT_FALSE(instance.busy()) << "the thread clears the engine's busy flag";
        const QByteArray before = bytesOf(thread.profile());
        // The stop is requested before the start, so the worker finds it before doing any work.
        thread.requestStop();
        EXPECT_FALSE(instance.cancelLatched()) << "the engine is told only once the body runs";
        runJob(thread, [&] {
            if (kind == 1) thread.startFilterOutput(true, &frame, nullptr, 0, true, true, false, 0);
            if (kind == 6) thread.startAutoFineTune(&frame);
            if (kind == 8) thread.startAutoProfile(&frame, 0, 0, nullptr);
        });
        EXPECT_FALSE(thread.result());
        EXPECT_EQ(bytesOf(thread.profile()), before);
        EXPECT_EQ(instance.progress(), 0.37f);
        // The totals are set up by a running body, so 0 shows that it was left at once. The search
        // code likewise stays at its initial 0.
        EXPECT_EQ(thread.kind1Total(), 0u) << "no body ran";
        EXPECT_EQ(thread.areaSearchCode(), 0);
    }
}

TEST(ZqThread, ProfilePreparationOutcomesFollowTheSearchCode) {
    const DeviceNoiseProfile profile = builtProfile();
    const UserFilterParameters settings = spatialSettings();
    struct Case {
        const char* name;
        int frame;   // the search fixture; -1: a 63-pixel-wide frame
        // Stays 0 for the 63-pixel frame, which is turned away before a search can answer, while
        // the frame without a fitting size gets 1.
        int code;
        // For the codes 1 to 4 this is 1 << (code + 1), such as 1 << 4 = 16 for code 3. The narrow
        // frame, with code 0, shares the 4 with code 1, as both end without a profile.
        int outcome;
        bool result;
    };
    const Case cases[] = {
        {"63 pixels wide", -1, 0, 4, false},
        {"no fitting size", UniformAreaTooSmall, 1, 4, false},
        {"a small flat region", UniformAreaSmall, 2, 8, true},
        {"a non-uniform area", UniformAreaNotUniform, 3, 16, true},
        {"a clipped channel", UniformAreaClipped, 4, 32, true},
    };
    for (const Case& k : cases) {
        for (const bool all : {true, false}) {
            SCOPED_TRACE(testing::Message() << k.name << (all ? " kind 1" : " kind 2"));
            if (!all && k.frame != -1) continue;  // kind 2 prepares alike: the narrow frame covers it
            Image frame;
            if (k.frame == -1)
                sample_frames::flatNoiseImage(frame, 63, 200, 100.0f, 5.0f, 3, ImageBitDepth::UInt8);
            else
                searchFrame(frame, k.frame);
            ZqThread thread(profile, settings);
            const uint64_t hashBefore = thread.profile().contentHash();
            int prepared = 0;
            // Connected without a context object, the lambda runs in the thread that emits. The
            // counter is read only after runJob() has waited for the worker, so the two don't
            // meet.
            QObject::connect(&thread, &ZqThread::finishedPreparingProfileInBG, [&] { ++prepared; });
            runJob(thread, [&] { thread.startFilterOutput(all, &frame, nullptr, 0, true, false, false, 0); });
            QCoreApplication::processEvents();
            EXPECT_EQ(thread.jobKind(), all ? ZqThread::FilterOutput : ZqThread::FilterPreview);
            EXPECT_EQ(thread.areaSearchCode(), k.code);
            EXPECT_EQ(thread.outcomeFlags(), k.outcome);
            EXPECT_EQ(thread.result(), k.result);
            // The end of the preparation is signalled once whether or not it produced a profile,
            // so a receiver must look at the result.
            EXPECT_EQ(prepared, 1);
            // Drops the stored hash, so that the comparison below is made with the present
            // contents.
            thread.profile().invalidateHash();
            EXPECT_EQ(thread.profile().contentHash() != hashBefore, k.result) << "built exactly when it succeeded";
            EXPECT_EQ(thread.area().empty(), !k.result);
            if (k.result) {
                EXPECT_GE(thread.area().x1, 0);
                // x2 and y2 are positions of pixels inside the area, so they must stay below the
                // width and the height and may not equal them.
                EXPECT_LT(thread.area().x2, frame.width());
                EXPECT_LT(thread.area().y2, frame.height());
            }
        }
    }
}

TEST(ZqThread, ACancelledSearchNeverBuilds) {
    const DeviceNoiseProfile profile = builtProfile();
    const UserFilterParameters settings = spatialSettings();
    Image frame;
    // This frame does have a suitable area, so without the stop a build would follow. That gives
    // the unchanged profile below its meaning.
    searchFrame(frame, UniformAreaFound);
    // Stops as soon as the search reported progress.
    StoppingThread thread(profile, settings, [](StoppingThread& t) { return t.instance().progress() > 0.0f; });
    const QByteArray before = bytesOf(thread.profile());
    runJob(thread, [&] { thread.startFilterOutput(true, &frame, nullptr, 0, true, true, false, 0); });
    // The cancelled search has a code of its own, so it can't be taken for one that found no area.
    EXPECT_EQ(thread.areaSearchCode(), UniformAreaCancelled);
    EXPECT_FALSE(thread.result());
    EXPECT_EQ(bytesOf(thread.profile()), before);
    EXPECT_TRUE(thread.area().empty());
}

TEST(ZqThread, AutoProfileWithoutAnAreaSucceedsWithoutABuild) {
    const DeviceNoiseProfile profile = builtProfile();
    const UserFilterParameters settings = spatialSettings();
    Image frame;
    searchFrame(frame, UniformAreaTooSmall);
    ZqThread thread(profile, settings);
    const QByteArray before = bytesOf(thread.profile());
    // The null pointer means there are no further frames to compare, so the index 7 given here is
    // the one that chosenFrameIndex() returns.
    runJob(thread, [&] { thread.startAutoProfile(&frame, 0, 7, nullptr); });
    EXPECT_TRUE(thread.result());
    EXPECT_EQ(thread.areaSearchCode(), UniformAreaTooSmall);
    // The same frame makes the output and preview jobs fail with flag 4. Here the missing area is
    // an accepted outcome with a flag of its own, and the job succeeds with the profile untouched.
    EXPECT_EQ(thread.outcomeFlags(), 1);
    EXPECT_EQ(bytesOf(thread.profile()), before);
    EXPECT_EQ(thread.chosenFrameIndex(), 7);
    EXPECT_FALSE(thread.callerFlag());
}

TEST(ZqThread, AutoProfileBuildsFromTheFrameWhereTheAreaIsNoisiest) {
    // An unbuilt profile, so the check of noiseModel.built at the end can only pass after a build
    // by this job.
    DeviceNoiseProfile empty;
    const UserFilterParameters settings = spatialSettings();
    // Eleven flat frames; frame 8 is the noisiest (1.5 times).
    std::vector<std::unique_ptr<Image>> frames;
    // Plain pointers for the job. The vector above owns the images and must outlive it.
    std::vector<const Image*> pointers;
    for (int i = 0; i < 11; ++i) {
        frames.push_back(std::make_unique<Image>());
        sample_frames::flatNoiseImage(*frames.back(), 240, 200, 100.0f, i == 8 ? 6.0f : 4.0f,
                                      static_cast<uint32_t>(40 + i), ImageBitDepth::UInt16);
        pointers.push_back(frames.back().get());
    }
    ZqThread thread(empty, settings);
    // The job starts from frame 5, the middle of the eleven, but is given all of them and has to
    // move to frame 8.
    runJob(thread, [&] { thread.startAutoProfile(pointers[5], 0, 5, pointers.data()); });
    EXPECT_TRUE(thread.severalFramesDiffer());
    EXPECT_TRUE(thread.callerFlag());
    ASSERT_TRUE(thread.result());
    EXPECT_EQ(thread.chosenFrameIndex(), 8);
    // 0x39 is 32 + 16 + 8 + 1, so one of these flags must be set. The 4 of a failed preparation is
    // not part of the mask and wouldn't satisfy the check.
    EXPECT_NE(thread.outcomeFlags() & 0x39, 0);
    EXPECT_FALSE(thread.area().empty());
    EXPECT_EQ(thread.profile().noiseModel.built, 1);
}

TEST(ZqThread, BuildJobsBuildOrLeaveTheProfileAsItWas) {
    // Built from noise of sigma 6, while the frame below has sigma 4, so a real build has to
    // change the bytes.
    const DeviceNoiseProfile profile = builtProfile(6.0f);
    const UserFilterParameters settings = spatialSettings();
    Image frame;
    sample_frames::flatNoiseImage(frame, 240, 200, 100.0f, 4.0f, 9, ImageBitDepth::UInt8);
    // Counting both corners, the area is 147 - 20 + 1 = 128 pixels wide and as many high.
    const ProfileArea area{20, 30, 147, 157};

    // Kind 5 on a flat noisy area.
    {
        ZqThread thread(profile, settings);
        const QByteArray before = bytesOf(thread.profile());
        runJob(thread, [&] { thread.startBuildProfile(&frame, area, 3, true, false); });
        EXPECT_TRUE(thread.result());
        EXPECT_NE(bytesOf(thread.profile()), before);
        EXPECT_EQ(thread.area(), area);
        EXPECT_EQ(thread.chosenFrameIndex(), 3);
        EXPECT_EQ(thread.progress(), 1.0f);
    }
    // An area reaching outside the frame builds nothing.
    {
        ZqThread thread(profile, settings);
        const QByteArray before = bytesOf(thread.profile());
        // The right edge at 299 lies beyond the 240-pixel frame. The area is refused as a whole
        // and not cut down to the part that fits.
        runJob(thread, [&] { thread.startBuildProfile(&frame, {200, 0, 299, 99}, 0, false, true); });
        EXPECT_FALSE(thread.result());
        EXPECT_EQ(bytesOf(thread.profile()), before);
        EXPECT_TRUE(thread.area().empty());
    }
    // Kind 7 stopped once its fine-tune stage started: the build is undone.
    {
        const uint64_t build = jobCost(JobCost::ProfileBuild, area.width(), area.height());
        const uint64_t tune = jobCost(JobCost::FineTune, frame.width(), frame.height());
        // The share of the build in the progress of this stage: costs of 1 and 3 would put its end
        // at 0.25. The integers are converted before the division, which would otherwise give 0.
        const float buildShare = static_cast<float>(static_cast<double>(build) / static_cast<double>(build + tune));
        // Reaching the build's share means that the build is complete and the fine-tune is next,
        // so at this point the profile has already been altered and must be put back.
        StoppingThread thread(profile, settings, [buildShare](StoppingThread& t) {
            return t.stageKind() == ZqThread::kProfileStage && t.kind1Progress() >= buildShare;
        });
        const QByteArray before = bytesOf(thread.profile());
        runJob(thread, [&] { thread.startBuildProfile(&frame, area, 0, false, true); });
        EXPECT_FALSE(thread.result());
        EXPECT_EQ(bytesOf(thread.profile()), before);
        EXPECT_TRUE(thread.area().empty());
    }
}

TEST(ZqThread, ProgressNeverDividesByZeroNorRunsBack) {
    UserFilterParameters settings = spatialSettings();
    settings.adaptToChangingNoise = 0;
    const DeviceNoiseProfile profile = builtProfile();
    // Kind 3 with adaptation and temporal filtering off: both stage works are 0.
    {
        Image frame, output;
        sample_frames::flatNoiseImage(frame, 64, 64, 100.0f, 5.0f, 3, ImageBitDepth::UInt8);
        Image* frames[] = {&frame};
        ZqThread thread(profile, settings);
        runJob(thread, [&] { thread.startTemporalPreview(frames, &output, nullptr, nullptr, 0, 0); });
        EXPECT_TRUE(thread.result());
        // With both totals at 0, the progress is a division of 0 by 0. It has to answer 0, as a
        // NaN would fail the comparisons below.
        EXPECT_EQ(thread.kind1Total(), 0u);
        EXPECT_EQ(thread.kind2Total(), 0u);
        EXPECT_EQ(thread.progress(), 0.0f);
        EXPECT_EQ(thread.kind1Progress(), 0.0f);
        EXPECT_EQ(thread.kind2Progress(), 0.0f);
        // A float copy of the central frame.
        ASSERT_EQ(output.bitDepth(), ImageBitDepth::Float);
        // Values go from 8 bits to float without scaling: a pixel of 200 becomes 200.0 and not a
        // fraction of 1.
        EXPECT_EQ(output.planeAs<float>(1)[77], static_cast<float>(frame.planeAs<uint8_t>(1)[77]));
    }
    // Kind 8 sampled every 10 ms.
    {
        Image frame;
        searchFrame(frame, UniformAreaFound);
        DeviceNoiseProfile empty;
        ZqThread thread(empty, settings);
        std::vector<float> samples;
        QTimer timer;
        timer.setInterval(10);
        // The timer belongs to this thread and fires while runJob() runs its event loop, so the
        // samples are added here and need no lock.
        QObject::connect(&timer, &QTimer::timeout, [&] { samples.push_back(thread.progress()); });
        timer.start();
        runJob(thread, [&] { thread.startAutoProfile(&frame, 0, 0, nullptr); });
        timer.stop();
        // One more sample after the end, so the final value is checked even if the job took less
        // time than one timer interval.
        samples.push_back(thread.progress());
        ASSERT_TRUE(thread.result());
        EXPECT_EQ(thread.kind2Progress(), 0.0f) << "no filtering stage";
        // Equal neighbours are allowed, since the progress may stand still between two ticks; only
        // a step back fails.
        for (size_t i = 1; i < samples.size(); ++i) ASSERT_GE(samples[i], samples[i - 1]) << i;
        EXPECT_NEAR(samples.back(), 1.0f, 1e-5f);
    }
}

TEST(ZqThread, FilteringStagesTakeTheProcessingLockInTurn) {
    const DeviceNoiseProfile profile = test::whiteNoiseProfile(8.0f);
    const UserFilterParameters settings = spatialSettings();
    const auto noisy = test::sceneFrame(320, 240, ImageBitDepth::UInt8, false, 0, {}, 8.0f, 7);
    Image outputs[2];
    std::vector<std::unique_ptr<ZqThread>> threads;
    for (int i = 0; i < 2; ++i) threads.push_back(std::make_unique<ZqThread>(profile, settings));
    bool together = false;
    int finished = 0;
    QEventLoop loop;
    QTimer timer;
    timer.setInterval(1);
    // Looks at both threads every millisecond while the loop runs, and keeps the answer once they
    // were seen holding the lock together.
    QObject::connect(&timer, &QTimer::timeout, [&] { together = together || (threads[0]->lockHeld() && threads[1]->lockHeld()); });
    for (int i = 0; i < 2; ++i) {
        QObject::connect(threads[static_cast<size_t>(i)].get(), &QThread::finished, &loop, [&] {
            // The queued connection to the loop brings both endings into this thread one after the
            // other, so a plain counter will do.
            if (++finished == 2) loop.quit();
        }, Qt::QueuedConnection);
        FramePreviewJob job;
        job.source = noisy.get();
        job.output = &outputs[i];
        job.outputDepth = 0;
        threads[static_cast<size_t>(i)]->startFilterPreview(job);
    }
    timer.start();
    loop.exec();
    for (auto& t : threads) {
        t->wait();
        EXPECT_TRUE(t->result());
    }
    EXPECT_FALSE(together);
    EXPECT_TRUE(processingLock().isFree());

    // With the lock held elsewhere, a time-out of 0 runs the stage without it.
    CriticalSection& lock = processingLock();
    // Taken by the test's own thread and released only after runJob() returns. A job that waited
    // for the lock without limit would therefore never finish.
    lock.enter();
    ZqThread thread(profile, settings);
    FramePreviewJob job;
    job.source = noisy.get();
    job.output = &outputs[0];
    job.outputDepth = 0;
    job.lockTimeoutMs = 0;
    runJob(thread, [&] { thread.startFilterPreview(job); });
    EXPECT_TRUE(thread.result()) << "it ran while this thread held the lock";
    // The worker ran without the lock, so it must not release it either: this thread still owns
    // it.
    EXPECT_TRUE(lock.isOwnedByCaller());
    lock.leave();
    EXPECT_TRUE(lock.isFree());
}

TEST(ZqThread, PreviewJobsGiveWhatTheEngineGives) {
    const DeviceNoiseProfile profile = test::whiteNoiseProfile(8.0f);
    UserFilterParameters settings = factoryDefaultSettings();
    settings.temporalFilterOn = 1;
    settings.temporalRadius = 2;
    settings.adaptToChangingNoise = 0;
    std::vector<std::unique_ptr<Image>> owned;
    std::vector<Image*> frames;
    // A radius of 2 takes two neighbours on each side, five frames in all, with the frame to be
    // filtered at index 2.
    for (int t = -2; t <= 2; ++t) {
        owned.push_back(test::sceneFrame(160, 120, ImageBitDepth::UInt8, false, t, {}, 8.0f, 7));
        frames.push_back(owned.back().get());
    }
    // The same scene at time 0 without noise, as the reference for the quality comparisons.
    const auto clean = test::sceneFrame(160, 120, ImageBitDepth::UInt8, false, 0, {}, 0.0f, 7);

    // Kind 3 equals the temporal preview called directly.
    Image viaThread, direct;
    std::vector<float> weightsThread(160 * 120), weightsDirect(160 * 120);
    {
        ZqThread thread(profile, settings);
        runJob(thread, [&] { thread.startTemporalPreview(frames, &viaThread, weightsThread.data(), nullptr, 0, 0); });
        ASSERT_TRUE(thread.result());
        EXPECT_GT(thread.kind2Total(), 0u);
    }
    {
        // The direct call works on copies, so it can't change the profile and the settings that
        // the later jobs use.
        DeviceNoiseProfile copy = profile;
        UserFilterParameters s = settings;
        FilterInstance instance;
        instance.setProfile(&copy);
        instance.setSettings(&s);
        ASSERT_TRUE(renderTemporalPreview(instance, frames, direct, weightsDirect.data(), nullptr, nullptr));
    }
    // Fatal, because the byte comparison below reads as many bytes from one image as the other one
    // has.
    ASSERT_EQ(viaThread.width(), direct.width());
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(std::memcmp(viaThread.plane(p), direct.plane(p), static_cast<size_t>(direct.planeBytes())), 0) << p;
    EXPECT_EQ(weightsThread, weightsDirect);

    // Kind 2 on the frame set beats its input.
    Image filtered;
    {
        ZqThread thread(profile, settings);
        FramePreviewJob job;
        job.source = frames[2];
        job.output = &filtered;
        // With the temporal filter on, the neighbours are part of the input, while source names
        // the one frame to be filtered.
        job.frames = frames;
        job.outputDepth = 0;
        runJob(thread, [&] { thread.startFilterPreview(job); });
        ASSERT_TRUE(thread.result());
    }
    // Asks for a gain of at least 1 dB over the noisy frame rather than for exact pixels.
    EXPECT_GT(test::psnr(filtered, *clean), test::psnr(*frames[2], *clean) + 1.0);

    // Kind 1 renders into the output object.
    OutputImage output;
    {
        UserFilterParameters spatial = spatialSettings();
        ZqThread thread(profile, spatial);
        runJob(thread, [&] { thread.startFilterOutput(true, frames[2], &output, 0, false, false, true, 0); });
        ASSERT_TRUE(thread.result());
        // Delivers what the job left queued for this thread before the output object is read.
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(output.hasImage());
    EXPECT_GT(test::psnr(output.image(), *clean), test::psnr(*frames[2], *clean) + 1.0);
}

TEST(ZqThread, FrequencyImagesGoByChannelAndAFailedDecompositionLeavesTheRanges) {
    // An RGB profile and noise in the green channel only: the second component holds it.
    const DeviceNoiseProfile profile = test::whiteNoiseProfile(6.0f, 0);
    const UserFilterParameters settings = spatialSettings();
    Image frame;
    ASSERT_TRUE(frame.Allocate(96, 96, ImageBitDepth::Float, false));
    {
        Image noise;
        sample_frames::flatNoiseImage(noise, 96, 96, 120.0f, 6.0f, 5, ImageBitDepth::Float);
        for (int p = 0; p < 3; ++p)
            for (int64_t i = 0; i < 96 * 96; ++i)
                frame.planeAs<float>(p)[i] = p == 1 ? noise.planeAs<float>(1)[i] : 120.0f;
        // The planes were written directly, so hashes taken earlier would no longer describe the
        // pixels.
        frame.InvalidateHashes();
    }
    Image components[3];
    // Marker values: they show below whether the job wrote its ranges or left the arrays alone.
    float low[3] = {7, 7, 7}, high[3] = {9, 9, 9};
    {
        ZqThread thread(profile, settings);
        FrequencyImageJob job;
        job.source = &frame;
        job.components = {&components[0], &components[1], &components[2]};
        job.low = low;
        job.high = high;
        runJob(thread, [&] { thread.startFrequencyImage(job); });
        ASSERT_TRUE(thread.result());
        EXPECT_EQ(thread.kind1Total(), 0u);
        EXPECT_EQ(thread.kind1Progress(), 0.0f);
        // Unlike the temporal preview without any work, which stays at 0, this job reports 1 at
        // its end although its total is 0.
        EXPECT_EQ(thread.progress(), 1.0f);
    }
    double energy[3];
    for (int c = 0; c < 3; ++c) {
        ASSERT_TRUE(components[c].allocated()) << c;
        double sum = 0.0;
        // The mean absolute value per pixel serves as the measure of how much a component holds.
        for (int64_t i = 0; i < 96 * 96; ++i) sum += std::abs(components[c].planeAs<float>(0)[i]);
        energy[c] = sum / (96.0 * 96.0);
    }
    EXPECT_GT(energy[1], 1.0);
    // Red and blue are constant, so their components stay nearly empty. Channels mixed before the
    // decomposition would spread the green noise over the others and fail here.
    EXPECT_LT(energy[0], 0.1 * energy[1]);
    EXPECT_LT(energy[2], 0.1 * energy[1]);
    EXPECT_NE(low[0], 7.0f) << "the ranges were computed";

    // A 47 x 100 source: the decomposition refuses it, and the ranges are left as they were.
    Image narrow;
    sample_frames::flatNoiseImage(narrow, 47, 100, 120.0f, 6.0f, 5, ImageBitDepth::Float);
    float low2[3] = {7, 7, 7}, high2[3] = {9, 9, 9};
    Image narrowComponents[3];
    ZqThread thread(profile, settings);
    FrequencyImageJob job;
    job.source = &narrow;
    job.components = {&narrowComponents[0], &narrowComponents[1], &narrowComponents[2]};
    job.combine = true;
    job.low = low2;
    job.high = high2;
    runJob(thread, [&] { thread.startFrequencyImage(job); });
    EXPECT_FALSE(thread.result());
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(low2[c], 7.0f);
        EXPECT_EQ(high2[c], 9.0f);
    }
}

// The owner of a thread as the tasks are: its finish slot deletes the thread.
class Owner : public QObject {
public:
    // Turns null by itself when the thread is deleted, so the test can ask about the thread
    // without touching freed memory.
    QPointer<ZqThread> thread;
    bool finishRan = false;
    void onFinished() {
        // Recorded in the owner, because nothing in the thread can be read after the next line.
        finishRan = true;
        delete thread.data();
    }
};

TEST(ZqThread, WaitForThreadReturnsAfterTheFinishSlotDeletedTheThread) {
    const DeviceNoiseProfile profile = builtProfile();
    const UserFilterParameters settings = spatialSettings();
    Image frame;
    searchFrame(frame, UniformAreaFound);
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running);
        Owner owner;
        // Made with new because the finish slot deletes it.
        owner.thread = new ZqThread(profile, settings);
        // The slot is queued for this thread, so it runs only when events are processed here. A
        // plain wait() would end the thread but leave the slot undelivered, and it is
        // waitForThread() that has to run it.
        QObject::connect(owner.thread.data(), &QThread::finished, &owner, &Owner::onFinished, Qt::QueuedConnection);
        owner.thread->startAutoProfile(&frame, 0, 0, nullptr);
        if (!running) owner.thread->wait();  // ended on its own, its finish not yet delivered
        // The raw pointer passed here dangles once the call returns, so the checks below go
        // through the owner alone.
        waitForThread(owner.thread.data(), &owner);
        EXPECT_TRUE(owner.finishRan);
        EXPECT_TRUE(owner.thread.isNull());
    }
}

}  // namespace
}  // namespace brelka
