// The interface targets sit above the application layer: they read the preferences object
// and the folder queries directly.
#include "app/application.h"
#include "app/brelka_video_options.h"
#include "app/settings/settings_stores.h"

#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

namespace brelka {
namespace {

TEST(ApplicationLayer, InterfaceTargetsReadThePreferencesAndFolders) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Set before startUp(), so the layer works in the temporary folder; initDir() below must
    // return exactly this path.
    qputenv(kSettingsFolderVariable, QFile::encodeName(folder.path()));
    OptionsSharingKeys keys;
    // The process id in the names keeps parallel test programs from sharing memory or a semaphore.
    const QString tag = QStringLiteral("BrelkaTest-%1-ui").arg(getpid());
    keys.sharedMemory = tag + QStringLiteral(".shmem");
    keys.semaphore = tag + QStringLiteral(".sema");
    BrelkaVideoOptions& options = createApplicationOptions(keys);
    startUp();

    EXPECT_EQ(applicationOptions(), &options);
    EXPECT_EQ(initDir(), folder.path());
    EXPECT_EQ(defaultProfileFolder(), folder.path() + QStringLiteral("/Profiles"));
    EXPECT_EQ(options.generalStore(), mainStore());

    // Shutting down comes before destroying the options object that start-up worked with. The
    // variable is cleared last, and afterwards applicationOptions() must be null again.
    shutDown(true);
    destroyApplicationOptions();
    qunsetenv(kSettingsFolderVariable);
    EXPECT_EQ(applicationOptions(), nullptr);
}

}  // namespace
}  // namespace brelka
