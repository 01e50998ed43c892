// Where the user guide "BrelkaVideo.pdf" is and whether it was there at start-up. The
// application layer locates it at start-up and forgets it at shutdown; the help commands
// open it when it was found and otherwise tell the user that it is missing.
#pragma once

#include <string>

namespace brelka {

inline constexpr char kUserGuideFileName[] = "BrelkaVideo.pdf";

// Remembers `folder` + "/BrelkaVideo.pdf" and whether something exists at that path now.
void locateUserGuide(const std::string& folder);
// The guide counts as missing from now on; its path stays known for the message.
void forgetUserGuide();

std::string userGuidePath();
bool userGuidePresent();

}  // namespace brelka
