// The component images of the viewer computed on a worker thread: the engine's bands and
// enhanced channels in the destination's planes with their display levels, and the start,
// stop and destruction protocol.
#include "host/tasks/freq_image.h"

#include "host/tasks/support/task_frames.h"

#include "engine/core/image_with_levels.h"
#include "engine/profile/building/noise_images.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/files/default_filter_settings.h"
#include "engine/runtime/thread_counts.h"
#include "tools/uiauto/ui_automation.h"

#include <QMetaType>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace brelka {
namespace {

// The engine's own noise images of the frame, with the profile and settings of a FreqImage.
struct DirectImages {
    // The engine's images by channel; the levels are indexed by plane of the destination.
    Image y, cr, cb;
    float low[3] = {}, high[3] = {};
};

// Repeats the calculation without the worker thread, on a copy of the object's profile and with
// the default settings. channel (0 Y, 1 Cr, 2 Cb) matters only for the bands; the enhanced case
// measures all three channels at once.
void directImages(const FreqImage& freq, const Image& frame, bool enhanced, int channel, DirectImages& out) {
    DeviceNoiseProfile profile = freq.profile();
    const UserFilterParameters settings = defaultFilterSettings().settings;
    FilterInstance instance;
    instance.setProfile(&profile);
    instance.setSettings(&settings);
    // The engine takes Cb before Cr, while the destination's planes and the arrays in these tests
    // have Cr before Cb.
    EXPECT_EQ(buildNoiseImages(instance, frame, &out.y, &out.cb, &out.cr, enhanced, 0), 1);
    if (enhanced) {
        Image combined;
        // Puts the first plane of each channel into one image, so that the levels come out in the
        // destination's order Y, Cr, Cb.
        EXPECT_TRUE(combined.AttachPlanes(out.y.plane(0), out.cr.plane(0), out.cb.plane(0), nullptr, out.y.width(),
                                          out.y.height(), ImageBitDepth::Float, false));
        noiseImageRanges(instance.stageHandle(), combined, out.low, out.high, true);
    } else {
        const Image* images[3] = {&out.y, &out.cr, &out.cb};
        noiseImageRanges(instance.stageHandle(), *images[channel], out.low, out.high, false);
    }
}

// Compares exactly, without a tolerance, and also fails on values that are not finite, so equal
// infinities do not pass. The size comes from a; b must have at least as many samples.
bool samePlane(const Image& a, int planeA, const Image& b, int planeB) {
    const int64_t n = a.width() * a.height();
    const float* pa = a.planeAs<float>(planeA);
    const float* pb = b.planeAs<float>(planeB);
    for (int64_t i = 0; i < n; ++i)
        if (!(pa[i] == pb[i]) || !std::isfinite(pa[i])) return false;
    return true;
}

// False may mean a refused start, no signal within 120 seconds or a calculation that reported
// failure.
bool runToEnd(FreqImage& freq, const Image& source, ImageWithLevels& destination, FreqImage::Mode mode) {
    // Connected before the start, so that the signal cannot be missed.
    QSignalSpy finished(&freq, &FreqImage::calculationFinished);
    if (!freq.startCalculation(source, destination, mode, 0)) return false;
    if (!uiauto::waitFor([&] { return finished.count() == 1; }, 120000)) return false;
    return finished.at(0).at(0).toBool();
}

// The frames are made once per suite. FreqImageProtocol inherits both suite functions and so makes
// its own set after this suite has released the first.
class FreqImageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { frames_ = std::make_unique<test::TaskFrames>(); }
    static void TearDownTestSuite() { frames_.reset(); }
    static const Image& frame() { return *frames_->frames[ZkTask::kCentralFrame]; }
    static std::unique_ptr<test::TaskFrames> frames_;
};
std::unique_ptr<test::TaskFrames> FreqImageTest::frames_;

