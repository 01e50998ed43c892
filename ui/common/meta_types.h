// The names that signal signatures use for plain values, so that queued connections can
// carry them: Int, Bool and Int64.
#pragma once

#include <QtGlobal>

namespace brelka {

using Int = int;
using Bool = bool;
using Int64 = qint64;

// Registers the three names with the meta-type system; later calls do nothing.
void registerUiMetaTypes();

}  // namespace brelka
