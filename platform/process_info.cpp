#include "platform/process_info.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace platform {
namespace {

std::mutex& holderMutex() {
    static std::mutex m;
    return m;
}

std::unique_ptr<ProcessInfo>& holder() {
    static std::unique_ptr<ProcessInfo> current = std::make_unique<ProcessInfo>();
    return current;
}

std::string decodeEntities(std::string s) {
    static constexpr std::pair<const char*, char> entities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
    for (const auto& [name, ch] : entities) {
        const std::string n(name);
        for (size_t pos = s.find(n); pos != std::string::npos; pos = s.find(n, pos + 1))
            s.replace(pos, n.size(), 1, ch);
    }
    return s;
}

}  // namespace

bool ProcessInfo::answersOperatingSystemVersion() const { return true; }

OperatingSystemVersion ProcessInfo::operatingSystemVersion() const { return {10, 15, 7}; }

OperatingSystemVersion ProcessInfo::legacySystemVersion() const { return {10, 15, 7}; }

std::optional<std::string> ProcessInfo::environmentVariable(const std::string& name) const {
    if (const char* value = std::getenv(name.c_str())) return std::string(value);
    return std::nullopt;
}

std::optional<std::string> ProcessInfo::propertyListString(const std::string& path,
                                                           const std::string& key) const {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return parsePropertyListString(text.str(), key);
}

bool ProcessInfo::isBackgroundOnly() const { return false; }

std::optional<std::string> parsePropertyListString(const std::string& xml, const std::string& key) {
    const std::string keyTag = "<key>" + key + "</key>";
    const size_t keyPos = xml.find(keyTag);
    if (keyPos == std::string::npos) return std::nullopt;
    size_t pos = keyPos + keyTag.size();
    while (pos < xml.size() && std::isspace(static_cast<unsigned char>(xml[pos]))) ++pos;
    static const std::string open = "<string>", close = "</string>";
    if (xml.compare(pos, open.size(), open) != 0) return std::nullopt;
    pos += open.size();
    const size_t end = xml.find(close, pos);
    if (end == std::string::npos) return std::nullopt;
    return decodeEntities(xml.substr(pos, end - pos));
}

const ProcessInfo& processInfo() {
    std::lock_guard<std::mutex> lock(holderMutex());
    return *holder();
}

std::unique_ptr<ProcessInfo> setProcessInfo(std::unique_ptr<ProcessInfo> info) {
    std::lock_guard<std::mutex> lock(holderMutex());
    if (!info) info = std::make_unique<ProcessInfo>();
    std::swap(info, holder());
    return info;
}

}  // namespace platform
