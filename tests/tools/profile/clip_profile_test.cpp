// Noise profiles built from a clip: the area search and checks with the effect's texts,
// interlaced clips, and the whole road of a user through brelka-profile and brelka-host.
#include "engine/core/device_noise_profile.h"
#include "tools/host/clip.h"
#include "tools/host/frame.h"
#include "tools/profile/clip_profile.h"
#include "tools/synthetic/camera_noise.h"
#include "tools/synthetic/host_frames.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace brelka::clipprofile {
namespace {

namespace fs = std::filesystem;

// A clip of `frames` frames of a flat grey with white Gaussian noise.
standin::MemoryClip flatClip(int32_t width, int32_t height, int frames = 1, float sigma = 8) {
    // The seed is 7 + k, so the frames of a clip carry different noise, yet the same call gives
    // the same clip on each run.
    std::vector<standin::Frame> list;
    synthetic::PlanarFrame flat(width, height);
    for (auto& plane : flat.planes) std::fill(plane.begin(), plane.end(), 120.0f);
    for (int k = 0; k < frames; ++k) list.push_back(synthetic::toHostFrame(synthetic::addGaussianNoise(flat, sigma, 7 + k)));
    return standin::MemoryClip(std::move(list));
}

// With only a frame given, the request asks for an area search on a progressive clip. The tests
// pass frame -1 where they leave the choice of frame to the builder.
ClipProfileRequest request(int32_t frame, std::optional<Area> area = {},
                           standin::FieldOrder fields = standin::FieldOrder::None) {
    ClipProfileRequest r;
    r.frame = frame;
    r.area = area;
    r.fields = fields;
    return r;
}

TEST(ClipProfile, AreasAreFourWholeNumbers) {
    const Area a = parseArea("3,4,128,96");
    EXPECT_EQ(a.x, 3);
    EXPECT_EQ(a.y, 4);
    EXPECT_EQ(a.width, 128);
    EXPECT_EQ(a.height, 96);
    // In turn: empty, too few and too many numbers, a negative origin, a zero width, a letter, a
    // space after a comma and a trailing comma. The parser takes none of them leniently.
    for (const char* bad : {"", "1,2,3", "1,2,3,4,5", "-1,0,64,64", "0,0,0,64", "0,0,64,x", "0, 0,64,64", "0,0,64,64,"}) {
        EXPECT_THROW(parseArea(bad), std::invalid_argument) << bad;
    }
}

// A refusal must return false, put the effect's text into the report and leave the profile
// unbuilt. Each case has its own clip, profile and report, so nothing carries over from the one
// before.
TEST(ClipProfile, UnusableFramesAndAreasAreRefusedWithTheEffectsTexts) {
    // Each case is meant to break a single limit. The clips have one frame, so index 1 is already
    // past the end; 150 + 64 = 214 exceeds a width of 200; the 520 pixel area fits its 600 pixel
    // frame and fails only on the limit of 512. The area at row 50 would fit the whole frame, but
    // its end at 114 lies beyond the 100 rows of a field.
    const struct {
        int32_t width, height;
        ClipProfileRequest request;
        const char* message;
    } cases[] = {
        {48, 200, request(-1), "Frame size is too small to find a uniform area automatically."},
        {200, 200, request(1), "the clip has no frame 1"},
        {200, 200, request(-1, Area{0, 0, 20, 64}), "Too small area to build a noise profile.\n\nThe selected area "
                                                  "should be at least 32x32 pixels large."},
        {200, 200, request(-1, Area{150, 0, 64, 64}), "does not lie inside the frame (200x200)"},
        {600, 600, request(-1, Area{0, 0, 520, 64}), "at most 512 pixels a side"},
        // A field of 200 rows has 100.
        {200, 200, request(-1, Area{0, 50, 64, 64}, standin::FieldOrder::UpperFirst), "inside the field (200x100)"},
    };
    for (const auto& c : cases) {
        const standin::MemoryClip clip = flatClip(c.width, c.height);
        DeviceNoiseProfile profile;
        ClipProfileReport report;
        EXPECT_FALSE(buildClipProfile(clip, c.request, profile, report)) << c.message;
        // The message is searched for as a part of the error, because some texts go on with
        // figures or advice.
        EXPECT_NE(report.error.find(c.message), std::string::npos) << report.error;
        EXPECT_EQ(profile.noiseModel.built, 0) << c.message;
    }
}

// Builds twice into the same profile and report, first with a searched area and then with a given
// one.
TEST(ClipProfile, SearchedAndGivenAreasGiveBuiltProfilesWithTheirFigures) {
    const standin::MemoryClip clip = flatClip(320, 240, 3);
    DeviceNoiseProfile profile;
    ClipProfileReport report;
    // An empty request leaves both frame and area to the builder; of the three frames 0, 1 and 2
    // it has to take 1.
    ASSERT_TRUE(buildClipProfile(clip, {}, profile, report)) << report.error;
    EXPECT_EQ(report.frame, 1) << "the middle frame";
    EXPECT_TRUE(report.searched);
    // The shorter side counts, so a long narrow strip would not do as a good area.
    EXPECT_GE(std::min(report.area.width, report.area.height), kGoodAreaSide);
    EXPECT_GT(report.quality, 0.0f);
    EXPECT_GT(report.noiseY, 0.0f);
    EXPECT_EQ(report.profiledWith, "Full frame (320x240)");
    EXPECT_EQ(profile.noiseModel.built, 1);

    // A small given area builds with the effect's warning.
    ASSERT_TRUE(buildClipProfile(clip, request(0, Area{10, 20, 64, 48}), profile, report)) << report.error;
    // The report still holds the result of the search above, so the second build has to overwrite
    // this flag.
    EXPECT_FALSE(report.searched);
    ASSERT_FALSE(report.warnings.empty());
    // Finding the text at position 0 is a test of how the warning begins; the rest of it is left
    // open.
    EXPECT_EQ(report.warnings[0].rfind("The selected area is small.", 0), 0u) << report.warnings[0];
}

// Both field orders halve the 256 rows to 128. Only the mode tells them apart: 1 when the upper
// field comes first, 2 when the lower one does.
TEST(ClipProfile, InterlacedClipsAreProfiledOnTheFieldRenderedFirst) {
    const standin::MemoryClip clip = flatClip(256, 256);
    for (const auto& [order, mode] : {std::pair{standin::FieldOrder::UpperFirst, 1}, std::pair{standin::FieldOrder::LowerFirst, 2}}) {
        DeviceNoiseProfile profile;
        ClipProfileReport report;
        ASSERT_TRUE(buildClipProfile(clip, request(-1, {}, order), profile, report)) << report.error;
        EXPECT_EQ(report.fieldMode, mode);
        EXPECT_EQ(report.imageHeight, 128);
        EXPECT_EQ(report.profiledWith, "One field (256x128)");
        // The area is counted in rows of the field, so it has to end within 128 and not within the
        // 256 rows of the frame.
        EXPECT_LE(report.area.y + report.area.height, 128);
    }
}

// ---- the programs ----------------------------------------------------------------------

struct ProgramRun {
    // Stays -1 when the command could not be started or did not exit normally, which matches no
    // exit code the tests expect.
    int status = -1;
    std::string output;
};

// Runs the command through the shell and waits for its end. Error output is joined to standard
// output, so the tests find warnings and refusals in the same string as the normal text.
ProgramRun runCommand(const std::string& command) {
    ProgramRun r;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.output.append(buffer.data(), n);
    // pclose returns a wait status, not the exit code, so it has to be taken apart. The pipe is
    // read to its end first, so the program can write all its output before it is closed.
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Keeps spaces in a path from splitting the shell argument; the text itself must hold no single
// quote.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// Pairs the files of the two folders by name, led by the clean folder, and averages the PSNR
// values of the frames in dB. An empty clean folder gives 0 instead of a division by zero.
double meanPsnr(const std::string& clean, const std::string& folder) {
    double sum = 0;
    int count = 0;
    for (const auto& entry : fs::directory_iterator(clean)) {
        const std::string name = entry.path().filename().string();
        sum += synthetic::psnr(synthetic::fromHostFrame(standin::readImageFile(folder + "/" + name, 8)),
                               synthetic::fromHostFrame(standin::readImageFile(entry.path().string(), 8)));
        ++count;
    }
    return count ? sum / count : 0;
}

// Reads in binary mode so that files can be compared byte for byte. A file that cannot be opened
// gives an empty string.
std::string bytesOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Gives each test an empty working folder and the common start of its commands. env must be set
// before host, which begins with it.
class UserRoad : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart; a folder left by an
        // earlier process with the same id is removed first.
        root = (fs::temp_directory_path() / ("brelka_profile_road_" + std::to_string(getpid()))).string();
        fs::remove_all(root);
        fs::create_directories(root + "/settings");
        // The user's own settings: an empty folder, so that nothing outside the test counts.
        env = "QT_QPA_PLATFORM=offscreen Ts5PR_QX_PATH=" + quoted(root + "/settings") + " ";
        // The assignments in env come in front of the program, so the shell sets them for that one
        // command. The space at the end of env separates them from the program's path.
        host = env + BRELKA_HOST_PATH + std::string(" --module ") + quoted(BRELKA_MODULE_PATH) + " --quiet";
    }
    void TearDown() override { fs::remove_all(root); }
    std::string root, env, host;
};

