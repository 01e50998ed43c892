/*
 * Renders frames through a test host and checks which frames are checked out, what the engine
 * receives and what comes back. The engine's render job is replaced by one that logs the frame
 * numbers of its set and inverts the central frame, so each output shows which frame was filtered.
 * Frame numbers are read back from the pixels. The fixture creates instances by id and restores
 * the process-wide instance list and prepare state after each test. Further tests cover the
 * prepare request, which fills a shared frame buffer during a render, and the timing arithmetic.
 */
#include "host/instance_render.h"

#include "engine/core/image.h"
#include "engine/core/validated_settings.h"
#include "engine/profile/engine_job_thread.h"
#include "engine/profile/render/render_frame.h"
#include "host/application_services.h"
#include "host/instance_list.h"
#include "host/prepare_state.h"
#include "host/support/render_test_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace brelka {
namespace {

namespace api = platform::hostapi;
using hosttest::RenderOutcome;
using hosttest::RenderTestHost;

// ---- a stand-in for the engine's render job ---------------------------------------------

// The frame numbers of every frame set the engine was given, per filter.
struct EngineLog {
    // Renders of different instances can run at the same time, so the map is reached only under
    // this lock.
    std::mutex mutex;
    // The keys are plain addresses and a later filter may get the address of a destroyed one, so
    // the log is cleared before each test.
    std::map<const FilterInstance*, std::vector<std::vector<int32_t>>> sets;

    std::vector<std::vector<int32_t>> of(const FilterInstance* filter) {
        std::lock_guard lock(mutex);
        // The list is copied while the lock is held. A filter that was never rendered gets an
        // empty list, which the tests use to show that the engine was not called.
        return sets[filter];
    }
    void clear() {
        std::lock_guard lock(mutex);
        sets.clear();
    }
} engineLog;

// Only the first red sample is read, on a scale of 0 to 255 for all depths. It is enough to tell
// the frame number.
double redSample(const Image& image) {
    switch (image.bitDepth()) {
    case ImageBitDepth::Float: return image.planeAs<float>(0)[0];
    // 65535 / 257 is 255, so 16-bit samples land on the 8-bit scale.
    case ImageBitDepth::UInt16: return image.planeAs<uint16_t>(0)[0] / 257.0;
    default: return image.planeAs<uint8_t>(0)[0];
    }
}

// The "filter": the central frame with its colour samples inverted (255 - v).
bool invertingRender(EngineJobThread& job) {
    const RenderFrameArgs* args = job.arguments<RenderFrameArgs>();
    if (args == nullptr || args->output == nullptr) return false;
    const std::span<Image* const> frames = args->frameSet();
    std::vector<int32_t> numbers;
    // A missing or unallocated neighbour is logged as -1, which keeps its position in the set
    // visible.
    for (const Image* frame : frames) numbers.push_back(frame && frame->allocated() ? RenderTestHost::frameOf(redSample(*frame)) : -1);
    {
        // The lock covers the log entry only; the pixel work below runs outside it, so concurrent
        // renders can overlap.
        std::lock_guard lock(engineLog.mutex);
        engineLog.sets[job.instance].push_back(numbers);
    }
    // The set is symmetric around the rendered frame: five frames give index 2, a single frame
    // gives index 0.
    const Image& central = *frames[frames.size() / 2];
    Image& out = *args->output;
    // The copy brings over everything besides colour; the loop below then inverts planes 0 to 2 in
    // place, so alpha stays as it was.
    if (!out.CopyFrom(central, false)) return false;
    const int64_t n = out.width() * out.height();
    for (int p = 0; p < 3; ++p) {
        if (out.bitDepth() == ImageBitDepth::Float) {
            for (int64_t i = 0; i < n; ++i) out.planeAs<float>(p)[i] = 255.0f - out.planeAs<float>(p)[i];
        } else {
            for (int64_t i = 0; i < n; ++i) out.planeAs<uint8_t>(p)[i] = uint8_t(255 - out.planeAs<uint8_t>(p)[i]);
        }
    }
    // The samples were changed through raw plane pointers, so hashes taken before that no longer
    // describe them.
    out.InvalidateHashes();
    return true;
}

const EngineJobTable& invertingTable() {
    static const EngineJobTable table = [] {
        // Starting from the engine's own table leaves the other job kinds as they are. The table
        // is static, so the reference handed to each filter stays valid.
        EngineJobTable t = engineJobTable();
        t[size_t(EngineJobKind::RenderFrame)] = &invertingRender;
        return t;
    }();
    return table;
}

// Only processingSkipped() matters here; the remaining overrides do nothing or return empty
// defaults.
class SkippingServices final : public ApplicationServices {
public:
    void createOptions() override {}
    void startUp() override {}
    void shutDown() override {}
    void destroyOptions() override {}
    bool processingSkipped() override { return true; }
    int32_t defaultProfileMethod() override { return 0; }
    std::string defaultProfilePath() override { return {}; }
};

// ---- fixture ------------------------------------------------------------------------------

class InstanceRender : public ::testing::Test {
protected:
    void SetUp() override { engineLog.clear(); }
    void TearDown() override {
        // Instances and prepare state outlive a test because they belong to the process. A stamp
        // or buffer left behind would turn up in the next test's renders.
        for (int64_t id : ids_) instanceList().release(id);
        PrepareState& state = prepareState();
        for (auto& frame : state.frameBuffer) frame.reset();
        state.requestedStamp = kNoStamp;
        state.heldStamp = kNoStamp;
        state.prepareRenderCount = 0;
    }

