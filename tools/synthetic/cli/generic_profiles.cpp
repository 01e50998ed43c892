// brelka-generic-profiles OUTPUT_FOLDER
//
// Builds the two generic noise profiles from flat samples of the synthetic camera and writes
// them as "Generic profile (progressive).dnp" and "Generic profile (interlaced).dnp" into the
// folder. The build compiles them into the application's resources.
#include "engine/core/device_noise_profile.h"
#include "engine/profile/files/dnp_file.h"
#include "tools/synthetic/generic_profile.h"

#include <cstdio>
#include <string>

using namespace brelka;

namespace {

bool writeBytes(const std::string& path, const ByteBlock& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return argc == 2 ? 0 : 1;
    }
    const std::string folder = argv[1];
    for (synthetic::ScanKind scan : {synthetic::ScanKind::Progressive, synthetic::ScanKind::Interlaced}) {
        DeviceNoiseProfile profile;
        std::string error;
        if (!synthetic::buildGenericProfile(scan, profile, error)) {
            std::fprintf(stderr, "%s: %s\n", synthetic::genericProfileFileName(scan), error.c_str());
            return 1;
        }
        // The default scramble key, so that every build writes the same bytes.
        const ByteBlock bytes = serializeDeviceNoiseProfile(profile, /*includeSample=*/true);
        const std::string path = folder + "/" + synthetic::genericProfileFileName(scan);
        if (bytes.size() == 0 || !writeBytes(path, bytes)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
