// Helpers of the stand-in host's tests: the recording module's controls and record, and
// clips whose frames carry their own number.
#pragma once

#include "tools/host/frame.h"
#include "tools/host/session.h"

#include <map>
#include <string>
#include <vector>

namespace brelka::standin::test {

const char* recordingModulePath();
const char* hostProgramPath();

// One line of the module's record: the event name and its key=value fields.
struct Event {
    std::string name;
    std::map<std::string, std::string> fields;
    const std::string& operator[](const std::string& key) const;
    long long number(const std::string& key) const;
    bool has(const std::string& key) const { return fields.count(key) > 0; }
};

// Keeps the recording module open for the test's lifetime, so that its record survives
// the host's unload.
class RecordingModule {
public:
    RecordingModule();
    ~RecordingModule();
    void reset(const std::string& config = "");
    std::vector<Event> events() const;
    // Only the events with this name.
    std::vector<Event> events(const std::string& name) const;
    std::string text() const;

private:
    void* handle_ = nullptr;
    void (*reset_)(const char*) = nullptr;
    const char* (*log_)() = nullptr;
};

// The red channel of pixel (0, 0) of clip frame i, in 8-bit units.
inline int markerOf(int frame) { return 5 + 8 * frame; }
// The green channel of column 0 tells the row parity: 20 on even rows, 220 on odd rows.
inline int parityGreen(int row) { return row % 2 ? 220 : 20; }

// A frame carrying its marker in pixel (0, 0) and a gradient elsewhere.
Frame markedFrame(int index, int width, int height, int bits);
std::vector<Frame> markedClip(int frames, int width, int height, int bits = 8);

// Session options for the recording module over a clip (no output folder).
SessionOptions recordingSession();

// A fresh, empty folder under the temporary directory.
std::string freshFolder(const std::string& name);

}  // namespace brelka::standin::test
