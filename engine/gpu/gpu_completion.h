// Completion notices: a caller-owned record whose callback a back end runs on its own
// thread when the device has passed an event.
//
// Protocol for back ends: createEvent arms the notice with armCompletionNotice and hands
// the returned ticket (not the notice's address) to the native completion callback; that
// callback calls fireCompletionNotice(ticket, status). A notice that its owner abandoned
// (the synchronisation watchdog gives up on lost completions) is never touched again: a
// late completion finds no notice for its ticket and does nothing.
#pragma once

#include <atomic>
#include <cstdint>

namespace brelka {

struct GPUCompletionNotice;

// status: the completion status of the underlying interface (0 = completed).
using GPUCompletionCallback = void (*)(int32_t status, GPUCompletionNotice* notice);

struct GPUCompletionNotice {
    std::atomic<uint8_t> armed{0};      // set when the callback has been registered
    std::atomic<uint8_t> completed{0};  // set after the callback has returned
    GPUCompletionCallback callback = nullptr;
    uint64_t ticket = 0;                // the registration while armed; 0 when none

    // Armed and not yet completed.
    bool pending() const {
        return armed.load(std::memory_order_acquire) != 0 &&
               completed.load(std::memory_order_acquire) == 0;
    }
};

// Sets the armed flag and registers the notice; answers its ticket (never 0).
uint64_t armCompletionNotice(GPUCompletionNotice& notice);

// Runs the callback of the notice registered under `ticket` with `status`, then sets its
// completed flag. An unknown or abandoned ticket is ignored.
void fireCompletionNotice(uint64_t ticket, int32_t status);

enum class GPUAbandonResult {
    Released,  // no callback can touch the notice any more (its armed flag is cleared)
    Running,   // its callback runs right now; ask again once it has returned
};
// Withdraws a registered notice so that a late completion leaves it alone. A notice that
// is not registered (never armed, already completed, already abandoned) is Released.
GPUAbandonResult abandonCompletionNotice(GPUCompletionNotice& notice);

// Number of registered notices whose completion has not yet run (for tests and checks).
int64_t pendingCompletionNoticeCount();

}  // namespace brelka
