// The engine's error log: coloured text on a terminal window that the log opens on first
// use (bright white on bright red). Best effort: it never throws and never fails its caller.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace brelka {

// Writes one log text. With a function name and a line >= 0 the text is shown with both;
// otherwise the short form shows the text alone.
void writeErrorLog(const char* text, const char* function, int64_t line) noexcept;

// Joins prefix and text (cut to 1023 characters) and writes them as writeErrorLog does.
void writeErrorLog2(const char* prefix, const char* text, const char* function,
                    int64_t line) noexcept;

// Receives every formatted log text after it was written. Answers the previous hook.
using ErrorLogHook = std::function<void(const std::string& text)>;
ErrorLogHook setErrorLogHook(ErrorLogHook hook);

// What the error log needs from the system to open and keep its terminal window. The
// default works on the process's own standard output.
class ErrorLogConsole {
public:
    virtual ~ErrorLogConsole() = default;

    // Starts the terminal application at `path`; its process id, or -1 when it cannot start.
    virtual int64_t launchTerminal(const std::string& path);
    // Whether the process still answers a null signal.
    virtual bool processAlive(int64_t pid);
    // The name of the process's controlling terminal device ("pts/3") from the process table.
    virtual std::optional<std::string> controllingTerminal(int64_t pid);
    // Points standard output at the device; false leaves standard output as it was.
    virtual bool reopenStandardOutput(const std::string& devicePath);
    // Brings the terminal window to the front when it is hidden.
    virtual void bringToFront(int64_t pid);
    virtual void waitMs(int64_t ms);
    // Writes the bytes to standard output and flushes it.
    virtual void write(std::string_view bytes);
};

// Replaces the process-wide console (null restores the default); answers the previous one.
// The remembered terminal is forgotten, so the next text opens a new one.
std::unique_ptr<ErrorLogConsole> setErrorLogConsole(std::unique_ptr<ErrorLogConsole> console);

}  // namespace brelka
