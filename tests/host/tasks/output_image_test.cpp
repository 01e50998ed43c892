// The output image: the signals and flags of its operations, the file stamp that tells a
// replaced file, a render on another thread, and what the render makes of a frame.
#include "host/tasks/output_image.h"

#include "app/base_options.h"
#include "engine/core/device_noise_profile.h"
#include "engine/core/user_filter_parameters.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/support/render_scene.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace brelka {
namespace {

// Renders small synthetic frames through a real filter instance and checks what the output image
// reports about them: its signals in order, its flags and its file stamp. A successful render
// leaves the image marked as not saved, recordSave clears that mark and stamps the file at the
// save path, and a later setSaveParams compares the file with the stamp. Signals are gathered by
// name in a log that the tests empty between operations. The worker thread test uses a receiver
// object instead, because there the thread of delivery matters.
constexpr float kSigma = 8.0f;

// The signals of an output image in the order they came, by name.
struct SignalLog {
    // The connections have no receiver object, so the lambdas run at once in the thread that
    // emits. They hold the address of this log, which must therefore stay in place and alive while
    // the image emits.
    explicit SignalLog(OutputImage& image) {
        QObject::connect(&image, &OutputImage::beforeImageChanged, [this] { names.push_back("before"); });
        QObject::connect(&image, &OutputImage::imageChanged, [this] { names.push_back("image"); });
        QObject::connect(&image, &OutputImage::notSavedChanged, [this] { names.push_back("notSaved"); });
        QObject::connect(&image, &OutputImage::saveParamsChanged, [this] { names.push_back("params"); });
    }
    // Hands over the names and leaves the list empty, so the next call returns only what came
    // after this one.
    std::vector<std::string> take() { return std::exchange(names, {}); }
    std::vector<std::string> names;
};

// An instance with a white-noise profile, and a noisy and a clean frame of the scene.
struct Render {
    explicit Render(int64_t width = 320, int64_t height = 240) : profile(test::whiteNoiseProfile(kSigma)) {
        settings = factoryDefaultSettings();
        // Without the temporal filter the result does not depend on neighbouring frames, and a
        // single frame is enough input.
        settings.temporalFilterOn = 0;
        instance.setProfile(&profile);
        instance.setSettings(&settings);
        // Both frames are made with the same arguments except the noise strength, 8 here and 0
        // below, so the clean one can serve as the reference for the noisy one.
        noisy = test::sceneFrame(width, height, ImageBitDepth::UInt8, false, 0, {}, kSigma, 7);
        clean = test::sceneFrame(width, height, ImageBitDepth::UInt8, false, 0, {}, 0.0f, 7);
    }
    // The instance is given the addresses of the profile and the settings. They are declared
    // before it so that they are destroyed after it, and a Render must not be copied or moved.
    DeviceNoiseProfile profile;
    UserFilterParameters settings;
    FilterInstance instance;
    std::unique_ptr<Image> noisy, clean;
};

// The file object closes when the function returns, so the bytes are written out before a caller
// takes a stamp. A failed open ends only this helper, not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

using Names = std::vector<std::string>;

TEST(OutputImage, ConstructionTakesTheFixedSaveFormatAndAResetWithoutChangesSaysNothing) {
    OutputImage output;
    EXPECT_FALSE(output.hasImage());
    EXPECT_FALSE(output.notSaved());
    EXPECT_TRUE(output.savePath().isEmpty());
    EXPECT_EQ(output.saveFormatIndex(), kDefaultSaveFormatIndex);
    EXPECT_EQ(output.saveQuality(), kDefaultSaveQuality);
    EXPECT_EQ(output.fileStamp(), FileStamp());
    // A stamp without a file has validity 1; one taken from an existing file has 0.
    EXPECT_EQ(output.fileStamp().validity, 1);
    SignalLog log(output);
    EXPECT_TRUE(output.reset());
    EXPECT_EQ(log.take(), Names{});
}

// Each case starts from an output image that holds a rendered image (or none), then runs one
// operation; the signals and flags after it are checked.
TEST(OutputImage, OperationsEmitWhatChanged) {
    // The emitted names are compared in order and in number, so an extra or repeated signal fails
    // a case just as a missing one does.
    struct Case {
        const char* name;
        bool withImage;
        std::function<void(OutputImage&)> operation;
        Names emitted;
        bool hasImage;
        bool notSaved;
        bool pathKept;
    };
    const QString path = QStringLiteral("/tmp/out.jpg");
    // A save path is set before each operation, which is why a reset without an image still emits
    // "params". Where several things change, the image signals come first, then the parameters,
    // then the not saved flag.
    const std::vector<Case> cases = {
        {"reset with image", true, [](OutputImage& o) { o.reset(); }, {"before", "image", "params", "notSaved"},
         false, false, false},
        {"reset without image, changed parameters", false,
         [](OutputImage& o) { o.reset(); }, {"params"}, false, false, false},
        {"reset with image, default parameters", true,
         [](OutputImage& o) {
             // An unset field leaves its parameter alone, while a field holding an empty string
             // clears the path. The explicit optional makes that difference. "params" therefore
             // comes from this call, and the reset after it finds only the image and the flag to
             // change.
             o.setSaveParams({std::optional<QString>(QString()), {}, {}});
             o.reset();
         },
         {"params", "before", "image", "notSaved"}, false, false, false},
        {"background profile change keeps the image", true,
         [](OutputImage& o) { o.onFilterParamsChanged(true); }, {}, true, true, true},
        {"filter change clears the image", true,
         [](OutputImage& o) { o.onFilterParamsChanged(false); }, {"before", "image", "notSaved"}, false, false, true},
        {"filter change without image", false,
         [](OutputImage& o) { o.onFilterParamsChanged(false); }, {}, false, false, true},
        {"source change clears image and paths", true,
         [](OutputImage& o) { o.onSrcImageChanged(); }, {"before", "image", "params", "notSaved"}, false, false,
         false},
        {"source change without image", false,
         [](OutputImage& o) { o.onSrcImageChanged(); }, {"params"}, false, false, false},
        {"new quality with image", true,
         [](OutputImage& o) { o.setSaveParams({{}, {}, std::optional<int32_t>(80)}); }, {"params"}, true, true,
         true},
        {"new format after a save", true,
         [](OutputImage& o) {
             // Saving clears the flag and emits the first "notSaved". The new format then emits
             // "params" and sets the flag again, which gives the second.
             o.recordSave();
             o.setSaveParams({{}, std::optional<int32_t>(1), {}});
         },
         {"notSaved", "params", "notSaved"}, true, true, true},
        {"same parameters", true,
         [&](OutputImage& o) { o.setSaveParams({path, kDefaultSaveFormatIndex, kDefaultSaveQuality}); }, {}, true,
         true, true},
    };
    Render render(64, 64);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Every case gets a new output image, so no path or flag carries over, while the instance
        // and the frame are shared.
        OutputImage output;
        output.setSaveParams({path, {}, {}});
        output.setSecondPath(QStringLiteral("/tmp/second.jpg"));
        if (k.withImage) {
            ASSERT_TRUE(output.render(render.instance, *render.noisy, 0));
        }
        // Connected only now, so the signals of the setup above do not count towards the case.
        SignalLog log(output);
        k.operation(output);
        EXPECT_EQ(log.take(), k.emitted);
        EXPECT_EQ(output.hasImage(), k.hasImage);
        // The flag and the memory must agree: an image reported as gone must also have been freed.
        EXPECT_EQ(output.image().allocated(), k.hasImage);
        EXPECT_EQ(output.notSaved(), k.notSaved);
        EXPECT_EQ(output.savePath() == path, k.pathKept);
        if (!k.hasImage) {
            EXPECT_EQ(output.fileStamp(), FileStamp());
        }
    }
}

