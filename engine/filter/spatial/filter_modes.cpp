/*
 * Bounds-checked lookup in the constant mode table, falling back to its first record.
 */
#include "engine/filter/spatial/filter_modes.h"

#include <cstddef>

namespace brelka {

const FilterMode& filterMode(int64_t mode) {
    return mode >= 0 && mode < kFilterModes ? kFilterModeTable[static_cast<size_t>(mode)] : kFilterModeTable[0];
}

}  // namespace brelka
