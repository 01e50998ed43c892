/*
 * Builds and tears down the surroundings of an editor test. The constructor saves the settings
 * folder variable, points it at the temporary folder, creates the options and starts the
 * application layer; the destructor undoes these steps in reverse order. makeTask uses none of
 * that state and pairs a new task with the frames it reads.
 */
#include "ui/editor/support/editor_environment.h"

#include "app/settings/settings_stores.h"

#include <QFile>

#include <unistd.h>

namespace brelka::test {

EditorEnvironment::EditorEnvironment() {
    // qgetenv gives an empty array both for an unset variable and for one set to nothing, so this
    // flag tells the destructor whether to restore or to unset.
    hadFolderVariable_ = qEnvironmentVariableIsSet(kSettingsFolderVariable);
    savedFolderVariable_ = qgetenv(kSettingsFolderVariable);
    qputenv(kSettingsFolderVariable, QFile::encodeName(folder_.path()));
    // Names of this process only, so that test programs running side by side share nothing.
    const QString tag = QStringLiteral("BrelkaTest-%1-editor").arg(getpid());
    OptionsSharingKeys keys;
    keys.sharedMemory = tag + QStringLiteral(".shmem");
    keys.semaphore = tag + QStringLiteral(".sema");
    createApplicationOptions(keys);
    startUp();
}

EditorEnvironment::~EditorEnvironment() {
    shutDown(true);
    destroyApplicationOptions();
    if (hadFolderVariable_)
        qputenv(kSettingsFolderVariable, savedFolderVariable_);
    else
        qunsetenv(kSettingsFolderVariable);
}

EditorTask EditorEnvironment::makeTask(const synthetic::TaskFramesOptions& options, bool readyProfile) {
    EditorTask t;
    t.frames = std::make_unique<synthetic::TaskFrames>(options);
    t.task = std::make_unique<ZkTask>();
    t.task->setVideoFrames(t.frames->frames);
    if (readyProfile) t.task->currentProfile().profile = t.frames->profile;
    return t;
}

}  // namespace brelka::test
