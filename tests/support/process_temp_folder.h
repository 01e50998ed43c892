// The temporary folder of one test process: "<temp>/<stem>-<pid>", made on first use and
// removed with everything in it when the process ends normally, failed tests included.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace brelka::test {

class ProcessTempFolder {
public:
    explicit ProcessTempFolder(const std::string& stem)
        : path_(std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(getpid()))),
          owner_(getpid()) {
        std::filesystem::create_directories(path_);
    }
    ~ProcessTempFolder() {
        // A forked child that ends through exit() must not take the parent's files along.
        if (getpid() != owner_) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ProcessTempFolder(const ProcessTempFolder&) = delete;
    ProcessTempFolder& operator=(const ProcessTempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    pid_t owner_;
};

}  // namespace brelka::test
