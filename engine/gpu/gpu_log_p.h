// The GPU layer's lines in the engine error log.
#pragma once

#include "engine/runtime/error_log.h"

#include <string>

namespace brelka {

inline void gpuLog(const std::string& text, const char* function = nullptr, int64_t line = -1) {
    writeErrorLog(text.c_str(), function, line);
}

}  // namespace brelka
