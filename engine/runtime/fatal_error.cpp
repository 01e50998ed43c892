#include "engine/runtime/fatal_error.h"

#include "engine/runtime/fatal_error_p.h"
#include "engine/runtime/system_info.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace brelka {
namespace {

std::mutex hookMutex;
FatalAlertHook alertHook;

// Appends formatted text to a fixed buffer; every append is cut so that the whole text
// stays within the buffer's capacity minus the terminating zero.
class BoundedText {
public:
    explicit BoundedText(size_t capacity) : text_(capacity, '\0') {}

    [[gnu::format(printf, 2, 3)]] void append(const char* format, ...) {
        const size_t room = text_.size() - length_;
        if (room <= 1) return;
        va_list args;
        va_start(args, format);
        const int written = std::vsnprintf(text_.data() + length_, room, format, args);
        va_end(args);
        if (written < 0) return;
        length_ += std::min(static_cast<size_t>(written), room - 1);
    }

    std::string take() {
        text_.resize(length_);
        return std::move(text_);
    }

private:
    std::string text_;
    size_t length_ = 0;
};

}  // namespace

namespace detail {

std::string formatFatalText(const char* message, const char* function, int64_t line,
                            uint64_t id1, uint64_t id2, std::span<void* const> frames,
                            uintptr_t loadAddress) {
    BoundedText text(kFatalTextCapacity);
    const auto ull = [](uint64_t v) { return static_cast<unsigned long long>(v); };
    if (function != nullptr && line >= 0) {
        text.append("Line: %lld Func: %s\nError: %s\nID1: 0x%llX ID2: 0x%llX",
                    static_cast<long long>(line), function, message, ull(id1), ull(id2));
    } else {
        text.append("Error: %s\nID1: 0x%llX ID2: 0x%llX", message, ull(id1), ull(id2));
    }

    text.append("\n\nStack Trace:");
    // Three columns, read top to bottom: frame i, r + i and 2r + i on row i. Positions past
    // the last frame print nothing.
    const size_t n = frames.size();
    const size_t rows = (n + 2) / 3;
    for (size_t row = 0; row < rows; ++row) {
        for (size_t column = 0; column < 3; ++column) {
            const size_t k = column * rows + row;
            if (k >= n) break;
            text.append(column == 0 ? "\n%02d:%p" : "|%02d:%p", static_cast<int>(k), frames[k]);
        }
    }
    text.append("\nLoad Address: %p", reinterpret_cast<void*>(loadAddress));
    return text.take();
}

}  // namespace detail

FatalAlertHook setFatalAlertHook(FatalAlertHook hook) {
    std::lock_guard<std::mutex> lock(hookMutex);
    std::swap(hook, alertHook);
    return hook;
}

void reportFatal(const char* title, const char* message, const char* function, int64_t line,
                 uint64_t id1, uint64_t id2) noexcept {
    try {
        if (title == nullptr) title = "";
        if (message == nullptr || *message == '\0') message = title;

        void* frames[detail::kFatalTraceFrames];
        uintptr_t loadAddress = 0;
        int count = captureBacktrace(frames, detail::kFatalTraceFrames, loadAddress);
        if (count < 0) count = 0;

        FatalReport report;
        report.title = title;
        report.message = message;
        report.function = function != nullptr ? function : "";
        report.line = line;
        report.id1 = id1;
        report.id2 = id2;
        report.text = detail::formatFatalText(message, function, line, id1, id2,
                                              std::span<void* const>(frames, count), loadAddress);

        // The alert of this platform: the text on standard error, then the installed hook.
        std::fprintf(stderr, "%s\n%s\n", report.title.c_str(), report.text.c_str());
        std::fflush(stderr);

        FatalAlertHook hook;
        {
            std::lock_guard<std::mutex> lock(hookMutex);
            hook = alertHook;
        }
        if (hook) hook(report);
    } catch (...) {
        // The reporter is the last resort of its callers; a failing hook or allocation
        // must not turn a report into a new failure.
    }
}

}  // namespace brelka