    // A new instance whose profile is ready and whose engine inverts the central frame.
    PrFilterInstance& instance(int64_t id, int32_t radius, bool ready = true) {
        PrFilterInstance* created = instanceList().acquire(id);
        ids_.push_back(id);
        created->settings.temporalFilterOn = radius > 0;
        // Radius 0 switches the temporal filter off but stores a radius of 2, so those tests
        // depend on the switch and not on the stored number.
        created->settings.temporalRadius = radius > 0 ? radius : 2;
        created->profile.noiseModel.built = ready ? 1 : 0;
        created->filter->setJobTable(invertingTable());
        return *created;
    }

    static bool isInverted(const RenderTestHost& host, const RenderOutcome& out, int32_t frame) {
        const std::vector<uint8_t>& in = host.frame(frame);
        for (int32_t y = 0; y < host.height(); ++y) {
            for (int32_t x = 0; x < host.width(); ++x) {
                // Pixels are four bytes with alpha first, so bytes 1 to 3 are the colours. This
                // check is for 8-bit frames only.
                const size_t p = size_t(y * host.rowbytes() + 4 * x);
                if (out.output[p] != in[p]) return false;  // alpha kept
                for (int c = 1; c < 4; ++c) {
                    if (out.output[p + size_t(c)] != 255 - in[p + size_t(c)]) return false;
                }
            }
        }
        return true;
    }
    static bool isInput(const RenderTestHost& host, const RenderOutcome& out, int32_t frame) {
        const std::vector<uint8_t>& in = host.frame(frame);
        for (int32_t y = 0; y < host.height(); ++y) {
            const size_t row = size_t(y * host.rowbytes());
            // Only the 4 * width bytes of pixels in a row are compared; any padding up to rowbytes
            // is left out.
            if (std::memcmp(out.output.data() + row, in.data() + row, size_t(4 * host.width())) != 0) return false;
        }
        return true;
    }

