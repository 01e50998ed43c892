// First-run installation of the presets that come with the product: every "*.kfp" below the
// installed "Presets" folder is copied into the user's preset folder with its sub-folders,
// replacing files of the same name, and presets of earlier releases are removed from there.
// Single failures are skipped; nothing is reported.
#pragma once

#include <QString>

namespace brelka {

// Copies the presets of `sourceFolder` (the installed presets, "/" separators) into
// `targetRoot`; answers how many files were copied.
int installPresets(const QString& sourceFolder, const QString& targetRoot);
// Removes the presets of earlier releases, and their folders when they are empty then.
void removeObsoletePresets(const QString& targetRoot);

}  // namespace brelka
