// The system's light or dark appearance.
#pragma once

namespace brelka {

// True when the user default "AppleInterfaceStyle" is the string "Dark" (false when the key
// is missing). Read afresh on every call.
bool isDarkAppearance();

}  // namespace brelka
