// A noise profile built from a clip the way the effect's automatic profiling builds one:
// the frame's uniform-area search (or an area the user names, checked as the editor checks
// a selection), the crop, the engine's profile building with fine-tuning, and the frame's
// attributes and texts. Interlaced clips are profiled on one field: the field rendered
// first, which is what the effect filters.
#pragma once

#include "tools/host/clip_timing.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brelka {
class DeviceNoiseProfile;
}

namespace brelka::standin {
class Clip;
}

namespace brelka::clipprofile {

struct Area {
    int64_t x = 0, y = 0, width = 0, height = 0;
};

struct ClipProfileRequest {
    int32_t frame = -1;              // the clip frame to profile; -1: the middle frame
    std::optional<Area> area;        // in the frame's (or field's) pixels; none: searched
    standin::FieldOrder fields = standin::FieldOrder::None;
};

// What the build found and measured; `error` says why nothing was built.
struct ClipProfileReport {
    bool built = false;
    std::string error;                  // the reason, several lines when the effect has a text
    std::vector<std::string> warnings;  // a small area, a non-uniform or clipped area
    int32_t frame = 0;
    int32_t fieldMode = 0;              // 0 whole frame, 1 upper field, 2 lower field
    int64_t imageWidth = 0, imageHeight = 0;  // the frame or field searched
    Area area;
    bool searched = false;              // the area came from the uniform-area search
    int searchCode = -1;                // the search's result code
    float quality = 0;                  // the profile's quality rating, 0 to 1
    float noiseTotal = 0;               // the noise the profile measured
    float noiseY = 0, noiseCb = 0, noiseCr = 0;
    std::string profiledWith;           // "Full frame (640x360)", "One field (...)"
};

// Smallest side of an area a profile is built from, and the side below which an area counts
// as small.
inline constexpr int64_t kLeastAreaSide = 32;
inline constexpr int64_t kGoodAreaSide = 128;
// The largest area: the largest sample a profile stores.
inline constexpr int64_t kLargestAreaSide = 512;
// Frames or fields smaller than this on a side are not searched.
inline constexpr int64_t kLeastSearchSide = 64;

// Builds `profile` from the clip. Reads the frame through the clip (HostError when it cannot
// be read). Answers report.built.
bool buildClipProfile(const standin::Clip& clip, const ClipProfileRequest& request,
                      DeviceNoiseProfile& profile, ClipProfileReport& report);

// The report as the tools print it: the frame, the area, the quality and the noise per
// channel, one line each.
std::vector<std::string> describeReport(const ClipProfileReport& report);

// Writes the profile (with its sample) to `path`, whole or not at all. Throws
// standin::HostError.
void writeProfileFile(const DeviceNoiseProfile& profile, const std::string& path);

// Parses "X,Y,W,H" (whole numbers, W and H at least 1). Throws std::invalid_argument.
Area parseArea(const std::string& text);

}  // namespace brelka::clipprofile
