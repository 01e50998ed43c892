#include "engine/gpu/pinned_memory_caps.h"

#include <array>
#include <atomic>

namespace brelka {
namespace {

std::array<std::atomic<int64_t>, kPinnedCapInterfaces> caps = {
    kNoPinnedMemoryCap, kNoPinnedMemoryCap, kNoPinnedMemoryCap};

bool known(int interfaceIndex) {
    return interfaceIndex >= 0 && interfaceIndex < kPinnedCapInterfaces;
}

}  // namespace

int64_t pinnedMemoryCap(int interfaceIndex) {
    if (!known(interfaceIndex)) return kNoPinnedMemoryCap;
    return caps[static_cast<size_t>(interfaceIndex)].load(std::memory_order_relaxed);
}

void setPinnedMemoryCap(int interfaceIndex, int64_t bytes) {
    if (!known(interfaceIndex)) return;
    caps[static_cast<size_t>(interfaceIndex)].store(bytes, std::memory_order_relaxed);
}

}  // namespace brelka
