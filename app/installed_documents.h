// The text files of the installation folder (initDir()), opened with the system's default
// application; when that fails the unable-to-open dialog offers the path for copying.
#pragma once

namespace brelka {

void openReadMe();    // "ReadMe.txt"
void openWhatsNew();  // "WhatsNew.txt"

}  // namespace brelka
