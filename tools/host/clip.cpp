/*
 * Turns numbered image files, or frames already in memory, into a clip of equally sized frames
 * that are asked for by index. FolderClip::open lists, sorts and checks the files by their
 * headers; pixels are decoded when frame() first needs them, through decode() and readImageFile().
 * One mutex guards the cache map, the recency list and the byte count, and it is released while a
 * file is decoded. The file list, size, depth and alpha flag no longer change once open() returns,
 * so they are read without the lock.
 */
#include "tools/host/clip.h"

#include "tools/host/host_error.h"

#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <set>

namespace brelka::standin {

namespace fs = std::filesystem;

namespace {

// Lower case and without the dot: open() brings an extension into this form before it looks it up.
const std::set<std::string> kFrameExtensions = {"png", "jpg", "jpeg", "tif", "tiff"};

std::string lower(std::string s) {
    // The cast matters: tolower() is undefined for negative values, which a plain char holds for
    // bytes above 127 where char is signed.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The last run of digits in `stem`, if any (at most 18 digits are taken into account).
bool frameNumber(const std::string& stem, uint64_t& number) {
    // Text after the number is skipped first. For "s_0017b" end stops at 6 and begin at 2, so
    // "0017" gives 17.
    size_t end = stem.size();
    while (end > 0 && !std::isdigit(static_cast<unsigned char>(stem[end - 1]))) --end;
    if (end == 0) return false;
    size_t begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(stem[begin - 1]))) --begin;
    // A longer run keeps its last 18 digits. The largest such number, 999999999999999999, fits in
    // 64 bits, so stoull cannot overflow.
    begin = std::max(begin, end > 18 ? end - 18 : size_t(0));
    number = std::stoull(stem.substr(begin, end - begin));
    return true;
}

// The formats with 10 bits per colour count as deep too, since 8 bits per channel would lose part
// of their values.
bool isDeep(QImage::Format format) {
    switch (format) {
    case QImage::Format_RGBA64:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_Grayscale16:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_A2RGB30_Premultiplied:
    case QImage::Format_BGR30:
    case QImage::Format_RGB30:
        return true;
    default:
        return false;
    }
}

std::string sizeText(int32_t w, int32_t h) {
    return std::to_string(w) + "x" + std::to_string(h);
}

}  // namespace

std::string Clip::frameName(int32_t index) const {
    // Pads to five digits, so 7 gives "frame_00007"; an index that is already longer is written in
    // full.
    std::string digits = std::to_string(index);
    return "frame_" + std::string(digits.size() < 5 ? 5 - digits.size() : 0, '0') + digits;
}

Frame readImageFile(const std::string& path, int32_t bits) {
    QImageReader reader(QString::fromStdString(path));
    // The pixels stay as stored, without the file's rotation tag, so the decoded size agrees with
    // the header size that open() recorded.
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull()) {
        throw HostError("bad input frame '" + path + "': " + reader.errorString().toStdString() +
                        " (the file is damaged or cut short)");
    }
    if (bits == 0) bits = isDeep(image.format()) ? 16 : 8;
    // Must be asked before the conversion: both target formats have an alpha channel, so
    // afterwards the answer would be true for every file.
    const bool alpha = image.hasAlphaChannel();
    image = image.convertToFormat(bits == 16 ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
    if (image.isNull()) throw HostError("no memory to convert input frame '" + path + "'");
    Frame frame(image.width(), image.height(), bits, alpha);
    for (int32_t y = 0; y < frame.height; ++y) {
        std::memcpy(frame.row(y), image.constScanLine(y), frame.rowBytes());
    }
    return frame;
}

std::unique_ptr<FolderClip> FolderClip::open(const std::string& folder, size_t cacheBytes) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        throw HostError("input folder '" + folder + "' does not exist or is not a folder");
    }
    // The constructor is private, which rules out make_unique here.
    std::unique_ptr<FolderClip> clip(new FolderClip);
    clip->cacheBytes_ = cacheBytes;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const fs::path& p = entry.path();
        std::string ext = lower(p.extension().string());
        if (!ext.empty()) ext.erase(0, 1);
        // Files of other types are skipped before the number is looked for, so "notes.txt" is
        // ignored while "cover.png" is an error.
        if (!kFrameExtensions.count(ext)) continue;
        File file{p.string(), p.stem().string(), 0};
        if (!frameNumber(file.stem, file.number)) {
            throw HostError("frame file '" + file.path + "' has no frame number in its name");
        }
        clip->files_.push_back(std::move(file));
    }
    if (ec) throw HostError("cannot list input folder '" + folder + "': " + ec.message());
    if (clip->files_.empty()) {
        throw HostError("no frames (numbered PNG, JPEG or TIFF files) in '" + folder + "'");
    }
    // Directory order is unspecified, and sorting by number puts "f9" before "f10", which sorting
    // by name would not.
    std::sort(clip->files_.begin(), clip->files_.end(),
              [](const File& a, const File& b) { return a.number < b.number; });
    for (size_t i = 1; i < clip->files_.size(); ++i) {
        const File& a = clip->files_[i - 1];
        const File& b = clip->files_[i];
        // Equal numbers are neighbours after the sort. "f1.png" and "f001.png" collide here, as
        // their order in the clip would be arbitrary.
        if (a.number == b.number) {
            throw HostError("frames '" + a.path + "' and '" + b.path + "' have the same number");
        }
        // A gap is only noted, because frames are addressed by position: with files 3, 4 and 7,
        // index 2 is file 7.
        if (b.number != a.number + 1) {
            clip->notes_.push_back("frame numbers jump from " + std::to_string(a.number) +
                                   " to " + std::to_string(b.number));
        }
    }
    clip->extension_ = lower(fs::path(clip->files_[0].path).extension().string().substr(1));

    for (size_t i = 0; i < clip->files_.size(); ++i) {
        const std::string& path = clip->files_[i].path;
        QImageReader reader(QString::fromStdString(path));
        reader.setAutoTransform(false);
        const QSize size = reader.size();
        if (!reader.canRead() || !size.isValid()) {
            throw HostError("bad input frame '" + path + "': " + reader.errorString().toStdString());
        }
        // The first frame decides for the whole clip. Later files are compared by size only; a
        // different depth is converted when the frame is decoded.
        if (i == 0) {
            clip->width_ = size.width();
            clip->height_ = size.height();
            const QImage::Format format = reader.imageFormat();
            clip->bits_ = isDeep(format) ? 16 : 8;
            clip->hasAlpha_ = format != QImage::Format_Invalid &&
                              QImage(1, 1, format).hasAlphaChannel();
        } else if (size.width() != clip->width_ || size.height() != clip->height_) {
            throw HostError("frame '" + path + "' is " + sizeText(size.width(), size.height()) +
                            " but the clip's first frame is " +
                            sizeText(clip->width_, clip->height_));
        }
    }
    return clip;
}

