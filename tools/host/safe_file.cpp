#include "tools/host/safe_file.h"

#include "tools/host/host_error.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace brelka::standin {

namespace fs = std::filesystem;

void writeFileWhole(const std::string& path, const std::function<bool(QIODevice&, std::string&)>& write) {
    // The bytes are made in memory first, then written with every call checked: a short
    // write (a size limit lets the first bytes through) is an error like any other.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    std::string error;
    if (!write(buffer, error)) throw HostError("cannot write '" + path + "': " + error);
    const QByteArray& bytes = buffer.data();

    const fs::path target(path);
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) throw HostError("cannot write '" + path + "': " + std::strerror(errno));
    const auto fail = [&](int code) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw HostError("cannot write '" + path + "': " + std::strerror(code));
    };
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(n < 0 ? errno : ENOSPC);
        done += n;
    }
    // Files are readable as the user's others are (mkostemp makes them private). Reading the
    // mask means setting it; frames are written from several threads at once, and without
    // the lock one thread could read the 0 another just set and leave it for the process.
    mode_t mask = 0;
    {
        static std::mutex umaskMutex;
        std::lock_guard lock(umaskMutex);
        mask = ::umask(0);
        ::umask(mask);
    }
    if (::fchmod(fd, 0666 & ~mask) != 0 || ::fsync(fd) != 0) fail(errno);
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temp.c_str());
        throw HostError("cannot write '" + path + "': " + std::strerror(code));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temp.c_str());
        throw HostError("cannot write '" + path + "': " + std::strerror(code));
    }
}

void checkWritableFolder(const std::string& folder, const std::string& what) {
    QTemporaryFile probe(QString::fromStdString((fs::path(folder) / ".brelka-write-test.XXXXXX").string()));
    if (!probe.open()) {
        throw HostError("cannot write into " + what + " '" + folder + "': " + probe.errorString().toStdString());
    }
}

void checkWritableFile(const std::string& path, const std::string& what) {
    std::error_code ec;
    if (path.empty()) throw HostError(what + " has no file name");
    if (fs::is_directory(path, ec)) throw HostError(what + " '" + path + "' is a folder");
    const fs::path parent = fs::absolute(path, ec).parent_path();
    if (!fs::is_directory(parent, ec)) {
        throw HostError("the folder of " + what + " '" + path + "' does not exist");
    }
    checkWritableFolder(parent.string(), "the folder of " + what);
}

void refuseOutputInsideInput(const std::string& input, const std::string& output) {
    const auto resolved = [](const std::string& path) {
        std::error_code ec;
        fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec).lexically_normal();
        if (!p.has_filename() && p.has_parent_path()) p = p.parent_path();  // a trailing separator
        return p;
    };
    const fs::path in = resolved(input), out = resolved(output);
    if (std::mismatch(in.begin(), in.end(), out.begin(), out.end()).first != in.end()) return;
    throw HostError(out == in ? "the output folder '" + output + "' is the input folder"
                              : "the output folder '" + output + "' lies inside the input folder '" +
                                    input + "'");
}

}  // namespace brelka::standin
