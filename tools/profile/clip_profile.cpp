/*
 * Turns one frame of a clip, or one field of it, into a noise profile and a report about it.
 * buildClipProfile copies the pixels into an engine image, takes the named area or searches for
 * one, checks its size, crops it to 8 bits and has the engine build the profile from that sample.
 * Expected refusals come back as false with report.error set, while an unreadable frame comes out
 * as an exception. describeReport and writeProfileFile are separate later steps, so a caller can
 * print a failed report and write only a profile that was built.
 */
#include "tools/profile/clip_profile.h"

#include "engine/core/device_noise_profile.h"
#include "engine/core/image.h"
#include "engine/profile/files/dnp_file.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/building/profile_analysis.h"
#include "engine/profile/building/profile_build.h"
#include "engine/profile/building/sample_area.h"
#include "tools/host/clip.h"
#include "tools/host/frame.h"
#include "tools/host/safe_file.h"

#include <QIODevice>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace brelka::clipprofile {

namespace {

// The effect's texts for an area it cannot use or warns about.
constexpr char kFrameTooSmallText[] =
    "Frame size is too small to find a uniform area automatically.\nPlease select a uniform area manually.";
// An error text: it is used when the search answers UniformAreaTooSmall, and nothing is built.
constexpr char kNoUniformAreaText[] =
    "Brelka Video cannot automatically find a uniform area.\nPlease select a uniform area manually and use "
    "Auto Profile again.\nYou can also try to create a Generic profile.";
// Only a warning, unlike the text above: the build goes on with the area the search returned.
constexpr char kNoLargeAreaText[] =
    "Brelka Video cannot automatically find a large uniform area.\n\nYou can continue building profile using "
    "the selected area,\nbut resulting profile quality may be low.\n\nYou can also try to create a Generic "
    "profile.";
// This text and the next go through formatted, which supplies exactly two int values, so each must
// keep exactly two %d.
constexpr char kTooSmallAreaText[] =
    "Too small area to build a noise profile.\n\nThe selected area should be at least %dx%d pixels large.";
constexpr char kSmallAreaText[] =
    "The selected area is small.\n\nUsing a larger area may produce a more accurate noise profile.\nThe "
    "recommended size is %dx%d (or more) pixels.";
// What a command line offers instead of the editor's selection.
constexpr char kAreaHint[] = "Name a uniform area with --area X,Y,W,H, or use a generic profile.";

// The casts match the %d in the formats; passing int64_t through the variable arguments would be
// undefined behaviour. Text beyond 511 characters would be cut off.
std::string formatted(const char* format, int64_t a, int64_t b) {
    char text[512];
    std::snprintf(text, sizeof text, format, int(a), int(b));
    return text;
}

// The frame's pixels (or the rows of one field: parity 0 even rows, 1 odd rows) as an
// engine image of the frame's depth, red, green and blue planes.
bool toImage(const standin::Frame& frame, int32_t parity, Image& image) {
    // Rounds so that an odd height gives the extra row to the even field: 5 rows make 3 for parity
    // 0 (rows 0, 2, 4) and 2 for parity 1 (rows 1, 3). A negative parity takes the whole frame.
    const int64_t rows = parity < 0 ? frame.height : (frame.height + 1 - parity) / 2;
    const bool deep = frame.bits == 16;
    if (!image.Allocate(frame.width, rows, deep ? ImageBitDepth::UInt16 : ImageBitDepth::UInt8, /*mono=*/false,
                        /*withFourthPlane=*/false, /*mayFail=*/true)) {
        return false;
    }
    for (int64_t r = 0; r < rows; ++r) {
        // Field row r sits at frame row 2 * r + parity, so row 1 of the odd field is frame row 3.
        const uint8_t* source = frame.row(int32_t(parity < 0 ? r : 2 * r + parity));
        for (int p = 0; p < 3; ++p) {
            if (deep) {
                uint16_t* out = image.planeAs<uint16_t>(p) + r * frame.width;
                // A deep pixel takes 8 bytes, four 16-bit channels of which the first three are
                // copied: for x = 1 and p = 2 the value starts at byte 12. memcpy reads it without
                // requiring the byte pointer to be aligned for uint16_t.
                for (int64_t x = 0; x < frame.width; ++x) std::memcpy(&out[x], source + x * 8 + p * 2, 2);
            } else {
                uint8_t* out = image.planeAs<uint8_t>(p) + r * frame.width;
                for (int64_t x = 0; x < frame.width; ++x) out[x] = source[x * 4 + p];
            }
        }
    }
    image.LabelField(parity < 0 ? ImageField::Whole : parity == 0 ? ImageField::Upper : ImageField::Lower);
    // The pixels were written straight through the plane pointers, so this has to follow the loop;
    // buildClipProfile later stores the image's ContentHash in the profile.
    image.InvalidateHashes();
    return true;
}

// The warning lines of the profile page for an area: the channels that are not uniform
// and the channels that are clipped.
void areaWarnings(FilterInstance& instance, const Image& sample, std::vector<std::string>& warnings) {
    // The flags start as uniform, so a channel is named only if the check clears its flag.
    uint8_t uniform[3] = {1, 1, 1};
    checkSampleArea(instance, sample, &uniform[0], &uniform[1], &uniform[2], nullptr, nullptr);
    const char* const uniformNames[3] = {"Y", "Cb", "Cr"};
    std::string names;
    for (int c = 0; c < 3; ++c) {
        // Cleared flags for the last two channels give "Not Uniform: Cb, Cr".
        if (!uniform[c]) names += (names.empty() ? "" : ", ") + std::string(uniformNames[c]);
    }
    if (!names.empty()) warnings.push_back("Not Uniform: " + names);
    // Clipping is judged on the red, green and blue of the sample, whereas uniformity is reported
    // for luma and chroma, hence the two sets of names.
    const std::array<float, 3> clipped = sampleClippedFractions(sample);
    const char* const colourNames[3] = {"Red", "Green", "Blue"};
    names.clear();
    for (int c = 0; c < 3; ++c) {
        if (clipped[size_t(c)] > kClippedChannelShare) names += (names.empty() ? "" : ", ") + std::string(colourNames[c]);
    }
    if (!names.empty()) warnings.push_back("Clipping: " + names);
}

// Returns the rest of the line after the marker, or an empty string without the marker. If no
// newline follows, the count is huge and substr stops at the end of the text.
std::string profiledWithLine(const DeviceNoiseProfile& profile) {
    const std::string text = profile.description();
    const size_t at = text.find("Profiled with:\t");
    if (at == std::string::npos) return {};
    const size_t begin = at + std::strlen("Profiled with:\t");
    return text.substr(begin, text.find('\n', begin) - begin);
}

}  // namespace

