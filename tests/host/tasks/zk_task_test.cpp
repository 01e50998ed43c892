// The filtering task: its frames (working frame, frame windows, scan type, gamma), the
// variants with their signals, the source and the fixture of the task tests.
#include "host/tasks/zk_task.h"

#include "engine/core/support/image_file_fixtures.h"
#include "engine/profile/filter_instance.h"
#include "engine/runtime/memory_stack.h"
#include "host/tasks/support/task_frames.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace brelka {
namespace {

using test::TaskFrames;
using test::TaskFramesOptions;

// Every signal of a task, in order, by name with its arguments.
struct TaskLog {
    // The lambdas keep this log's address, so a connected log must stay where it is: a copy would
    // hold its own entries while the signals kept going to the first one.
    explicit TaskLog(ZkTask& task) {
        // Turns a flag into a digit, so that the flags of a signal read as one word: a profile
        // change with the first and last flag set is logged as "profile 1001". The lambdas capture
        // it by value, because it is a local of this constructor and they run long after it
        // returned.
        const auto b = [](bool v) { return v ? "1" : "0"; };
        QObject::connect(&task, &ZkTask::profileChanged, [=, this](ZkTask*, bool d, bool n, bool c, bool m) {
            entries.push_back(std::string("profile ") + b(d) + b(n) + b(c) + b(m));
        });
        QObject::connect(&task, &ZkTask::profileHistoryChanged, [this](ZkTask*) { entries.push_back("profileHistory"); });
        QObject::connect(&task, &ZkTask::presetChanged, [=, this](ZkTask*, bool d, bool n, bool l, bool c) {
            entries.push_back(std::string("preset ") + b(d) + b(n) + b(l) + b(c));
        });
        QObject::connect(&task, &ZkTask::presetHistoryChanged, [this](ZkTask*) { entries.push_back("presetHistory"); });
        QObject::connect(&task, &ZkTask::variantActivated, [this](ZkTask*, int from, int to) {
            entries.push_back("activated " + std::to_string(from) + " " + std::to_string(to));
        });
        QObject::connect(&task, &ZkTask::variantAdded,
                         [this](ZkTask*, int i) { entries.push_back("added " + std::to_string(i)); });
        QObject::connect(&task, &ZkTask::variantRemoved,
                         [this](ZkTask*, int i) { entries.push_back("removed " + std::to_string(i)); });
        QObject::connect(&task, &ZkTask::comparingWithVariantStarted,
                         [this](int i) { entries.push_back("compare " + std::to_string(i)); });
        QObject::connect(&task, &ZkTask::comparingWithVariantStopped, [this] { entries.push_back("compareStopped"); });
        QObject::connect(&task, &ZkTask::videoFramesChanged, [this] { entries.push_back("frames"); });
        QObject::connect(&task, &ZkTask::workingImageChanged, [this] { entries.push_back("working"); });
        QObject::connect(&task, &ZkTask::scanTypeChanged, [this] { entries.push_back("scanType"); });
        QObject::connect(&task, &ZkTask::gammaChanged, [this] { entries.push_back("gamma"); });
    }
    // Hands out the entries and leaves the list empty, so each comparison sees just the signals
    // since the last call. Called without using the result, it drops what a setup step emitted.
    std::vector<std::string> take() { return std::exchange(entries, {}); }
    std::vector<std::string> entries;
};

using Log = std::vector<std::string>;

TEST(TaskFrames, BuildInEveryVariant) {
    for (const ImageBitDepth depth : {ImageBitDepth::UInt8, ImageBitDepth::UInt16, ImageBitDepth::Float}) {
        for (const bool interlaced : {false, true}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(depth) << interlaced);
            TaskFramesOptions options;
            options.depth = depth;
            options.interlaced = interlaced;
            // The two end slots become placeholders, which are real image objects, while slot 1
            // below is a null pointer. The tests rely on this difference.
            options.placeholders = {0, 14};
            options.missing = {1};
            const TaskFrames f(options);
            EXPECT_EQ(f.frames[1], nullptr);
            // The content hash 1 is the mark of a placeholder.
            EXPECT_EQ(f.frames[0]->ContentHash(), 1u);
            EXPECT_EQ(f.frames[7]->bitDepth(), depth);
            EXPECT_NE(f.frames[6]->ContentHash(), f.frames[7]->ContentHash()) << "the scene moves";
            EXPECT_EQ(f.profile.noiseModel.built, 1);
            // The profile is tied to the central frame by that frame's hash. The linking of
            // variants to their source frames depends on this.
            EXPECT_EQ(f.profile.sourceImageHash, f.frames[7]->ContentHash());
        }
    }
}

