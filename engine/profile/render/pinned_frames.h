// Whether frames handed to the engine by the host integration go into GPU-pinned planes
// (faster device transfers) or ordinary engine memory. Process-wide; 0 (ordinary memory)
// unless the application's GPU set-up found Metal devices (only the Metal back end pins host
// memory).
#pragma once

#include <cstdint>

namespace brelka {

int64_t usePinnedFrames();
void setUsePinnedFrames(int64_t value);

}  // namespace brelka
