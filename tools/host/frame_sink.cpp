/*
 * Encodes frames into image files through Qt, or keeps copies of them in memory. A folder sink
 * checks its extension and folder once at construction; each write then builds a path and passes
 * it to writeImageFile, which picks a pixel layout from the frame's depth and alpha and encodes
 * into the device that writeFileWhole supplies. The folder sink changes nothing of its own while
 * writing, whereas the memory sink guards its map with a mutex.
 */
#include "tools/host/frame_sink.h"

#include "tools/host/host_error.h"
#include "tools/host/safe_file.h"

#include <QImage>
#include <QImageWriter>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

namespace brelka::standin {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string s) {
    // tolower is undefined for negative values other than EOF, hence the unsigned cast.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool isJpeg(const std::string& ext) { return ext == "jpg" || ext == "jpeg"; }

bool knownExtension(const std::string& ext) {
    return ext == "png" || ext == "tif" || ext == "tiff" || isJpeg(ext);
}

}  // namespace

void writeImageFile(const std::string& path, const Frame& frame) {
    std::string ext = lower(fs::path(path).extension().string());
    // extension() keeps the dot, so "a.PNG" is ".png" here and "png" after the erase.
    if (!ext.empty()) ext.erase(0, 1);
    if (!knownExtension(ext)) throw HostError("cannot write '" + path + "': unknown image type");

    const bool deep = frame.bits == 16;
    QImage image;
    if (!deep && !frame.hasAlpha) {
        // Three channels written straight from the frame's rows.
        image = QImage(frame.width, frame.height, QImage::Format_RGB888);
        if (image.isNull()) throw HostError("cannot write '" + path + "': out of memory");
        for (int32_t y = 0; y < frame.height; ++y) {
            const uint8_t* src = frame.row(y);
            // QImage pads each line to a multiple of four bytes (three RGB pixels take 12, not 9),
            // so every row is looked up separately.
            uint8_t* dst = image.scanLine(y);
            for (int32_t x = 0; x < frame.width; ++x, src += 4, dst += 3) {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
            }
        }
    } else {
        image = QImage(frame.width, frame.height, deep ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
        if (image.isNull()) throw HostError("cannot write '" + path + "': out of memory");
        for (int32_t y = 0; y < frame.height; ++y) {
            // Both layouts keep red, green, blue, alpha in the frame's memory order, so whole rows
            // can be copied.
            std::memcpy(image.scanLine(y), frame.row(y), frame.rowBytes());
        }
        if (isJpeg(ext)) {
            image = image.convertToFormat(QImage::Format_RGB888);
        } else if (!frame.hasAlpha) {
            // Only 16-bit frames arrive here, because 8-bit frames without alpha took the first
            // branch.
            image = image.convertToFormat(QImage::Format_RGBX64);
        }
    }
    writeFileWhole(path, [&](QIODevice& device, std::string& error) {
        QImageWriter writer(&device, isJpeg(ext) ? "jpg" : ext == "png" ? "png" : "tif");
        if (isJpeg(ext)) writer.setQuality(95);
        // zlib's fastest level: several times faster than its default on camera frames, whose
        // noise leaves little to compress (files about a sixth larger). Qt maps the quality
        // 0..100 onto the levels 9..0; 85 is level 1.
        if (ext == "png") writer.setQuality(85);
        if (writer.write(image)) return true;
        error = writer.errorString().toStdString();
        return false;
    });
}

void prepareOutputFolder(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The folder's existence decides; ec only adds detail to the message.
    if (!fs::is_directory(folder)) {
        throw HostError("cannot create output folder '" + folder + "'" + (ec ? ": " + ec.message() : std::string()));
    }
    checkWritableFolder(folder, "output folder");
}

FolderSink::FolderSink(std::string folder, std::string extension)
    : folder_(std::move(folder)), extension_(lower(std::move(extension))) {
    // The extension comes without a dot; ".png" is refused.
    if (!knownExtension(extension_)) {
        throw HostError("unknown output format '" + extension_ + "' (png, jpg or tif)");
    }
    prepareOutputFolder(folder_);
}

void FolderSink::write(int32_t, const std::string& name, const Frame& frame) {
    writeImageFile((fs::path(folder_) / (name + "." + extension_)).string(), frame);
}

void MemorySink::write(int32_t index, const std::string&, const Frame& frame) {
    std::lock_guard lock(mutex_);
    // A second write for the same index replaces the first.
    frames_[index] = frame;
}

void MemorySink::clear() {
    std::lock_guard lock(mutex_);
    frames_.clear();
}

std::map<int32_t, Frame> MemorySink::frames() const {
    std::lock_guard lock(mutex_);
    // The copy is made under the lock, so the caller's map is unaffected by later writes.
    return frames_;
}

}  // namespace brelka::standin
