// Captures the error-log texts and fatal reports of a test and keeps the terminal quiet.
#pragma once

#include "engine/runtime/error_log.h"
#include "support/fatal_report_recorder.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace brelka::test {

// Swaps in its own console and hook for its lifetime and puts the previous ones back at the end,
// so captures must end in the reverse order of their creation.
class LogCapture {
public:
    LogCapture() {
        previousConsole_ = setErrorLogConsole(std::make_unique<QuietConsole>());
        // The hook holds this object's address, which is why copying is deleted. The lock lets
        // texts arrive from other threads while the test reads them.
        previousHook_ = setErrorLogHook([this](const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex_);
            texts_.push_back(plain(text));
        });
    }
    ~LogCapture() {
        setErrorLogHook(previousHook_);
        setErrorLogConsole(std::move(previousConsole_));
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Returns a copy made under the lock, so the caller can walk it while more texts arrive.
    std::vector<std::string> texts() {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.clear();
    }

    brelka::testing::FatalReportRecorder fatal;

private:
    struct QuietConsole : ErrorLogConsole {
        int64_t launchTerminal(const std::string&) override { return -1; }
        void write(std::string_view) override {}
    };

    // The text without its colour codes and the line break of the short form.
    static std::string plain(std::string text) {
        const std::string on = "\x1b[97;101m", off = "\x1b[0m";
        if (text.rfind(on, 0) == 0) text.erase(0, on.size());
        // The closing code must go first, because the line break stands before it and only then
        // becomes the last character.
        if (text.size() >= off.size() && text.compare(text.size() - off.size(), off.size(), off) == 0)
            text.erase(text.size() - off.size());
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    std::mutex mutex_;
    std::vector<std::string> texts_;
    ErrorLogHook previousHook_;
    std::unique_ptr<ErrorLogConsole> previousConsole_;
};

}  // namespace brelka::test