// Serialises before the file is touched. The callback reports failure by returning false with
// error filled in.
void writeProfileFile(const DeviceNoiseProfile& profile, const std::string& path) {
    const ByteBlock bytes = serializeDeviceNoiseProfile(profile, /*includeSample=*/true);
    standin::writeFileWhole(path, [&](QIODevice& device, std::string& error) {
        // A short write counts as a failure, since the count must equal the full size.
        if (!bytes.empty() && device.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) ==
                                  qint64(bytes.size())) {
            return true;
        }
        error = bytes.empty() ? "the profile could not be serialised" : device.errorString().toStdString();
        return false;
    });
}

// Strict by way of std::from_chars, which skips no spaces and takes no plus sign: "10,20,128,96"
// passes, "10, 20,128,96" does not.
Area parseArea(const std::string& text) {
    const auto refuse = [&] { throw std::invalid_argument("an area is X,Y,W,H in whole pixels, not \"" + text + "\""); };
    Area area;
    // The order of the pointers is the order of the numbers in the text; the loop relies on the
    // first two being the corner and the last two the size.
    int64_t* const fields[4] = {&area.x, &area.y, &area.width, &area.height};
    const char* p = text.data();
    const char* const end = text.data() + text.size();
    for (int i = 0; i < 4; ++i) {
        const auto [next, ec] = std::from_chars(p, end, *fields[i]);
        // A corner may be 0 but a size must be at least 1. The limit of 2^30 keeps x + width far
        // from overflow when the area is later compared with the image.
        if (ec != std::errc() || *fields[i] < (i < 2 ? 0 : 1) || *fields[i] > (int64_t(1) << 30)) refuse();
        p = next;
        // A comma must follow each of the first three numbers, so "1,2,3" fails here with the text
        // used up.
        if (i < 3 && (p == end || *p++ != ',')) refuse();
    }
    // Anything after the fourth number, even a space or another comma, refuses the text.
    if (p != end) refuse();
    return area;
}

