/*
 * Gives the host's tests a handle on the recording module, clips whose pixels tell their frame and
 * row, and scratch folders. The module is opened by the same path that recordingSession() hands to
 * the host; the dynamic loader keeps one copy per file, so reset() and events() can act on the
 * copy a session uses. The module's log is plain text, parsed afresh at each call of events().
 */
#include "tests/tools/host/support/host_test_support.h"

#include "tests/tools/host/module/recording_module.h"
#include "tests/support/process_temp_folder.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace brelka::standin::test {

const char* recordingModulePath() { return RECORDING_MODULE_PATH; }
const char* hostProgramPath() { return BRELKA_HOST_PATH; }

// A missing key gives a static empty string, so the returned reference stays valid and the map is
// not grown.
const std::string& Event::operator[](const std::string& key) const {
    static const std::string none;
    auto it = fields.find(key);
    return it == fields.end() ? none : it->second;
}

long long Event::number(const std::string& key) const {
    const std::string& text = (*this)[key];
    // A missing or empty field gives -999999, so a check against a real value fails instead of
    // passing on 0.
    return text.empty() ? -999999 : std::stoll(text);
}

RecordingModule::RecordingModule() {
    handle_ = dlopen(recordingModulePath(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error(dlerror());
    reset_ = reinterpret_cast<RecordingModuleResetFunction>(dlsym(handle_, "RecordingModuleReset"));
    log_ = reinterpret_cast<RecordingModuleLogFunction>(dlsym(handle_, "RecordingModuleLog"));
    if (!reset_ || !log_) throw std::runtime_error("recording module controls missing");
    reset_("");
}

RecordingModule::~RecordingModule() { dlclose(handle_); }

void RecordingModule::reset(const std::string& config) { reset_(config.c_str()); }

std::string RecordingModule::text() const { return log_(); }

std::vector<Event> RecordingModule::events() const {
    std::vector<Event> events;
    std::istringstream lines(log_());
    std::string line;
    // Each line is a name and then key=value words, cut at the first equals sign: render time=200
    // gives the name render and time as 200. Words without the sign are dropped.
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        Event event;
        words >> event.name;
        std::string word;
        while (words >> word) {
            const size_t eq = word.find('=');
            if (eq != std::string::npos) event.fields[word.substr(0, eq)] = word.substr(eq + 1);
        }
        events.push_back(std::move(event));
    }
    return events;
}

std::vector<Event> RecordingModule::events(const std::string& name) const {
    std::vector<Event> all = events(), some;
    for (Event& e : all) {
        if (e.name == name) some.push_back(std::move(e));
    }
    return some;
}

Frame markedFrame(int index, int width, int height, int bits) {
    Frame frame(width, height, bits, false);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Only the corner pixel carries the frame's marker; elsewhere red is the same in every
            // frame, 3 at row 1 of column 0, say.
            frame.setSample(x, y, 0, (x == 0 && y == 0 ? markerOf(index) : (x * 7 + y * 3) % 256) / 255.0);
            frame.setSample(x, y, 1, (x == 0 ? parityGreen(y) : (x + y * 5 + index) % 256) / 255.0);
            frame.setSample(x, y, 2, ((x * y) % 256) / 255.0);
            frame.setSample(x, y, 3, 1.0);
        }
    }
    return frame;
}

std::vector<Frame> markedClip(int frames, int width, int height, int bits) {
    std::vector<Frame> clip;
    for (int i = 0; i < frames; ++i) clip.push_back(markedFrame(i, width, height, bits));
    return clip;
}

SessionOptions recordingSession() {
    SessionOptions options;
    options.modulePath = recordingModulePath();
    options.quiet = true;
    return options;
}

std::string freshFolder(const std::string& name) {
    static const brelka::test::ProcessTempFolder base("brelka-standin-tests");
    const auto path = base.path() / name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path.string();
}

}  // namespace brelka::standin::test
