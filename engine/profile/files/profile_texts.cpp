/*
 * Builds the messages for the results of loading and saving files, and the name of a device
 * without camera data. Each of the four error functions looks up a text by numeric code and hands
 * it with its own prefix to one joining helper. A null pointer from a lookup means that there is
 * no text to add. Nothing here keeps state, so calls need no order.
 */
#include "engine/profile/files/profile_texts.h"

#include "engine/core/image.h"

namespace brelka {

namespace {

constexpr const char* kProfileLoadPrefix = "Brelka Video tried to load device noise profile from file:\n ";
constexpr const char* kProfileSavePrefix = "Brelka Video tried to save device noise profile to file:\n";
constexpr const char* kPresetLoadPrefix = "Brelka Video tried to load filter preset from file:\n ";
constexpr const char* kPresetSavePrefix = "Brelka Video tried to save filter preset to file:\n";

constexpr const char* kFileMissing = "Specified file does not exist on the hard drive.";
constexpr const char* kReadError = "File reading error or format error.";
constexpr const char* kFileInUse = "Cannot write to specified file because it is used by another application.";
constexpr const char* kUnknownError = "Unknown error.";

// The file name alone decides whether the prefix appears: a name with a null text gives just the
// prefix line, and an empty name with a null text gives an empty string.
std::string message(const char* prefix, std::string_view fileName, const char* text) {
    std::string out;
    if (!fileName.empty()) {
        out = prefix;
        out += fileName;
        out += ".\n\n";
    }
    if (text != nullptr) out += text;
    return out;
}

// The header's overloads cast the result enum to int, so renumbering an enumerator would select
// another message without a compile error.
const char* profileLoadText(int code) {
    switch (code) {
        case 1: return kFileMissing;
        case 2: return kReadError;
        case 3: return "Specified file is not valid device noise profile file.";
        case 4:
            return "Specified file contains a device noise profile built with \n"
                   "an older version of Brelka Video.\n"
                   "It cannot be used with this version of the software.";
        case 5:
            return "Specified file contains a device noise profile built with \n"
                   "a newer version of Brelka Video.\n"
                   "It cannot be used with this version of the software.";
        case 6:
            return "Brelka Video tried to load and automatically re-build a device noise profile\n"
                   "built with an older version of the software.\n\n"
                   "Re-building this profile is impossible because it does not contain\n"
                   "a noise sample necessary for noise analysis.";
        default: return nullptr;
    }
}

// Codes are the values of PresetReadResult: a record that ends early is 2 and shares the read
// error text, a wrong signature is 3.
const char* presetLoadText(int code) {
    switch (code) {
        case 1: return kFileMissing;
        case 2: return kReadError;
        case 3: return "Specified file is not valid preset file.";
        case 4:
            return "Specified file contains a preset saved by an older version of Brelka Video.\n"
                   "It cannot be used with this version of the software.";
        case 5:
            return "Specified file contains a preset saved by a newer version of Brelka Video.\n"
                   "It cannot be used with this version of the software.";
        default: return nullptr;
    }
}

// Only the text for code 2 differs between profiles and presets, so the caller passes it. Unlike
// in the load lookups, an unlisted code still yields a text.
const char* saveText(int code, const char* savingError) {
    switch (code) {
        case 0: return nullptr;
        case 1: return kFileInUse;
        case 2: return savingError;
        default: return kUnknownError;
    }
}

}  // namespace

std::string profileLoadErrorText(std::string_view fileName, int code) {
    return message(kProfileLoadPrefix, fileName, profileLoadText(code));
}

std::string profileSaveErrorText(std::string_view fileName, int code) {
    return message(kProfileSavePrefix, fileName, saveText(code, "Error during saving profile to the hard drive."));
}

std::string presetLoadErrorText(std::string_view fileName, int code) {
    return message(kPresetLoadPrefix, fileName, presetLoadText(code));
}

std::string presetSaveErrorText(std::string_view fileName, int code) {
    return message(kPresetSavePrefix, fileName, saveText(code, "Error during saving preset to the hard drive."));
}

// Modes 1 and 2 mean a single field: 1920 by 540 in mode 1 gives 1920x1080i. Mode 3 is interlaced
// at full height, so 1920 by 1080 also gives 1920x1080i.
std::string unspecifiedDeviceText(int64_t width, int64_t height, int32_t fieldMode) {
    const bool oneField = fieldMode == 1 || fieldMode == 2;
    return "Unspecified device (" + std::to_string(width) + "x" + std::to_string(oneField ? 2 * height : height) +
           (fieldMode == 1 || fieldMode == 2 || fieldMode == 3 ? "i)" : "p)");
}

// The numeric values of the image's field type serve directly as the modes above, so both must
// stay in step.
std::string unspecifiedDeviceText(const Image& image) {
    return unspecifiedDeviceText(image.width(), image.height(), static_cast<int32_t>(image.field()));
}

}  // namespace brelka
