// Opening and replacing files at user-named paths: opens that never block, replacements that
// keep links, permissions and, on failure, the old file.
#include "engine/runtime/user_files.h"

#include "support/process_temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace brelka {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as empty
// text.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The span only points into the text. A temporary string passed here lives until the end of the
// full expression, so the result may be used within the same call but not stored.
std::span<const uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Each test works in a subfolder named after itself, so file names such as "fifo" can be used
// again in another test.
class UserFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = temp_.path() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(folder_);
    }
    // Lists the names directly in the folder, sorted for comparison, so that a stray file left by
    // a replacement would show up.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    test::ProcessTempFolder temp_{"brelka-user-files"};
    fs::path folder_;
};

TEST_F(UserFilesTest, OnlyRegularFilesOpenAndNothingElseBlocks) {
    const fs::path file = folder_ / "file";
    std::ofstream(file) << "12345";
    uint64_t size = 0;
    // The size argument is optional; the calls below leave it out.
    const int fd = openUserFileDescriptor(file.c_str(), &size);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);  // reads as usual once checked
    close(fd);

    const fs::path fifo = folder_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Without the non-blocking open, a FIFO with no writer would hang here.
    for (const fs::path& refused : {fifo, fs::path("/dev/zero"), folder_, folder_ / "missing"}) {
        // The refused kinds fail for different reasons: a folder and /dev/zero can be opened for
        // reading by the system, so they have to be turned down by file type, while the missing
        // path fails to open.
        EXPECT_EQ(openUserFileDescriptor(refused.c_str()), -1) << refused;
        EXPECT_EQ(openUserFileStream(refused.c_str()), nullptr) << refused;
    }
    EXPECT_EQ(openUserFileDescriptor(nullptr), -1);
}

TEST_F(UserFilesTest, AReplacementKeepsTheLinkAndThePermissions) {
    const fs::path target = folder_ / "profile.dnp";
    std::ofstream(target) << "old";
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    const fs::path link = folder_ / "link.dnp";
    // The link target is relative, so it must be resolved from the folder of the link and not from
    // the working directory.
    fs::create_symlink("profile.dnp", link);

    ASSERT_EQ(replaceUserFile(link.c_str(), bytesOf("new contents")), UserFileWriteResult::Written);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readAll(target), "new contents");
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions with the set-id
    // and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(), (std::vector<std::string>{"link.dnp", "profile.dnp"}));

    // A link to a file not yet made makes that file; a new file gets 0666 less the umask.
    const fs::path dangling = folder_ / "dangling";
    fs::create_symlink("made.kfp", dangling);
    // The umask is fixed so that the expected mode does not depend on the environment: 0666
    // without 022 is 0644.
    const mode_t mask = umask(022);
    ASSERT_EQ(replaceUserFile(dangling.c_str(), bytesOf("x")), UserFileWriteResult::Written);
    umask(mask);
    EXPECT_EQ(readAll(folder_ / "made.kfp"), "x");
    ASSERT_EQ(stat((folder_ / "made.kfp").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    // An empty replacement is a whole file too.
    ASSERT_EQ(replaceUserFile(target.c_str(), {}), UserFileWriteResult::Written);
    EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(UserFilesTest, TargetsThatAreNoFilesAreRefusedUntouched) {
    const fs::path fifo = folder_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path sub = folder_ / "sub";
    fs::create_directories(sub / "kept");
    // Covers a FIFO, a folder with contents, a file whose parent folder does not exist and an
    // empty path.
    for (const fs::path& target : {fifo, sub, folder_ / "missing" / "file", fs::path()}) {
        EXPECT_EQ(replaceUserFile(target.c_str(), bytesOf("data")), UserFileWriteResult::CannotOpen) << target;
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_directory(sub / "kept"));
    // The list is unchanged, so neither the missing parent folder nor a partial file was created.
    EXPECT_EQ(entries(), (std::vector<std::string>{"fifo", "sub"}));
    EXPECT_EQ(replaceUserFile(nullptr, bytesOf("data")), UserFileWriteResult::CannotOpen);
}

}  // namespace
}  // namespace brelka