TEST(ZkTask, AFreshTaskAndItsEmptyAnswers) {
    // The count is shared by the whole process, so the test compares it with the value before and
    // not with a fixed number.
    const int64_t before = ZkTask::taskCount();
    ZkTask task;
    EXPECT_EQ(ZkTask::taskCount(), before + 1);
    EXPECT_EQ(task.progress(), (ProgressUpdateT{nullptr, 4, 1, 0.0f}));
    EXPECT_EQ(task.currentJobKind(), 1);
    EXPECT_FALSE(task.isProfileJobRunning());
    QRect area(1, 2, 3, 4);
    EXPECT_FALSE(task.takePendingProfileArea(&area));
    // A call that answers false still overwrites the caller's rectangle, here with the null
    // rectangle that a default QRect holds.
    EXPECT_EQ(area, QRect(QPoint(0, 0), QPoint(-1, -1)));
    task.setPendingProfileArea(QRect(5, 6, 7, 8));
    EXPECT_TRUE(task.takePendingProfileArea(&area));
    EXPECT_EQ(area, QRect(5, 6, 7, 8));
    // Taking the area consumes it, so the second call finds nothing pending.
    EXPECT_FALSE(task.takePendingProfileArea(&area));
    // Without frames the name is "n/a". With frames that came from no file it is an empty string
    // instead.
    EXPECT_EQ(task.sourceName(true), QStringLiteral("n/a"));
    EXPECT_EQ(task.workingImageIndex(), 7);
    EXPECT_EQ(task.variantCount(), 1);
    EXPECT_EQ(task.currentProfile().profile.noiseModel.channelMode, 1) << "the preferences' colour space";
    EXPECT_EQ(task.startPage(), -1);
    EXPECT_EQ(task.appliedFlag(), 0);
    task.incrementUseCount();
    EXPECT_EQ(task.useCount(), 1);
    task.decrementUseCount();
    EXPECT_EQ(task.useCount(), 0);
    // Without frames nothing happens.
    task.setVideoFrames({});
    EXPECT_EQ(task.validFrameCount(), 0);
}