TEST_F(FreqImageTest, TheEnumerationsAreRegisteredByName) {
    FreqImage freq;
    // QMetaType::type answers 0 for a name that is not registered.
    EXPECT_NE(QMetaType::type("FreqImage::Channel"), 0);
    EXPECT_NE(QMetaType::type("FreqImage::Frequency"), 0);
    EXPECT_NE(QMetaType::type("FreqImage::Mode"), 0);
    EXPECT_EQ(sizeof(FreqImage::Mode), 4u);
    // The decomposition needs a noise model: the profile has one.
    EXPECT_EQ(freq.profile().noiseModel.built, 1);
}

TEST_F(FreqImageTest, BandsOfEachChannelAreTheEnginesComponents) {
    FreqImage freq;
    const FreqImage::Mode modes[] = {FreqImage::ModeYFreq, FreqImage::ModeCrFreq, FreqImage::ModeCbFreq};
    for (int channel = 0; channel < 3; ++channel) {
        SCOPED_TRACE(channel);
        ImageWithLevels image;
        ASSERT_TRUE(runToEnd(freq, frame(), image, modes[channel]));
        ASSERT_EQ(image.width(), frame().width());
        ASSERT_EQ(image.height(), frame().height());
        ASSERT_EQ(image.bitDepth(), ImageBitDepth::Float);
        ASSERT_FALSE(image.mono());
        DirectImages direct;
        directImages(freq, frame(), false, channel, direct);
        const Image* engine[3] = {&direct.y, &direct.cr, &direct.cb};
        for (int band = 0; band < 3; ++band) {
            EXPECT_TRUE(samePlane(image, band, *engine[channel], band)) << "band " << band;
            EXPECT_EQ(image.lowLevels[band], direct.low[band]);
            EXPECT_EQ(image.highLevels[band], direct.high[band]);
            // Besides matching the engine, the two levels must lie at least 2 apart, so a
            // collapsed range fails even if both sides agree on it.
            EXPECT_GE(image.highLevels[band] - image.lowLevels[band], 2.0f);
        }
    }
}

// Noise in the red channel only: the red-difference channel Cr carries more of it than the
// blue-difference channel Cb, so the outputs are matched to the channels by name.
TEST_F(FreqImageTest, CrIsTheRedDifferenceChannel) {
    Image red;
    ASSERT_TRUE(red.Allocate(160, 120, ImageBitDepth::Float, false));
    uint32_t seed = 7;
    for (int p = 0; p < 3; ++p) {
        float* samples = red.planeAs<float>(p);
        for (int64_t i = 0; i < 160 * 120; ++i) {
            // A fixed seed and a simple generator give the same noise on each run. It steps
            // through all three planes, though only plane 0 uses its values.
            seed = seed * 1664525u + 1013904223u;
            // The top byte less 128 runs from -128 to 127, so red varies from 0.4 to about 0.6
            // while green and blue stay at 0.5.
            samples[i] = 0.5f + (p == 0 ? float(int(seed >> 24) - 128) / 1280.0f : 0.0f);
        }
    }
    // The samples were written through raw pointers, so this has to follow the last write.
    red.InvalidateHashes();
    FreqImage freq;
    double energy[2] = {};
    const FreqImage::Mode modes[2] = {FreqImage::ModeCrFreq, FreqImage::ModeCbFreq};
    for (int k = 0; k < 2; ++k) {
        ImageWithLevels image;
        ASSERT_TRUE(runToEnd(freq, red, image, modes[k]));
        const float* high = image.planeAs<float>(0);
        // Sums the squares of the first band, a measure of how much noise the channel took up.
        for (int64_t i = 0; i < 160 * 120; ++i) energy[k] += double(high[i]) * high[i];
    }
    // With the two channels swapped the ratio would turn round and fall below 1; the factor 1.5
    // also rejects channels that are nearly equal.
    EXPECT_GT(energy[0], 1.5 * energy[1]) << "Cr " << energy[0] << ", Cb " << energy[1];
}