TEST(OutputImage, RenderSucceedsOrFreesTheImage) {
    Render render(64, 64);
    OutputImage output;
    SignalLog log(output);
    ASSERT_TRUE(output.render(render.instance, *render.noisy, 0));
    EXPECT_EQ(log.take(), (Names{"before", "image", "notSaved"}));
    EXPECT_TRUE(output.hasImage());
    EXPECT_TRUE(output.notSaved());

    // A second render keeps not saved set: no notSavedChanged.
    ASSERT_TRUE(output.render(render.instance, *render.noisy, 0));
    EXPECT_EQ(log.take(), (Names{"before", "image"}));

    // A failure (a profile that is not built) frees the image and clears the stamp.
    QTemporaryDir folder;
    const QString file = folder.path() + QStringLiteral("/out.jpg");
    writeFile(file, "written");
    output.setSaveParams({file, {}, {}});
    // Stamps the file just written, so that the failing render below has a stamp to clear.
    output.recordSave();
    EXPECT_NE(output.fileStamp(), FileStamp());
    // Throws away the signals of the two calls above.
    log.take();
    DeviceNoiseProfile unbuilt;
    render.instance.setProfile(&unbuilt);
    EXPECT_FALSE(output.render(render.instance, *render.noisy, 0));
    // No "notSaved" here: the save had already cleared the flag, so the failure does not change
    // it.
    EXPECT_EQ(log.take(), (Names{"before", "image"}));
    EXPECT_FALSE(output.hasImage());
    EXPECT_FALSE(output.notSaved());
    EXPECT_FALSE(output.image().allocated());
    EXPECT_EQ(output.fileStamp(), FileStamp());
    // An empty frame fails too.
    render.instance.setProfile(&render.profile);
    // The built profile is back in place, which leaves the empty frame as the reason for this
    // failure.
    EXPECT_FALSE(output.render(render.instance, Image(), 0));
}

