// Stand-in for the modifier flags of the application's current native event. The flags are
// taken from the toolkit's keyboard state; the Command key is the Control key here (as the
// toolkit maps them on macOS). Without an interface application there is no current event.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

inline constexpr uint64_t kEventModifierFlagShift = 1ull << 17;
inline constexpr uint64_t kEventModifierFlagControl = 1ull << 18;
inline constexpr uint64_t kEventModifierFlagOption = 1ull << 19;
inline constexpr uint64_t kEventModifierFlagCommand = 1ull << 20;

// The flags of the current event; nullopt when there is none.
std::optional<uint64_t> currentEventModifierFlags();

}  // namespace platform