TEST(ZkTask, WorkingFrameAndFramesAround) {
    TaskFramesOptions options;
    options.placeholders = {3};
    options.missing = {12};
    options.buildProfile = false;
    TaskFrames f(options);
    ZkTask task;
    TaskLog log(task);
    task.setVideoFrames(f.frames);
    // Of the 15 slots, the placeholder at 3 and the null slot 12 don't count, which leaves 13.
    EXPECT_EQ(task.validFrameCount(), 13);
    EXPECT_EQ(log.take(), Log{"frames"});

    EXPECT_FALSE(task.setWorkingImageIndex(3)) << "a placeholder";
    EXPECT_FALSE(task.setWorkingImageIndex(12)) << "missing";
    EXPECT_FALSE(task.setWorkingImageIndex(15));
    EXPECT_EQ(task.workingImageIndex(), 7);
    // Choosing the index already in use answers true but emits nothing. The empty log below also
    // covers the three refusals above, which must leave the index at 7 in silence.
    EXPECT_TRUE(task.setWorkingImageIndex(7));
    EXPECT_EQ(log.take(), Log{}) << "the same index";
    ASSERT_TRUE(task.setWorkingImageIndex(1));
    EXPECT_EQ(log.take(), Log{"working"});

    // A radius of 3 needs 2 * 3 + 1 = 7 entries, and entry k stands for slot index - 3 + k. With
    // the working frame at 1, entries 0 and 1 would be slots -2 and -1, so they are null, and
    // entry 2 is slot 0.
    Image* window[7];
    bool missing = false;
    task.framesAround(window, &missing, 3);
    EXPECT_TRUE(missing);
    EXPECT_EQ(window[0], nullptr);
    EXPECT_EQ(window[1], nullptr);
    for (int k = 2; k < 7; ++k) EXPECT_EQ(window[k], f.frames[static_cast<size_t>(k - 2)]) << k;
    // The window now covers slots 3 to 9. Slot 3 is a placeholder, and yet nothing is reported
    // missing: a placeholder in the window doesn't raise that flag.
    ASSERT_TRUE(task.setWorkingImageIndex(6));
    log.take();
    task.framesAround(window, &missing, 3);
    EXPECT_FALSE(missing);
    EXPECT_EQ(window[6], f.frames[9]);

    // New frames bring the working frame back to the centre.
    task.setVideoFrames(f.frames);
    // The new frames are announced before the move of the working frame, so a receiver of
    // "working" already finds the new set in place.
    EXPECT_EQ(log.take(), (Log{"frames", "working"}));
    EXPECT_EQ(task.workingImageIndex(), 7);
}

TEST(ZkTask, VideoFramesLinkTheVariantsToTheirSourceFrames) {
    TaskFramesOptions options;
    options.placeholders = {2};
    TaskFrames f(options);
    ZkTask task;
    PresetVariant source;
    // Adding a variant also makes it the current one, which is why variant 0 is activated again
    // below before the signals are recorded.
    task.duplicateVariant(&source, 0);
    ASSERT_EQ(task.variantCount(), 2);
    task.activateVariant(0);
    for (int v = 0; v < 2; ++v) {
        // Both variants get the profile whose source hash is that of frame 7. Neither gets a
        // sample frame here, as setVideoFrames has to find it through the hash.
        task.profileVariant(v).profile = f.profile;
        task.profileVariant(v).sampleArea = QRect(10, 10, 64, 64);
    }
    TaskLog log(task);
    task.setVideoFrames(f.frames);
    EXPECT_EQ(task.validFrameCount(), 14);
    EXPECT_EQ(task.profileVariant(0).sampleFrame, 7);
    EXPECT_EQ(task.profileVariant(1).sampleFrame, 7);
    // Both variants were linked, but there is one announcement, for the current variant, with all
    // four flags off.
    EXPECT_EQ(log.take(), (Log{"frames", "profile 0000"}));

    // A set without the source frame: both variants lose their areas, only the current one
    // is announced.
    ZkTask::Frames shifted = f.frames;
    // Slot 7 now points to the same image as slot 8, so the hash stored in the profiles matches no
    // frame of the set.
    shifted[7] = f.frames[8];
    task.setVideoFrames(shifted);
    EXPECT_EQ(task.profileVariant(0).sampleFrame, -1);
    EXPECT_TRUE(task.profileVariant(0).sampleArea.isEmpty());
    EXPECT_TRUE(task.profileVariant(1).sampleArea.isEmpty());
    EXPECT_EQ(log.take(), (Log{"frames", "profile 0000"}));
    // Nothing changed for the current variant: no announcement.
    task.profileVariant(1).sampleArea = QRect(10, 10, 64, 64);
    // Variant 1 has an area again and loses it in this call, but it isn't the current variant, so
    // "frames" stays the only entry.
    task.setVideoFrames(shifted);
    EXPECT_EQ(log.take(), Log{"frames"});
    EXPECT_TRUE(task.profileVariant(1).sampleArea.isEmpty());
}

