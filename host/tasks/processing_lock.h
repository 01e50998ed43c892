// The processing lock: one recursive critical section for the whole process, which the
// worker threads of every task and preview take (with a time-out) around their filtering
// stages, so that the heavy stages run one at a time. The lock lives in a static holder,
// created on first use and destroyed at process exit (reporting a lock still held).
#pragma once

namespace brelka {

class CriticalSection;

CriticalSection& processingLock();

}  // namespace brelka
