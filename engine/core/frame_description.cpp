/*
 * Turns a frame's size, field mode and gamma into four lines of label, tab and value, and keeps
 * nothing between calls.
 */
#include "engine/core/frame_description.h"

namespace brelka {

std::string frameDescriptionText(int64_t width, int64_t height, int32_t fieldMode, bool linearGamma) {
    if (fieldMode < 0 || fieldMode > 3) fieldMode = 0;
    const bool oneField = fieldMode == 1 || fieldMode == 2;
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);

    // A single field carries half the frame's rows, so a 1920x540 field in mode 1 is listed as a
    // 1920x1080 i frame but profiled as 1920x540.
    std::string text = "Frame size:\t" + w + "x" + std::to_string(oneField ? 2 * height : height);
    text += fieldMode != 0 ? " i\n" : " p\n";
    text += "Scan type:\t";
    text += fieldMode != 0 ? "Interlaced\n" : "Progressive\n";
    text += "Gamma:\t";
    text += linearGamma ? "Linear\n" : "Gamma corrected\n";
    text += "Profiled with:\t";
    if (oneField) {
        text += "One field (" + w + "x" + h + ")";
    } else if (fieldMode == 3) {
        text += "Two fields (" + w + "x" + std::to_string(height / 2) + "x2)";
    } else {
        text += "Full frame (" + w + "x" + h + ")";
    }
    return text;
}

}  // namespace brelka
