// brelka-profile: builds a noise profile (".dnp") from a clip. See --help.
#include "engine/core/device_noise_profile.h"
#include "tools/host/clip.h"
#include "tools/host/host_error.h"
#include "tools/host/safe_file.h"
#include "tools/profile/clip_profile.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

using namespace brelka;

namespace {

// Printed by --help alone, to standard output. Its 32, 512 and 128 pixels repeat kLeastAreaSide,
// kLargestAreaSide and kGoodAreaSide by hand, so a change to those constants must be carried over
// here.
constexpr char kUsage[] = R"(Usage: brelka-profile --input FOLDER --output FILE.dnp [options]

Builds a noise profile from a clip the way the effect's automatic profiling does: searches a
frame for the largest uniform area (a region without detail, where only noise varies), builds
the profile from it and writes it. Prints the area, the profile's quality rating (0 to 1) and
the noise it measured per channel. Hand the profile to the effect with
brelka-host --profile FILE.dnp.

  --input FOLDER         the clip: numbered PNG, JPEG or TIFF files (as brelka-host reads them)
  --output FILE.dnp      the profile to write (written whole or not at all)
  --frame N              the frame to profile (0-based; default the middle frame)
  --area X,Y,W,H         build from this area instead of searching one: X,Y its top-left corner,
                         W x H its size (32 to 512 pixels a side; 128 or more recommended)
  --fields ORDER         none, upper or lower: the clip is interlaced; the profile is built from
                         the field that comes first (areas in that field's rows)
  --quiet                print only warnings and errors
  --help                 this text

Exit status: 0 the profile was written; 1 bad options, an unreadable clip or an unwritable
file; 2 no usable area (the reason is printed).
)";

// Left untouched, request means the middle frame, a searched area and a clip that is not
// interlaced.
struct Options {
    std::string input, output;
    clipprofile::ClipProfileRequest request;
    bool quiet = false;
};

// Accepts a value only when std::stol consumes the whole text: "12x" gives used = 2 against a size
// of 3 and is refused. A negative number is refused too, so the internal -1 for the middle frame
// cannot be typed.
int32_t parseFrame(const std::string& text) {
    size_t used = 0;
    long value = -1;
    try {
        value = std::stol(text, &used);
    } catch (const std::exception&) {
        // Zero differs from the size of any non-empty text, which refuses it below; empty text is
        // caught by value still being -1.
        used = 0;
    }
    // The upper bound of 2^30 keeps the cast to int32_t lossless.
    if (used != text.size() || value < 0 || value > (1 << 30)) {
        throw std::invalid_argument("--frame expects a frame number, not \"" + text + "\"");
    }
    return int32_t(value);
}

// Reads the arguments from left to right, so a repeated option keeps its last value. After --help
// the remaining arguments are still parsed, and only the two required paths stop being required.
Options parse(int argc, char** argv, bool& help) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            help = true;
            continue;
        }
        if (option == "--quiet") {
            o.quiet = true;
            continue;
        }
        // The options without a value have been handled above, so whatever gets here consumes the
        // next argument as well.
        if (i + 1 >= argc) throw std::invalid_argument("option " + option + " needs a value (see --help)");
        const std::string value = argv[++i];
        if (option == "--input") {
            o.input = value;
        } else if (option == "--output") {
            o.output = value;
        } else if (option == "--frame") {
            o.request.frame = parseFrame(value);
        } else if (option == "--area") {
            o.request.area = clipprofile::parseArea(value);
        } else if (option == "--fields") {
            if (value == "none") o.request.fields = standin::FieldOrder::None;
            else if (value == "upper") o.request.fields = standin::FieldOrder::UpperFirst;
            else if (value == "lower") o.request.fields = standin::FieldOrder::LowerFirst;
            else throw std::invalid_argument("--fields is none, upper or lower, not \"" + value + "\"");
        } else {
            throw std::invalid_argument("unknown option \"" + option + "\" (see --help)");
        }
    }
    if (!help && o.input.empty()) throw std::invalid_argument("--input is missing (see --help)");
    if (!help && o.output.empty()) throw std::invalid_argument("--output is missing (see --help)");
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    bool help = false;
    Options options;
    try {
        options = parse(argc, argv, help);
        if (help) {
            std::cout << kUsage;
            return 0;
        }
        // Runs after the help exit, where the output path may be empty, and before the clip is
        // opened, so a refused path costs no profiling work.
        standin::checkWritableFile(options.output, "profile file");
    } catch (const std::exception& e) {
        std::cerr << "brelka-profile: " << e.what() << '\n';
        return 1;
    }

    DeviceNoiseProfile profile;
    clipprofile::ClipProfileReport report;
    try {
        const auto clip = standin::FolderClip::open(options.input);
        // The returned bool can be ignored because report.built holds the same answer. Exceptions
        // end with status 1, while refusals described in report.error end with status 2.
        clipprofile::buildClipProfile(*clip, options.request, profile, report);
    } catch (const std::exception& e) {
        std::cerr << "brelka-profile: " << e.what() << '\n';
        return 1;
    }
    // A failed build prints its frame and area even under --quiet, to give the error below its
    // context.
    if (!options.quiet || !report.built) {
        for (const std::string& line : clipprofile::describeReport(report)) std::cout << line << '\n';
    }
    for (const std::string& warning : report.warnings) std::cerr << "warning: " << warning << '\n';
    if (!report.built) {
        std::cerr << "brelka-profile: no profile built:\n" << report.error << '\n';
        return 2;
    }
    try {
        // Reached only with a built profile, so a failed run never replaces an existing output
        // file.
        clipprofile::writeProfileFile(profile, options.output);
    } catch (const std::exception& e) {
        std::cerr << "brelka-profile: " << e.what() << '\n';
        return 1;
    }
    if (!options.quiet) std::cout << "Wrote " << options.output << '\n';
    return 0;
}
