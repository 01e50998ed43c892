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
#include <atomic>
#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace brelka;
namespace fs = std::filesystem;

namespace {

// The text --help prints as it stands. The defaults it names for clip (24 frames, 640x360, seed
// 2027) are written a second time in writeClip, so a change has to be made in both places.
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

// A mistake in the command line. It has a type of its own so that main can add the hint to --help,
// which other exceptions do not get.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The options after the command: every one known to the command and given a value.
std::map<std::string, std::string> parseOptions(int argc, char** argv, const std::vector<std::string>& known) {
    std::map<std::string, std::string> options;
    // argv[0] is the program and argv[1] the command, so names sit at 2, 4 and so on, each
    // followed by its value. An option given twice keeps the later value, and a value may itself
    // begin with dashes.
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
    // An option given as an empty text counts as given and is returned empty; the fallback is for
    // absent options only.
    const auto found = options.find(name);
    if (found != options.end()) return found->second;
    if (!fallback) throw UsageError(name + " is missing");
    return fallback;
}

// A whole number from `low` to `high`.
int64_t number(const std::string& name, const std::string& text, int64_t low, int64_t high) {
    int64_t value = 0;
    // from_chars takes no leading space or plus sign and stops at the first character that does
    // not belong to the number. Comparing `end` with the end of the text therefore rejects "12x",
    // and a number too large for 64 bits shows up in `ec`.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        throw UsageError(name + " expects a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not \"" + text + "\"");
    }
    return value;
}

