// The state that the " Prepare " button shares between the parameter commands, the dialog
// and the renders: the 15 prepared frames around the current time, the stamp of the pending
// request and the stamp under which the frames were filled, all guarded by the frames lock.
//
// A stamp is a fresh 32-bit value of the stamp generator. It is written into the invisible
// slider (parameter 1), which makes the host render the current frame again; a render that
// sees the requested stamp in parameter 1 fills the frames.
#pragma once

#include "engine/core/image_io.h"
#include "engine/runtime/locks.h"

#include <array>
#include <cstdint>
#include <memory>

namespace brelka {

inline constexpr int kPreparedFrameCount = 15;
inline constexpr int kCentralPreparedFrame = 7;  // frames run centre - 7 .. centre + 7 steps
inline constexpr double kNoStamp = -1;

// The stamp generator: 16-bit values v(n + 1) = (v(n) + v(n - 1)) * 257 + (v(n) >> 8) mod
// 65,536; the state holds v(n) in its high half and v(n - 1) in its low half.
inline constexpr uint32_t kInitialStampState = 0x419A840E;
// The seed used instead of a zero sum.
inline constexpr uint32_t kZeroStampSeed = 0x91F5315A;

// The state after seeding with the current time in seconds: x = state + seconds (32-bit
// sum, kZeroStampSeed when 0) gives v(-1) (low half) and v(0) (high half); the result holds
// v(10) and v(9).
uint32_t seededStampState(uint32_t state, uint32_t seconds);
// Three steps of the generator; the stamp is the new state.
uint32_t drawStamp(uint32_t& state);

struct PrepareState {
    // Recursive; renders only try it (they go on without serving the request when it is busy).
    CriticalSection framesLock;
    // Created at global setup, deleted at global setdown.
    std::array<std::unique_ptr<ImageIO>, kPreparedFrameCount> frameBuffer;
    double requestedStamp = kNoStamp;  // the pending request
    double heldStamp = kNoStamp;       // the request the frames were filled for
    int64_t prepareRenderCount = 0;    // renders that served the current request
    uint32_t stampState = kInitialStampState;
    int64_t dialogDepth = 0;           // re-entry guard of the dialog command

    // Every prepared frame releases its planes (the objects stay).
    void releaseFrames();
};

// The process's prepare state, created on first use.
PrepareState& prepareState();

}  // namespace brelka
