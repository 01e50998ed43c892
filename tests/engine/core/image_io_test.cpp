// Image file objects: file types by extension, the result codes decided before any format
// reader runs, metadata copies, clearing and temporary files.
#include "engine/core/image_io.h"
#include "engine/runtime/error_log.h"
#include "engine/core/support/image_file_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace brelka {
namespace {

using imagetest::TempDir;
using imagetest::writeFileBytes;

// Keeps the error log off the terminal and records its texts.
class LogRecorder {
public:
    // Each setter hands back what was installed before it, and both values are kept so that the
    // destructor can restore them. The hook captures this, so the recorder has to stay at one
    // address while it is installed; the mutex member already rules out copying.
    LogRecorder() {
        previousConsole_ = setErrorLogConsole(std::make_unique<QuietConsole>());
        previousHook_ = setErrorLogHook([this](const std::string& text) {
            // Takes the same lock as text(), so a message logged on another thread cannot change
            // the string while it is being copied.
            std::lock_guard<std::mutex> lock(mutex_);
            all_ += text;
        });
    }
    // The hook goes first, while mutex_ and all_ still exist. Members are destroyed after this
    // body, so a hook left in place would append to a dead string.
    ~LogRecorder() {
        setErrorLogHook(previousHook_);
        setErrorLogConsole(std::move(previousConsole_));
    }
    std::string text() {
        std::lock_guard<std::mutex> lock(mutex_);
        return all_;
    }

private:
    struct QuietConsole : ErrorLogConsole {
        int64_t launchTerminal(const std::string&) override { return -1; }
        void write(std::string_view) override {}
    };
    std::mutex mutex_;
    std::string all_;
    ErrorLogHook previousHook_;
    std::unique_ptr<ErrorLogConsole> previousConsole_;
};

// What follows the last dot of the file name decides, in any letter case: h.jpg.txt is Other, a
// dot in a folder name does not count, and a trailing dot equals no extension.
TEST(ImageIO, FileTypeByExtension) {
    struct Case {
        const char* path;
        ImageFileType type;
    };
    const Case cases[] = {
        {"a.jpg", ImageFileType::Jpeg},      {"/x/A.JPEG", ImageFileType::Jpeg},
        {"b.Jpe", ImageFileType::Jpeg},      {"c.tif", ImageFileType::Tiff},
        {"d.TIFF", ImageFileType::Tiff},     {"e.bmp", ImageFileType::Bmp},
        {"f.PNG", ImageFileType::Png},       {"g.gif", ImageFileType::Other},
        {"h.jpg.txt", ImageFileType::Other}, {"noextension", ImageFileType::None},
        {"dot.", ImageFileType::None},       {"/some.folder/file", ImageFileType::None},
        {"", ImageFileType::None},
    };
    for (const Case& c : cases) EXPECT_EQ(imageFileTypeFromPath(c.path), c.type) << c.path;

    // This is not a plain inverse of the lookup: .JPEG and .Jpe both come back as jpg. None and
    // Other give an empty string rather than null, which EXPECT_STREQ tells apart.
    EXPECT_STREQ(defaultExtension(ImageFileType::Bmp), "bmp");
    EXPECT_STREQ(defaultExtension(ImageFileType::Jpeg), "jpg");
    EXPECT_STREQ(defaultExtension(ImageFileType::Tiff), "tif");
    EXPECT_STREQ(defaultExtension(ImageFileType::Png), "png");
    EXPECT_STREQ(defaultExtension(ImageFileType::None), "");
    EXPECT_STREQ(defaultExtension(ImageFileType::Other), "");
}

TEST(ImageIO, ResultCodesBeforeFormatReading) {
    LogRecorder log;
    TempDir dir;
    // These bytes are no picture in any format, yet the files holding them must answer
    // unsupported, not unreadable: the extension settles it before the content matters.
    const std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    for (const char* name : {"pic.bmp", "noextension", "pic.gif", "pic.png"})
        writeFileBytes(dir.file(name), junk);
    // A directory exists and here even has a readable extension, so it has to come out as
    // unreadable rather than missing.
    std::filesystem::create_directory(dir.file("folder.jpg"));

    ImageIO image;
    EXPECT_EQ(image.read(nullptr, false, true), kImageMissing);
    EXPECT_EQ(image.read(dir.file("missing.jpg").c_str(), false, true), kImageMissing);
    // Existence is checked before the extension: an unknown type that is not there is missing,
    // while the existing pic.gif is unsupported.
    EXPECT_EQ(image.readInfo(dir.file("missing.xyz").c_str(), true), kImageMissing);
    EXPECT_EQ(image.read(dir.file("no/such/folder.tif").c_str(), false, true), kImageMissing);
    EXPECT_EQ(image.read(dir.file("folder.jpg").c_str(), false, true), kImageUnreadable);
    EXPECT_EQ(image.read(dir.file("pic.bmp").c_str(), false, true), kImageUnsupported);
    EXPECT_EQ(image.read(dir.file("noextension").c_str(), false, true), kImageUnsupported);
    EXPECT_EQ(image.readInfo(dir.file("pic.gif").c_str(), true), kImageUnsupported);
    // Checked before the PNG read, so that the match afterwards can only come from that read and
    // not from an earlier refusal.
    EXPECT_EQ(log.text().find("Reading PNG disabled."), std::string::npos);
    // PNG is refused like the other formats, with a log line instead of an alert.
    EXPECT_EQ(image.read(dir.file("pic.png").c_str(), false, true), kImageUnsupported);
    EXPECT_NE(log.text().find("Reading PNG disabled."), std::string::npos);
    // One image went through all the calls above, so no refusal may have left planes or file times
    // behind, even where the file exists.
    EXPECT_FALSE(image.allocated());
    EXPECT_FALSE(image.fileTimesValid());

    // Root may open a file whatever its permission bits say, so the case only has meaning for
    // other users.
    if (::geteuid() != 0) {
        const std::string locked = dir.file("locked.jpg");
        // The content is a valid JPEG, which leaves the permissions as the only cause of the
        // refusal.
        writeFileBytes(locked, imagetest::encodeJpeg({}));
        ::chmod(locked.c_str(), 0);
        EXPECT_EQ(image.read(locked.c_str(), false, true), kImageUnreadable);
    }
}

TEST(ImageIO, UpperCaseExtensionIsReadAndFileTimesStored) {
    TempDir dir;
    const std::string path = dir.file("PHOTO.JPEG");
    writeFileBytes(path, imagetest::encodeJpeg({}));
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    ImageIO image;
    ASSERT_EQ(image.read(path.c_str(), false, true), kImageReadOk);
    EXPECT_EQ(image.fileType(), ImageFileType::Jpeg);
    EXPECT_TRUE(image.fileTimesValid());
    // Only whole seconds are stored; the nanosecond part of st_mtim is not compared.
    EXPECT_EQ(image.modificationTime(), static_cast<int64_t>(status.st_mtim.tv_sec));
    // Reading the file can itself move the access time, so no exact value is expected.
    EXPECT_GT(image.accessTime(), 0);
}

TEST(ImageIO, ClearAndCopyMetadata) {
    TempDir dir;
    const std::string path = dir.file("source.jpg");
    imagetest::JpegShape shape;
    // Unit 1 means dots per inch in a JFIF header, so the densities arrive unconverted. They
    // differ from each other to expose swapped axes, and from 72, the value after clear().
    shape.densityUnit = 1;
    shape.xDensity = 300;
    shape.yDensity = 240;
    writeFileBytes(path, imagetest::encodeJpeg(shape));

    ImageIO source;
    ASSERT_EQ(source.read(path.c_str(), false, true), kImageReadOk);
    source.setAuxByte(7);
    // The first copy below relies on a source without EXIF data, so the test stops here if the
    // fixture ever gains some.
    ASSERT_FALSE(source.exif().hasData);

    ImageIO copy;
    copy.exif().setIso(100);  // cleared by the copy, as the source has no EXIF data
    copy.copyMetadata(source);
    EXPECT_EQ(copy.exif(), ExifRecord());
    EXPECT_FLOAT_EQ(copy.xResolution(), 300.0f);
    EXPECT_FLOAT_EQ(copy.yResolution(), 240.0f);
    EXPECT_EQ(copy.auxByte(), 7);
    EXPECT_EQ(copy.fileType(), ImageFileType::Jpeg);
    EXPECT_TRUE(copy.fileTimesValid());
    EXPECT_EQ(copy.modificationTime(), source.modificationTime());
    // Only the description travels: planes and markers stay with the source.
    EXPECT_FALSE(copy.allocated());
    EXPECT_TRUE(copy.markers().empty());

    // Now the source has EXIF data, so the second copy must carry it over instead of clearing the
    // record.
    source.exif().setIso(640);
    copy.copyMetadata(source);
    EXPECT_EQ(copy.exif().iso, 640);

    source.clear();
    EXPECT_FALSE(source.allocated());
    EXPECT_EQ(source.width(), 0);
    EXPECT_EQ(source.exif(), ExifRecord());
    // Clearing restores defaults that are not all zero: 72 for the resolution and 255 for the
    // auxiliary byte.
    EXPECT_FLOAT_EQ(source.xResolution(), 72.0f);
    EXPECT_EQ(source.auxByte(), 255);
    EXPECT_EQ(source.fileType(), ImageFileType::None);
    EXPECT_FALSE(source.fileTimesValid());
    EXPECT_TRUE(source.markers().empty());
}

TEST(ImageIO, DeletesOnlyTemporaryFilesItCreated) {
    TempDir dir;
    const std::string userFile = dir.file("user.tif");
    writeFileBytes(userFile, {1, 2, 3});
    {
        ImageIO image;
        // A refused path is not stored, so the destructor at the end of this scope has nothing to
        // delete.
        EXPECT_FALSE(image.setTemporaryPath(userFile));
        EXPECT_TRUE(image.temporaryPath().empty());
    }
    EXPECT_TRUE(std::filesystem::exists(userFile));

    // The extension is given without its dot, and the file already exists on return. An empty
    // string means failure.
    const std::string temporary = ImageIO::createTemporaryFile("tif");
    ASSERT_FALSE(temporary.empty());
    EXPECT_EQ(temporary.substr(temporary.size() - 4), ".tif");
    EXPECT_TRUE(std::filesystem::exists(temporary));
    {
        ImageIO image;
        ASSERT_TRUE(image.setTemporaryPath(temporary));
        // A second owner is refused: the file belongs to the first.
        ImageIO other;
        EXPECT_FALSE(other.setTemporaryPath(temporary));
    }
    // The scope destroyed other first and image second; the file went with image, its accepted
    // owner.
    EXPECT_FALSE(std::filesystem::exists(temporary));

    // A file put in place of the temporary one is not the program's and stays.
    const std::string replaced = ImageIO::createTemporaryFile("jpg");
    ASSERT_FALSE(replaced.empty());
    ImageIO image;
    ASSERT_TRUE(image.setTemporaryPath(replaced));
    const std::string stranger = dir.file("stranger.jpg");
    writeFileBytes(stranger, {4, 5, 6});
    // The rename leaves the path unchanged but puts a different file behind it, so comparing names
    // alone would delete the stranger. It throws if the two paths lie on different file systems.
    std::filesystem::rename(stranger, replaced);
    image.clear();
    EXPECT_TRUE(image.temporaryPath().empty());
    EXPECT_TRUE(std::filesystem::exists(replaced));
    // clear() gave up the path without deleting, so the test has to remove the file itself.
    std::filesystem::remove(replaced);

    // An extension that would lead out of the temporary folder is refused with the same empty
    // string as other failures.
    EXPECT_TRUE(ImageIO::createTemporaryFile("../x").empty());
}

}  // namespace
}  // namespace brelka