TEST(ZkTask, ScanTypeConvertsTheFramesAndLabelsThePlaceholders) {
    TaskFramesOptions options;
    options.placeholders = {0, 13};
    options.interlaced = true;
    options.buildProfile = false;
    TaskFrames f(options);
    ZkTask task;
    task.setVideoFrames(f.frames);
    TaskLog log(task);
    GrowingMemoryStack stack;
    // Holds the first two rows of plane 0 at one byte per pixel. They must be copied before the
    // conversion, which rearranges the pixels of these same image objects in place.
    std::vector<uint8_t> rows(TaskFrames::kWidth * 2);
    std::memcpy(rows.data(), f.frames[5]->planeAs<uint8_t>(0), rows.size());

    task.setScanType(1, stack);
    EXPECT_EQ(log.take(), Log{"scanType"});
    // Every slot is checked, the two placeholders included, because the whole set has to carry one
    // field layout.
    for (int slot = 0; slot < ZkTask::kFrameCount; ++slot) EXPECT_EQ(f.frames[static_cast<size_t>(slot)]->field(), ImageField::Separated) << slot;
    // The placeholders keep their zero pixels and their mark.
    EXPECT_EQ(f.frames[0]->ContentHash(), 1u);
    EXPECT_EQ(f.frames[13]->planeAs<uint8_t>(1)[500], 0);
    // A usable frame was rearranged: its second row now starts the lower half.
    EXPECT_EQ(std::memcmp(f.frames[5]->planeAs<uint8_t>(0) + TaskFrames::kWidth * (TaskFrames::kHeight / 2),
                          rows.data() + TaskFrames::kWidth, TaskFrames::kWidth),
              0);
    // Asking for the layout already in use must not touch the pixels, since a second rearrangement
    // would scramble rows that are already separated.
    task.setScanType(1, stack);
    EXPECT_EQ(log.take(), Log{}) << "nothing changed";
    task.setScanType(0, stack);
    EXPECT_EQ(log.take(), Log{"scanType"});
    EXPECT_EQ(f.frames[13]->field(), ImageField::Whole);
    EXPECT_EQ(std::memcmp(f.frames[5]->planeAs<uint8_t>(0), rows.data(), rows.size()), 0) << "back as it was";
}

TEST(ZkTask, GammaModeActsOnFloatFramesAndRoundTrips) {
    {
        TaskFramesOptions options;
        options.buildProfile = false;
        TaskFrames f(options);
        ZkTask task;
        task.setVideoFrames(f.frames);
        TaskLog log(task);
        // The request is ignored for integer frames: no signal is emitted and the frames keep
        // their gamma mark.
        task.setGammaMode(1);
        EXPECT_EQ(log.take(), Log{}) << "8-bit frames have no gamma";
        EXPECT_EQ(f.frames[7]->gamma(), ImageGamma::AsDelivered);
    }
    TaskFramesOptions options;
    options.depth = ImageBitDepth::Float;
    options.placeholders = {4};
    options.buildProfile = false;
    TaskFrames f(options);
    // Read before the conversion, which replaces the pixel values in place.
    const float before = f.frames[6]->planeAs<float>(2)[1234];
    ZkTask task;
    task.setVideoFrames(f.frames);
    TaskLog log(task);
    task.setGammaMode(1);
    EXPECT_EQ(log.take(), Log{"gamma"});
    EXPECT_EQ(f.frames[7]->gamma(), ImageGamma::SquareRoot);
    EXPECT_EQ(f.frames[4]->gamma(), ImageGamma::SquareRoot) << "the placeholder follows";
    EXPECT_EQ(f.frames[4]->planeAs<float>(0)[0], 0.0f);
    // The conversion maps v to sqrt(255 * v), which keeps both ends of the range: 0 stays 0 and
    // 255 stays 255, while 100 becomes about 159.7.
    EXPECT_NEAR(f.frames[6]->planeAs<float>(2)[1234], std::sqrt(255.0f * before), 1e-3f);
    // Repeating the mode must not take the root again, or the 100 that became 159.7 would go on to
    // about 201.8.
    task.setGammaMode(1);
    EXPECT_EQ(log.take(), Log{}) << "already converted";
    task.setGammaMode(0);
    EXPECT_EQ(log.take(), Log{"gamma"});
    EXPECT_EQ(f.frames[7]->gamma(), ImageGamma::AsDelivered);
    EXPECT_EQ(f.frames[4]->gamma(), ImageGamma::AsDelivered);
    // The tolerance grows with the value, because the way back squares a rounded root: a pixel of
    // 100 may be off by 0.1, while values below 1 keep the fixed 0.001.
    EXPECT_NEAR(f.frames[6]->planeAs<float>(2)[1234], before, 1e-3f * std::max(1.0f, before));
}

