/*
 * Tracks outstanding completion notices in one locked table, keyed by a ticket that arming hands
 * out. A notice leaves the table either by firing, which runs its callback and then marks it
 * completed, or by being abandoned before firing starts. The table holds bare pointers, so a
 * notice must outlive its entry.
 */
#include "engine/gpu/gpu_completion.h"

#include "engine/runtime/locks.h"

#include <unordered_map>

namespace brelka {
namespace {

struct Registration {
    GPUCompletionNotice* notice = nullptr;
    bool running = false;
};

// Process-wide: notices of every back end and device share one table, so that a late
// completion is matched by ticket and never by a possibly reused address.
struct NoticeRegistry {
    CriticalSection lock;
    std::unordered_map<uint64_t, Registration> entries;
    // Starts at 1 because a notice's ticket of 0 means it is not registered.
    uint64_t nextTicket = 1;
};

NoticeRegistry& registry() {
    static NoticeRegistry* instance = new NoticeRegistry;  // lives to the end of the process
    return *instance;
}

}  // namespace

uint64_t armCompletionNotice(GPUCompletionNotice& notice) {
    NoticeRegistry& r = registry();
    LockGuard<CriticalSection> guard(r.lock);
    const uint64_t ticket = r.nextTicket++;
    r.entries[ticket] = Registration{&notice, false};
    notice.ticket = ticket;
    notice.completed.store(0, std::memory_order_release);
    notice.armed.store(1, std::memory_order_release);
    return ticket;
}

void fireCompletionNotice(uint64_t ticket, int32_t status) {
    NoticeRegistry& r = registry();
    GPUCompletionNotice* notice = nullptr;
    {
        LockGuard<CriticalSection> guard(r.lock);
        auto it = r.entries.find(ticket);
        // An abandoned, finished or already firing ticket is ignored, so the callback runs at most
        // once per ticket.
        if (it == r.entries.end() || it->second.running) return;
        it->second.running = true;
        notice = it->second.notice;
    }
    // Runs unlocked, so other notices can proceed meanwhile; abandoning this one now yields
    // Running.
    if (notice->callback) notice->callback(status, notice);
    LockGuard<CriticalSection> guard(r.lock);
    notice->ticket = 0;
    // Last access to the notice: an owner polling this flag may then release it, so the erase
    // below uses the ticket.
    notice->completed.store(1, std::memory_order_release);
    r.entries.erase(ticket);
}

GPUAbandonResult abandonCompletionNotice(GPUCompletionNotice& notice) {
    NoticeRegistry& r = registry();
    LockGuard<CriticalSection> guard(r.lock);
    if (notice.ticket == 0) return GPUAbandonResult::Released;
    auto it = r.entries.find(notice.ticket);
    if (it == r.entries.end() || it->second.notice != &notice) {
        notice.ticket = 0;
        return GPUAbandonResult::Released;
    }
    if (it->second.running) return GPUAbandonResult::Running;
    r.entries.erase(it);
    notice.ticket = 0;
    notice.armed.store(0, std::memory_order_release);
    return GPUAbandonResult::Released;
}

// Includes notices whose callback is still running.
int64_t pendingCompletionNoticeCount() {
    NoticeRegistry& r = registry();
    LockGuard<CriticalSection> guard(r.lock);
    return static_cast<int64_t>(r.entries.size());
}

}  // namespace brelka