std::string FolderClip::frameName(int32_t index) const { return files_.at(size_t(index)).stem; }

std::shared_ptr<const Frame> FolderClip::decode(int32_t index) const {
    const std::string& path = files_[size_t(index)].path;
    Frame frame = readImageFile(path, bits_);
    // Checked again because open() saw only the header, and the file may have changed since.
    if (frame.width != width_ || frame.height != height_) {
        throw HostError("frame '" + path + "' is " + sizeText(frame.width, frame.height) +
                        " but the clip is " + sizeText(width_, height_));
    }
    // The clip's flag replaces the file's own, so all frames agree with hasAlpha().
    frame.hasAlpha = hasAlpha_;
    return std::make_shared<const Frame>(std::move(frame));
}

std::shared_ptr<const Frame> FolderClip::frame(int32_t index) const {
    if (index < 0 || index >= frameCount()) {
        throw HostError("frame index " + std::to_string(index) + " is outside the clip");
    }
    std::unique_lock lock(mutex_);
    // After each wait the entry is looked up anew, because it may have been loaded, evicted or
    // removed after a failed load in the meantime.
    for (;;) {
        auto it = cache_.find(index);
        if (it == cache_.end()) break;
        if (!it->second.loading) {
            lru_.splice(lru_.begin(), lru_, it->second.lru);
            return it->second.frame;
        }
        loaded_.wait(lock);
    }
    Entry& entry = cache_[index];
    // The placeholder goes in before the lock is released, so a second thread asking for this
    // frame waits instead of decoding it again.
    entry.loading = true;
    lru_.push_front(index);
    entry.lru = lru_.begin();
    lock.unlock();

    std::shared_ptr<const Frame> frame;
    try {
        frame = decode(index);
    } catch (...) {
        lock.lock();
        // A failed load leaves no trace. Threads that waited for it find no entry, and one of them
        // tries the file again itself.
        lru_.erase(cache_[index].lru);
        cache_.erase(index);
        loaded_.notify_all();
        throw;
    }

    lock.lock();
    Entry& done = cache_[index];
    done.frame = frame;
    done.loading = false;
    cachedBytes_ += frame->data.size();
    // Evict the least recently used frames beyond the budget; callers keep their own
    // references, so an evicted frame lives on while it is in use.
    while (cachedBytes_ > cacheBytes_ && lru_.size() > 1) {
        const int32_t victim = lru_.back();
        auto it = cache_.find(victim);
        // An entry still loading has no bytes to give back, and its thread will look it up again,
        // so eviction stops there until a later load.
        if (it->second.loading) break;
        cachedBytes_ -= it->second.frame->data.size();
        lru_.pop_back();
        cache_.erase(it);
    }
    loaded_.notify_all();
    // The local pointer is returned because the entry may already be gone: its place in the list
    // dates from before the decoding, and newer requests may have pushed it to the end.
    return frame;
}

MemoryClip::MemoryClip(std::vector<Frame> frames) {
    for (Frame& frame : frames) {
        if (!frames_.empty() &&
            (frame.width != frames_[0]->width || frame.height != frames_[0]->height ||
             frame.bits != frames_[0]->bits)) {
            throw HostError("frame " + std::to_string(frames_.size()) + " is " +
                            sizeText(frame.width, frame.height) + " but the clip is " +
                            sizeText(frames_[0]->width, frames_[0]->height));
        }
        // The buffer must match the size exactly, since readers index rows by width and height. An
        // empty list of frames is accepted and gives a clip of length 0.
        if (frame.width <= 0 || frame.height <= 0 || frame.data.size() !=
            size_t(frame.width) * size_t(frame.height) * frame.bytesPerPixel()) {
            throw HostError("frame " + std::to_string(frames_.size()) + " has no pixels");
        }
        frames_.push_back(std::make_shared<const Frame>(std::move(frame)));
    }
}

std::shared_ptr<const Frame> MemoryClip::frame(int32_t index) const {
    if (index < 0 || index >= frameCount()) {
        throw HostError("frame index " + std::to_string(index) + " is outside the clip");
    }
    return frames_[size_t(index)];
}

}  // namespace brelka::standin
