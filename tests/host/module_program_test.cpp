// Runs of brelka-host with the plug-in module over a short clip. Each run is a fresh process,
// so the once-per-process host check sees the identity given on the command line.
#include "host/support/module_support.h"

#include "app/settings/cross_process_names.h"
#include "app/settings/system_semaphore.h"
#include "support/holding_child.h"

#include "engine/core/device_noise_profile.h"
#include "engine/profile/files/dnp_file.h"
#include "engine/profile/files/kfp_file.h"
#include "host/instance_record.h"
#include "tools/host/clip.h"
#include "tools/host/frame_sink.h"
#include "tools/host/project_file.h"
#include "tools/synthetic/camera_noise.h"
#include "tools/synthetic/host_frames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <iostream>


namespace brelka::hosttest {
namespace {

class ModuleProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        useTemporarySettingsFolder();
        clip = writeClipFolder("clip", 6, 32, 24);
    }

    static ProgramRun run(std::vector<std::string> arguments, const std::string& settingsFolder = "") {
        arguments.insert(arguments.begin(), {"--input", clip, "--quiet"});
        return runHost(arguments, settingsFolder);
    }

    static inline std::string clip;
};

TEST_F(ModuleProgram, RendersTheClipAndPassesTheFramesThrough) {
    const std::string output = freshFolder("out");
    const ProgramRun r = run({"--output", output, "--threads", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (int i = 0; i < 6; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%03d.png", i);
        const standin::Frame in = standin::readImageFile(clip + name);
        const standin::Frame out = standin::readImageFile(output + name);
        EXPECT_EQ(in.data, out.data) << name;
    }
}

// The host check: the application must be the video host, and the editor, encoder or home
// editor of a recent enough version.
TEST_F(ModuleProgram, AcceptsOnlyKnownHostsOfRecentVersions) {
    struct Case {
        std::vector<std::string> arguments;
        bool accepted;
    };
    const Case cases[] = {
        {{"--app-code", "PPro", "--app-version", "6"}, true},
        {{"--app-code", "PPro", "--app-version", "5"}, false},
        {{"--app-code", "AME ", "--app-version", "6"}, true},
        {{"--app-code", "AME ", "--app-version", "5"}, false},
        {{"--app-code", "PrEl", "--app-version", "12"}, true},
        {{"--app-code", "PrEl", "--app-version", "11"}, false},
        {{"--app-code", "XYZW", "--app-version", "20"}, false},
        {{"--appl-id", "AEFX"}, false},
        {{"--missing-suite", "MediaCore App Info Suite"}, false},
        {{"--no-basic-suite"}, false},
    };
    for (const Case& c : cases) {
        const ProgramRun r = run(c.arguments);
        std::string shown;
        for (const std::string& a : c.arguments) shown += a + " ";
        if (c.accepted) {
            EXPECT_EQ(r.exitCode, 0) << shown << "\n" << r.output;
        } else {
            EXPECT_EQ(r.exitCode, 2) << shown << "\n" << r.output;
            EXPECT_NE(r.output.find("515"), std::string::npos) << shown << "\n" << r.output;
        }
    }
}

// Another host process stopped while it holds one of the machine-wide objects: global set-up
// waits out its bound, says why, and the clip renders (on the CPU); once the holder is gone
// the next start takes the object as usual.
TEST_F(ModuleProgram, AStoppedHolderOfAMachineWideObjectDelaysStartUpOnlyByItsBound) {
    struct Case {
        const char* name;
        std::chrono::seconds bound;
        const char* logged;
    };
    const Case cases[] = {
        {"BrelkaVideo5-PR-QX init GPU", std::chrono::seconds(10), "GPU set-up skipped: another process has held"},
        {"BrelkaVideo5-PR-QX.options.sema", std::chrono::seconds(2), "keeps its preferences in the settings file"},
        {"BrelkaVideo5-PR-QX.options.shmem", std::chrono::seconds(2), "keeps its preferences in the settings file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // On a machine busy with other processes the held object can vanish during the run
        // (seen under several suites at once: another process removed it); the case is then
        // tried again with a new hold.
        for (int attempt = 1;; ++attempt) {
            SystemSemaphore semaphore(crossProcessName(c.name), 1);
            test::HoldingChild holder(semaphore);
            ASSERT_TRUE(holder.holding());
            holder.stop();

            const std::string output = freshFolder("held-out");
            const auto start = std::chrono::steady_clock::now();
            ProgramRun r = run({"--output", output, "--threads", "2"});
            const auto waited = std::chrono::steady_clock::now() - start;
            // A unit to take means the child's hold did not last through the run.
            const bool lost = semaphore.acquire(0);
            if (lost) semaphore.release();
            if (lost && attempt < 3) {
                std::cout << c.name << ": the held semaphore vanished during the run, trying again\n";
                continue;
            }
            EXPECT_FALSE(lost) << "the held unit was free after the run";
            EXPECT_GE(waited, c.bound) << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()
                                       << " ms\n" << r.output;
            ASSERT_EQ(r.exitCode, 0) << r.output;
            EXPECT_NE(r.output.find(c.logged), std::string::npos) << r.output;
            EXPECT_TRUE(std::filesystem::exists(output + "/frame_005.png"));

            holder.kill();
            r = run({"--output", output});
            ASSERT_EQ(r.exitCode, 0) << r.output;
            EXPECT_EQ(r.output.find("another process has held"), std::string::npos) << r.output;
            EXPECT_TRUE(semaphore.acquire(0));  // given back by the killed holder and the run
            semaphore.release();
            break;
        }
    }
}

TEST_F(ModuleProgram, AMissingAppInfoSuiteIsNamedInTheMessage) {
    const ProgramRun r = run({"--missing-suite", "MediaCore App Info Suite"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.output.find("Not able to acquire AEFX Suite."), std::string::npos) << r.output;
}

// A suite that fails after the host check makes its command answer 516 with the message.
TEST_F(ModuleProgram, ASuiteFailingElsewhereGives516WithItsMessage) {
    struct Case {
        std::vector<std::string> arguments;
        std::string command;
        std::string message;
    };
    const Case cases[] = {
        {{"--missing-suite", "PF Utility Suite"}, "sequence setup", "Not able to acquire AEFX Suite."},
        {{"--missing-suite", "PF Param Utils Suite"}, "update parameters UI", "Not able to acquire AEFX Suite."},
        {{"--missing-suite", "PF Pixel Format Suite"}, "render", "Not able to acquire AEFX Suite."},
        {{"--failing-release", "PF Utility Suite"}, "sequence setup", "Not able to release AEFX Suite."},
        {{"--failing-release", "PF Param Utils Suite"}, "update parameters UI", "Not able to release AEFX Suite."},
    };
    for (const Case& c : cases) {
        const ProgramRun r = run(c.arguments);
        EXPECT_EQ(r.exitCode, 2) << c.arguments[1] << "\n" << r.output;
        EXPECT_NE(r.output.find("516"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.command), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        // Global setup goes on without the suite.
        EXPECT_EQ(r.output.find("to global setup"), std::string::npos) << r.output;
    }
}

TEST_F(ModuleProgram, AFailedHandleAllocationGives512) {
    const ProgramRun r = run({"--fail-handle", "1"});
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_NE(r.output.find("512"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("sequence setup"), std::string::npos) << r.output;
}

// Saving flattens the instance; opening the project again restores it by resetup, and saving
// that gives the same bytes.
TEST_F(ModuleProgram, AProjectSavedAndOpenedAgainKeepsItsRecordByteForByte) {
    const std::string folder = freshFolder("projects");
    const std::string first = folder + "/first.prj", second = folder + "/second.prj";
    ProgramRun r = run({"--press", "prepare@1", "--save-project", first});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    r = run({"--load-project", first, "--press", "prepare@2", "--save-project", second});
    ASSERT_EQ(r.exitCode, 0) << r.output;

    const auto a = standin::readProjectFile(first);
    const auto b = standin::readProjectFile(second);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(a[0].sequenceData.size(), 63472u);
    EXPECT_EQ(a[0].sequenceData, b[0].sequenceData);
}

// Without an editor the dialogs wait for frames and show their notices, which the host answers.
TEST_F(ModuleProgram, ButtonsAndDialogsAnswerWithoutAnEditor) {
    const ProgramRun r = run({"--press", "prepare@1", "--press", "build@2", "--press", "adjust@3",
                              "--dialog", "4", "--fields", "upper", "--threads", "2"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// The scripted user in the real editor window: a cancel script leaves the instance without
// a profile, so the frames pass through; a step that takes too long, and Build without
// Prepare, end with status 5, naming the step and the reason.
TEST_F(ModuleProgram, TheScriptedUserCancelsAndStopsAtItsBounds) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string editorClip = writeClipFolder("editor-clip", 15, 64, 64);
    const std::string output = freshFolder("editor-out");
    const std::string pictures = freshFolder("editor-pictures");
    const std::string project = pictures + "/cancelled.prj";
    ProgramRun r = runHost({"--input", editorClip, "--quiet", "--output", output, "--press", "prepare@7", "--press",
                            "build@7", "--editor-script", "screenshot:opened,cancel", "--screenshots", pictures,
                            "--save-project", project});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(std::filesystem::exists(pictures + "/opened.png")) << r.output;
    const auto entries = standin::readProjectFile(project);
    ASSERT_EQ(entries.size(), 1u);
    DeviceNoiseProfile restored;
    UserFilterParameters settings;
    std::string profileName, presetName;
    readRecord(entries[0].sequenceData, restored, settings, profileName, presetName, kFactoryDefaultSettings,
               "default");
    EXPECT_EQ(restored.noiseModel.built, 0);
    for (int i = 0; i < 15; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%03d.png", i);
        EXPECT_EQ(standin::readImageFile(editorClip + name).data, standin::readImageFile(output + name).data) << name;
    }

    r = runHost({"--input", editorClip, "--quiet", "--press", "prepare@7", "--press", "build@7", "--editor-script",
                 "wait-profile", "--step-timeout", "1"});
    EXPECT_EQ(r.exitCode, 5) << r.output;
    EXPECT_NE(r.output.find("error: editor script step 'wait-profile': timed out after 1 s"), std::string::npos)
        << r.output;

    r = runHost({"--input", editorClip, "--quiet", "--press", "build@2", "--editor-script", "auto-profile"});
    EXPECT_EQ(r.exitCode, 5) << r.output;
    EXPECT_NE(r.output.find("error: editor script step 'editor': "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("has not provided input frames"), std::string::npos) << r.output;
}

// The whole road as a user takes it: Prepare, Build..., Auto Profile, Apply. The frames
// rendered after Apply are filtered with the profile built from the clip; the saved project
// carries that profile, and opened again without the editor it renders the same bytes.
TEST_F(ModuleProgram, TheScriptedUserBuildsTheProfileFromTheClipAndApplies) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string noisy = freshFolder("road-noisy"), output = freshFolder("road-out");
    const std::string again = freshFolder("road-again"), project = freshFolder("road-project") + "/road.prj";
    std::vector<synthetic::PlanarFrame> scenes, inputs;
    for (int i = 0; i < 15; ++i) {
        scenes.push_back(synthetic::testScene(320, 240, i));
        inputs.push_back(synthetic::addGaussianNoise(scenes.back(), 10.0f, 2027 + uint64_t(i)));
        synthetic::quantise(inputs.back());
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%03d.png", i);
        standin::writeImageFile(noisy + name, synthetic::toHostFrame(inputs.back()));
    }
    ProgramRun r = runHost({"--input", noisy, "--quiet", "--output", output, "--press", "prepare@7", "--press",
                            "build@7", "--editor-script", "auto-profile,wait-profile,apply", "--step-timeout", "120",
                            "--save-project", project});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (int i = 8; i < 15; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%03d.png", i);
        const synthetic::PlanarFrame filtered = synthetic::fromHostFrame(standin::readImageFile(output + name));
        EXPECT_GT(synthetic::psnr(filtered, scenes[size_t(i)]), synthetic::psnr(inputs[size_t(i)], scenes[size_t(i)]) + 1.0)
            << name;
    }

    // The project's profile is ready and comes from this clip, not from the generic file.
    const auto entries = standin::readProjectFile(project);
    ASSERT_EQ(entries.size(), 1u);
    DeviceNoiseProfile restored;
    UserFilterParameters settings;
    std::string profileName, presetName;
    const RecordReadReport report = readRecord(entries[0].sequenceData, restored, settings, profileName, presetName,
                                               kFactoryDefaultSettings, "default");
    EXPECT_TRUE(report.complete());
    EXPECT_EQ(restored.noiseModel.built, 1);
    EXPECT_EQ(restored.frameWidth, 320);
    EXPECT_EQ(restored.frameHeight, 240);
    EXPECT_GT(restored.analysedWidth, 0);
    DeviceNoiseProfile generic;
    bool needsRebuild = false;
    ASSERT_EQ(loadDeviceNoiseProfileFile(generic, BRELKA_GENERIC_PROFILE_DIR "/Generic profile (progressive).dnp",
                                         needsRebuild),
              ProfileReadResult::Loaded);
    EXPECT_NE(restored.contentHash(), generic.contentHash());

    // The same project opened without the editor renders every frame after Apply alike.
    r = runHost({"--input", noisy, "--quiet", "--output", again, "--load-project", project});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (int i = 7; i < 15; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%03d.png", i);
        EXPECT_EQ(standin::readImageFile(output + name).data, standin::readImageFile(again + name).data) << name;
    }
}

// A clip in which every square is clipped (black and white specks, nothing else): Auto
// Profile finds no uniform area; the box's text ends the script at that step with status 5
// and the editor is cancelled.
TEST_F(ModuleProgram, TheScriptedUserStopsWhereNoUniformAreaIsFound) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string specks = freshFolder("specks"), output = freshFolder("specks-out");
    uint32_t state = 2027;
    for (int i = 0; i < 15; ++i) {
        standin::Frame frame(320, 240, 8, false);
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                state = state * 1664525u + 1013904223u;
                const double value = (state >> 31) ? 1.0 : 0.0;
                for (int c = 0; c < 3; ++c) frame.setSample(x, y, c, value);
                frame.setSample(x, y, 3, 1.0);
            }
        }
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%03d.png", i);
        standin::writeImageFile(specks + name, frame);
    }
    const ProgramRun r = runHost({"--input", specks, "--quiet", "--output", output, "--press", "prepare@7", "--press",
                                  "build@7", "--editor-script", "auto-profile,wait-profile,apply", "--step-timeout",
                                  "120"});
    EXPECT_EQ(r.exitCode, 5) << r.output;
    EXPECT_NE(r.output.find("error: editor script step 'auto-profile': Brelka Video cannot automatically find a "
                            "uniform area.\nPlease select a uniform area manually"),
              std::string::npos)
        << r.output;
    // The session stops there; the frames rendered up to the press are written unchanged.
    for (int i = 0; i < 8; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame_%03d.png", i);
        EXPECT_EQ(standin::readImageFile(specks + name).data, standin::readImageFile(output + name).data) << name;
    }
}

// The home editor sends the dialog command twice per click: every second one is ignored,
// which the record's dialog toggle keeps track of.
TEST_F(ModuleProgram, TheHomeEditorsDialogToggleIsKeptInTheRecord) {
    const std::string folder = freshFolder("home-editor");
    for (const int dialogs : {1, 2, 3}) {
        std::vector<std::string> arguments = {"--app-code", "PrEl", "--app-version", "14"};
        for (int i = 0; i < dialogs; ++i) arguments.insert(arguments.end(), {"--dialog", std::to_string(i)});
        const std::string project = folder + "/" + std::to_string(dialogs) + ".prj";
        arguments.insert(arguments.end(), {"--save-project", project});
        const ProgramRun r = run(arguments);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        const auto entries = standin::readProjectFile(project);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].sequenceData.at(62828), dialogs % 2) << dialogs;
    }
}

// New instances take the profile file and the preset file that the preferences name. The
// profile carries a full 512 x 512 noise sample, which cannot fit the record: the record keeps
// the profile without it.
TEST_F(ModuleProgram, NewInstancesTakeTheDefaultProfileAndPresetOfThePreferences) {
    const std::string settings = freshFolder("preferences");
    const std::string profilePath = settings + "/camera.dnp", presetPath = settings + "/night.kfp";

    DeviceNoiseProfile profile;
    profile.setDeviceText("Camera");
    profile.noiseModel.built = 1;
    for (int i = 0; i < 100; ++i) profile.noiseModel.tables[1].levels[i] = 2.0f + float(i);
    std::array<ByteBlock, 3> planes;
    for (ByteBlock& plane : planes) {
        uint8_t v = 0;
        for (uint8_t& b : plane.allocate(512 * 512)) b = v += 37;
    }
    ASSERT_TRUE(profile.setSample(512, 512, std::move(planes)));
    profile.invalidateHash();
    ASSERT_EQ(saveDeviceNoiseProfileFile(profile, profilePath.c_str(), true), StoreResult::Stored);

    UserFilterParameters preset;
    preset.temporalRadius = 4;
    preset.overallNoiseLevel = 1.5f;
    ASSERT_EQ(saveFilterPresetFile(preset, presetPath.c_str()), StoreResult::Stored);

    std::ofstream(settings + "/Settings.ini") << "[General]\nDefProfileMethod=3\nDefaultNoiseProfile=" << profilePath
                                              << "\nDefPresetMethod=1\nDefaultPreset=" << presetPath << "\n";

    const std::string first = settings + "/first.prj", second = settings + "/second.prj";
    ProgramRun r = run({"--save-project", first, "--trace"}, settings);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("\"< Profile Ready >\""), std::string::npos) << r.output;

    const auto entries = standin::readProjectFile(first);
    ASSERT_EQ(entries.size(), 1u);
    const std::vector<uint8_t>& record = entries[0].sequenceData;
    ASSERT_EQ(record.size(), kRecordSize);
    DeviceNoiseProfile restored;
    UserFilterParameters restoredSettings;
    std::string profileName, presetName;
    const RecordReadReport report = readRecord(record, restored, restoredSettings, profileName, presetName,
                                               kFactoryDefaultSettings, "default");
    EXPECT_TRUE(report.complete());
    EXPECT_EQ(profileName, profilePath);
    EXPECT_EQ(presetName, presetPath);
    DeviceNoiseProfile loaded;  // the file's profile as the reader gives it
    bool needsRebuild = false;
    ASSERT_EQ(loadDeviceNoiseProfileFile(loaded, profilePath.c_str(), needsRebuild), ProfileReadResult::Loaded);
    ASSERT_TRUE(loaded.hasSample());
    EXPECT_EQ(restored.contentHash(), loaded.contentHash());
    EXPECT_EQ(restored.noiseModel.built, 1);
    EXPECT_FALSE(restored.hasSample());
    EXPECT_EQ(std::memcmp(&restoredSettings, &preset, sizeof preset), 0);

    // Opened again with the preferences back to the program defaults, the project keeps its
    // own profile and preset.
    std::ofstream(settings + "/Settings.ini") << "[General]\nDefProfileMethod=0\nDefPresetMethod=0\n";
    r = run({"--load-project", first, "--save-project", second, "--trace"}, settings);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("\"< Profile Ready >\""), std::string::npos) << r.output;
    EXPECT_EQ(standin::readProjectFile(second).at(0).sequenceData, record);
}

// A temporal clip (the default settings filter over two frames on each side) rendered by four
// render threads of the host, 8-bit and float: the frames come back filtered. Under the
// thread sanitizer this is the run that feeds the motion compensator from the host's threads.
TEST_F(ModuleProgram, ATemporalClipRendersOnFourHostThreads) {
    const std::string settings = freshFolder("temporal");
    const std::string profilePath = BRELKA_GENERIC_PROFILE_DIR "/Generic profile (progressive).dnp";
    std::ofstream(settings + "/Settings.ini") << "[General]\nDefProfileMethod=3\nDefaultNoiseProfile=" << profilePath
                                              << "\n";
    const std::string temporalClip = writeClipFolder("temporal-clip", 6, 160, 96);
    for (const char* format : {"8", "float"}) {
        SCOPED_TRACE(format);
        const std::string output = freshFolder(std::string("temporal-out-") + format);
        const ProgramRun r = runHost({"--input", temporalClip, "--quiet", "--output", output, "--threads", "4",
                                      "--pixel-format", format}, settings);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        int changed = 0;
        for (int i = 0; i < 6; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame_%03d.png", i);
            changed += standin::readImageFile(temporalClip + name).data != standin::readImageFile(output + name).data;
        }
        EXPECT_EQ(changed, 6);
    }
}

// A FIFO, a device or a folder named as the default profile and preset: global set-up does
// not wait on it (a FIFO without a writer would block an ordinary open for good), and new
// instances start with no profile and the default settings.
TEST_F(ModuleProgram, DefaultFilesThatAreNoRegularFilesAreRefusedAtOnce) {
    const std::string settings = freshFolder("odd-defaults");
    const std::string fifo = settings + "/fifo", folder = settings + "/folder";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(folder);
    for (const std::string& path : {fifo, std::string("/dev/zero"), folder}) {
        SCOPED_TRACE(path);
        std::ofstream(settings + "/Settings.ini") << "[General]\nDefProfileMethod=3\nDefaultNoiseProfile=" << path
                                                  << "\nDefPresetMethod=1\nDefaultPreset=" << path << "\n";
        const std::string project = settings + "/odd.prj";
        const ProgramRun r = run({"--save-project", project, "--trace"}, settings);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output.find("\"< Profile Ready >\""), std::string::npos) << r.output;

        const auto entries = standin::readProjectFile(project);
        ASSERT_EQ(entries.size(), 1u);
        DeviceNoiseProfile restored;
        UserFilterParameters restoredSettings;
        std::string profileName, presetName;
        readRecord(entries[0].sequenceData, restored, restoredSettings, profileName, presetName,
                   kFactoryDefaultSettings, "default");
        EXPECT_EQ(restored.noiseModel.built, 0);
        EXPECT_EQ(std::memcmp(&restoredSettings, &kFactoryDefaultSettings, sizeof restoredSettings), 0);
    }
}

}  // namespace
}  // namespace brelka::hosttest