// A clip noisier than the synthetic camera: the generic profile hardly helps, a profile
// built from the clip does.
TEST_F(UserRoad, AProfileFromTheClipFiltersAHeavilyNoisyClip) {
    const std::string clean = root + "/clean", noisy = root + "/noisy";
    ProgramRun r = runCommand(env + BRELKA_DEMO_DATA_PATH + " clip --clean " + clean + " --noisy " + noisy +
                " --frames 6 --size 640x360 --gaussian 20");
    ASSERT_EQ(r.status, 0) << r.output;
    // The PSNR of the untouched noisy clip is the baseline for the gain below.
    const double input = meanPsnr(clean, noisy);

    // No profile: frames pass through, the warning says so, --require-filtered fails.
    r = runCommand(host + " --input " + noisy + " --output " + root + "/plain --require-filtered");
    // Status 4 is distinct from the 1 and 2 that the refusals in the next test give.
    EXPECT_EQ(r.status, 4) << r.output;
    EXPECT_NE(r.output.find("warning: 6 of 6 frame(s) came out unfiltered: the effect is not ready (no noise "
                            "profile). Build a noise profile from the clip with --auto-profile"),
              std::string::npos)
        << r.output;

    r = runCommand(host + " --input " + noisy + " --output " + root + "/auto --auto-profile --require-filtered");
    ASSERT_EQ(r.status, 0) << r.output;
    const double gain = meanPsnr(clean, root + "/auto") - input;
    // Noise of sigma 20 means a squared error of about 400, or some 22 dB; from such an input the
    // output has to reach about 30 dB.
    EXPECT_GE(gain, 8.0) << "input " << input << " dB";
    EXPECT_EQ(bytesOf(root + "/settings/Settings.ini").find("Auto profile"), std::string::npos)
        << "the user's own settings name the temporary profile";

    // brelka-profile, then --profile: the same frames.
    r = runCommand(env + BRELKA_PROFILE_PATH + " --input " + noisy + " --output " + root + "/clip.dnp");
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* line : {"Area: ", "Quality: ", "Noise: Y ", "Wrote "}) {
        EXPECT_NE(r.output.find(line), std::string::npos) << line << " missing in " << r.output;
    }
    r = runCommand(host + " --input " + noisy + " --output " + root + "/given --profile " + root + "/clip.dnp");
    ASSERT_EQ(r.status, 0) << r.output;
    // Equal bytes show that the automatic profile and the one saved to a file and read back filter
    // alike. A frame missing from the second folder reads as empty and fails.
    for (const auto& entry : fs::directory_iterator(root + "/auto")) {
        EXPECT_EQ(bytesOf(entry.path().string()), bytesOf(root + "/given/" + entry.path().filename().string()))
            << entry.path().filename();
    }
}

