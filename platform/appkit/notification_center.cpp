#include "platform/appkit/notification_center.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace platform::appkit {
namespace {

struct Registration {
    const void* observer;
    std::string name;
    std::function<void()> callback;
};

struct Registry {
    std::mutex mutex;
    std::vector<Registration> registrations;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

void DistributedNotificationCenter::addObserver(const void* observer, const std::string& name,
                                                std::function<void()> callback) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.registrations.push_back({observer, name, std::move(callback)});
}

void DistributedNotificationCenter::removeObserver(const void* observer) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.registrations.erase(std::remove_if(r.registrations.begin(), r.registrations.end(),
                                         [observer](const Registration& g) { return g.observer == observer; }),
                          r.registrations.end());
}

size_t DistributedNotificationCenter::postNotificationName(const std::string& name) {
    std::vector<std::function<void()>> callbacks;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        for (const Registration& g : r.registrations) {
            if (g.name == name && g.callback) callbacks.push_back(g.callback);
        }
    }
    for (const auto& callback : callbacks) callback();
    return callbacks.size();
}

size_t DistributedNotificationCenter::observerCount(const std::string& name) const {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return size_t(std::count_if(r.registrations.begin(), r.registrations.end(),
                                [&name](const Registration& g) { return g.name == name; }));
}

DistributedNotificationCenter& distributedNotificationCenter() {
    static DistributedNotificationCenter center;
    return center;
}

}  // namespace platform::appkit
