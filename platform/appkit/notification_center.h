// Stand-in for the distributed notification centre: observers register a callback for a
// notification name, and a post calls every observer of that name, on the posting thread,
// outside the centre's lock (so a callback may register or remove observers). One centre per
// process; safe from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace platform::appkit {

class DistributedNotificationCenter {
public:
    // `observer` identifies the registration for removeObserver; one observer may hold
    // several names.
    void addObserver(const void* observer, const std::string& name, std::function<void()> callback);
    // Removes every registration of the observer.
    void removeObserver(const void* observer);
    // Answers the number of observers called.
    size_t postNotificationName(const std::string& name);
    size_t observerCount(const std::string& name) const;
};

DistributedNotificationCenter& distributedNotificationCenter();

}  // namespace platform::appkit
