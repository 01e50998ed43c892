// Microsecond and millisecond stopwatches.
#pragma once

#include <cstdint>

namespace brelka {

// Microseconds since the epoch.
int64_t nowMicroseconds();

inline void stopwatchStart(int64_t& out) { out = nowMicroseconds(); }

inline int64_t stopwatchElapsedUs(int64_t start) { return nowMicroseconds() - start; }

inline double stopwatchElapsedMsDouble(int64_t start) {
    return static_cast<double>(stopwatchElapsedUs(start)) / 1000.0;
}

inline int64_t stopwatchElapsedMs(int64_t start) {
    return static_cast<int64_t>(stopwatchElapsedMsDouble(start));
}

// The microsecond part of the current time (0..999999), a cheap seed.
int64_t timeSeedMicroseconds();

}  // namespace brelka
