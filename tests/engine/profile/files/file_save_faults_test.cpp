// Saving a profile or a preset over an existing file when the save cannot complete (a full
// file system, a file-size limit, a read-only folder, a folder as target): the old file stays
// byte for byte and no temporary file is left; a save that completes replaces the file whole.
// The full file system is a small one of the test's own when the process may mount one (as
// root), else a child process whose writes stop at a file-size limit part-way.
#include "engine/profile/files/dnp_file.h"
#include "engine/profile/files/kfp_file.h"
#include "engine/profile/support/profile_fixtures.h"

#include "support/process_temp_folder.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace brelka {
namespace {

namespace fs = std::filesystem;

std::vector<char> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A folder of one case: a small file system of its own when this process may mount one (so
// that it can be filled or made read-only), else a plain folder.
class CaseFolder {
public:
    explicit CaseFolder(const fs::path& path) : path_(path) {
        fs::create_directories(path_);
        mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, kOptions) == 0;
    }
    ~CaseFolder() {
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, ignored);
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    bool mounted() const { return mounted_; }

    // Fills the file system to the last byte; false when it is no file system of its own.
    bool fill() const {
        if (!mounted_) return false;
        std::ofstream filler(path_ / "filler", std::ios::binary);
        const std::vector<char> block(4096, 'f');
        while (filler.write(block.data(), std::streamsize(block.size()))) {
        }
        filler.close();
        std::ofstream last(path_ / "filler-tail", std::ios::binary);  // the part below a block
        while (last.put('f')) last.flush();
        return true;
    }
    // Makes the folder read-only: a read-only file system, or the folder's mode when this
    // process is not privileged (privilege would pass over the mode).
    bool makeReadOnly() const {
        if (mounted_) return mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, kOptions) == 0;
        if (geteuid() == 0) return false;
        fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_exec);
        return true;
    }

private:
    static constexpr const char* kOptions = "size=1m";
    fs::path path_;
    bool mounted_ = false;
};

// Runs `save` in a child process whose files may grow to `bytes` at most (writes past it
// fail with EFBIG instead of a signal), so that the limit never reaches this process; the
// child's answer comes back as its exit status.
StoreResult saveUnderFileSizeLimit(rlim_t bytes, const std::function<StoreResult()>& save) {
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = bytes;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
        _exit(static_cast<int>(save()));
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 100) {
        ADD_FAILURE() << "the size-limited save did not run";
        return StoreResult::Stored;
    }
    return static_cast<StoreResult>(WEXITSTATUS(status));
}

struct Format {
    const char* name;
    // Saves the old (false) or the new (true) content.
    std::function<StoreResult(const fs::path&, bool)> save;
    // Whether the file holds the new content.
    std::function<bool(const fs::path&)> holdsNew;
};

const Format kFormats[] = {
    {"profile.dnp",
     [](const fs::path& path, bool fresh) {
         // The new profile carries the noise sample and is much larger than the old one.
         return saveDeviceNoiseProfileFile(testing::richProfile(fresh, fresh), path.c_str(), fresh);
     },
     [](const fs::path& path) {
         DeviceNoiseProfile loaded;
         bool rebuild = false;
         return loadDeviceNoiseProfileFile(loaded, path.c_str(), rebuild) == ProfileReadResult::Loaded &&
                loaded.sampleWidth() > 0;
     }},
    {"night.kfp",
     [](const fs::path& path, bool fresh) {
         UserFilterParameters preset;
         preset.temporalRadius = fresh ? 4 : 2;
         return saveFilterPresetFile(preset, path.c_str());
     },
     [](const fs::path& path) {
         UserFilterParameters loaded;
         return loadFilterPresetFile(loaded, path.c_str()) == PresetReadResult::Loaded &&
                loaded.temporalRadius == 4;
     }},
};

enum class Fault { None, FullFileSystem, FileSizeLimit, ReadOnlyFolder, FolderAsTarget };

TEST(FileSaveFaults, AFailedSaveKeepsTheOldFileAndASuccessfulOneReplacesItWhole) {
    struct Case {
        const char* name;
        Fault fault;
        StoreResult expected;
    };
    const Case cases[] = {
        {"no fault", Fault::None, StoreResult::Stored},
        {"full file system", Fault::FullFileSystem, StoreResult::ShortWrite},
        {"file-size limit", Fault::FileSizeLimit, StoreResult::ShortWrite},
        {"read-only folder", Fault::ReadOnlyFolder, StoreResult::CannotOpen},
        {"folder as target", Fault::FolderAsTarget, StoreResult::CannotOpen},
    };
    const test::ProcessTempFolder temp("brelka-save-faults");
    int folderNumber = 0;
    for (const Format& format : kFormats) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(format.name) + ", " + c.name);
            CaseFolder folder(temp.path() / std::to_string(folderNumber++));
            const fs::path target = folder.path() / format.name;
            if (c.fault == Fault::FolderAsTarget) {
                fs::create_directories(target / "inside");
            } else {
                ASSERT_EQ(format.save(target, false), StoreResult::Stored);
            }
            const std::vector<char> old = c.fault == Fault::FolderAsTarget ? std::vector<char>() : fileBytes(target);

            StoreResult result = StoreResult::Stored;
            bool applied = true;
            switch (c.fault) {
                case Fault::None:
                case Fault::FolderAsTarget:
                    break;
                case Fault::FullFileSystem:
                    // Without a file system of its own the disk fills up at the size limit
                    // of a child process, part-way through the write.
                    folder.fill();
                    break;
                case Fault::ReadOnlyFolder:
                    applied = folder.makeReadOnly();
                    break;
                case Fault::FileSizeLimit:
                    break;
            }
            if (!applied) {
                std::cout << "skipped " << format.name << ", " << c.name << ": needs a file system of its own\n";
                continue;
            }
            const std::vector<std::string> before = entries(folder.path());
            if (c.fault == Fault::FileSizeLimit || (c.fault == Fault::FullFileSystem && !folder.mounted())) {
                result = saveUnderFileSizeLimit(old.size() / 2, [&] { return format.save(target, true); });
            } else {
                result = format.save(target, true);
            }
            EXPECT_EQ(result, c.expected);
            EXPECT_EQ(entries(folder.path()), before);  // no temporary file left
            if (c.fault == Fault::FolderAsTarget) {
                EXPECT_TRUE(fs::is_directory(target / "inside"));
            } else if (c.expected == StoreResult::Stored) {
                EXPECT_TRUE(format.holdsNew(target));
            } else {
                EXPECT_EQ(fileBytes(target), old);
                EXPECT_FALSE(format.holdsNew(target));
            }
        }
    }
}

}  // namespace
}  // namespace brelka
