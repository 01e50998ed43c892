/*
 * Loads JPEG and TIFF files into an ImageIO, keeps the metadata that comes with them and manages
 * temporary files that an object may own. readInfo and read both go through load, which clears the
 * object, checks the path, picks a reader by extension and turns a stop request into
 * kImageAborted. A temporary file is first recorded in a process-wide table under a mutex, then
 * moves to one object through setTemporaryPath. clear() runs at the start of a load, in
 * copyMetadata and in the destructor, and it deletes the owned file as well.
 */
#include "engine/core/image_io.h"

#include "engine/core/jpeg_reader.h"
#include "engine/runtime/allocator.h"
#include "engine/runtime/error_log.h"
#include "engine/core/tiff_reader.h"
#include "engine/tiff/tiff_image_file.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brelka {

namespace {

constexpr uint32_t kMarkerAllocationId = 0x4A504D4B;  // "JPMK"

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // tolower needs a value in the range of unsigned char (or EOF), so a negative char must be
        // cast first.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Temporary files this process created and that no object owns yet: path to device and
// inode, so that a file replaced under the same name is recognised.
struct TemporaryFiles {
    std::mutex lock;
    std::map<std::string, std::pair<uint64_t, uint64_t>> created;
};

TemporaryFiles& temporaryFiles() {
    // A function-local static is built on first use, and the language makes that thread-safe.
    static TemporaryFiles files;
    return files;
}

bool regularFileIdentity(const std::string& path, uint64_t& device, uint64_t& inode) {
    struct stat status {};
    // lstat does not follow a symbolic link, so a link put in place of the file fails the S_ISREG
    // test instead of reporting its target. On false both outputs keep their old values.
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    device = static_cast<uint64_t>(status.st_dev);
    inode = static_cast<uint64_t>(status.st_ino);
    return true;
}

}  // namespace

// Only the last dot counts: "a.tar.JPG" gives Jpeg and "scan.txt" gives Other, while "scan." and
// "a.b/scan" give None.
ImageFileType imageFileTypeFromPath(std::string_view path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return ImageFileType::None;
    const std::string_view extension = path.substr(dot + 1);
    // A dot inside a folder name is not an extension of the file.
    if (extension.find('/') != std::string_view::npos) return ImageFileType::None;
    if (extension.empty()) return ImageFileType::None;
    struct Entry {
        const char* extension;
        ImageFileType type;
    };
    static constexpr Entry kTable[] = {
        {"bmp", ImageFileType::Bmp},  {"jpg", ImageFileType::Jpeg}, {"jpe", ImageFileType::Jpeg},
        {"jpeg", ImageFileType::Jpeg}, {"tif", ImageFileType::Tiff}, {"tiff", ImageFileType::Tiff},
        {"png", ImageFileType::Png},
    };
    for (const Entry& entry : kTable)
        if (equalsNoCase(extension, entry.extension)) return entry.type;
    return ImageFileType::Other;
}

const char* defaultExtension(ImageFileType type) {
    switch (type) {
        case ImageFileType::Bmp: return "bmp";
        case ImageFileType::Jpeg: return "jpg";
        case ImageFileType::Tiff: return "tif";
        case ImageFileType::Png: return "png";
        default: return "";
    }
}

// ---- JpegMarker ---------------------------------------------------------------------------

void JpegMarker::Free::operator()(uint8_t* block) const noexcept { engineFree(block); }

JpegMarker::JpegMarker(uint8_t code, std::span<const uint8_t> data)
    : code_(code), length_(static_cast<uint32_t>(data.size())) {
    // Empty data leaves data_ null and length_ 0, so data() answers an empty span.
    if (data.empty()) return;
    data_.reset(static_cast<uint8_t*>(engineAllocate(data.size(), kMarkerAllocationId)));
    std::memcpy(data_.get(), data.data(), data.size());
}

// ---- ImageIO ------------------------------------------------------------------------------

ImageIO::ImageIO() = default;

ImageIO::~ImageIO() { clear(); }

uint32_t ImageIO::readInfo(const char* path, bool clearAbort) {
    return load(path, false, clearAbort, false);
}

uint32_t ImageIO::read(const char* path, bool reduced, bool clearAbort) {
    return load(path, reduced, clearAbort, true);
}

uint32_t ImageIO::load(const char* path, bool reduced, bool clearAbort, bool withPixels) {
    // This also deletes the object's own temporary file, before the path is looked up. Reading a
    // file already handed over with setTemporaryPath therefore answers kImageMissing; read it
    // first, then hand it over.
    clear();
    if (clearAbort) resetAbort();
    if (path == nullptr) return kImageMissing;

    struct stat status {};
    if (::stat(path, &status) != 0) {
        // ENOTDIR means that a part of the path is not a folder, so the file cannot exist either.
        return (errno == ENOENT || errno == ENOTDIR) ? kImageMissing : kImageUnreadable;
    }
    // Folders and special files (a FIFO would block the reader) are not image files.
    if (!S_ISREG(status.st_mode) || ::access(path, R_OK) != 0) return kImageUnreadable;

    uint32_t result = kImageUnsupported;
    bool formatRead = false;
    switch (imageFileTypeFromPath(path)) {
        case ImageFileType::Jpeg:
            result = readJpeg(*this, path, reduced, withPixels);
            formatRead = true;
            break;
        case ImageFileType::Tiff:
            result = readTiff(*this, path, withPixels);
            formatRead = true;
            break;
        case ImageFileType::Png:
            writeErrorLog("Reading PNG disabled.", "LoadFromPNG", 6177);
            break;
        default: break;
    }

    // Tested after the reader returns, so a request that arrives late still discards a complete
    // frame. A JPEG failure keeps its own code even when a stop was requested.
    if (formatRead && abortRequested() && result != kImageJpegFailed) {
        // A stopped read leaves no partial frame.
        Release();
        result = kImageAborted;
    }
    if (withPixels) InvalidateHashes();
    // Without this, a request meant for this read would also stop a following one called with
    // clearAbort false.
    resetAbort();

    if (result == kImageReadOk) {
        // The times come from the stat call made before the reader opened the file, so the access
        // time is not the one this read may cause.
        accessTime_ = static_cast<int64_t>(status.st_atim.tv_sec);
        modificationTime_ = static_cast<int64_t>(status.st_mtim.tv_sec);
        fileTimesValid_ = true;
    }
    return result;
}

