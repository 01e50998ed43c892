// brelka-demo-data: the data of the demonstration (tools/demo). See --help.
#include "engine/core/user_filter_parameters.h"
#include "engine/gpu/gpu_device_acceptance.h"
#include "engine/gpu/gpu_device_settings.h"
#include "engine/gpu/gpu_layer.h"
#include "engine/gpu/setup/gpu_subsystem.h"
#include "engine/profile/files/kfp_file.h"
#include "tools/host/clip.h"
#include "tools/host/frame_sink.h"
#include "tools/synthetic/camera_noise.h"
#include "tools/synthetic/host_frames.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <stdexcept>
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

constexpr char kUsage[] = R"(Usage: brelka-demo-data COMMAND [options]

  clip --clean DIR --noisy DIR [--frames N] [--size WxH] [--seed S] [--gaussian SIGMA]
      Writes frame_000.png ... of the moving test scene, clean and with noise: the synthetic
      camera's (docs/synthetic-camera.md), or with --gaussian plain white Gaussian noise of
      SIGMA on the 0..255 scale (a clip the generic profiles do not fit). Defaults: 24
      frames of 640x360, seed 2027.
  preset PATH
      Writes the engine's default filter settings as a preset file.
  gpu-devices
      Prints the "GPUDevices" preference that selects every OpenCL device of the machine
      (CPU devices such as PoCL's accepted), as the preferences write it; fails (status 2)
      when there is none.
  psnr --clean DIR --noisy DIR --filtered DIR
      Prints the PSNR of the noisy and of the filtered frames against the clean ones.
  --help
      This text.
)";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The options after the command: every one known to the command and given a value.
std::map<std::string, std::string> parseOptions(int argc, char** argv, const std::vector<std::string>& known) {
    std::map<std::string, std::string> options;
    for (int i = 2; i < argc; i += 2) {
        const std::string name = argv[i];
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            throw UsageError("unknown option \"" + name + "\" for " + argv[1]);
        }
        if (i + 1 >= argc) throw UsageError("option " + name + " needs a value");
        options[name] = argv[i + 1];
    }
    return options;
}

// The value after `name`, or `fallback`; a required option without fallback must be given.
std::string option(const std::map<std::string, std::string>& options, const std::string& name,
                   const char* fallback = nullptr) {
    const auto found = options.find(name);
    if (found != options.end()) return found->second;
    if (!fallback) throw UsageError(name + " is missing");
    return fallback;
}

// A whole number from `low` to `high`.
int64_t number(const std::string& name, const std::string& text, int64_t low, int64_t high) {
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        throw UsageError(name + " expects a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not \"" + text + "\"");
    }
    return value;
}

int writeClip(const std::map<std::string, std::string>& options) {
    const std::string clean = option(options, "--clean"), noisy = option(options, "--noisy");
    const int frames = int(number("--frames", option(options, "--frames", "24"), 1, 100000));
    const std::string size = option(options, "--size", "640x360");
    const size_t x = size.find('x');
    if (x == std::string::npos) throw UsageError("--size is WxH, not \"" + size + "\"");
    const int width = int(number("--size", size.substr(0, x), 48, 16384));
    const int height = int(number("--size", size.substr(x + 1), 48, 16384));
    const uint64_t seed = uint64_t(number("--seed", option(options, "--seed", "2027"), 0, INT64_MAX));
    const char* sigmaText = options.count("--gaussian") ? options.at("--gaussian").c_str() : nullptr;
    float sigma = 0;
    if (sigmaText) {
        char* end = nullptr;
        sigma = std::strtof(sigmaText, &end);
        if (*sigmaText == 0 || *end != 0 || !(sigma > 0 && sigma <= 100)) {
            throw UsageError("--gaussian expects a sigma above 0 and at most 100, not \"" + std::string(sigmaText) + "\"");
        }
    }
    fs::create_directories(clean);
    fs::create_directories(noisy);
    for (int k = 0; k < frames; ++k) {
        const synthetic::PlanarFrame scene = synthetic::testScene(width, height, k);
        synthetic::PlanarFrame quantised = scene;
        synthetic::quantise(quantised);
        const uint64_t frameSeed = seed * 1000003u + uint64_t(k);
        const synthetic::PlanarFrame noisyFrame =
            sigmaText ? synthetic::addGaussianNoise(scene, sigma, frameSeed)
                      : synthetic::addCameraNoise(scene, synthetic::kGenericCameraModel, frameSeed);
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

// The preference text selecting every device the GPU layer finds with CPU devices accepted.
int printGpuDevices() {
    setAcceptCPUOpenCLDevices(true);
    initGPUSubsystem();
    initGpuLayer("brelka-demo-data");
    GPUManager* manager = gpuLayerManager();
    std::vector<std::string> names;
    if (manager != nullptr) names = manager->deviceDisplayNames();
    shutDownGpuLayer();
    deinitGPUSubsystem();
    if (names.empty()) {
        std::fprintf(stderr, "brelka-demo-data gpu-devices: no OpenCL device on this machine\n");
        return 2;
    }
    GPUDeviceSettings settings;
    for (size_t i = 0; i < names.size() && i < settings.use.size(); ++i) settings.use[i] = 1;
    settings.recount();
    std::printf("%s\n", formatGPUDeviceSettings(settings, names).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    try {
        if (command == "preset") {
            if (argc != 3) throw UsageError("preset takes one PATH");
            return writePreset(argv[2]);
        }
        if (command == "clip") {
            return writeClip(parseOptions(argc, argv, {"--clean", "--noisy", "--frames", "--size", "--seed", "--gaussian"}));
        }
        if (command == "gpu-devices") {
            if (argc != 2) throw UsageError("gpu-devices takes no options");
            return printGpuDevices();
        }
        if (command == "psnr") return comparePsnr(parseOptions(argc, argv, {"--clean", "--noisy", "--filtered"}));
        throw UsageError(command.empty() ? "a command is missing" : "unknown command \"" + command + "\"");
    } catch (const UsageError& e) {
        std::fprintf(stderr, "brelka-demo-data: %s (see --help)\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brelka-demo-data %s: %s\n", command.c_str(), e.what());
        return 1;
    }
}
