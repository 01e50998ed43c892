// Two processes share the preferences through the generation counter: the test binary
// starts itself again as the second process ("--options-child"), with the same settings
// folder and the same (test-only) names of the shared block and its semaphore.
#include "app/base_options.h"

#include "app/settings/settings_stores.h"
#include "support/fake_gpu_layer.h"
#include "support/options_fixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace brelka {
namespace {

constexpr char kChildFlag[] = "--options-child";

OptionsSharingKeys keysFor(const QString& base) {
    OptionsSharingKeys keys;
    keys.sharedMemory = base + QStringLiteral(".shmem");
    keys.semaphore = base + QStringLiteral(".sema");
    return keys;
}

// The second process: `save N` reads the preferences, sets NumThreads to N and saves;
// `wait-save N` attaches, says "ready", waits for a line on its input and then tries to
// save N, reloading once when the save is refused. Each step is reported on its output.
int childMain(int argc, char** argv) {
    if (argc < 5) return 2;
    const std::string mode = argv[2];
    const QString base = QString::fromLocal8Bit(argv[3]);
    const int threads = std::atoi(argv[4]);
    test::ScopedGpuLayer gpu;
    ZtOptionsDefaults defaults;
    MainSettingsStore main = openMainSettingsStore();
    if (!main.fromEnvironmentFolder) return 2;
    BaseOptions options(&defaults, 1, true, keysFor(base));
    options.setStores(main.store.get(), main.store.get());
    if (!options.isShared()) return 2;
    if (mode == "save") {
        options.reloadFromStore();
        options.numThreads = threads;
        const bool saved = options.saveToStore(true, true);
        std::printf("%s %llu\n", saved ? "saved" : "refused",
                    static_cast<unsigned long long>(options.knownGeneration()));
        return saved ? 0 : 1;
    }
    if (mode == "wait-save") {
        options.reloadFromStore();
        std::printf("ready\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
        options.numThreads = threads;
        if (options.saveToStore(true, true)) {
            std::printf("saved\n");
            return 0;
        }
        std::printf("refused\n");
        options.reloadFromStore();
        std::printf("reloaded %lld\n", static_cast<long long>(options.numThreads));
        options.numThreads = threads;
        const bool saved = options.saveToStore(true, true);
        std::printf("%s\n", saved ? "saved" : "refused");
        return saved ? 0 : 1;
    }
    return 2;
}

class OptionsSharingTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = QStringLiteral("BrelkaTest-%1-sharing").arg(getpid());
        store_ = folder_.openStore();
        options_ = std::make_unique<BaseOptions>(&defaults_, 1, true, keysFor(base_));
        options_->setStores(store_.get(), store_.get());
        ASSERT_TRUE(options_->isShared());
        options_->reloadFromStore();
    }

    void startChild(QProcess& child, const char* mode, int threads) {
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QString::fromLatin1(kChildFlag), QString::fromLatin1(mode), base_,
                            QString::number(threads)});
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start();
        ASSERT_TRUE(child.waitForStarted(10000));
    }

    static QString finish(QProcess& child) {
        EXPECT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
        return QString::fromLocal8Bit(child.readAllStandardOutput());
    }

    test::ScopedGpuLayer gpu_;
    test::SettingsFolder folder_;
    ZtOptionsDefaults defaults_;
    QString base_;
    std::unique_ptr<QSettings> store_;
    std::unique_ptr<BaseOptions> options_;
};

TEST_F(OptionsSharingTest, SaveInOneProcessIsSeenByTheOther) {
    options_->numThreads = 3;
    ASSERT_TRUE(options_->saveToStore(true, true));
    ASSERT_EQ(options_->knownGeneration(), 1u);

    QProcess child;
    startChild(child, "save", 7);
    EXPECT_EQ(finish(child), QStringLiteral("saved 2\n"));

    // The other process's save is visible through the counter, and until this process
    // has read it, its own save is refused and writes nothing.
    EXPECT_EQ(options_->sharedGeneration(), 2u);
    EXPECT_FALSE(options_->isUpToDate());
    options_->numThreads = 4;
    EXPECT_FALSE(options_->saveToStore(true, true));
    options_->reloadFromStore();
    EXPECT_EQ(options_->numThreads, 7);
    EXPECT_TRUE(options_->isUpToDate());
    options_->numThreads = 4;
    EXPECT_TRUE(options_->saveToStore(true, true));
    EXPECT_EQ(options_->knownGeneration(), 3u);
}

TEST_F(OptionsSharingTest, SecondProcessMustReloadBeforeItSaves) {
    QProcess child;
    startChild(child, "wait-save", 9);
    ASSERT_TRUE(child.waitForReadyRead(30000));
    ASSERT_EQ(child.readLine(), QByteArray("ready\n"));

    // This process saves while the other one holds an older generation.
    options_->numThreads = 5;
    ASSERT_TRUE(options_->saveToStore(true, true));
    child.write("go\n");
    child.closeWriteChannel();
    EXPECT_EQ(finish(child), QStringLiteral("refused\nreloaded 5\nsaved\n"));

    EXPECT_FALSE(options_->isUpToDate());
    options_->reloadFromStore();
    EXPECT_EQ(options_->numThreads, 9);
}

}  // namespace
}  // namespace brelka

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], brelka::kChildFlag) == 0) {
        return brelka::childMain(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