void ImageIO::clear() {
    dropTiffObjects();
    markers_.clear();
    exif_.clear();
    xResolution_ = kDefaultResolution;
    yResolution_ = kDefaultResolution;
    auxByte_ = kDefaultAuxByte;
    fileType_ = ImageFileType::None;
    fileTimesValid_ = false;
    accessTime_ = 0;
    modificationTime_ = 0;
    Release();
    deleteTemporaryFile();
}

void ImageIO::copyMetadata(const ImageIO& from) {
    // Copying onto itself would otherwise wipe the source in clear().
    if (&from == this) return;
    clear();
    if (from.exif_.hasData) exif_ = from.exif_;
    xResolution_ = from.xResolution_;
    yResolution_ = from.yResolution_;
    auxByte_ = from.auxByte_;
    fileType_ = from.fileType_;
    fileTimesValid_ = from.fileTimesValid_;
    accessTime_ = from.accessTime_;
    modificationTime_ = from.modificationTime_;
}

const JpegMarker* ImageIO::findMarker(int code) const {
    // Both 0xE1 and the full marker 0xFFE1 find an APP1 marker, since just the low byte is
    // compared.
    const auto wanted = static_cast<uint8_t>(code & 0xFF);
    for (const JpegMarker& marker : markers_)
        if (marker.code() == wanted) return &marker;
    return nullptr;
}

bool ImageIO::describeHeader(int64_t width, int64_t height, ImageBitDepth bitDepth, bool mono) {
    LabelField(ImageField::Whole);
    return DescribeWithoutPlanes(width, height, bitDepth, mono);
}

void ImageIO::dropTiffObjects() {
    // The raw pointer refers into tiffFile_, so it is dropped together with its owner and never
    // dangles.
    tiffDirectory_ = nullptr;
    tiffFile_.reset();
}

// The returned directory belongs to tiffFile_ and stays valid until the TIFF objects are dropped
// or replaced.
TiffDirectory* ImageIO::newTiffDirectoryCopy() {
    dropTiffObjects();
    tiffFile_ = std::make_unique<TiffImageFile>();
    tiffDirectory_ = tiffFile_->addDirectory();
    return tiffDirectory_;
}

// ---- temporary files ------------------------------------------------------------------------

std::string ImageIO::createTemporaryFile(std::string_view extension) {
    // At most 16 letters and digits are accepted, so the extension cannot add a slash or a further
    // dot to the path.
    if (extension.size() > 16) return {};
    for (char c : extension)
        if (!std::isalnum(static_cast<unsigned char>(c))) return {};
    const char* folder = std::getenv("TMPDIR");
    std::string path = (folder != nullptr && folder[0] == '/') ? folder : "/tmp";
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    path += "/brelka-XXXXXX";
    // mkstemps must know how many characters follow the six X: "jpg" gives ".jpg", so 4; no
    // extension gives 0.
    int suffix = 0;
    if (!extension.empty()) {
        path += '.';
        path += extension;
        suffix = static_cast<int>(extension.size()) + 1;
    }
    const int fd = ::mkstemps(path.data(), suffix);
    if (fd < 0) return {};
    struct stat status {};
    // The identity is taken from the open descriptor, not the path, so it describes the very file
    // that was just created.
    const bool known = ::fstat(fd, &status) == 0;
    ::close(fd);
    if (!known) {
        ::unlink(path.c_str());
        return {};
    }
    TemporaryFiles& files = temporaryFiles();
    std::lock_guard<std::mutex> guard(files.lock);
    files.created[path] = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
    return path;
}

// Taking the entry out of the table makes the handover happen once: a second call with the same
// path is refused. The lock is released before the file owned so far is deleted, and a refused
// path leaves that file in place.
bool ImageIO::setTemporaryPath(const std::string& path) {
    std::pair<uint64_t, uint64_t> identity;
    {
        TemporaryFiles& files = temporaryFiles();
        std::lock_guard<std::mutex> guard(files.lock);
        auto it = files.created.find(path);
        if (it == files.created.end()) return false;
        identity = it->second;
        files.created.erase(it);
    }
    deleteTemporaryFile();
    temporaryPath_ = path;
    temporaryDevice_ = identity.first;
    temporaryInode_ = identity.second;
    return true;
}

void ImageIO::deleteTemporaryFile() {
    if (temporaryPath_.empty()) return;
    uint64_t device = 0, inode = 0;
    if (regularFileIdentity(temporaryPath_, device, inode) && device == temporaryDevice_ &&
        inode == temporaryInode_)
        ::unlink(temporaryPath_.c_str());
    // The object gives up its claim even when the file was gone, replaced or could not be removed.
    temporaryPath_.clear();
    temporaryDevice_ = 0;
    temporaryInode_ = 0;
}

}  // namespace brelka
