// The GPU layer's caps on host memory pinned for each interface (0 CUDA, 1 OpenCL, 2 Metal),
// in bytes. The largest signed 64-bit value means no cap, which is where every cap starts;
// the preferences set them from the user's settings.
#pragma once

#include <cstdint>
#include <limits>

namespace brelka {

inline constexpr int kPinnedCapInterfaces = 3;
inline constexpr int64_t kNoPinnedMemoryCap = std::numeric_limits<int64_t>::max();

// An unknown interface answers kNoPinnedMemoryCap and ignores the setter.
int64_t pinnedMemoryCap(int interfaceIndex);
void setPinnedMemoryCap(int interfaceIndex, int64_t bytes);

}  // namespace brelka