TEST_F(UserRoad, BadArgumentsAndUnusableClipsAreRefusedClearly) {
    ProgramRun r = runCommand(std::string(BRELKA_PROFILE_PATH) + " --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("Usage: brelka-profile"), std::string::npos) << r.output;

    // At 48x48 the clip is big enough to be written but too small for the area search, so one
    // folder serves the argument cases as well as the unusable clip.
    const std::string small = root + "/small";
    r = runCommand(env + BRELKA_DEMO_DATA_PATH + " clip --clean " + root + "/c --noisy " + small + " --frames 1 --size 48x48");
    ASSERT_EQ(r.status, 0) << r.output;
    // brelka-profile tells the causes apart, with 1 for bad arguments and 2 for a clip it cannot
    // profile, while the host answers 1 to the same small clip. The preset case passes a PNG that
    // exists, so it is refused for what it holds and not for being absent.
    const struct {
        std::string command;
        int status;
        const char* message;
    } cases[] = {
        {std::string(BRELKA_PROFILE_PATH) + " --input " + small, 1, "--output is missing"},
        {std::string(BRELKA_PROFILE_PATH) + " --input " + small + " --output " + root + "/x.dnp --frame -2", 1, "--frame expects"},
        {std::string(BRELKA_PROFILE_PATH) + " --input " + small + " --output " + root + "/no/x.dnp", 1, "does not exist"},
        {std::string(BRELKA_PROFILE_PATH) + " --input " + small + " --output " + root + "/x.dnp", 2,
         "Frame size is too small to find a uniform area automatically."},
        {host + " --input " + small + " --auto-profile", 1, "Frame size is too small"},
        {host + " --input " + small + " --profile " + root + "/missing.dnp", 1, "missing.dnp"},
        {host + " --input " + small + " --preset " + small + "/frame_000.png", 1, "frame_000.png"},
        {host + " --input " + small + " --profile a.dnp --auto-profile", 1, "exclude each other"},
        {std::string(BRELKA_DEMO_DATA_PATH) + " clip --clean a --noisy b --size 10x10", 1, "--size expects"},
        {std::string(BRELKA_DEMO_DATA_PATH) + " clip --clean a --noisy b --frames", 1, "needs a value"},
        {std::string(BRELKA_DEMO_DATA_PATH) + " nothing", 1, "unknown command"},
    };
    for (const auto& c : cases) {
        r = runCommand(c.command);
        EXPECT_EQ(r.status, c.status) << c.command << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.command << "\n" << r.output;
        // Checked after every case, so a refused command may not leave a profile behind, not even
        // an empty one.
        EXPECT_FALSE(fs::exists(root + "/x.dnp"));
    }
    // These relative names from the cases above would appear in the working directory, outside the
    // folder that TearDown removes.
    EXPECT_FALSE(fs::exists("a") || fs::exists("b")) << "brelka-demo-data made folders before refusing";
    r = runCommand(std::string(BRELKA_DEMO_DATA_PATH) + " --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("--gaussian SIGMA"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace brelka::clipprofile