TEST(ZkTask, VariantsAreAddedActivatedAndRemovedWithTheirSignals) {
    ZkTask task;
    PresetVariant source;
    TaskLog log(task);
    task.duplicateVariant(&source, 0);
    EXPECT_EQ(task.variantCount(), 2);
    EXPECT_EQ(task.profileVariant(1).number, 2);
    // The order matters to receivers: the variant is announced as added first, then come the
    // changes of profile and preset, and "activated" with both indices closes the switch.
    EXPECT_EQ(log.take(), (Log{"added 1", "profile 1001", "profileHistory", "preset 1101", "presetHistory",
                               "activated 0 1"}));
    EXPECT_EQ(task.currentVariantIndex(), 1);
    EXPECT_EQ(task.previousVariantIndex(), 0);
    // The filter instance holds the address of the current variant's profile, so a switch has to
    // point it at the other one.
    EXPECT_EQ(task.filterInstance().profile(), &task.profileVariant(1).profile);

    task.duplicateVariant(&source, 0);
    task.duplicateVariant(&source, 0);
    ASSERT_EQ(task.variantCount(), 4);
    log.take();
    // A fifth variant is refused without any signal.
    task.duplicateVariant(&source, 0);
    EXPECT_EQ(task.variantCount(), 4) << "at most four";
    EXPECT_EQ(log.take(), Log{});

    // Numbers: after 9 the smallest free one.
    task.profileVariant(0).number = 1;
    // With variant 3 removed below, the numbers 1, 9 and 3 remain in use. As 9 has been reached,
    // the next variant doesn't get 10 but the smallest gap, which is 2.
    task.profileVariant(1).number = 9;
    task.profileVariant(2).number = 3;
    task.removeVariant(3);
    EXPECT_EQ(task.variantCount(), 3);
    log.take();
    task.duplicateVariant(&source, 0);
    EXPECT_EQ(task.profileVariant(3).number, 2);
    // The profile and the preset of a variant are numbered together.
    EXPECT_EQ(task.presetVariant(3).number, 2);

    // Removing the current variant activates the next one first.
    task.activateVariant(1);
    log.take();
    task.removeVariant(1);
    // The indices in "activated 1 2" are those before the removal. Once variant 1 is gone, the
    // variant at 2 moves down, so the current index reads 1 again.
    EXPECT_EQ(log.take(), (Log{"profile 1001", "profileHistory", "preset 1101", "presetHistory", "activated 1 2",
                               "removed 1"}));
    EXPECT_EQ(task.variantCount(), 3);
    EXPECT_EQ(task.currentVariantIndex(), 1);
    // The previous variant was the one just removed, so there is none to go back to.
    EXPECT_EQ(task.previousVariantIndex(), -1);
    EXPECT_EQ(task.profileVariant(1).number, 3) << "the later variants moved down";

    // Out of range and the last variant.
    task.activateVariant(7);
    task.removeVariant(5);
    EXPECT_EQ(log.take(), Log{});
    ZkTask single;
    // A task keeps at least one variant, so this call has no effect.
    single.removeVariant(0);
    EXPECT_EQ(single.variantCount(), 1);
}

