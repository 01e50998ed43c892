#include "platform/appkit/main_queue.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <deque>
#include <mutex>

#include <sys/syscall.h>
#include <unistd.h>

namespace platform::appkit {
namespace {

struct Queue {
    std::mutex mutex;
    std::deque<std::function<void()>> blocks;
};

Queue& queue() {
    static Queue instance;
    return instance;
}

}  // namespace

bool isMainThread() { return ::syscall(SYS_gettid) == ::getpid(); }

void dispatchAsyncMain(std::function<void()> block) {
    {
        Queue& q = queue();
        std::lock_guard lock(q.mutex);
        q.blocks.push_back(std::move(block));
    }
    // The application's event queue wakes the drain; the application lives on the main
    // thread, so the drain runs there.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(application, [] { drainMainQueue(); }, Qt::QueuedConnection);
    }
}

size_t drainMainQueue() {
    if (!isMainThread()) return 0;
    size_t ran = 0;
    for (;;) {
        std::function<void()> block;
        {
            Queue& q = queue();
            std::lock_guard lock(q.mutex);
            if (q.blocks.empty()) return ran;
            block = std::move(q.blocks.front());
            q.blocks.pop_front();
        }
        if (block) block();
        ++ran;
    }
}

size_t pendingMainQueueBlocks() {
    Queue& q = queue();
    std::lock_guard lock(q.mutex);
    return q.blocks.size();
}

}  // namespace platform::appkit
