// The names and display colours of the profile's colour models (noiseModel.channelMode 0 RGB,
// 1 YCrCb, 2 YCrCb Symmetric), channel by channel in the working model's plane order (luma,
// then Cr, then Cb): what the profile pages and the area check show.
//
//   const ColourModelNames& names = colourModelNames(profile.noiseModel.channelMode);
//   label->setText(names.channels[1].shortName);   // "Cr"
#pragma once

#include "engine/core/noise_model.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace brelka {

struct ColourChannelNames {
    const char* longName;   // at most 10 characters
    const char* shortName;  // at most 5 characters
    uint8_t red, green, blue;  // display colour
};

struct ColourModelNames {
    const char* name;  // at most 30 characters
    std::array<ColourChannelNames, 3> channels;
};

inline constexpr std::array<ColourModelNames, 3> colourModelTable = {{
    {"RGB", {{{"Red", "R", 255, 0, 0}, {"Green", "G", 0, 255, 0}, {"Blue", "B", 0, 0, 255}}}},
    {"YCrCb", {{{"Luminance", "Y", 255, 255, 255}, {"Cr", "Cr", 255, 128, 128}, {"Cb", "Cb", 128, 128, 255}}}},
    {"YCrCb Symmetric",
     {{{"Luminance", "Y", 255, 255, 255}, {"Cr", "Cr", 255, 128, 128}, {"Cb", "Cb", 128, 128, 255}}}},
}};

// The row of a colour model; a value the engine does not know reads as its default model.
constexpr const ColourModelNames& colourModelNames(int32_t channelMode) {
    return colourModelTable[static_cast<size_t>(checkedChannelMode(channelMode))];
}

}  // namespace brelka