TEST(ZkTask, ProfileNotificationsOfTheCurrentVariantOnly) {
    ZkTask task;
    PresetVariant source;
    task.duplicateVariant(&source, 0);
    task.activateVariant(0);
    TaskLog log(task);
    // Another variant's announcement is not re-emitted.
    emit task.profileVariant(1).profileChanged(true, false, false, false, false);
    emit task.profileVariant(1).historyChanged();
    emit task.presetVariant(1).presetChanged(true, true, false, false);
    EXPECT_EQ(log.take(), Log{});
    // The changed flag argument: the current flag XOR the flag before.
    task.currentProfile().notSaved = true;
    // The third digit is the changed flag. Here it is set now and was not before, which gives 1.
    // In the next call it was set before as well, which gives 0, so a flag that stayed the same
    // isn't reported as a change.
    emit task.profileVariant(0).profileChanged(true, true, false, false, false);
    emit task.profileVariant(0).profileChanged(false, false, true, true, false);
    emit task.profileVariant(0).historyChanged();
    emit task.presetVariant(0).presetChanged(true, false, true, false);
    EXPECT_EQ(log.take(), (Log{"profile 1110", "profile 0001", "profileHistory", "preset 1010"}));
}

TEST(ZkTask, ComparingShowsTheOtherVariantAndRestores) {
    TaskFrames f;
    ZkTask task;
    PresetVariant source;
    task.duplicateVariant(&source, 0);
    // Only variant 1 gets a built profile. That makes it possible to tell below whose profile the
    // current variant is showing.
    task.profileVariant(1).profile = f.profile;
    task.profileVariant(1).name = QStringLiteral("other.dnp");
    task.activateVariant(0);
    TaskLog log(task);
    task.startComparingWithVariant(1);
    // The current preset shows the other one's settings too, and says so.
    EXPECT_EQ(log.take(), (Log{"compare 1", "preset 1100", "profile 1101"}));
    EXPECT_EQ(task.comparedVariantIndex(), 1);
    // During a comparison the current variant's own record holds the other profile, so code that
    // reads currentProfile() then gets the compared one.
    EXPECT_EQ(task.currentProfile().profile.sourceImageHash, f.profile.sourceImageHash);
    task.startComparingWithVariant(1);
    EXPECT_EQ(log.take(), Log{});
    task.stopComparingWithVariant();
    // "compareStopped" comes last and "compare" came first, so both pairs of change signals lie
    // between the two.
    EXPECT_EQ(log.take(), (Log{"preset 1100", "profile 1101", "compareStopped"}));
    EXPECT_EQ(task.comparedVariantIndex(), -1);
    // The fresh, unbuilt profile of variant 0 is back.
    EXPECT_EQ(task.currentProfile().profile.noiseModel.built, 0);
    task.stopComparingWithVariant();
    EXPECT_EQ(log.take(), Log{});
}

