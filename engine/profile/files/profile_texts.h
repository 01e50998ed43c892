// The user-facing texts of noise profiles and presets: the messages for the result codes of
// loading and saving their files and the short name of a device without camera data. The
// descriptions that profiles store (the device line and shooting details of camera data, and
// the description of a frame without them) are made by the engine core, which fills them in
// when a profile takes its source image; they are included here for the callers of these
// texts. All texts are UTF-8.
#pragma once

#include "engine/core/exif_description.h"   // deviceDescriptionText: device line and shooting details
#include "engine/core/frame_description.h"  // frameDescriptionText: a frame without camera data
#include "engine/core/mem_file.h"
#include "engine/profile/files/dnp_file.h"
#include "engine/profile/files/kfp_file.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace brelka {

class Image;

// The message for a result code: with a file name, a line that names the file and the
// attempted operation comes first. Load texts exist for codes 1 to 6 (presets: 1 to 5); save
// texts for codes 1 and 2, and every other non-zero code is an unknown error. Code 0 (and an
// unknown load code) adds nothing.
std::string profileLoadErrorText(std::string_view fileName, int code);
std::string profileSaveErrorText(std::string_view fileName, int code);
std::string presetLoadErrorText(std::string_view fileName, int code);
std::string presetSaveErrorText(std::string_view fileName, int code);

inline std::string profileLoadErrorText(std::string_view fileName, ProfileReadResult code) {
    return profileLoadErrorText(fileName, static_cast<int>(code));
}
inline std::string profileSaveErrorText(std::string_view fileName, StoreResult code) {
    return profileSaveErrorText(fileName, static_cast<int>(code));
}
inline std::string presetLoadErrorText(std::string_view fileName, PresetReadResult code) {
    return presetLoadErrorText(fileName, static_cast<int>(code));
}
inline std::string presetSaveErrorText(std::string_view fileName, StoreResult code) {
    return presetSaveErrorText(fileName, static_cast<int>(code));
}

// "Unspecified device (" and the image's frame size with "i)" or "p)"; the height of an image
// that holds one field is doubled.
std::string unspecifiedDeviceText(const Image& image);
std::string unspecifiedDeviceText(int64_t width, int64_t height, int32_t fieldMode);

}  // namespace brelka