bool buildClipProfile(const standin::Clip& clip, const ClipProfileRequest& request, DeviceNoiseProfile& profile,
                      ClipProfileReport& report) {
    // Clears what an earlier build left, so a reused report carries over no warnings or error.
    report = ClipProfileReport();
    // The middle is rounded down in the count: 10 frames give frame 5, 9 give frame 4.
    report.frame = request.frame < 0 ? clip.frameCount() / 2 : request.frame;
    if (report.frame >= clip.frameCount()) {
        report.error = "the clip has no frame " + std::to_string(report.frame) + " (frames 0-" +
                       std::to_string(clip.frameCount() - 1) + ")";
        return false;
    }
    // An interlaced clip is profiled on the field the host renders first.
    const int32_t parity = request.fields == standin::FieldOrder::None ? -1
                           : standin::fieldParity(request.fields, 0);
    // Maps parity -1, 0 and 1 to the report's 0, 1 and 2.
    report.fieldMode = parity < 0 ? 0 : parity + 1;
    Image image;
    if (!toImage(*clip.frame(report.frame), parity, image)) {
        report.error = "no memory for frame " + std::to_string(report.frame);
        return false;
    }
    report.imageWidth = image.width();
    report.imageHeight = image.height();
    const std::string whereName = parity < 0 ? "frame" : "field";

    FilterInstance builder;
    // The builder works on the caller's object, which is why the results are read from profile
    // after the build.
    builder.setProfile(&profile);
    if (request.area) {
        const Area& a = *request.area;
        // Compared with the image, not the frame: a field of a 1080-row clip has 540 rows, so y =
        // 500 with a height of 64 ends at 564 and is refused.
        if (a.x + a.width > image.width() || a.y + a.height > image.height()) {
            report.error = "the area " + std::to_string(a.x) + "," + std::to_string(a.y) + " " + std::to_string(a.width) +
                           "x" + std::to_string(a.height) + " does not lie inside the " + whereName + " (" +
                           std::to_string(image.width()) + "x" + std::to_string(image.height()) + ")";
            return false;
        }
        report.area = a;
    } else {
        // For interlaced clips this measures the field, so a 120-row frame is refused with its 60
        // rows although the frame itself is high enough.
        if (image.width() < kLeastSearchSide || image.height() < kLeastSearchSide) {
            report.error = std::string(kFrameTooSmallText) + "\n" + kAreaHint;
            return false;
        }
        report.searched = true;
        report.searchCode = findUniformArea(builder, image, /*quick=*/false, report.area.x, report.area.y,
                                            report.area.width, report.area.height);
        // A small area passes without a warning here because the size checks below judge named and
        // searched areas alike.
        switch (report.searchCode) {
        case UniformAreaFound:
        case UniformAreaSmall:
            break;
        case UniformAreaNotUniform:
        case UniformAreaClipped:
            // The effect's automatic profiling builds from such an area too; the editor asks.
            report.warnings.push_back(kNoLargeAreaText);
            break;
        case UniformAreaTooSmall:
            report.error = std::string(kNoUniformAreaText) + "\n" + kAreaHint;
            return false;
        default:
            report.error = "the uniform-area search failed: the brightness model of the " + whereName +
                           " could not be built";
            return false;
        }
    }

    const Area& a = report.area;
    // The shorter side decides whether an area is too small or merely small, the longer one
    // whether it is too large: 40x200 is built with a warning, 600x100 is refused.
    const int64_t side = std::min(a.width, a.height);
    if (side < kLeastAreaSide) {
        report.error = formatted(kTooSmallAreaText, kLeastAreaSide, kLeastAreaSide);
        return false;
    }
    if (std::max(a.width, a.height) > kLargestAreaSide) {
        report.error = "an area has at most " + std::to_string(kLargestAreaSide) +
                       " pixels a side (the largest sample a profile stores)";
        return false;
    }
    if (side < kGoodAreaSide) report.warnings.push_back(formatted(kSmallAreaText, kGoodAreaSide, kGoodAreaSide));

    Image sample;
    // The sample is 8-bit even for a 16-bit clip; both the warnings and the profile come from this
    // converted crop.
    if (!image.CropConvert(a.x, a.y, a.width, a.height, sample, ImageBitDepth::UInt8)) {
        report.error = "no memory for the area";
        return false;
    }
    areaWarnings(builder, sample, report.warnings);
    builder.beginJob();
    // Only a result of 1 counts as success.
    if (buildProfile(builder, sample, /*autoFineTune=*/true) != 1) {
        report.error = "the profile could not be built from the area";
        return false;
    }

    SourceFrameInfo frame;
    // The hash and the size describe the whole frame or field that was profiled, not the cropped
    // area.
    frame.contentHash = image.ContentHash();
    frame.fieldMode = report.fieldMode;
    frame.width = int32_t(image.width());
    frame.height = int32_t(image.height());
    profile.setSourceFrame(frame, /*describeAsUnspecified=*/true);
    // Follows setSourceFrame because the attributes it stores have just changed the profile.
    profile.invalidateHash();

    report.built = true;
    report.quality = profileQuality(profile);
    // profileStatistics also delivers these values; they are received here and left out of the
    // report.
    float totalUnweighted = 0, perScale[5] = {};
    profileStatistics(profile, report.noiseTotal, totalUnweighted, perScale, report.noiseY, report.noiseCb,
                      report.noiseCr);
    report.profiledWith = profiledWithLine(profile);
    return true;
}

