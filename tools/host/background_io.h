// Frame reading and writing on threads of their own, so that a session's renders do not
// wait for image files: the frames the next renders ask for are decoded ahead of them, and
// finished frames are encoded and written while the next ones render.
#pragma once

#include "tools/host/frame.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brelka::standin {

class Clip;

// Decodes clip frames ahead of the render position on one thread. The clip keeps what was
// decoded (FolderClip's cache); a frame that fails to read here is read again, and fails
// with its own message, when a render asks for it.
class ReadAhead {
public:
    // Frames of at most `budgetBytes` together are read ahead (none when one frame is larger).
    ReadAhead(const Clip& clip, size_t budgetBytes);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // A render of `frame` started (its own thread reads it); the frames after it up to
    // `last` are read while the budget allows.
    void renderAt(int32_t frame, int32_t last);
    // How many frames it reads ahead of a render.
    int32_t depth() const { return depth_; }

private:
    void run();

    const Clip& clip_;
    int32_t depth_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    int32_t next_ = 0;     // the next frame to read
    int32_t wanted_ = -1;  // frames up to this one are wanted
    bool stop_ = false;
    std::thread thread_;
};

// Runs write jobs on a few threads in the order they come. At most `depth` jobs wait at
// once: a caller with one more waits for room, so memory stays bounded whatever the speed of
// the disk. A job's exception is handed to `failed` (on the writing thread) and the other
// jobs still run.
class WriteQueue {
public:
    using Job = std::function<void()>;
    WriteQueue(size_t threads, size_t depth, std::function<void(const std::string&)> failed);
    ~WriteQueue();  // waits for every job
    WriteQueue(const WriteQueue&) = delete;
    WriteQueue& operator=(const WriteQueue&) = delete;

    void push(Job job);
    // Returns when every job pushed so far has run.
    void drain();

private:
    void run();

    size_t depth_;
    std::function<void(const std::string&)> failed_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> jobs_;
    size_t running_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace brelka::standin
