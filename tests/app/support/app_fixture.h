// Shared set-up of the application-layer tests: temporary settings locations (an
// environment folder named by "Ts5PR_QX_PATH", or a temporary home with the native stores),
// per-process names of the preferences' cross-process objects, a started application, and
// a second process made by starting the test program again.
#pragma once

#include "app/application.h"
#include "app/base_options.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace brelka::test {

// Cross-process names of this process's preferences (a child process passes the tag).
OptionsSharingKeys sharingKeys(const QString& tag);
QString processTag();

// "Ts5PR_QX_PATH" names a fresh folder for the scope.
class EnvironmentFolder {
public:
    EnvironmentFolder();
    ~EnvironmentFolder();
    QString path() const { return folder_.path(); }
    QString settingsFile() const { return path() + QStringLiteral("/Settings.ini"); }

private:
    QTemporaryDir folder_;
};

// A temporary home: HOME and the XDG folders point into it, and the native user and system
// stores live in its "config" and "system" folders. "Ts5PR_QX_PATH" is unset.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    QString path() const { return folder_.path(); }
    QString userStoreFile(const QString& application) const;
    QString systemStoreFile() const;
    QString documents() const { return path() + QStringLiteral("/Documents"); }

private:
    QTemporaryDir folder_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

// The application started for the scope (preferences created first, destroyed last).
class StartedApplication {
public:
    StartedApplication();
    ~StartedApplication();
    BrelkaVideoOptions& options() { return *applicationOptions(); }
};

// True when the GPU-initialisation semaphore can be taken (and is given back) within the
// time: nobody holds it.
bool gpuInitSemaphoreFree(int timeoutMs = 10000);

// Starts this test program again with `arguments` (after the child flag) and the current
// environment; answers its exit code (-1 when it could not run or did not end normally).
int runChild(const std::vector<std::string>& arguments);
inline constexpr char kChildFlag[] = "--app-child";

// The process's QCoreApplication, created on first use when none exists yet (for tests
// whose queued signals need an event loop).
void ensureCoreApplication();

// Writes a small file, creating its folders.
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

}  // namespace brelka::test
