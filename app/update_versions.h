// Version texts of the form "5.6.1": comparison and the major-version test used by the
// update checker, the editor window and the preferences dialog.
#pragma once

#include <QString>

namespace brelka {

// Splits both at "." (empty parts kept) and compares part by part as decimal numbers: the
// first unequal pair gives (part of a - part of b), so the result is positive when a is
// newer; all equal gives 0. Different part counts, or a part met before the first unequal
// pair that is not a number, set `error` and give 0.
int compareVersions(const QString& a, const QString& b, bool& error);

// True when the first parts differ as texts. Different part counts set `error` and give
// false.
bool majorVersionDiffers(const QString& a, const QString& b, bool& error);

}  // namespace brelka
