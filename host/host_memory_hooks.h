// The host's block allocator as the engine's source of large buffers. Every call refreshes
// the basic suite's AllocateBlock and FreeBlock; the engine is offered one pair of
// functions that go through them (it keeps the first pair it is given).
#pragma once

#include "platform/hostapi/suites.h"

namespace brelka {

// Stores the basic suite's block functions (when the host passed a basic suite that has
// both) and offers the engine the allocation pair over them.
void refreshHostMemoryHooks(const platform::hostapi::BasicSuite* basic);

}  // namespace brelka
