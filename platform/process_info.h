// Stand-in for the process-information object of macOS: operating-system version,
// environment, property-list reads and process flags. Tests install their own.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace platform {

struct OperatingSystemVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;
};

class ProcessInfo {
public:
    virtual ~ProcessInfo() = default;

    // Whether the object answers the operating-system version query at all; when it does
    // not, callers fall back to legacySystemVersion().
    virtual bool answersOperatingSystemVersion() const;
    virtual OperatingSystemVersion operatingSystemVersion() const;
    // The older selector-based version query.
    virtual OperatingSystemVersion legacySystemVersion() const;

    virtual std::optional<std::string> environmentVariable(const std::string& name) const;

    // The string value of `key` in the XML property list at `path`.
    virtual std::optional<std::string> propertyListString(const std::string& path,
                                                          const std::string& key) const;

    // True for a process without a user interface of its own (a background-only agent).
    virtual bool isBackgroundOnly() const;
};

// The process-wide object; the default answers macOS 10.15.7.
const ProcessInfo& processInfo();

// Replaces the process-wide object (null restores the default); answers the previous one.
std::unique_ptr<ProcessInfo> setProcessInfo(std::unique_ptr<ProcessInfo> info);

// Reads the string value of `key` from XML property-list text ("<key>K</key><string>V</string>").
std::optional<std::string> parsePropertyListString(const std::string& xml, const std::string& key);

}  // namespace platform
