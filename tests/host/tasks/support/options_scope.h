// The preferences for a scope: "Ts5PR_QX_PATH" names the given settings folder, the
// preferences object is made with cross-process names of this process only (so that test
// programs running side by side share nothing) and, when asked, the application layer is
// started; all of it is undone in reverse order when the scope ends.
#pragma once

#include "app/application.h"
#include "app/settings/settings_stores.h"

#include <QFile>
#include <QLatin1String>
#include <QString>

#include <unistd.h>

namespace brelka::test {

class OptionsScope {
public:
    enum class Start { OptionsOnly, Application };

    // `name` tells this program's cross-process names apart from another test program's.
    OptionsScope(const QString& folder, const char* name, Start start = Start::OptionsOnly)
        : started_(start == Start::Application) {
        qputenv(kSettingsFolderVariable, QFile::encodeName(folder));
        const QString tag = QStringLiteral("BrelkaTest-%1-").arg(getpid()) + QLatin1String(name);
        OptionsSharingKeys keys;
        keys.sharedMemory = tag + QStringLiteral(".shmem");
        keys.semaphore = tag + QStringLiteral(".sema");
        options_ = &createApplicationOptions(keys);
        if (started_) startUp();
    }
    ~OptionsScope() {
        if (started_) shutDown(true);
        destroyApplicationOptions();
        qunsetenv(kSettingsFolderVariable);
    }
    OptionsScope(const OptionsScope&) = delete;
    OptionsScope& operator=(const OptionsScope&) = delete;

    BrelkaVideoOptions& options() const { return *options_; }

private:
    BrelkaVideoOptions* options_ = nullptr;
    bool started_ = false;
};

}  // namespace brelka::test
