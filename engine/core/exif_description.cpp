/*
 * Builds the readable text of an ExifRecord as labelled lines. deviceDescriptionText chooses the
 * part: deviceLine formats maker and model, shootingText appends the camera settings that are
 * present, and the last line break is cut off at the end. The small helpers above them turn stored
 * codes and numbers into words, and a code without a name is shown as its number so that the value
 * is not lost.
 */
#include "engine/core/exif_description.h"

#include "engine/runtime/text.h"

#include <cmath>
#include <cstring>
#include <string_view>

namespace brelka {

namespace {

// strnlen stops at the field's size, so a field filled to its last byte without a terminating zero
// is still read correctly. The view points into the record and must not outlive it.
std::string_view field(const char* text, size_t size) { return {text, strnlen(text, size)}; }

std::string codeText(int32_t code) { return "code(" + std::to_string(code) + ")"; }

// Names by code from 0, else "code(n)".
template <size_t N>
std::string namedCode(int32_t code, const char* const (&names)[N]) {
    // The code is the index into the names: with four names, 2 gives the third one, while 4 or -1
    // gives "code(4)" or "code(-1)".
    return code >= 0 && static_cast<size_t>(code) < N ? names[code] : codeText(code);
}

// The codes jump from 3 to 17, so a switch is used here instead of an array indexed by code.
std::string lightSourceText(int32_t code) {
    switch (code) {
        case 0: return "Default";
        case 1: return "Daylight";
        case 2: return "Fluorescent";
        case 3: return "Tungsten";
        case 17: return "Standard light A";
        case 18: return "Standard light B";
        case 19: return "Standard light C";
        case 20: return "D55";
        case 21: return "D65";
        case 22: return "D75";
        default: return codeText(code);
    }
}

// The maker notes store the noise reduction as 0, 1, 2, 4 or 6: the five names in their
// order, one for each stored value.
std::string noiseReductionText(int32_t code) {
    switch (code) {
        case 0: return "Off";
        case 1: return "Minimal";
        case 2: return "Low";
        case 4: return "Normal";
        case 6: return "High";
        default: return codeText(code);
    }
}

std::string exposureText(float seconds) {
    // Times below a tenth of a second become a rounded fraction: 0.008 gives 1 / 0.008 = 125,
    // shown as "1/125 sec". The test for more than zero keeps 0 out of the division.
    if (seconds > 0.0f && seconds < 0.1f) {
        const double reciprocal = std::nearbyint(1.0 / seconds);
        return "1/" + toText(static_cast<float>(reciprocal)) + " sec";
    }
    return toText(seconds) + " sec";
}

std::string compressionText(int32_t bits) {
    // The marker value must be tested before the number is printed, or it would appear as a bit
    // count.
    if (bits == ExifRecord::kUncompressed) return "Uncompressed";
    return std::to_string(bits) + " bit" + (bits != 1 ? "s" : "") + "/pixel";
}

std::string shootingText(const ExifRecord& exif) {
    // The order is part of the data: nikonSharpness in exif_maker_notes.cpp answers 0 to 3 in this
    // same order.
    static const char* const kSharpness[] = {"Normal", "Soft", "Hard", "None"};

    std::string out;
    auto line = [&out](const char* label, const std::string& value) {
        out.append(label).append(value).append("\n");
    };
    const std::string_view software = field(exif.software, sizeof exif.software);
    if (!software.empty()) line("Software: ", std::string(software));
    if (exif.isoValid) line("ISO level: ", std::to_string(exif.iso));
    if (exif.exposureIndexValid) line("Exposure Index: ", std::to_string(exif.exposureIndex));
    if (exif.compressedBitsPerPixelValid) line("Compression: ", compressionText(exif.compressedBitsPerPixel));
    if (exif.sharpnessValid) line("Sharpness: ", namedCode(exif.sharpness, kSharpness));
    if (exif.noiseReductionValid) line("High ISO NR: ", noiseReductionText(exif.noiseReduction));
    if (exif.exposureTimeValid) line("Exposure time: ", exposureText(exif.exposureTime));
    if (exif.lightSourceValid) line("White balance: ", lightSourceText(exif.lightSource));
    // Resolution is gated by its values instead of a valid flag: both must be above zero, and
    // equal values share one line.
    if (exif.xResolution > 0.0f && exif.yResolution > 0.0f) {
        if (exif.xResolution != exif.yResolution) {
            out.append("Resolution X: ").append(toText(exif.xResolution)).append(" dpi\n");
            out.append("Resolution Y: ").append(toText(exif.yResolution)).append(" dpi\n");
        } else {
            out.append("Resolution: ").append(toText(exif.xResolution)).append(" dpi\n");
        }
    }
    return out;
}

// The device line: "Device maker: " and the maker, then the model on a line of its own
// (the whole description) or joined to the maker by a space (the device part alone).
std::string deviceLine(std::string_view make, std::string_view model, ExifTextPart part) {
    std::string out = "Device maker: ";
    out.append(make);
    if (part == ExifTextPart::All) {
        out.append("\nDevice model: ").append(model).append("\n");
    } else {
        // The space is added only between two present names, so a lone maker or model gets no
        // stray blank.
        if (!make.empty() && !model.empty()) out.append(" ");
        out.append(model);
    }
    return out;
}

}  // namespace

std::string deviceDescriptionText(const ExifRecord& exif, ExifTextPart part) {
    const std::string_view make = field(exif.make, sizeof exif.make);
    const std::string_view model = field(exif.model, sizeof exif.model);
    // One of the two names is enough. The whole description then still prints both labels, one
    // with nothing after it.
    const bool device = !make.empty() || !model.empty();
    std::string out;
    switch (part) {
        case ExifTextPart::Device: return device ? deviceLine(make, model, part) : out;
        case ExifTextPart::All:
            if (device) out = deviceLine(make, model, part);
            out += shootingText(exif);
            break;
        case ExifTextPart::Shooting: out = shootingText(exif); break;
    }
    // The empty check must come first, because back() on an empty string is undefined.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace brelka
