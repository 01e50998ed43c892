// The description of a source frame without camera data, as a noise profile stores it.
#pragma once

#include <cstdint>
#include <string>

namespace brelka {

// Four lines: frame size (the height doubled when the frame holds one field, " i" or " p"),
// scan type, gamma and what was profiled, for example
//   "Frame size:\t1920x1080 p\nScan type:\tProgressive\nGamma:\tGamma corrected\n"
//   "Profiled with:\tFull frame (1920x1080)"
// fieldMode: 0 full progressive frame, 1 and 2 one field, 3 both fields; any other value is
// described as 0.
std::string frameDescriptionText(int64_t width, int64_t height, int32_t fieldMode, bool linearGamma);

}  // namespace brelka