    std::vector<int64_t> ids_;
};

// With a single frame in the set, the input layer that the host hands over is enough, so the host
// is not asked for others.
TEST_F(InstanceRender, RadiusZeroFiltersTheInputLayerWithoutAnyCheckout) {
    RenderTestHost host(64, 48, 10);
    PrFilterInstance& inst = instance(7001, 0);
    const RenderOutcome out = host.render(7001, 4);
    ASSERT_EQ(out.error, 0) << out.message;
    EXPECT_TRUE(host.checkouts().empty());
    EXPECT_TRUE(isInverted(host, out, 4));
    EXPECT_EQ(engineLog.of(inst.filter.get()), (std::vector<std::vector<int32_t>>{{4}}));
}

TEST_F(InstanceRender, SequentialPlaybackReadsEachFrameOnce) {
    RenderTestHost host(64, 48, 12);
    PrFilterInstance& inst = instance(7002, 2);

    RenderOutcome out = host.render(7002, 3);
    ASSERT_EQ(out.error, 0) << out.message;
    EXPECT_EQ(host.checkouts(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));  // the window, then one ahead
    EXPECT_TRUE(isInverted(host, out, 3));

    for (int32_t frame = 4; frame <= 6; ++frame) {
        host.clearCheckouts();
        out = host.render(7002, frame);
        ASSERT_EQ(out.error, 0) << out.message;
        // After frame 3 the instance holds 1 to 6. Frame 4 needs 2 to 6, which are there, and
        // fetches only 7 as the new frame ahead.
        EXPECT_EQ(host.checkouts(), (std::vector<int32_t>{frame + 3})) << "only the frame ahead, at " << frame;
        EXPECT_TRUE(isInverted(host, out, frame));
    }
    const auto sets = engineLog.of(inst.filter.get());
    ASSERT_EQ(sets.size(), 4u);
    // The set for frame 6 is 4 to 8. The frame ahead, 9, is checked out but not given to the
    // engine.
    EXPECT_EQ(sets[3], (std::vector<int32_t>{4, 5, 6, 7, 8}));
}

TEST_F(InstanceRender, ATimeJumpOrAChangedRadiusChecksOutTheWholeWindowAgain) {
    RenderTestHost host(64, 48, 20);
    PrFilterInstance& inst = instance(7003, 2);
    ASSERT_EQ(host.render(7003, 5).error, 0);

    host.clearCheckouts();
    ASSERT_EQ(host.render(7003, 11).error, 0);  // a jump forward
    EXPECT_EQ(host.checkouts(), (std::vector<int32_t>{9, 10, 11, 12, 13, 14}));

    host.clearCheckouts();
    ASSERT_EQ(host.render(7003, 11).error, 0);  // the same frame again is not the next step
    EXPECT_EQ(host.checkouts().size(), 6u);

    host.clearCheckouts();
    inst.settings.temporalRadius = 1;  // the next frame, with another radius
    // Frame 12 follows 11, so only the changed radius can cause the full fetch of 11 to 13 and 14
    // ahead.
    ASSERT_EQ(host.render(7003, 12).error, 0);
    EXPECT_EQ(host.checkouts(), (std::vector<int32_t>{11, 12, 13, 14}));
    EXPECT_EQ(engineLog.of(inst.filter.get()).back(), (std::vector<int32_t>{11, 12, 13}));
}

TEST_F(InstanceRender, OutputEqualsInputWhenTheProfileIsNotReadyOrProcessingIsSkipped) {
    RenderTestHost host(64, 48, 10);
    PrFilterInstance& notReady = instance(7004, 1, /*ready=*/false);
    RenderOutcome out = host.render(7004, 2);
    ASSERT_EQ(out.error, 0);
    EXPECT_TRUE(isInput(host, out, 2));
    EXPECT_TRUE(engineLog.of(notReady.filter.get()).empty());
    // Radius 1 makes three window frames and one ahead, fetched although nothing is filtered, so a
    // later render can continue from them.
    EXPECT_EQ(host.checkouts().size(), 4u) << "the window is still kept current";

    PrFilterInstance& ready = instance(7005, 1);
    SkippingServices skipping;
    ApplicationServices* previous = setApplicationServices(&skipping);
    out = host.render(7005, 2);
    // The previous services are put back before the ASSERT, which may leave the test early;
    // otherwise the global pointer would outlive the local object.
    setApplicationServices(previous);
    ASSERT_EQ(out.error, 0);
    EXPECT_TRUE(isInput(host, out, 2));
    EXPECT_TRUE(engineLog.of(ready.filter.get()).empty());

    out = host.render(7005, 3);  // processing again
    EXPECT_TRUE(isInverted(host, out, 3));
}

TEST_F(InstanceRender, FloatFramesComeBackFiltered) {
    RenderTestHost host(40, 30, 6, api::kPixelFormatArgbFloat);
    instance(7006, 1);
    const RenderOutcome out = host.render(7006, 2);
    ASSERT_EQ(out.error, 0) << out.message;
    const std::vector<uint8_t>& in = host.frame(2);
    double worst = 0;
    for (int32_t y = 0; y < host.height(); ++y) {
        for (int32_t x = 0; x < host.width(); ++x) {
            float src[4], dst[4];
            // The output is a byte buffer, so the floats are copied out and not read through a
            // cast pointer.
            std::memcpy(src, in.data() + y * host.rowbytes() + 16 * x, 16);
            std::memcpy(dst, out.output.data() + y * host.rowbytes() + 16 * x, 16);
            EXPECT_EQ(dst[0], src[0]);
            // The host's floats have white at 1.0 while the engine inverts against 255, so this
            // also tests the scaling both ways. The small tolerance allows for its rounding.
            for (int c = 1; c < 4; ++c) worst = std::max(worst, std::fabs(double(dst[c]) - (1.0 - src[c])));
        }
    }
    EXPECT_LT(worst, 1e-5);
}

TEST_F(InstanceRender, CheckoutFailuresCarryTheMessage) {
    RenderTestHost host(64, 48, 12);
    PrFilterInstance& inst = instance(7007, 1);
    host.setFailingCheckouts({5});

    RenderOutcome out = host.render(7007, 5);  // the central frame of the window fails
    EXPECT_EQ(out.error, api::kErrOutOfMemory);
    EXPECT_EQ(out.message, kMissingFramesText);
    // Without its central frame there is nothing to filter, so the engine is not called.
    EXPECT_TRUE(engineLog.of(inst.filter.get()).empty());

    // The window was left part old, part new: the next frame fetches all of it.
    host.setFailingCheckouts({});
    host.clearCheckouts();
    // Frame 6 would be the next step after 5, yet 5, 6 and 7 are all fetched again, with 8 ahead.
    out = host.render(7007, 6);
    ASSERT_EQ(out.error, 0);
    EXPECT_EQ(host.checkouts(), (std::vector<int32_t>{5, 6, 7, 8}));
    EXPECT_EQ(engineLog.of(inst.filter.get()).back(), (std::vector<int32_t>{5, 6, 7}));

    // The frame ahead fails: the frame is still filtered, the render answers the error, and
    // the next render fetches that slot again.
    host.setFailingCheckouts({3});
    host.clearCheckouts();
    // The window 0 to 2 is complete and only frame 3, fetched for the next render, is lost. An
    // error and a filtered output can therefore come together.
    out = host.render(7007, 1);
    EXPECT_EQ(out.error, api::kErrOutOfMemory);
    EXPECT_EQ(out.message, kMissingFramesText);
    EXPECT_TRUE(isInverted(host, out, 1));
    host.setFailingCheckouts({});
    host.clearCheckouts();
    out = host.render(7007, 2);
    ASSERT_EQ(out.error, 0);
    // Frame 2 needs 1 to 3. Frames 1 and 2 are kept, 3 is fetched again and 4 comes ahead.
    EXPECT_EQ(host.checkouts(), (std::vector<int32_t>{3, 4}));
    EXPECT_TRUE(isInverted(host, out, 2));
}

TEST_F(InstanceRender, ANeighbourDeliveredWithoutPixelsIsLeftOutOfTheSet) {
    RenderTestHost host(64, 48, 12);
    PrFilterInstance& inst = instance(7009, 1);
    host.setEmptyCheckouts({5});
    RenderOutcome out = host.render(7009, 3);  // frame 5 comes ahead, without pixels
    EXPECT_EQ(out.error, 0);
    // Unlike a failed checkout, a frame without pixels leaves the error at 0; only the message
    // tells the user.
    EXPECT_EQ(out.message, kMissingFramesText);
    EXPECT_TRUE(isInverted(host, out, 3));
    host.setEmptyCheckouts({});
    host.clearCheckouts();
    ASSERT_EQ(host.render(7009, 4).error, 0);  // its slot is fetched again
    EXPECT_EQ(host.checkouts(), (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(engineLog.of(inst.filter.get()).back(), (std::vector<int32_t>{3, 4, 5}));

    // Inside the window, the missing neighbour is a null entry of the set.
    host.setEmptyCheckouts({10});
    out = host.render(7009, 9);
    EXPECT_EQ(out.error, 0);
    EXPECT_TRUE(isInverted(host, out, 9));
    // The set keeps its three entries, so the central frame is still in the middle.
    EXPECT_EQ(engineLog.of(inst.filter.get()).back(), (std::vector<int32_t>{8, 9, -1}));
}

TEST_F(InstanceRender, AnUnregisteredPixelFormatIsRefused) {
    RenderTestHost host(16, 16, 4, api::kPixelFormatArgb16);
    instance(7008, 1);
    EXPECT_EQ(host.render(7008, 1).error, api::kErrUnrecognizedParamType);
    // The format is refused before any frame is requested from the host.
    EXPECT_TRUE(host.checkouts().empty());
}

TEST_F(InstanceRender, TwoInstancesRenderConcurrently) {
    RenderTestHost host(96, 64, 16);
    PrFilterInstance& a = instance(7010, 2);
    PrFilterInstance& b = instance(7011, 1);
    // Both threads add to this counter, and the result is checked once they have joined.
    std::atomic<int> failures{0};
    auto play = [&](int64_t id, int32_t first) {
        for (int32_t frame = first; frame < 16; ++frame) {
            const RenderOutcome out = host.render(id, frame);
            if (out.error != 0 || !isInverted(host, out, frame)) ++failures;
        }
    };
    std::thread first(play, 7010, 0);
    std::thread second(play, 7011, 3);
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);

    // Each engine saw its own windows, centred on the rendered frame (clamped at the ends).
    const auto setsA = engineLog.of(a.filter.get());
    const auto setsB = engineLog.of(b.filter.get());
    ASSERT_EQ(setsA.size(), 16u);
    // The second instance starts at frame 3 and so renders 13 frames. Its entry 4 below is frame
    // 7.
    ASSERT_EQ(setsB.size(), 13u);
    EXPECT_EQ(setsA[7], (std::vector<int32_t>{5, 6, 7, 8, 9}));
    EXPECT_EQ(setsB[4], (std::vector<int32_t>{6, 7, 8}));
    // Times before the clip repeat frame 0, so the set keeps five entries at the start as well.
    EXPECT_EQ(setsA[0], (std::vector<int32_t>{0, 0, 0, 1, 2}));
}

TEST_F(InstanceRender, FieldsKeepAWindowEach) {
    RenderTestHost host(32, 32, 10);
    PrFilterInstance& inst = instance(7012, 1);
    ASSERT_EQ(host.render(7012, 4, 0, api::kFieldUpper).error, 0);
    ASSERT_EQ(host.render(7012, 4, 0, api::kFieldLower).error, 0);
    host.clearCheckouts();
    // The next frame of each field is sequential for its own window.
    ASSERT_EQ(host.render(7012, 5, 0, api::kFieldUpper).error, 0);
    ASSERT_EQ(host.render(7012, 5, 0, api::kFieldLower).error, 0);
    // Each field already holds 3 to 6 from its first render, so frame 5 needs only 7. With one
    // shared window, the change of field would disturb this.
    EXPECT_EQ(host.checkouts(), (std::vector<int32_t>{7, 7}));
    // The first index is the parity, 0 for upper and 1 for lower, as the timing test below also
    // expects.
    EXPECT_EQ(inst.window[0][1]->field(), ImageField::Upper);
    EXPECT_EQ(inst.window[1][1]->field(), ImageField::Lower);
}

// ---- the prepare request -----------------------------------------------------------------------

class PrepareRequest : public InstanceRender {
protected:
    void SetUp() override {
        InstanceRender::SetUp();
        // The buffer entries have to exist before a request is served. The base class's TearDown
        // frees them again.
        for (auto& frame : prepareState().frameBuffer) frame = std::make_unique<ImageIO>();
    }
    static void request(PrFilterInstance& inst, double stamp) {
        PrepareState& state = prepareState();
        // The request is made of the shared stamp and the same stamp in the instance. Resetting
        // the held stamp and the count makes the next render treat it as new.
        state.requestedStamp = stamp;
        state.heldStamp = kNoStamp;
        state.prepareRenderCount = 0;
        inst.stamp = stamp;
    }
};

TEST_F(PrepareRequest, FullResolutionFloatFramesServeTheRequestAtOnce) {
    RenderTestHost host(48, 32, 30, api::kPixelFormatArgbFloat);
    PrFilterInstance& inst = instance(7020, 1);
    request(inst, 1234);
    const RenderOutcome out = host.render(7020, 12, 1234);
    ASSERT_EQ(out.error, 0) << out.message;

    PrepareState& state = prepareState();
    // Serving the request moves its stamp from requested to held and releases the instance from
    // waiting.
    EXPECT_EQ(state.requestedStamp, kNoStamp);
    EXPECT_EQ(state.heldStamp, 1234);
    EXPECT_EQ(inst.stamp, kNoStamp);
    // 15 frames around the current one, then the render's own window and frame ahead.
    std::vector<int32_t> expected;
    for (int32_t k = 5; k <= 19; ++k) expected.push_back(k);
    for (int32_t k = 11; k <= 14; ++k) expected.push_back(k);
    EXPECT_EQ(host.checkouts(), expected);
    const ImageIO& central = *state.frameBuffer[kCentralPreparedFrame];
    EXPECT_EQ(central.bitDepth(), ImageBitDepth::Float);
    EXPECT_EQ(RenderTestHost::frameOf(redSample(central)), 12);
    // The buffer reaches seven frames to each side of frame 12, so its first entry is frame 5.
    EXPECT_EQ(RenderTestHost::frameOf(redSample(*state.frameBuffer[0])), 5);
}

TEST_F(PrepareRequest, NearTheClipsEndTheWindowStaysInside) {
    RenderTestHost host(16, 16, 20, api::kPixelFormatArgbFloat);
    PrFilterInstance& inst = instance(7021, 0);
    request(inst, 55);
    // The clip has 20 frames, so the last centre with room is 20 - 6 = 14, although frame 19 is
    // rendered.
    ASSERT_EQ(host.render(7021, 19, 55).error, 0);
    // Centred as for five frames on each side: frame 14, so the buffer holds 7 .. 21 (the
    // host answers the last frame for times past the end).
    EXPECT_EQ(RenderTestHost::frameOf(redSample(*prepareState().frameBuffer[kCentralPreparedFrame])), 14);
    EXPECT_EQ(RenderTestHost::frameOf(redSample(*prepareState().frameBuffer[0])), 7);
}

TEST_F(PrepareRequest, PoorFramesAreRetriedOnTheNextThreeRendersThenAccepted) {
    // 8-bit frames and a layer smaller than the clip's size: not what a profile needs.
    RenderTestHost host(32, 24, 30);
    host.setInDataSize(64, 48);
    PrFilterInstance& inst = instance(7022, 0);
    request(inst, 77);
    PrepareState& state = prepareState();
    // The first render fills the buffer and sets the held stamp, but the request stays open
    // through four renders in the hope of better frames.
    for (int render = 0; render < 4; ++render) {
        ASSERT_EQ(host.render(7022, 10, 77).error, 0);
        EXPECT_EQ(state.requestedStamp, 77) << "render " << render;
        EXPECT_EQ(state.heldStamp, 77);
        EXPECT_EQ(inst.stamp, 77);
    }
    // Radius 0 adds no checkouts of its own, so all 15 belong to the single filling of the buffer.
    EXPECT_EQ(host.checkouts().size(), 15u) << "the buffer is filled once and kept";
    ASSERT_EQ(host.render(7022, 10, 77).error, 0);
    // The fifth render accepts the poor frames and closes the request, so the instance does not
    // wait for good.
    EXPECT_EQ(state.requestedStamp, kNoStamp);
    EXPECT_EQ(inst.stamp, kNoStamp);
    EXPECT_EQ(state.prepareRenderCount, 5);
}

TEST_F(PrepareRequest, AnInstanceWaitingForItsRequestPassesOlderFramesThrough) {
    RenderTestHost host(32, 24, 10);
    PrFilterInstance& inst = instance(7023, 1);
    request(inst, 99);
    // Stamp 98 is not the 99 the instance waits for, so the render copies its input and leaves the
    // request open.
    const RenderOutcome out = host.render(7023, 4, /*stamp=*/98);
    ASSERT_EQ(out.error, 0);
    EXPECT_TRUE(isInput(host, out, 4));
    EXPECT_TRUE(host.checkouts().empty());
    EXPECT_EQ(prepareState().requestedStamp, 99);
    EXPECT_TRUE(engineLog.of(inst.filter.get()).empty());

    // Another instance renders normally meanwhile.
    instance(7024, 1);
    // This instance has no stamp to wait for, so the same render stamp does not hold it back.
    EXPECT_TRUE(isInverted(host, host.render(7024, 4, 98), 4));
}

TEST_F(PrepareRequest, ABusyFramesLockSkipsThePreparePart) {
    RenderTestHost host(32, 24, 10);
    PrFilterInstance& inst = instance(7025, 0);
    request(inst, 5);
    std::atomic<bool> held{false}, done{false};
    // The holder lets go only after the render has returned. A render that waited for the lock
    // would therefore hang this test instead of passing slowly.
    std::thread holder([&] {
        prepareState().framesLock.enter();
        held = true;
        while (!done) std::this_thread::yield();
        prepareState().framesLock.leave();
    });
    while (!held) std::this_thread::yield();
    const RenderOutcome out = host.render(7025, 4, 5);
    // The thread is released and joined before the ASSERT, since leaving the test with a joinable
    // thread would end the program.
    done = true;
    holder.join();
    ASSERT_EQ(out.error, 0);
    EXPECT_EQ(prepareState().requestedStamp, 5) << "not served";
    EXPECT_TRUE(host.checkouts().empty());
    EXPECT_TRUE(isInverted(host, out, 4)) << "the render itself goes on";
}

// ---- timing helpers ---------------------------------------------------------------------------

TEST(RenderTiming, StepsToleranceParityAndRadius) {
    api::InData in;
    in.time_step = 2002;
    in.field = api::kFieldLower;
    UserFilterParameters settings;
    settings.temporalRadius = 3;
    RenderTiming t = renderTiming(in, ValidatedSettings(settings).effectiveTemporalRadius());
    EXPECT_EQ(t.parity, 1);
    EXPECT_EQ(t.fieldCode, 2);
    // A field render steps by twice the host's time step: 2 * 2002 = 4004. A whole frame, further
    // below, steps by 2002.
    EXPECT_EQ(t.step, 4004);
    EXPECT_EQ(t.tolerance, 40);
    EXPECT_EQ(t.radius, 3);
    in.field = api::kFieldUpper;
    settings.temporalFilterOn = 0;
    t = renderTiming(in, ValidatedSettings(settings).effectiveTemporalRadius());
    EXPECT_EQ(t.parity, 0);
    EXPECT_EQ(t.fieldCode, 1);
    // The stored radius is still 3; switching the temporal filter off is what brings it to 0.
    EXPECT_EQ(t.radius, 0);
    in.field = api::kFieldFrame;
    t = renderTiming(in, 9);
    EXPECT_EQ(t.step, 2002);
    // A radius of 9 is cut to 5, the largest one used.
    EXPECT_EQ(t.radius, 5);
}

TEST(WindowCentre, ClampsInsideTheClip) {
    // Times are in steps of 100. With radius 5 the centre lies between 500 and the duration less
    // 600, so 1900 of 2000 becomes 1400. A clip of 900 has nine frames, whose middle one starts at
    // 400.
    struct Case {
        int64_t time, duration, radius;
        int64_t centre;
        bool outside;
    } cases[] = {
        {500, 2000, 5, 500, false},    // room on both sides
        {100, 2000, 5, 500, false},    // near the start
        {1900, 2000, 5, 1400, false},  // near the end: 2000 - 6 steps
        {2500, 2000, 5, 500, true},    // outside counts as the start
        {-300, 2000, 5, 500, true},
        {300, 1100, 5, 500, false},    // a clip no longer than the window: its middle frame
        {300, 900, 5, 400, false},
    };
    for (const Case& c : cases) {
        // The flag starts as the opposite of the expected value, so the function has to set it in
        // both cases.
        bool outside = !c.outside;
        EXPECT_EQ(windowCentre(c.time, 0, c.duration, c.radius, 100, outside), c.centre) << c.time << "/" << c.duration;
        EXPECT_EQ(outside, c.outside) << c.time;
    }
}

}  // namespace
}  // namespace brelka
