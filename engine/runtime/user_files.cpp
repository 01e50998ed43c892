#include "engine/runtime/user_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <string>

namespace brelka {
namespace {

constexpr int kMaxLinkHops = 40;  // as the system's own limit on symbolic-link chains
constexpr int kTemporaryNameAttempts = 100;

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path names after following symbolic links (also a link to a file not yet
// made); empty when the chain is too long or unreadable.
std::string resolveLinks(std::string path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        if (length <= 0) return {};
        target[length] = '\0';
        path = target[0] == '/' ? std::string(target) : folderOf(path) + "/" + target;
    }
    return {};
}

bool writeAll(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes = bytes.subspan(static_cast<size_t>(written));
    }
    return true;
}

// Makes a new file next to `target` (0666 less the umask), or -1.
int makeTemporaryFile(const std::string& target, std::string& name) {
    static std::atomic<unsigned> counter{0};
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        name = folder + "." + base + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

int openUserFileDescriptor(const char* path, uint64_t* size) {
    if (path == nullptr) return -1;
    // Non-blocking, so that opening a FIFO without a writer returns at once; the type is
    // checked before anything is read.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
        ::close(fd);
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (size != nullptr) *size = static_cast<uint64_t>(info.st_size);
    return fd;
}

std::FILE* openUserFileStream(const char* path, uint64_t* size) {
    const int fd = openUserFileDescriptor(path, size);
    if (fd < 0) return nullptr;
    std::FILE* stream = fdopen(fd, "rb");
    if (stream == nullptr) ::close(fd);
    return stream;
}

UserFileWriteResult replaceUserFile(const char* path, std::span<const uint8_t> bytes) {
    if (path == nullptr || *path == '\0') return UserFileWriteResult::CannotOpen;
    const std::string target = resolveLinks(path);
    if (target.empty()) return UserFileWriteResult::CannotOpen;
    struct stat old;
    const bool exists = stat(target.c_str(), &old) == 0;
    // A folder, a FIFO or a device is no file to replace.
    if (exists && !S_ISREG(old.st_mode)) return UserFileWriteResult::CannotOpen;
    if (exists && access(target.c_str(), W_OK) != 0) return UserFileWriteResult::CannotOpen;

    std::string temporary;
    const int fd = makeTemporaryFile(target, temporary);
    if (fd < 0) return UserFileWriteResult::CannotOpen;
    bool ok = true;
    if (exists) {
        ok = fchmod(fd, old.st_mode & 07777) == 0;
        // Keeping another owner needs privileges; without them the file is the caller's.
        if (ok && fchown(fd, old.st_uid, old.st_gid) != 0) errno = 0;
    }
    ok = ok && writeAll(fd, bytes) && fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
        return UserFileWriteResult::ShortWrite;
    }
    // The rename itself reaches the disk with the folder.
    const int folder = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        ::close(folder);
    }
    return UserFileWriteResult::Written;
}

}  // namespace brelka
