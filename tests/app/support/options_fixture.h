// Shared set-up of the preferences tests: a temporary settings folder named by
// "Ts5PR_QX_PATH" with its INI store, a recorder of "Assertion failed" reports and a
// chosen operating-system version.
#pragma once

#include "app/settings/settings_stores.h"
#include "engine/runtime/fatal_error.h"
#include "platform/process_info.h"
#include "support/fatal_report_recorder.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

namespace brelka::test {

class FixedVersionInfo final : public platform::ProcessInfo {
public:
    FixedVersionInfo(int major, int minor) : version_{major, minor, 0} {}
    platform::OperatingSystemVersion operatingSystemVersion() const override { return version_; }

private:
    platform::OperatingSystemVersion version_;
};

// Replaces the process information (and so the OS version) for a scope.
class ScopedOsVersion {
public:
    ScopedOsVersion(int major, int minor)
        : previous_(platform::setProcessInfo(std::make_unique<FixedVersionInfo>(major, minor))) {}
    ~ScopedOsVersion() { platform::setProcessInfo(std::move(previous_)); }

private:
    std::unique_ptr<platform::ProcessInfo> previous_;
};

using FatalRecorder = brelka::testing::FatalReportRecorder;

class SettingsFolder {
public:
    SettingsFolder() {
        EXPECT_TRUE(folder_.isValid());
        qputenv(kSettingsFolderVariable, QFile::encodeName(folder_.path()));
    }
    ~SettingsFolder() { qunsetenv(kSettingsFolderVariable); }

    QString path() const { return folder_.path(); }
    std::unique_ptr<QSettings> openStore() const {
        MainSettingsStore main = openMainSettingsStore();
        EXPECT_TRUE(main.fromEnvironmentFolder);
        return std::move(main.store);
    }

private:
    QTemporaryDir folder_;
};

}  // namespace brelka::test
