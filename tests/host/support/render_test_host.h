// A small in-process host for tests of the render command: a clip of generated frames in one
// pixel format, the render's records (in data, parameters, output layer), checkouts that are
// counted by frame and can be made to fail, the host's layer copy and the two suites a render
// uses. Frame k carries its number in every pixel (see frameOf), so tests can tell which
// frames reached the engine.
//
// The basic suite's functions carry no context, so one host exists at a time.
#pragma once

#include "platform/hostapi/effect_api.h"
#include "platform/hostapi/suites.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace brelka::hosttest {

inline constexpr int32_t kFrameTicks = 100;  // one frame in host time
inline constexpr int32_t kTimeScale = 2500;  // 25 frames per second

// What one render answered and wrote.
struct RenderOutcome {
    platform::hostapi::ErrorCode error = 0;
    std::string message;  // return_msg when the effect asked to show it
    std::vector<uint8_t> output;  // the output layer's bytes
};

class RenderTestHost {
public:
    // `format` is the pixel format of the clip's layers and checkouts.
    RenderTestHost(int32_t width, int32_t height, int32_t frames,
                   platform::hostapi::PixelFormat format = platform::hostapi::kPixelFormatArgb8);
    ~RenderTestHost();
    RenderTestHost(const RenderTestHost&) = delete;
    RenderTestHost& operator=(const RenderTestHost&) = delete;

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t frameCount() const { return frames_; }
    platform::hostapi::PixelFormat format() const { return format_; }
    int64_t rowbytes() const { return rowbytes_; }

    // The format GetPixelFormat answers (for a host that hands out a format the effect did
    // not register).
    void setReportedFormat(platform::hostapi::PixelFormat format) { reportedFormat_ = format; }
    // Checkouts of these frames answer 4 (out of memory).
    void setFailingCheckouts(std::set<int32_t> frames);
    // Checkouts of these frames succeed with a layer of no pixels.
    void setEmptyCheckouts(std::set<int32_t> frames);
    // The full size of the clip in in_data (layers keep their own size), for hosts that hand
    // out reduced frames.
    void setInDataSize(int32_t width, int32_t height) {
        inWidth_ = width;
        inHeight_ = height;
    }

    // The bytes of clip frame k.
    const std::vector<uint8_t>& frame(int32_t k) const { return clip_[size_t(k)]; }
    // The frame number a sample of clip frame k carries at (x, y), and back: frameOf reads
    // the number from a red sample of an 8-bit or float frame.
    static int32_t frameOf(double redSample);

    // Renders clip frame `frameIndex` for instance `id` by calling the render command in
    // this process; `stamp` is the value of the invisible slider. Safe from several threads.
    RenderOutcome render(int64_t id, int32_t frameIndex, double stamp = 0, int32_t field = 0);

    // Frames checked out since the last clear, in order.
    std::vector<int32_t> checkouts();
    void clearCheckouts();

    // ---- used by the host's callbacks --------------------------------------------------
    static RenderTestHost* active();
    platform::hostapi::ErrorCode checkout(platform::hostapi::TimeValue time, platform::hostapi::ParamDef* param);
    platform::hostapi::ErrorCode checkin(platform::hostapi::ParamDef* param);
    platform::hostapi::PixelFormat reportedFormat() const { return reportedFormat_; }

private:
    int32_t width_;
    int32_t height_;
    int32_t frames_;
    platform::hostapi::PixelFormat format_;
    platform::hostapi::PixelFormat reportedFormat_;
    int64_t rowbytes_;
    int32_t inWidth_;
    int32_t inHeight_;
    std::vector<std::vector<uint8_t>> clip_;

    std::mutex mutex_;
    std::vector<int32_t> checkouts_;
    std::set<int32_t> failing_;
    std::set<int32_t> empty_;
    std::map<void*, std::unique_ptr<std::vector<uint8_t>>> checkedOut_;
    platform::hostapi::UtilCallbacks utils_{};
    platform::hostapi::BasicSuite basic_{};
};

}  // namespace brelka::hosttest