TEST_F(FreqImageTest, EnhancedChannelsComeInTheOrderYCrCbThroughThePlaneViews) {
    FreqImage freq;
    ImageWithLevels image;
    ASSERT_TRUE(runToEnd(freq, frame(), image, FreqImage::ModeYCrCbEnhanced));
    EXPECT_FALSE(image.externalPlanes()) << "the destination owns its samples";
    DirectImages direct;
    directImages(freq, frame(), true, 0, direct);
    // Each enhanced channel is plane 0 of its own engine image but a separate plane of the
    // destination.
    EXPECT_TRUE(samePlane(image, 0, direct.y, 0));
    EXPECT_TRUE(samePlane(image, 1, direct.cr, 0));
    EXPECT_TRUE(samePlane(image, 2, direct.cb, 0));
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(image.lowLevels[p], direct.low[p]) << p;
        EXPECT_EQ(image.highLevels[p], direct.high[p]) << p;
    }
}

TEST_F(FreqImageTest, OneWorkerThreadGivesTheSameImages) {
    FreqImage freq;
    for (const FreqImage::Mode mode : {FreqImage::ModeCrFreq, FreqImage::ModeYCrCbEnhanced}) {
        SCOPED_TRACE(int(mode));
        ImageWithLevels all, one;
        ASSERT_TRUE(runToEnd(freq, frame(), all, mode));
        const int64_t threads = filterThreads();
        setFilterThreads(1);
        // The result is kept and checked only after the thread count is restored: a failed ASSERT
        // returns at once and would leave later tests with one thread.
        const bool ok = runToEnd(freq, frame(), one, mode);
        setFilterThreads(threads);
        ASSERT_TRUE(ok);
        for (int p = 0; p < 3; ++p) {
            EXPECT_TRUE(samePlane(all, p, one, p)) << p;
            EXPECT_EQ(all.lowLevels[p], one.lowLevels[p]);
            EXPECT_EQ(all.highLevels[p], one.highLevels[p]);
        }
    }
}

// The start and stop protocol.
enum class Step { StopIdle, StopBusyNoWait, StopBusyWait, StartWhileBusy, DestroyBusy, TooNarrow };

struct ProtocolCase {
    const char* name;
    Step step;
};

