// The engine's two process-wide CPU thread counts: the threads of the filter stages and the
// threads of the host frame copies and the render stages. Both start at the number of
// physical cores; the preferences set them when they are applied, the benchmark sets the
// filter count for each measured combination and restores it afterwards.
#pragma once

#include <cstdint>

namespace brelka {

int64_t filterThreads();
void setFilterThreads(int64_t count);

int64_t renderThreads();
void setRenderThreads(int64_t count);

}  // namespace brelka
