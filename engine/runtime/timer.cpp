/*
 * Reads gettimeofday and answers either the full time in microseconds or only the part below one
 * second.
 */
#include "engine/runtime/timer.h"

#include <sys/time.h>

namespace brelka {

int64_t nowMicroseconds() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

int64_t timeSeedMicroseconds() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return tv.tv_usec;
}

}  // namespace brelka