class FreqImageProtocol : public FreqImageTest, public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(FreqImageProtocol, Case) {
    // Held by pointer so that one case can destroy it during a calculation; the spies keep their
    // counts after that.
    auto freq = std::make_unique<FreqImage>();
    QSignalSpy finished(freq.get(), &FreqImage::calculationFinished);
    QSignalSpy stopped(freq.get(), &FreqImage::calculationStopped);
    ImageWithLevels image;
    switch (GetParam().step) {
        case Step::StopIdle:
            // With no worker running, the signal comes during the call, with or without waiting:
            // one after the first stop, two after the second.
            freq->stopCalculation(false);
            EXPECT_EQ(stopped.count(), 1);
            freq->stopCalculation(true);
            EXPECT_EQ(stopped.count(), 2);
            break;
        case Step::StopBusyNoWait:
            ASSERT_TRUE(freq->startCalculation(frame(), image, FreqImage::ModeYFreq, 0));
            // Only asks the worker to stop. The object stays busy, and the signal follows when the
            // worker has ended.
            freq->stopCalculation(false);
            EXPECT_EQ(stopped.count(), 0) << "nothing before the worker ends";
            EXPECT_TRUE(freq->busy());
            ASSERT_TRUE(uiauto::waitFor([&] { return !freq->busy(); }, 120000));
            EXPECT_EQ(stopped.count(), 1);
            break;
        case Step::StopBusyWait: {
            ASSERT_TRUE(freq->startCalculation(frame(), image, FreqImage::ModeYCrCbEnhanced, 0));
            // Returns with the worker ended and the signal already sent, so both checks follow
            // without waiting for events.
            freq->stopCalculation(true);
            EXPECT_EQ(stopped.count(), 1);
            EXPECT_FALSE(freq->busy());
            ImageWithLevels again;
            // The object can be used again after a stop. This run adds a finished signal to the
            // outer spy, which is why the check at the end leaves this case out.
            EXPECT_TRUE(runToEnd(*freq, frame(), again, FreqImage::ModeYFreq));
            break;
        }
        case Step::StartWhileBusy: {
            ASSERT_TRUE(freq->startCalculation(frame(), image, FreqImage::ModeYFreq, 0));
            ImageWithLevels other;
            // The refused start must leave its destination alone: no samples allocated and the
            // levels still unmeasured.
            EXPECT_FALSE(freq->startCalculation(frame(), other, FreqImage::ModeCbFreq, 0));
            EXPECT_FALSE(other.allocated());
            EXPECT_EQ(other.lowLevels[0], ImageWithLevels::kLevelNotMeasured);
            ASSERT_TRUE(uiauto::waitFor([&] { return finished.count() == 1; }, 120000));
            EXPECT_TRUE(finished.at(0).at(0).toBool()) << "the running calculation was not disturbed";
            break;
        }
        case Step::DestroyBusy:
            ASSERT_TRUE(freq->startCalculation(frame(), image, FreqImage::ModeYFreq, 0));
            freq.reset();
            // Gives any signal still queued a chance to arrive, so that the zero counts checked
            // below mean something.
            QCoreApplication::processEvents();
            break;
        case Step::TooNarrow: {
            Image narrow;
            // One column below the limit of 48. The start is still accepted; the failure is
            // reported through the finished signal with false, and the levels stay unmeasured.
            ASSERT_TRUE(narrow.Allocate(47, 100, ImageBitDepth::Float, false));
            narrow.FillZero();
            ASSERT_TRUE(freq->startCalculation(narrow, image, FreqImage::ModeYCrCbEnhanced, 0));
            ASSERT_TRUE(uiauto::waitFor([&] { return finished.count() == 1; }, 120000));
            EXPECT_FALSE(finished.at(0).at(0).toBool());
            for (int p = 0; p < 3; ++p) {
                EXPECT_EQ(image.lowLevels[p], ImageWithLevels::kLevelNotMeasured);
                EXPECT_EQ(image.highLevels[p], ImageWithLevels::kLevelNotMeasured);
            }
            break;
        }
    }
    // The cases left out do finish a calculation: the undisturbed first one, the one that fails on
    // its source, and the new run after a waiting stop.
    if (GetParam().step != Step::StartWhileBusy && GetParam().step != Step::TooNarrow &&
        GetParam().step != Step::StopBusyWait) {
        EXPECT_EQ(finished.count(), 0) << "a stop wins over the result";
    }
    if (GetParam().step == Step::DestroyBusy) {
        EXPECT_EQ(stopped.count(), 0);
    }
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
const ProtocolCase kProtocolCases[] = {
    {"StopWithoutWaitWhileIdleSignalsAtOnce", Step::StopIdle},
    {"StopWithoutWaitWhileBusySignalsWhenTheWorkerEnds", Step::StopBusyNoWait},
    {"StopWithWaitReturnsAfterTheSignalAndAStartFollows", Step::StopBusyWait},
    {"AStartWhileBusyIsRefusedAndChangesNothing", Step::StartWhileBusy},
    {"DestroyingABusyObjectWaitsAndSignalsNothing", Step::DestroyBusy},
    {"ASourceNarrowerThan48FailsWithTheLevelsUnmeasured", Step::TooNarrow},
};

INSTANTIATE_TEST_SUITE_P(Protocol, FreqImageProtocol, ::testing::ValuesIn(kProtocolCases),
                         [](const ::testing::TestParamInfo<ProtocolCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brelka
