// The names of the machine-wide objects: the product's own unless the settings live in a
// folder of their own or the test override is set.
#include "app/application.h"
#include "app/settings/cross_process_names.h"
#include "app/settings/settings_stores.h"
#include "app/base_options.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace brelka {
namespace {

// Sets or unsets an environment variable for the scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        if (value != nullptr) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedVariable() {
        if (saved_) setenv(name_, saved_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(CrossProcessNames, WithoutOverridesTheyAreTheProductsNames) {
    ScopedVariable suffix(kCrossProcessSuffixVariable, nullptr);
    ScopedVariable folder(kSettingsFolderVariable, nullptr);
    EXPECT_EQ(gpuInitSemaphoreName(), QStringLiteral("BrelkaVideo5-PR-QX init GPU"));
    const OptionsSharingKeys keys;
    EXPECT_EQ(keys.sharedMemory, QStringLiteral("BrelkaVideo5-PR-QX.options.shmem"));
    EXPECT_EQ(keys.semaphore, QStringLiteral("BrelkaVideo5-PR-QX.options.sema"));

    // A settings folder that does not exist selects the native stores: no suffix either.
    ScopedVariable missing(kSettingsFolderVariable, "/nonexistent/brelka-settings");
    EXPECT_EQ(gpuInitSemaphoreName(), QStringLiteral("BrelkaVideo5-PR-QX init GPU"));
}

TEST(CrossProcessNames, SettingsFoldersAndTheOverrideGiveNamesOfTheirOwn) {
    ScopedVariable suffix(kCrossProcessSuffixVariable, nullptr);
    QTemporaryDir first;
    QTemporaryDir second;
    QString inFirst;
    {
        ScopedVariable folder(kSettingsFolderVariable, first.path().toLocal8Bit().constData());
        inFirst = gpuInitSemaphoreName();
        EXPECT_EQ(inFirst, gpuInitSemaphoreName());  // stable for one folder
        EXPECT_TRUE(inFirst.startsWith(QStringLiteral("BrelkaVideo5-PR-QX init GPU.")));
        EXPECT_TRUE(OptionsSharingKeys().semaphore.startsWith(QStringLiteral("BrelkaVideo5-PR-QX.options.sema.")));
    }
    {
        ScopedVariable folder(kSettingsFolderVariable, second.path().toLocal8Bit().constData());
        EXPECT_NE(gpuInitSemaphoreName(), inFirst);
    }
    ScopedVariable folder(kSettingsFolderVariable, nullptr);
    ScopedVariable test(kCrossProcessSuffixVariable, "run7");
    EXPECT_EQ(gpuInitSemaphoreName(), QStringLiteral("BrelkaVideo5-PR-QX init GPU.run7"));
    EXPECT_EQ(OptionsSharingKeys().sharedMemory, QStringLiteral("BrelkaVideo5-PR-QX.options.shmem.run7"));
}

}  // namespace
}  // namespace brelka
