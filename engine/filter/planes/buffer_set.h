// Scratch buffers of a filter pass, taken from the calling thread's memory stack.
//
//   BufferSet buffers(stack);
//   float* work = nullptr;
//   float* pyramid = nullptr;
//   takeBuffers(buffers, kTag, {{&work, planeBytes}, {&pyramid, pyramidBytes}});
//   ... // every group goes back to the stack when `buffers` leaves scope, also when an
//       // exception passes or the pass returns early
#pragma once

#include "engine/runtime/memory_stack.h"

#include <cstdint>
#include <initializer_list>

namespace brelka {

// The memory stack of the pass and the number of groups taken from it so far; it gives
// every group back, latest first, when it leaves scope.
using BufferSet = MemoryStackScope;

// Takes one buffer of at least the given bytes for each entry, all in one block of the
// memory stack, as one more group of `set`; each buffer starts on a 128-byte boundary and a
// size of 0 gets null. `tag` names the call site and reaches the allocator as the
// caller's id (kAllocationMayFail lets a shortage answer false with every pointer null;
// any other tag makes it throw EngineError after the report).
inline bool takeBuffers(BufferSet& set, uint32_t tag, std::initializer_list<StackBuffer> buffers) {
    return set.take(tag, buffers);
}

}  // namespace brelka
