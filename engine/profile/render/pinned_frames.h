// Whether frames handed to the engine by the host integration go into GPU-pinned planes
// (faster device transfers) or ordinary engine memory. Process-wide; 0 (ordinary memory)
// until the GPU side switches it on.
#pragma once

#include <cstdint>

namespace brelka {

int64_t usePinnedFrames();
void setUsePinnedFrames(int64_t value);

}  // namespace brelka
