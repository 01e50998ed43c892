// brelka-demo-data: the data of the demonstration (tools/demo).
//
//   brelka-demo-data clip --clean DIR --noisy DIR [--frames N] [--size WxH] [--seed S]
//       Writes frame_000.png ... of the moving test scene, clean and with the synthetic
//       camera's noise (docs/synthetic-camera.md).
//   brelka-demo-data preset PATH
//       Writes the engine's default filter settings as a preset file.
//   brelka-demo-data psnr --clean DIR --noisy DIR --filtered DIR
//       Prints the PSNR of the noisy and of the filtered frames against the clean ones.
#include "engine/core/user_filter_parameters.h"
#include "engine/profile/files/kfp_file.h"
#include "tools/host/clip.h"
#include "tools/host/frame_sink.h"
#include "tools/synthetic/camera_noise.h"
#include "tools/synthetic/host_frames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace brelka;
namespace fs = std::filesystem;

namespace {

// The value after `name` in the arguments, or `fallback`.
std::string option(const std::map<std::string, std::string>& options, const std::string& name,
                   const std::string& fallback = {}) {
    const auto found = options.find(name);
    return found == options.end() ? fallback : found->second;
}

bool parseOptions(int argc, char** argv, int first, std::map<std::string, std::string>& options) {
    for (int i = first; i < argc; i += 2) {
        if (i + 1 >= argc || std::string(argv[i]).rfind("--", 0) != 0) return false;
        options[argv[i]] = argv[i + 1];
    }
    return true;
}

int writeClip(const std::map<std::string, std::string>& options) {
    const std::string clean = option(options, "--clean"), noisy = option(options, "--noisy");
    const int frames = std::atoi(option(options, "--frames", "24").c_str());
    int width = 0, height = 0;
    if (std::sscanf(option(options, "--size", "640x360").c_str(), "%dx%d", &width, &height) != 2 || width < 48 ||
        height < 48 || frames < 1 || clean.empty() || noisy.empty()) {
        std::fprintf(stderr, "clip: needs --clean DIR --noisy DIR, frames >= 1 and a size of at least 48x48\n");
        return 1;
    }
    const uint64_t seed = std::strtoull(option(options, "--seed", "2027").c_str(), nullptr, 10);
    fs::create_directories(clean);
    fs::create_directories(noisy);
    for (int k = 0; k < frames; ++k) {
        const synthetic::PlanarFrame scene = synthetic::testScene(width, height, k);
        synthetic::PlanarFrame quantised = scene;
        synthetic::quantise(quantised);
        const synthetic::PlanarFrame noisyFrame =
            synthetic::addCameraNoise(scene, synthetic::kGenericCameraModel, seed * 1000003u + uint64_t(k));
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%03d.png", k);
        standin::writeImageFile(clean + name, synthetic::toHostFrame(quantised));
        standin::writeImageFile(noisy + name, synthetic::toHostFrame(noisyFrame));
    }
    return 0;
}

int comparePsnr(const std::map<std::string, std::string>& options) {
    const std::string clean = option(options, "--clean"), noisy = option(options, "--noisy"),
                      filtered = option(options, "--filtered");
    if (clean.empty() || noisy.empty() || filtered.empty()) {
        std::fprintf(stderr, "psnr: needs --clean DIR --noisy DIR --filtered DIR\n");
        return 1;
    }
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(clean)) {
        if (entry.path().extension() == ".png") names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    if (names.empty()) {
        std::fprintf(stderr, "psnr: no frames in %s\n", clean.c_str());
        return 1;
    }
    double noisySum = 0, filteredSum = 0;
    for (const fs::path& name : names) {
        const synthetic::PlanarFrame reference = synthetic::fromHostFrame(standin::readImageFile((fs::path(clean) / name).string(), 8));
        const synthetic::PlanarFrame in = synthetic::fromHostFrame(standin::readImageFile((fs::path(noisy) / name).string(), 8));
        const synthetic::PlanarFrame out = synthetic::fromHostFrame(standin::readImageFile((fs::path(filtered) / name).string(), 8));
        if (in.width != reference.width || in.height != reference.height || out.width != reference.width ||
            out.height != reference.height) {
            std::fprintf(stderr, "psnr: %s differs in size between the folders\n", name.c_str());
            return 1;
        }
        noisySum += synthetic::psnr(in, reference);
        filteredSum += synthetic::psnr(out, reference);
    }
    const double noisyPsnr = noisySum / double(names.size()), filteredPsnr = filteredSum / double(names.size());
    std::printf("PSNR of the noisy input:     %6.2f dB\n", noisyPsnr);
    std::printf("PSNR of the filtered output: %6.2f dB  (%+.2f dB)\n", filteredPsnr, filteredPsnr - noisyPsnr);
    return 0;
}

int writePreset(const std::string& path) {
    if (saveFilterPresetFile(factoryDefaultSettings(), path.c_str()) != StoreResult::Stored) {
        std::fprintf(stderr, "preset: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}

void usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s clip --clean DIR --noisy DIR [--frames N] [--size WxH] [--seed S]\n"
                 "       %s preset PATH\n"
                 "       %s psnr --clean DIR --noisy DIR --filtered DIR\n",
                 program, program, program);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        usage(argv[0]);
        return 1;
    }
    const std::string command = argv[1];
    try {
        if (command == "preset" && argc == 3) return writePreset(argv[2]);
        std::map<std::string, std::string> options;
        if (!parseOptions(argc, argv, 2, options)) {
            usage(argv[0]);
            return 1;
        }
        if (command == "clip") return writeClip(options);
        if (command == "psnr") return comparePsnr(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", command.c_str(), e.what());
        return 1;
    }
    usage(argv[0]);
    return 1;
}
