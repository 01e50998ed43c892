#include "app/zt_benchmark.h"

#include "engine/core/image_types.h"
#include "engine/core/sample_convert.h"
#include "engine/profile/building/profile_build.h"
#include "engine/profile/engine_job_thread.h"
#include "engine/profile/filter_instance.h"
#include "engine/profile/render/render_frame.h"
#include "engine/runtime/hash.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

namespace brelka {
namespace {

// The standard test frame sizes, smallest first; the last one stands in for a frame size
// that is no frame.
constexpr std::array<std::array<int64_t, 2>, 4> kStandardSizes = {{{720, 576}, {1280, 720}, {1920, 1080}, {3840, 2160}}};

constexpr const char* kQualityModeNames[] = {"Normal", "High", "Highest"};

// The state of the noise generator behind every test pattern: one sequence for the process,
// so that every frame gets new noise.
std::mutex noiseMutex;
uint32_t noiseState = 0x5B2E91C7u;

ImageBitDepth depthOfCode(int code) {
    switch (code) {
        case 1:
            return ImageBitDepth::UInt16;
        case 2:
            return ImageBitDepth::Float;
        default:
            return ImageBitDepth::UInt8;
    }
}

std::string qualityModeName(int64_t mode) {
    if (mode >= 0 && mode < static_cast<int64_t>(std::size(kQualityModeNames))) {
        return kQualityModeNames[mode];
    }
    return std::to_string(mode);
}

// One plane's tile of noise samples, kPatternTile on a side.
template <class Sample>
std::vector<Sample> noiseTile(void (*fill)(Sample*, int64_t, uint32_t&)) {
    constexpr int64_t side = ZtBenchmark::kPatternTile;
    std::vector<Sample> tile(static_cast<size_t>(side * side));
    std::lock_guard<std::mutex> lock(noiseMutex);
    fill(tile.data(), side * side, noiseState);
    return tile;
}

// Repeats the tile over the plane from the top-left corner, wrapping every tile side.
template <class Sample>
void repeatTile(const std::vector<Sample>& tile, Sample* plane, int64_t width, int64_t height) {
    constexpr int64_t side = ZtBenchmark::kPatternTile;
    for (int64_t y = 0; y < height; ++y) {
        const Sample* source = tile.data() + (y % side) * side;
        Sample* row = plane + y * width;
        for (int64_t x = 0; x < width; x += side) {
            std::memcpy(row + x, source, static_cast<size_t>(std::min(side, width - x)) * sizeof(Sample));
        }
    }
}

template <class Sample>
void fillPlanes(Image& frame, void (*fill)(Sample*, int64_t, uint32_t&)) {
    for (int p = 0; p < frame.colourPlaneCount(); ++p) {
        repeatTile(noiseTile(fill), frame.planeAs<Sample>(p), frame.width(), frame.height());
    }
}

}  // namespace

ZtBenchmark::ZtBenchmark(int settingsIndex, bool richText) : Benchmark(settingsIndex, richText) {}

ZtBenchmark::~ZtBenchmark() {
    inputView_.Release();
    output_.Release();
    releaseWindow();
}

// ---- the frame format ----

void ZtBenchmark::setBitDepth(int code) {
    if (busy() == BenchmarkBusy::Idle) bitDepth_ = code;
}

void ZtBenchmark::setInterlaced(bool interlaced) {
    if (busy() == BenchmarkBusy::Idle) interlaced_ = interlaced ? 1 : 0;
}

void ZtBenchmark::setFrameSize(int64_t width, int64_t height) {
    if (busy() != BenchmarkBusy::Idle) return;
    width_ = width;
    height_ = height;
}

void ZtBenchmark::setClipFormat(const Image& image) {
    if (busy() != BenchmarkBusy::Idle) return;
    bitDepth_ = static_cast<int>(image.bitDepth());
    const bool singleField = image.field() == ImageField::Upper || image.field() == ImageField::Lower;
    width_ = image.width();
    height_ = singleField ? image.height() * 2 : image.height();
    interlaced_ = image.field() != ImageField::Whole ? 1 : 0;
}

void ZtBenchmark::frameSizeChoices(int64_t width, int64_t height, std::vector<int64_t>& sizes, int& position) {
    sizes.clear();
    position = -1;
    const bool isFrame = width > 0 && height > 0;
    bool placed = !isFrame;
    for (const auto& [w, h] : kStandardSizes) {
        if (!placed && (width < w || (width == w && height <= h))) {
            position = static_cast<int>(sizes.size());
            placed = true;
            sizes.push_back(width);
            sizes.push_back(height);
            if (width == w && height == h) continue;  // the standard size itself, listed once
        }
        sizes.push_back(w);
        sizes.push_back(h);
    }
    if (!placed) {
        position = static_cast<int>(sizes.size());
        sizes.push_back(width);
        sizes.push_back(height);
    }
}

int64_t ZtBenchmark::jobWidth() const { return width_ > 0 && height_ > 0 ? width_ : kStandardSizes.back()[0]; }

int64_t ZtBenchmark::jobHeight() const { return width_ > 0 && height_ > 0 ? height_ : kStandardSizes.back()[1]; }

int ZtBenchmark::bitsPerChannel() const {
    return 8 * static_cast<int>(bytesPerSample(depthOfCode(bitDepth_)));
}

int ZtBenchmark::shownRadius() const {
    return filterSettings().temporalFilterOn != 0 ? filterSettings().temporalRadius : 0;
}

// ---- the job ----

ZtBenchmark::SampleArea ZtBenchmark::sampleArea() const {
    const int64_t width = jobWidth();
    const int64_t height = jobHeight();
    return {std::max<int64_t>(0, width / 2 - kSampleSide / 2), std::max<int64_t>(0, height / 2 - kSampleSide / 2),
            std::min(width, kSampleSide), std::min(height, kSampleSide)};
}

void ZtBenchmark::fillTestFrame(Image& frame) {
    if (!frame.allocated() || frame.discarded()) return;
    switch (frame.bitDepth()) {
        case ImageBitDepth::UInt8:
            fillPlanes<uint8_t>(frame, NoiseRowBytes);
            break;
        case ImageBitDepth::UInt16:
            fillPlanes<uint16_t>(frame, NoiseRowWords);
            break;
        case ImageBitDepth::Float:
            fillPlanes<float>(frame, NoiseRowFloats);
            break;
    }
    frame.InvalidateHashes();
}

void ZtBenchmark::prepare(const LogFunction& log, const std::optional<std::string>& title) {
    Benchmark::prepare(log, title);
    releaseWindow();
    // The window spans the radius whether or not the temporal filter is on.
    const int32_t radius = checkedTemporalRadius(filterSettings());
    const int64_t width = jobWidth();
    const int64_t height = jobHeight();
    const ImageBitDepth depth = depthOfCode(bitDepth_);
    bool ready = true;
    for (int32_t i = 0; ready && i < 2 * radius + 1; ++i) {
        auto frame = std::make_unique<Image>();
        frame->SetUsePinnedMemory(true);
        ready = frame->Allocate(width, height, depth, false, false, /*mayFail=*/true);
        if (!ready) break;
        frame->LabelField(interlaced_ != 0 ? ImageField::Separated : ImageField::Whole);
        fillTestFrame(*frame);
        window_.push_back(std::move(frame));
    }
    if (!ready) {
        // No frames, no result: the job ends as a stopped one.
        releaseWindow();
        if (log) {
            log(*this,
                "Not enough memory for the test frames (" + std::to_string(width) + "x" + std::to_string(height) +
                    ", " + std::to_string(bitsPerChannel()) + " bits)",
                true);
        }
        stop();
        return;
    }

    // The benchmark's noise profile is built from the synthetic noise of the first frame.
    const SampleArea area = sampleArea();
    Image sample;
    if (!window_.front()->CropConvert(area.left, area.top, area.width, area.height, sample, depth) ||
        buildProfile(filter(), sample, /*autoFineTune=*/true) != 1) {
        releaseWindow();
        // A stop during the build is the user's; any other failure is said once.
        if (!stopRequested() && log) log(*this, "Could not build the noise profile of the test frames", true);
        stop();
        return;
    }
    position_ = 2 * radius;
}

void ZtBenchmark::runOnce() {
    if (window_.empty()) return;
    Image& oldest = *window_.front();
    // The oldest frame comes back as the newest one: the view shows its planes under the
    // identity the frame takes after the run.
    inputView_.AttachPlanes(oldest.plane(0), oldest.plane(1), oldest.plane(2), nullptr, oldest.width(),
                            oldest.height(), oldest.bitDepth(), oldest.mono());
    inputView_.LabelField(oldest.field());
    inputView_.SetContentHash(oldest.ContentHash() + 1);

    std::vector<Image*> frames(window_.size());
    std::transform(window_.begin(), window_.end(), frames.begin(), [](const auto& frame) { return frame.get(); });
    // The position is unknown: no frame of a clip.
    if (startRenderJob(filter(), frames, &output_, std::numeric_limits<int64_t>::max())) {
        feedMotionCompensator(filter(), inputView_);
        waitRenderJob(filter());
    }

    position_ = (position_ + 1) % windowLength();
    oldest.SetContentHash(oldest.ContentHash() + 1);
    std::rotate(window_.begin(), window_.begin() + 1, window_.end());
}

void ZtBenchmark::finish() {
    inputView_.Release();
    releaseWindow();
    output_.Release();
    Benchmark::finish();
}

void ZtBenchmark::releaseWindow() {
    window_.clear();
    position_ = -1;
}

int64_t ZtBenchmark::warmUpRuns(const GPUDeviceSelection& selection) {
    // The GPU road keeps frames in flight: its depth of runs is left out as well.
    const bool gpuPipelined = selection.count > 0 && !(selection.count == 1 && selection.useOnlyGPU != 0);
    const int64_t depth = gpuPipelined ? 7 : 0;
    return std::max<int64_t>(selection.count > 0 ? 2 : 1, depth);
}

int64_t ZtBenchmark::totalRuns(const GPUDeviceSelection& selection) { return warmUpRuns(selection) + 3; }

float ZtBenchmark::currentRunProgress() { return interlaced_ != 0 ? 0.0f : filter().progress(); }

// ---- texts ----

std::string ZtBenchmark::formatSpeed(float framesPerSecond) {
    const double v = framesPerSecond;
    int precision = 3;
    if (v >= 1000.0 && v < 9.0e18) {
        const auto q = static_cast<int64_t>(std::llround(v)) / 1000;
        precision = static_cast<int>(std::trunc(std::log10(static_cast<double>(q)))) + 4;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*g frames/sec", precision, v);
    return text;
}

std::string ZtBenchmark::speedText(float framesPerSecond) { return formatSpeed(framesPerSecond); }

std::string ZtBenchmark::resultText(const std::string& speed, int64_t width, int64_t height, bool interlaced,
                                    int bitsPerChannel, int radius) {
    return speed + " (" + std::to_string(width) + "x" + std::to_string(height) + (interlaced ? " i" : " p") + ", " +
           std::to_string(bitsPerChannel) + " bits, radius: " + std::to_string(radius) + ")";
}

std::string ZtBenchmark::resultText(const std::string& speed) {
    return resultText(speed, jobWidth(), jobHeight(), interlaced(), bitsPerChannel(), shownRadius());
}

std::string ZtBenchmark::settingsDescription(bool full, bool brief) {
    const UserFilterParameters& s = filterSettings();
    std::string text = richOnly("<table border=0 cellspacing=0 cellpadding=1>");
    text += tableRow("Frame Size:", std::to_string(jobWidth()) + "x" + std::to_string(jobHeight()) +
                                        (interlaced() ? " interlaced" : " progressive"));
    text += tableRow("Bitdepth:", std::to_string(bitsPerChannel()) + " bits per channel");
    if (full && !brief) {
        std::string mix;
        if (s.mixWithOriginalOn == 0) {
            mix = enabledText(false);
        } else if (s.mixAmount != 1.0f) {
            mix = "All channels";
        } else {
            mix = channelList(s.channelMixAmount[0] != 1.0f, s.channelMixAmount[1] != 1.0f,
                              s.channelMixAmount[2] != 1.0f);
            if (mix.empty()) mix = enabledText(false);
        }
        text += tableRow("Mix with Original:", mix);
    }
    text += tableRow("Temporal Filter:", enabledText(s.temporalFilterOn != 0));
    if (s.temporalFilterOn != 0) {
        if (!brief) text += subTableRow("Quality Mode:", qualityModeName(s.temporalQualityMode));
        text += subTableRow("Radius:", s.temporalRadius == 1 ? std::string("1 frame")
                                                             : std::to_string(s.temporalRadius) + " frames");
        text += subTableRow("Dust and Scratches:", s.dustFilterOn == 0 ? enabledText(false)
                                                   : s.dustMode == 0   ? std::string("Normal")
                                                                       : std::string("Aggressive"));
        if (!brief) {
            const std::string rate =
                s.repeatRateMode == 1
                    ? std::string("Auto")
                    : std::to_string(static_cast<int64_t>(std::trunc((1.0 - double(s.repeatRate)) * 100.0 + 0.5))) +
                          "% of repeated frames";
            text += subTableRow("Repeat Rate:", rate);
            text += subTableRow("Jitter Filtration:", s.extendedJitter != 0 ? "Extended" : "Normal");
        }
    }
    text += tableRow("Spatial Filter:", enabledText(s.spatialFilterOn != 0));
    if (s.spatialFilterOn != 0 && !brief) {
        text += subTableRow("Quality Mode:", qualityModeName(s.spatialQualityMode));
        text += subTableRow("Frequencies:", frequencyList());
        text += subTableRow("Artifact Removal:", enabledText(s.artifactRemovalOn != 0));
        if (full) {
            text += subTableRow("Edge Smoothing:", enabledText(s.edgeSmoothingOn != 0));
            text += subTableRow("Sharpening:", enabledText(s.sharpeningOn != 0));
        }
    }
    text += richText() ? "</table>" : "\n";
    return text;
}

uint64_t ZtBenchmark::configurationKey() {
    const int64_t format[3] = {jobWidth(), jobHeight(), interlaced_ != 0 ? 1 : 0};
    return Benchmark::configurationKey() + hashBlock(format, sizeof format);
}

}  // namespace brelka