TEST(OutputImage, AFileReplacedByAnotherProgramCountsAsNotSaved) {
    QTemporaryDir folder;
    const QString file = folder.path() + QStringLiteral("/out.jpg");
    Render render(64, 64);
    OutputImage output;
    ASSERT_TRUE(output.render(render.instance, *render.noisy, 0));
    output.setSaveParams({file, {}, {}});
    writeFile(file, "first");
    // The file must exist by now, since the stamp is taken from what lies at the save path.
    output.recordSave();
    EXPECT_FALSE(output.notSaved());
    EXPECT_EQ(output.fileStamp().validity, 0);

    SignalLog log(output);
    // All three fields are set to the values already in force, so setting them changes no
    // parameter and only has the file checked against its stamp.
    const OutputSaveParams same{file, kDefaultSaveFormatIndex, kDefaultSaveQuality};
    EXPECT_TRUE(output.setSaveParams(same));
    EXPECT_EQ(log.take(), Names{}) << "the file is still the one written";
    EXPECT_FALSE(output.notSaved());

    // The content grows from 5 to 27 bytes, so the new file differs in more than its time of
    // writing.
    writeFile(file, "replaced by another program");
    EXPECT_TRUE(output.setSaveParams(same));
    EXPECT_EQ(log.take(), Names{"notSaved"});
    EXPECT_TRUE(output.notSaved());

    // A removed file differs from the stamp too; a cleared stamp equals a missing file's.
    output.recordSave();
    QFile::remove(file);
    EXPECT_EQ(fileStampOf(file), FileStamp());
    EXPECT_TRUE(output.setSaveParams(same));
    EXPECT_TRUE(output.notSaved());
}

TEST(OutputImage, ARenderOnAWorkerThreadReachesTheInterfaceThreadQueued) {
    Render render(64, 64);
    OutputImage output;
    // Lives in the thread that runs the test. With it as the receiver, a signal emitted on another
    // thread is queued for this one instead of being run in place.
    QObject receiver;
    std::vector<std::string> names;
    std::vector<QThread*> threads;
    const auto record = [&](const char* name) {
        // The name is copied because the parameter ends when the outer lambda returns. The two
        // lists are captured by reference and need no lock, as they are touched only in the
        // receiver's thread.
        return [&, name] {
            names.push_back(name);
            threads.push_back(QThread::currentThread());
        };
    };
    QObject::connect(&output, &OutputImage::beforeImageChanged, &receiver, record("before"));
    QObject::connect(&output, &OutputImage::imageChanged, &receiver, record("image"));
    QObject::connect(&output, &OutputImage::notSavedChanged, &receiver, record("notSaved"));

    bool rendered = false;
    std::thread worker([&] { rendered = output.render(render.instance, *render.noisy, 0); });
    // Joining orders the worker's write to the result before the read below, so a plain bool is
    // enough.
    worker.join();
    ASSERT_TRUE(rendered);
    EXPECT_TRUE(names.empty()) << "nothing delivered before the event loop runs";
    QCoreApplication::processEvents();
    EXPECT_EQ(names, (Names{"before", "image", "notSaved"}));
    for (QThread* thread : threads) EXPECT_EQ(thread, QCoreApplication::instance()->thread());
}

TEST(OutputImage, TheRenderFiltersTheFrameAndCopiesASmallOne) {
    Render render;
    OutputImage output;
    ASSERT_TRUE(output.render(render.instance, *render.noisy, 0));
    const Image& image = output.image();
    EXPECT_EQ(image.width(), 320);
    EXPECT_EQ(image.height(), 240);
    EXPECT_EQ(image.bitDepth(), ImageBitDepth::UInt8);
    // Filtering must bring the frame more than 1 dB closer to the clean one: if the noisy frame
    // measures 30 dB, the output has to exceed 31.
    EXPECT_GT(test::psnr(image, *render.clean), test::psnr(*render.noisy, *render.clean) + 1.0);

    // A frame 47 pixels wide still renders with success, but each plane comes out equal to its
    // input byte for byte. The same output is used again, so the 320 x 240 image must give way to
    // the new size.
    Render narrow(47, 100);
    ASSERT_TRUE(output.render(narrow.instance, *narrow.noisy, 0));
    ASSERT_EQ(output.image().width(), 47);
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(std::memcmp(output.image().plane(p), narrow.noisy->plane(p),
                              static_cast<size_t>(narrow.noisy->planeBytes())),
                  0)
            << p;
}

}  // namespace
}  // namespace brelka