// An unbuilt report yields just the frame and area lines, since its quality and noise were never
// measured.
std::vector<std::string> describeReport(const ClipProfileReport& report) {
    std::vector<std::string> lines;
    const char* where = report.fieldMode == 0 ? "frame" : report.fieldMode == 1 ? "upper field" : "lower field";
    char line[256];
    std::snprintf(line, sizeof line, "Frame %d, %s %lldx%lld", report.frame, where, (long long)report.imageWidth,
                  (long long)report.imageHeight);
    lines.push_back(line);
    std::snprintf(line, sizeof line, "Area: %lld,%lld %lldx%lld (%s)", (long long)report.area.x,
                  (long long)report.area.y, (long long)report.area.width, (long long)report.area.height,
                  report.searched ? "found by the uniform-area search" : "given");
    lines.push_back(line);
    if (!report.built) return lines;
    std::snprintf(line, sizeof line, "Quality: %.2f (0 to 1)", double(report.quality));
    lines.push_back(line);
    std::snprintf(line, sizeof line, "Noise: Y %.3f, Cb %.3f, Cr %.3f (total %.3f)", double(report.noiseY),
                  double(report.noiseCb), double(report.noiseCr), double(report.noiseTotal));
    lines.push_back(line);
    if (!report.profiledWith.empty()) lines.push_back("Profiled with: " + report.profiledWith);
    return lines;
}

}  // namespace brelka::clipprofile
