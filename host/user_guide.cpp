#include "host/user_guide.h"

#include <filesystem>
#include <mutex>
#include <system_error>

namespace brelka {
namespace {

std::mutex guideMutex;
std::string guidePath;
bool guidePresent = false;

}  // namespace

void locateUserGuide(const std::string& folder) {
    std::string path = folder + "/" + kUserGuideFileName;
    std::error_code error;
    const bool present = std::filesystem::exists(path, error) && !error;
    std::lock_guard<std::mutex> lock(guideMutex);
    guidePath = std::move(path);
    guidePresent = present;
}

void forgetUserGuide() {
    std::lock_guard<std::mutex> lock(guideMutex);
    guidePresent = false;
}

std::string userGuidePath() {
    std::lock_guard<std::mutex> lock(guideMutex);
    return guidePath;
}

bool userGuidePresent() {
    std::lock_guard<std::mutex> lock(guideMutex);
    return guidePresent;
}

}  // namespace brelka