// Runs work(0) ... work(count - 1) on one thread per core (each item is a whole frame); the
// first exception is thrown again once every thread has ended.
void forEachFrame(int count, const std::function<void(int)>& work) {
    // hardware_concurrency may answer 0, which the lower bound turns into one thread; the upper
    // bound avoids threads without a frame. With 8 cores and 3 frames there are 3 threads: 2 in
    // the pool and the calling one.
    const int threads = std::clamp(int(std::thread::hardware_concurrency()), 1, std::max(count, 1));
    std::atomic<int> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    const auto run = [&] {
        // The atomic increment hands each index to exactly one thread. Frames are claimed one at a
        // time, so a slow frame holds up only the thread working on it.
        for (int k = next++; k < count; k = next++) {
            try {
                work(k);
            } catch (...) {
                // An exception that left a pool thread would end the whole program, so it is kept
                // here for the caller.
                std::lock_guard lock(failureMutex);
                if (!failure) failure = std::current_exception();
                // No thread claims another frame after a failure; frames already being worked on
                // are still finished.
                next = count;
            }
        }
    };
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i) pool.emplace_back(run);
    run();
    // Joining comes before `failure` is read without the lock, and before the locals that `run`
    // holds by reference go out of scope.
    for (std::thread& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

int writeClip(const std::map<std::string, std::string>& options) {
    const std::string clean = option(options, "--clean"), noisy = option(options, "--noisy");
    const int frames = int(number("--frames", option(options, "--frames", "24"), 1, 100000));
    const std::string size = option(options, "--size", "640x360");
    // The first x splits the size: "640x360" gives 640 and 360. In "640x360x2" the second part is
    // "360x2", which number() rejects.
    const size_t x = size.find('x');
    if (x == std::string::npos) throw UsageError("--size is WxH, not \"" + size + "\"");
    const int width = int(number("--size", size.substr(0, x), 48, 16384));
    const int height = int(number("--size", size.substr(x + 1), 48, 16384));
    const uint64_t seed = uint64_t(number("--seed", option(options, "--seed", "2027"), 0, INT64_MAX));
    // This points into the string held by `options`, which must stay unchanged while the frames
    // are made. Null means the synthetic camera's noise is used.
    const char* sigmaText = options.count("--gaussian") ? options.at("--gaussian").c_str() : nullptr;
    float sigma = 0;
    if (sigmaText) {
        char* end = nullptr;
        sigma = std::strtof(sigmaText, &end);
        // The range test is written as a negation so that "nan", which strtof accepts, fails it
        // too. A leftover character after the number, as in "5px", is caught by `*end`.
        if (*sigmaText == 0 || *end != 0 || !(sigma > 0 && sigma <= 100)) {
            throw UsageError("--gaussian expects a sigma above 0 and at most 100, not \"" + std::string(sigmaText) + "\"");
        }
    }
    fs::create_directories(clean);
    fs::create_directories(noisy);
    // Every frame has its own seed, so the frames do not depend on the order they are made in.
    forEachFrame(frames, [&](int k) {
        const synthetic::PlanarFrame scene = synthetic::testScene(width, height, k);
        // Only this copy is rounded for the clean file. The noise below is added to the unrounded
        // scene, so the noisy frame is rounded once, after the noise.
        synthetic::PlanarFrame quantised = scene;
        synthetic::quantise(quantised);
        // The factor is larger than the highest frame number (99999), so neighbouring seeds share
        // no frame seeds: seed 2027 gives frame 3 the value 2027006084, while seed 2028 starts at
        // 2028006084. Large seeds wrap around, which is well defined for unsigned numbers.
        const uint64_t frameSeed = seed * 1000003u + uint64_t(k);
        const synthetic::PlanarFrame noisyFrame =
            sigmaText ? synthetic::addGaussianNoise(scene, sigma, frameSeed)
                      : synthetic::addCameraNoise(scene, synthetic::kGenericCameraModel, frameSeed);
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%03d.png", k);
        standin::writeImageFile(clean + name, synthetic::toHostFrame(quantised));
        standin::writeImageFile(noisy + name, synthetic::toHostFrame(noisyFrame));
    });
    return 0;
}

int comparePsnr(const std::map<std::string, std::string>& options) {
    const std::string clean = option(options, "--clean"), noisy = option(options, "--noisy"),
                      filtered = option(options, "--filtered");
    // The clean folder decides which frames count. Files are paired by name, so additional images
    // in the other two folders are ignored.
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(clean)) {
        if (entry.path().extension() == ".png") names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    // Without this return the averages below would divide by zero.
    if (names.empty()) {
        std::fprintf(stderr, "psnr: no frames in %s\n", clean.c_str());
        return 1;
    }
    // The frames are compared on several threads; the sums are taken in the frames' order.
    std::vector<double> noisyPsnrs(names.size()), filteredPsnrs(names.size());
    // One char per frame, not vector<bool>: that packs flags into shared words, and threads
    // setting neighbouring flags would race. Each thread writes only the elements of its own
    // index, so no lock is needed.
    std::vector<char> sizeMismatch(names.size(), 0);
    forEachFrame(int(names.size()), [&](int k) {
        const fs::path& name = names[size_t(k)];
        const synthetic::PlanarFrame reference = synthetic::fromHostFrame(standin::readImageFile((fs::path(clean) / name).string(), 8));
        const synthetic::PlanarFrame in = synthetic::fromHostFrame(standin::readImageFile((fs::path(noisy) / name).string(), 8));
        const synthetic::PlanarFrame out = synthetic::fromHostFrame(standin::readImageFile((fs::path(filtered) / name).string(), 8));
        // psnr() requires equal sizes, so a mismatch is only marked here and reported after the
        // threads have ended. The message then names the first such frame in sorted order,
        // whichever thread finished first.
        if (in.width != reference.width || in.height != reference.height || out.width != reference.width ||
            out.height != reference.height) {
            sizeMismatch[size_t(k)] = 1;
            return;
        }
        noisyPsnrs[size_t(k)] = synthetic::psnr(in, reference);
        filteredPsnrs[size_t(k)] = synthetic::psnr(out, reference);
    });
    double noisySum = 0, filteredSum = 0;
    for (size_t k = 0; k < names.size(); ++k) {
        if (sizeMismatch[k]) {
            std::fprintf(stderr, "psnr: %s differs in size between the folders\n", names[k].c_str());
            return 1;
        }
        // Floating-point sums depend on their order, so adding here and not in the threads gives
        // the same result on every run.
        noisySum += noisyPsnrs[k];
        filteredSum += filteredPsnrs[k];
    }
    // The result is the mean of the frames' dB values, not the PSNR of the pooled error. Means of
    // 30.00 and 34.25 dB print a gain of +4.25 dB.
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
    // This precedes both init calls, so the devices are looked up with CPU devices already
    // accepted.
    setAcceptCPUOpenCLDevices(true);
    initGPUSubsystem();
    initGpuLayer("brelka-demo-data");
    GPUManager* manager = gpuLayerManager();
    std::vector<std::string> names;
    // The names are stored in a vector of their own because the manager is not used once the layer
    // is shut down. A null manager leaves the list empty and ends in status 2.
    if (manager != nullptr) names = manager->deviceDisplayNames();
    shutDownGpuLayer();
    deinitGPUSubsystem();
    if (names.empty()) {
        std::fprintf(stderr, "brelka-demo-data gpu-devices: no OpenCL device on this machine\n");
        return 2;
    }
    GPUDeviceSettings settings;
    // The settings have a fixed number of places; devices beyond them stay unselected.
    for (size_t i = 0; i < names.size() && i < settings.use.size(); ++i) settings.use[i] = 1;
    // The recount follows the direct writes to `use` and precedes the formatting, which takes the
    // settings as they are then.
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
    // UsageError is caught ahead of std::exception, from which it derives; in the other order its
    // handler would never run. Both end in status 1, leaving 2 to gpu-devices without a device.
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
