/*
 * Redirects process-wide state, meaning environment variables, QSettings paths and the application
 * options, into temporary places for as long as a scope object lives. Constructors make the change
 * and destructors act on the same globals, so two objects that set the same variable must not
 * overlap. A child process started here inherits the environment in force at that moment,
 * including a temporary home.
 */
#include "app_fixture.h"

#include "app/settings/settings_stores.h"
#include "app/settings/system_guards.h"
#include "app/settings/system_semaphore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace brelka::test {

// The process id keeps test programs running side by side apart: process 4242 gets
// "BrelkaTest-4242-app" and, through `sharingKeys`, "BrelkaTest-4242-app.shmem". A child computes
// a different tag, so it must be given its parent's to share these objects.
QString processTag() { return QStringLiteral("BrelkaTest-%1-app").arg(getpid()); }

OptionsSharingKeys sharingKeys(const QString& tag) {
    OptionsSharingKeys keys;
    keys.sharedMemory = tag + QStringLiteral(".shmem");
    keys.semaphore = tag + QStringLiteral(".sema");
    return keys;
}

EnvironmentFolder::EnvironmentFolder() {
    EXPECT_TRUE(folder_.isValid());
    qputenv(kSettingsFolderVariable, QFile::encodeName(folder_.path()));
}

EnvironmentFolder::~EnvironmentFolder() { qunsetenv(kSettingsFolderVariable); }

namespace {

constexpr const char* kHomeVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                          "XDG_CONFIG_DIRS", "Ts5PR_QX_PATH"};

}  // namespace

TemporaryHome::TemporaryHome() {
    EXPECT_TRUE(folder_.isValid());
    for (const char* name : kHomeVariables) {
        const char* value = std::getenv(name);
        // The leading "=" tells a variable that was set but empty (saved as "=") from one that was
        // not set (saved as "").
        saved_.emplace_back(name, value != nullptr ? std::string("=") + value : std::string());
    }
    const QString home = folder_.path();
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(home + QStringLiteral("/system")));
    qunsetenv(kSettingsFolderVariable);
    // The settings paths are read once per process; set them for this home explicitly.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home + QStringLiteral("/config"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, home + QStringLiteral("/system"));
    QDir().mkpath(documents());
}

TemporaryHome::~TemporaryHome() {
    for (const auto& [name, value] : saved_) {
        if (value.empty()) {
            qunsetenv(name.c_str());
        } else {
            // Drops the "=" marker, so a saved "=/root" restores "/root" and a lone "=" restores
            // an empty value.
            qputenv(name.c_str(), QByteArray::fromStdString(value.substr(1)));
        }
    }
}

QString TemporaryHome::userStoreFile(const QString& application) const {
    return path() + QStringLiteral("/config/Ostrand/") + application + QStringLiteral(".conf");
}

QString TemporaryHome::systemStoreFile() const {
    return path() + QStringLiteral("/system/Ostrand/BrelkaVideo5-PR-QX.conf");
}

StartedApplication::StartedApplication() {
    createApplicationOptions(sharingKeys(processTag()));
    startUp();
}

StartedApplication::~StartedApplication() {
    shutDown(true);
    destroyApplicationOptions();
}

// The guard is declared after the semaphore it points to, so it is destroyed first.
bool gpuInitSemaphoreFree(int timeoutMs) {
    SystemSemaphore semaphore(gpuInitSemaphoreName(), 1);
    SemaphoreGuard guard(&semaphore, timeoutMs);
    return guard.acquired();
}

int runChild(const std::vector<std::string>& arguments) {
    std::vector<std::string> strings = {"/proc/self/exe", kChildFlag};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers refer to the strings' own buffers, so `strings` must be complete before this
    // loop and unchanged until the spawn.
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // Waits without a time limit. A child ended by a signal also gives -1, which no real exit code
    // (0 to 255) can equal.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // ASSERT_TRUE returns from this function only; the calling test runs on with the failure
    // recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // A missing file and an empty one give the same result, and neither fails the test.
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

void ensureCoreApplication() {
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does;
    // hence the statics.
    static int argc = 1;
    static char name[] = "brelka_app_test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
}

}  // namespace brelka::test
