/*
 * Steps the stamp generator, ten times for a seed and three times for a stamp, and holds the one
 * shared prepare state.
 */
#include "host/prepare_state.h"

#include "engine/runtime/zk_static.h"
#include "engine/core/word_generator.h"

namespace brelka {

namespace {

constinit ZkStatic<PrepareState> stateHolder{900, 0x5190BA01};

uint32_t advanced(uint32_t state, int steps) {
    for (int i = 0; i < steps; ++i) state = WordGenerator::advance(state);
    return state;
}

}  // namespace

uint32_t seededStampState(uint32_t state, uint32_t seconds) {
    uint32_t x = state + seconds;
    // Zero would never leave zero, since (0 + 0) * 257 + 0 is 0, and the stamps would all be
    // equal.
    if (x == 0) x = kZeroStampSeed;
    return advanced(x, 10);
}

uint32_t drawStamp(uint32_t& state) {
    state = advanced(state, 3);
    return state;
}

void PrepareState::releaseFrames() {
    for (auto& frame : frameBuffer) {
        if (frame) frame->Release();
    }
}

PrepareState& prepareState() { return stateHolder.get(); }

}  // namespace brelka