TEST(ZkTask, SourceNameAndOpeningASourceFile) {
    TaskFramesOptions options;
    options.buildProfile = false;
    TaskFrames f(options);
    ZkTask task;
    task.setVideoFrames(f.frames);
    EXPECT_EQ(task.sourceName(true), QString());
    task.setFromClipboard(true);
    EXPECT_EQ(task.sourceName(false), QStringLiteral("clipboard"));

    QTemporaryDir folder;
    const QString jpeg = folder.path() + QStringLiteral("/shot one.jpg");
    {
        imagetest::JpegShape shape;
        shape.width = 96;
        shape.height = 64;
        const std::vector<uint8_t> bytes = imagetest::encodeJpeg(shape);
        // The file closes at the end of this block, so its bytes are written out before the task
        // opens it.
        QFile file(jpeg);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    const SourceLoadResult ok = task.openSourceImage(jpeg, true);
    EXPECT_EQ(ok.code, kImageReadOk);
    // The picture is loaded into the image object already in the central slot, so the fixture's
    // frame changes with it. The load also clears the clipboard flag set above.
    EXPECT_EQ(f.frames[7]->width(), 96);
    EXPECT_FALSE(task.fromClipboard());
    EXPECT_EQ(task.sourceName(true), jpeg);
    EXPECT_EQ(task.sourceName(false), QStringLiteral("shot one.jpg"));
    EXPECT_EQ(task.outputImage().savePath(), folder.path() + QStringLiteral("/shot one.jpg"));
    EXPECT_EQ(task.outputImage().saveQuality(), 100);
    {
        ThumbnailReader reader(task.thumbnail());
        // The source is 96 pixels wide, so a small picture is enlarged for its thumbnail.
        EXPECT_EQ(reader.image().width(), 462);
    }
    EXPECT_EQ(task.thumbnail().sourceKey().size, QFileInfo(jpeg).size());

    for (const auto& [name, code] : {std::pair{"/missing.jpg", kImageMissing}, std::pair{"/image.bmp", kImageUnsupported}}) {
        const QString path = folder.path() + QString::fromLatin1(name);
        // The copy holds the same bytes that loaded well as .jpg, so the refusal goes by the
        // extension and not by the content. The other name is left without a file.
        if (code == kImageUnsupported) QFile::copy(jpeg, path);
        EXPECT_EQ(task.openSourceImage(path, true).code, code) << name;
        // The failed read left the central frame without data.
        EXPECT_EQ(task.sourceName(true), QStringLiteral("n/a")) << name;
    }
    QFile::copy(jpeg, folder.path() + QStringLiteral("/x.png"));
    EXPECT_EQ(task.openSourceImage(folder.path() + QStringLiteral("/x.png"), true).detail,
              QStringLiteral("Reading PNG disabled."));
    // A successful load after them names the source again.
    EXPECT_EQ(task.openSourceImage(jpeg, false).code, kImageReadOk);
    EXPECT_EQ(task.sourceName(false), QStringLiteral("shot one.jpg"));
}

TEST(ZkTask, ANewSourceImageForgetsTheAreasAndTheHistory) {
    TaskFrames f;
    ZkTask task;
    // The frames are set before the variant gets its profile and area, so the linking by hash
    // plays no part in what follows.
    task.setVideoFrames(f.frames);
    ProfileVariant& current = task.currentProfile();
    current.profile = f.profile;
    current.sampleArea = QRect(1, 1, 50, 50);
    current.sampleFrame = 7;
    current.sampleChecksum = 99;
    current.sampleFlag = true;
    // Leaves an undo entry for the new source image to discard.
    current.pushCurrentToHistory(QStringLiteral("Undo X"), QStringLiteral("Redo X"));
    ASSERT_TRUE(!current.history.undoStack().empty());
    Image replacement;
    ASSERT_TRUE(replacement.Allocate(64, 48, ImageBitDepth::UInt8, false));
    replacement.FillZero();
    // The spy is connected before the parameters are set, so it counts two changes: the path set
    // on the next line and its clearing by setSourceImage.
    QSignalSpy sourceChanged(&task.outputImage(), &OutputImage::saveParamsChanged);
    task.outputImage().setSaveParams({QStringLiteral("/tmp/a.jpg"), {}, {}});
    task.setSourceImage(replacement);
    EXPECT_EQ(f.frames[7]->width(), 64);
    EXPECT_TRUE(current.sampleArea.isEmpty());
    EXPECT_EQ(current.sampleFrame, -1);
    EXPECT_EQ(current.sampleChecksum, 0u);
    EXPECT_FALSE(current.sampleFlag);
    EXPECT_FALSE(!current.history.undoStack().empty());
    EXPECT_TRUE(task.outputImage().savePath().isEmpty());
    EXPECT_EQ(sourceChanged.count(), 2);
}

}  // namespace
}  // namespace brelka
