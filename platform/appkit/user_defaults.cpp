#include "platform/appkit/user_defaults.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace platform {
namespace {

struct Table {
    std::mutex mutex;
    // A key mapped to nullopt was removed.
    std::map<std::string, std::optional<std::string>> values;
};

Table& table() {
    static Table instance;
    return instance;
}

}  // namespace

std::optional<std::string> userDefaultString(const std::string& key) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    if (auto found = t.values.find(key); found != t.values.end()) {
        return found->second;
    }
    if (const char* value = std::getenv(key.c_str())) {
        return std::string(value);
    }
    return std::nullopt;
}

void setUserDefaultString(const std::string& key, const std::string& value) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    t.values[key] = value;
}

void removeUserDefault(const std::string& key) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    t.values[key] = std::nullopt;
}

void resetUserDefaults() {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    t.values.clear();
}

}  // namespace platform
