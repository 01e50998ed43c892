// Records the error-log texts and fatal reports of a test, and keeps the log quiet.
#pragma once

#include "engine/runtime/error_log.h"
#include "engine/runtime/fatal_error.h"
#include "support/fatal_report_recorder.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace brelka::test {

// Swaps in its own console and hook for its lifetime and puts back the ones it found. Recorders
// alive at the same time must therefore end in the reverse order of their start.
class LogRecorder {
public:
    LogRecorder() {
        previousConsole_ = setErrorLogConsole(std::make_unique<QuietConsole>());
        // The lambda holds this, so the hook must not outlive the recorder; the mutex member
        // already rules out copies and moves.
        previousHook_ = setErrorLogHook([this](const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(plain(text));
        });
    }
    ~LogRecorder() {
        setErrorLogHook(previousHook_);
        setErrorLogConsole(std::move(previousConsole_));
    }

    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    bool contains(const std::string& line) {
        // Searches a copy: lines() takes the lock itself, and holding it here as well would lock a
        // non-recursive mutex twice.
        const std::vector<std::string> all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

private:
    struct QuietConsole : ErrorLogConsole {
        int64_t launchTerminal(const std::string&) override { return -1; }
        void write(std::string_view) override {}
    };

    // The text without its colour codes and its closing line break.
    static std::string plain(std::string text) {
        const std::string on = "\x1b[97;101m";
        const std::string off = "\x1b[0m";
        if (text.rfind(on, 0) == 0) text.erase(0, on.size());
        // The closing code goes before the line break, which stands in front of it. Just one line
        // break is cut, so a text that ends in two keeps the first.
        if (text.size() >= off.size() && text.compare(text.size() - off.size(), off.size(), off) == 0) {
            text.erase(text.size() - off.size());
        }
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    std::mutex mutex_;
    std::vector<std::string> lines_;
    ErrorLogHook previousHook_;
    std::unique_ptr<ErrorLogConsole> previousConsole_;
};

using FatalRecorder = brelka::testing::FatalReportRecorder;

}  // namespace brelka::test
