// The clip the stand-in host applies the effect to: numbered frames of one size, read on
// demand and kept in a small cache so that neighbour frames are decoded once.
#pragma once

#include "tools/host/frame.h"

#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace brelka::standin {

class Clip {
public:
    virtual ~Clip() = default;

    virtual int32_t frameCount() const = 0;
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    // 8 or 16 bits per channel; every frame is delivered in this depth.
    virtual int32_t bits() const = 0;
    virtual bool hasAlpha() const = 0;
    // Frame `index` (0 .. frameCount() - 1); throws HostError when it cannot be read or does
    // not match the clip's size. Safe to call from several threads.
    virtual std::shared_ptr<const Frame> frame(int32_t index) const = 0;
    // A name for output files: the input file's base name, or "frame_<index>".
    virtual std::string frameName(int32_t index) const;
};

// A folder of numbered image files (PNG, JPEG or TIFF, 8 or 16 bits), ordered by the last
// number in each file name. Opening checks every file's header (readable, same size).
class FolderClip final : public Clip {
public:
    // Throws HostError with a message naming the folder or file at fault.
    static std::unique_ptr<FolderClip> open(const std::string& folder,
                                            size_t cacheBytes = size_t(1) << 30);

    int32_t frameCount() const override { return int32_t(files_.size()); }
    int32_t width() const override { return width_; }
    int32_t height() const override { return height_; }
    int32_t bits() const override { return bits_; }
    bool hasAlpha() const override { return hasAlpha_; }
    std::shared_ptr<const Frame> frame(int32_t index) const override;
    std::string frameName(int32_t index) const override;

    const std::string& path(int32_t index) const { return files_.at(size_t(index)).path; }
    // The extension of the first frame ("png", "jpg", "tif", ...), lower case.
    const std::string& extension() const { return extension_; }
    // Notes on the clip that are not errors (for example a jump in the numbering).
    const std::vector<std::string>& notes() const { return notes_; }

private:
    struct File {
        std::string path;
        std::string stem;
        uint64_t number = 0;
    };
    struct Entry {
        std::shared_ptr<const Frame> frame;
        bool loading = false;
        std::list<int32_t>::iterator lru;
    };

    FolderClip() = default;
    std::shared_ptr<const Frame> decode(int32_t index) const;

    std::vector<File> files_;
    int32_t width_ = 0, height_ = 0, bits_ = 8;
    bool hasAlpha_ = false;
    std::string extension_;
    std::vector<std::string> notes_;

    size_t cacheBytes_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable loaded_;
    mutable std::map<int32_t, Entry> cache_;
    mutable std::list<int32_t> lru_;  // most recently used first
    mutable size_t cachedBytes_ = 0;
};

// Frames held in memory (tests, benchmarks).
class MemoryClip final : public Clip {
public:
    // All frames must have the same size and depth; throws HostError otherwise.
    explicit MemoryClip(std::vector<Frame> frames);

    int32_t frameCount() const override { return int32_t(frames_.size()); }
    int32_t width() const override { return frames_.empty() ? 0 : frames_[0]->width; }
    int32_t height() const override { return frames_.empty() ? 0 : frames_[0]->height; }
    int32_t bits() const override { return frames_.empty() ? 8 : frames_[0]->bits; }
    bool hasAlpha() const override { return !frames_.empty() && frames_[0]->hasAlpha; }
    std::shared_ptr<const Frame> frame(int32_t index) const override;

private:
    std::vector<std::shared_ptr<const Frame>> frames_;
};

// Reads one image file into a frame of the given depth (8 or 16; 0 keeps the file's depth).
// Throws HostError with the file name and the reader's reason.
Frame readImageFile(const std::string& path, int32_t bits = 0);

}  // namespace brelka::standin
