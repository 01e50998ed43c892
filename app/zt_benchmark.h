// ZtBenchmark: the plug-in's benchmark. It filters synthetic frames of the user's clip
// format (frame size, bit depth, scan type) with the benchmark's filter settings through
// the engine's render job, one output frame per run on a sliding window of frames, as the
// host's render would; and it writes the texts that show a result and describe the
// settings it measured with.
//
// The window's frames exist only between prepare and finish of one job; they are
// allocated and filled once per job and rotated from run to run, so that a run times the
// filtering alone. The setters and the texts belong to the interface thread while no job
// runs; the setters refuse while one does.
#pragma once

#include "app/benchmark.h"
#include "engine/core/image.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brelka {

class ZtBenchmark final : public Benchmark {
public:
    // The side of the square test-pattern tile.
    static constexpr int64_t kPatternTile = 389;
    // The largest side of the noise sample the profile is built from.
    static constexpr int64_t kSampleSide = 256;

    ZtBenchmark(int settingsIndex, bool richText);
    ~ZtBenchmark() override;

    float framesPerRun() override { return 1.0f; }
    void prepare(const LogFunction& log, const std::optional<std::string>& title) override;
    void finish() override;
    void runOnce() override;
    int64_t warmUpRuns(const GPUDeviceSelection& selection) override;
    int64_t totalRuns(const GPUDeviceSelection& selection) override;
    bool measureVariant() override { return false; }
    float currentRunProgress() override;
    std::string speedText(float framesPerSecond) override;
    std::string resultText(const std::string& speed) override;
    std::string settingsDescription(bool full, bool brief) override;
    uint64_t configurationKey() override;

    // ---- the frame format (ignored while a job runs) ----
    // Bit-depth code: 0, 1 or 2 for 8, 16 or 32 bits per channel.
    void setBitDepth(int code);
    void setInterlaced(bool interlaced);
    void setFrameSize(int64_t width, int64_t height);
    // The format of a clip's frame: its bit depth, its size (the height doubled for a single
    // field) and interlaced unless it is a whole frame.
    void setClipFormat(const Image& image);
    int bitDepth() const { return bitDepth_; }
    int64_t frameWidth() const { return width_; }
    int64_t frameHeight() const { return height_; }
    bool interlaced() const { return interlaced_ != 0; }

    // The offered test frame sizes as (width, height) pairs: the standard sizes with the
    // requested one among them in ascending order (listed once when it is standard);
    // `position` is the index of the requested pair's width, -1 when the request is no
    // frame (a side of 0 or less), which is then left out.
    static void frameSizeChoices(int64_t width, int64_t height, std::vector<int64_t>& sizes, int& position);
    // The frame size a job uses: the configured one, or the last offered size when the
    // configured one is no frame.
    int64_t jobWidth() const;
    int64_t jobHeight() const;

    // The speed text of a rate: "%.*g frames/sec", three digits below 1000 frames a second.
    static std::string formatSpeed(float framesPerSecond);
    // The speed text followed by a frame format: "(1920x1080 i, 16 bits, radius: 2)".
    static std::string resultText(const std::string& speed, int64_t width, int64_t height, bool interlaced,
                                  int bitsPerChannel, int radius);

    // Fills the colour planes of `frame` with the test pattern: a tile of noise per plane
    // from the process-wide noise generator, repeated from the top-left corner; the frame's
    // content identity is cleared.
    static void fillTestFrame(Image& frame);

    // ---- what a job works on (for the tests) ----
    int64_t windowLength() const { return static_cast<int64_t>(window_.size()); }
    Image* windowFrame(int64_t index) const { return window_[static_cast<size_t>(index)].get(); }
    int64_t windowPosition() const { return position_; }
    const Image& output() const { return output_; }
    // The sample area of the first frame the noise profile is built from.
    struct SampleArea {
        int64_t left = 0, top = 0, width = 0, height = 0;
    };
    SampleArea sampleArea() const;

private:
    void releaseWindow();
    int bitsPerChannel() const;
    int shownRadius() const;

    int bitDepth_ = 0;
    int64_t width_ = 0;
    int64_t height_ = 0;
    uint8_t interlaced_ = 0;
    std::vector<std::unique_ptr<Image>> window_;
    Image output_;
    int64_t position_ = -1;
    Image inputView_;
};

}  // namespace brelka
