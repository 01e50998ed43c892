// Where rendered frames go: image files in a folder, or memory for tests.
#pragma once

#include "tools/host/frame.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace brelka::standin {

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // Called from render threads, at most once per clip frame; throws HostError on failure.
    virtual void write(int32_t index, const std::string& name, const Frame& frame) = 0;
};

// Writes "<folder>/<name>.<extension>" (PNG, JPEG or TIFF by extension); creates the folder.
// 16-bit frames stay 16-bit in PNG and TIFF; JPEG is written with 8 bits at quality 95, PNG
// with zlib's fastest compression.
class FolderSink final : public FrameSink {
public:
    // Throws HostError when the folder cannot be created or the extension is unknown.
    FolderSink(std::string folder, std::string extension);
    void write(int32_t index, const std::string& name, const Frame& frame) override;

private:
    std::string folder_;
    std::string extension_;
};

class MemorySink final : public FrameSink {
public:
    void write(int32_t index, const std::string& name, const Frame& frame) override;
    // The frames written so far, by clip index.
    std::map<int32_t, Frame> frames() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::map<int32_t, Frame> frames_;
};

// Creates the folder when missing and checks that files can be made in it. Throws HostError.
void prepareOutputFolder(const std::string& folder);

// Writes one frame to an image file (format by extension), whole or not at all (safe_file.h).
// Throws HostError.
void writeImageFile(const std::string& path, const Frame& frame);

}  // namespace brelka::standin
