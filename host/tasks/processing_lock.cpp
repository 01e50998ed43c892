#include "host/tasks/processing_lock.h"

#include "engine/runtime/locks.h"
#include "engine/runtime/zk_static.h"

namespace brelka {

namespace {
// Priority 30: destroyed after the tasks and previews that take it.
constinit ZkStatic<CriticalSection> processingLockHolder{30, 0x9AB7701C};
}  // namespace

CriticalSection& processingLock() { return processingLockHolder.get(); }

}  // namespace brelka
