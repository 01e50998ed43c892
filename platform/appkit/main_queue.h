// Stand-in for the main dispatch queue. Blocks run in order on the main thread (the
// process's first thread, as on the system): while the toolkit's application exists, on
// its next event-loop turn; otherwise when the host drains the queue (the stand-in host
// does so between its commands). A block posted while an application exists but not yet
// run when it goes stays queued for the next drain, so nothing posted is lost.
#pragma once

#include <cstddef>
#include <functional>

namespace platform::appkit {

// True on the process's first thread.
bool isMainThread();

// Queues the block; safe from any thread. Returns at once.
void dispatchAsyncMain(std::function<void()> block);
// Runs the queued blocks (also those that they queue) on the main thread and answers how
// many ran; off the main thread it runs nothing.
size_t drainMainQueue();
size_t pendingMainQueueBlocks();

}  // namespace platform::appkit
