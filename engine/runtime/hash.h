// Content hashes: fast non-cryptographic fingerprints of byte ranges and strings.
//
// The values are cache keys and are stored in saved instance data, so every function here
// must give the same result bit for bit on every run and every build. Nothing is seeded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brelka {

// Scalar 64-bit hash: one lane pair fed with 8-byte words, then the remaining bytes.
uint64_t hashBytes(const void* data, size_t length);

// Eight-lane 64-bit hash for large buffers (frames, instance records): 64-byte blocks in
// eight independent lanes, folded, then the remainder as in hashBytes. Its values differ from
// hashBytes for every length, including lengths below 64.
uint64_t hashBlock(const void* data, size_t length);

// Alternative names used across the engine.
inline uint64_t hash64(const void* data, size_t length) { return hashBytes(data, length); }
inline uint64_t hash64Wide(const void* data, size_t length) { return hashBlock(data, length); }
// The byte-range hash of the host's instance records and of image content keys.
inline uint64_t hashBytes64(const void* data, size_t length) { return hashBlock(data, length); }

// Sum of the two halves of hashBlock, truncated to 32 bits.
uint32_t hash32(const void* data, size_t length);

// hashBytes over the characters of a text without its terminator.
inline constexpr uint64_t kHashOfNullText = 0x3B02967CA5E321F9ull;
uint64_t hashString(const char* text);  // null text: kHashOfNullText
uint64_t hashString(std::string_view text);

// Short 32-bit string hash.
inline constexpr uint32_t kSmallHashStart = 12041961u;
uint32_t hashStringSmall(const char* text);  // null text: kSmallHashStart
uint32_t hashStringSmall(std::string_view text);

}  // namespace brelka
