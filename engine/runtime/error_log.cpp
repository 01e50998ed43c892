#include "engine/runtime/error_log.h"

#include "engine/runtime/error_log_p.h"
#include "engine/runtime/thread.h"
#include "platform/process_info.h"
#include "platform/sysctl.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <mutex>

extern char** environ;

namespace brelka {
namespace {

constexpr std::string_view kColourOn = "\x1b[97;101m";
constexpr std::string_view kColourOff = "\x1b[0m";

// The log's state: the console, the terminal it opened and the hook. The lock keeps
// texts of different threads from interleaving; it is never held while the hook runs.
struct ErrorLogState {
    std::mutex mutex;
    std::unique_ptr<ErrorLogConsole> console = std::make_unique<ErrorLogConsole>();
    int64_t terminalPid = -1;

    std::mutex hookMutex;
    ErrorLogHook hook;
};

ErrorLogState& state() {
    static ErrorLogState* s = new ErrorLogState;  // outlives every static destructor
    return *s;
}

std::string cut(const std::string& text, size_t capacity) {
    return text.size() < capacity ? text : text.substr(0, capacity - 1);
}

// Opens a terminal when none is alive; called under the state lock.
void ensureTerminal(ErrorLogState& s) {
    ErrorLogConsole& console = *s.console;
    if (s.terminalPid > 0 && console.processAlive(s.terminalPid)) {
        console.bringToFront(s.terminalPid);
        return;
    }
    s.terminalPid = -1;
    const std::string path =
        detail::terminalApplicationPath(platform::sysctlText("kern.osproductversion"));
    const int64_t pid = console.launchTerminal(path);
    if (pid <= 0) return;
    s.terminalPid = pid;
    console.waitMs(1000);
    if (const auto device = console.controllingTerminal(pid))
        console.reopenStandardOutput("/dev/" + *device);
    console.write(detail::kErrorLogBanner);
}

}  // namespace

namespace detail {

std::string formatErrorLogText(const char* text, const char* function, int64_t line) {
    if (text == nullptr) text = "";
    std::string out;
    if (function != nullptr && line >= 0) {
        out.append(kColourOn).append("Line: ").append(std::to_string(line));
        out.append("\nFunc: ").append(function).append("\nError: ").append(text);
        out.append(kColourOff);
    } else {
        out.append(kColourOn).append(text).append("\n").append(kColourOff);
    }
    return cut(out, kErrorLogTextCapacity);
}

std::string terminalApplicationPath(const std::optional<std::string>& osProductVersion) {
    int major = 0, minor = 0;
    if (osProductVersion) {
        std::sscanf(osProductVersion->c_str(), "%d.%d", &major, &minor);
    }
    const bool modern = major > 10 || (major == 10 && minor > 14);
    return std::string(modern ? "/System/" : "/") + "Applications/Utilities/Terminal.app";
}

std::optional<std::string> controllingTerminalFromStat(std::string_view statLine) {
    // "pid (name) state ppid pgrp session tty_nr ..."; the name may hold spaces and ')'.
    const size_t close = statLine.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view rest = statLine.substr(close + 1);
    long long fields[5] = {};
    for (int i = 0; i < 5; ++i) {
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        const size_t end = std::min(rest.find(' '), rest.size());
        const std::string_view field = rest.substr(0, end);
        if (field.empty()) return std::nullopt;
        if (i > 0) {
            const auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), fields[i]);
            if (ec != std::errc() || ptr != field.data() + field.size()) return std::nullopt;
        }
        rest.remove_prefix(end);
    }
    const unsigned long long tty = static_cast<unsigned long long>(fields[4]);
    if (fields[4] <= 0) return std::nullopt;
    const unsigned major = (tty >> 8) & 0xFFF;
    const unsigned minor = (tty & 0xFF) | ((tty >> 12) & 0xFFF00);
    if (major >= 136 && major <= 143) return "pts/" + std::to_string((major - 136) * 256 + minor);
    if (major == 4 && minor < 64) return "tty" + std::to_string(minor);
    if (major == 4) return "ttyS" + std::to_string(minor - 64);
    return std::nullopt;
}

}  // namespace detail

int64_t ErrorLogConsole::launchTerminal(const std::string& path) {
    // Without an application launcher the application is started as a program; a bundle
    // path that is no program fails here and the log stays on standard output.
    pid_t pid = -1;
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    return pid;
}

bool ErrorLogConsole::processAlive(int64_t pid) {
    if (pid <= 0) return false;
    // A terminal we started ourselves is our child: reap it once it has ended, since a
    // zombie still answers the null signal.
    int status = 0;
    if (::waitpid(static_cast<pid_t>(pid), &status, WNOHANG) == static_cast<pid_t>(pid)) return false;
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::optional<std::string> ErrorLogConsole::controllingTerminal(int64_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!file || !std::getline(file, line)) return std::nullopt;
    return detail::controllingTerminalFromStat(line);
}

bool ErrorLogConsole::reopenStandardOutput(const std::string& devicePath) {
    // Opened first and swapped in only on success, so a failure keeps the old output.
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    std::fflush(stdout);
    const bool ok = ::dup2(fd, STDOUT_FILENO) >= 0;
    ::close(fd);
    return ok;
}

void ErrorLogConsole::bringToFront(int64_t) {
    // A terminal started as a program has no window of ours to raise.
}

void ErrorLogConsole::waitMs(int64_t ms) { sleepMs(ms); }

void ErrorLogConsole::write(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

std::unique_ptr<ErrorLogConsole> setErrorLogConsole(std::unique_ptr<ErrorLogConsole> console) {
    ErrorLogState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!console) console = std::make_unique<ErrorLogConsole>();
    std::swap(console, s.console);
    s.terminalPid = -1;
    return console;
}

ErrorLogHook setErrorLogHook(ErrorLogHook hook) {
    ErrorLogState& s = state();
    std::lock_guard<std::mutex> lock(s.hookMutex);
    std::swap(hook, s.hook);
    return hook;
}

void writeErrorLog(const char* text, const char* function, int64_t line) noexcept {
    try {
        ErrorLogState& s = state();
        const std::string formatted = detail::formatErrorLogText(text, function, line);
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            if (!platform::processInfo().isBackgroundOnly()) ensureTerminal(s);
            std::string out;
            out.reserve(formatted.size() + kColourOn.size() + kColourOff.size() + 1);
            out.append(kColourOn).append(formatted).append(kColourOff).append("\a");
            s.console->write(out);
        }
        ErrorLogHook hook;
        {
            std::lock_guard<std::mutex> lock(s.hookMutex);
            hook = s.hook;
        }
        if (hook) hook(formatted);
    } catch (...) {
        // Best effort: a failing console or hook loses this text and nothing else.
    }
}

void writeErrorLog2(const char* prefix, const char* text, const char* function,
                    int64_t line) noexcept {
    try {
        std::string joined = prefix != nullptr ? prefix : "";
        joined += text != nullptr ? text : "";
        writeErrorLog(cut(joined, detail::kErrorLogTextCapacity).c_str(), function, line);
    } catch (...) {
    }
}

}  // namespace brelka
