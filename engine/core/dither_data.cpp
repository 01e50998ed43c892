#include "engine/core/dither_data.h"

#include "engine/runtime/zk_static.h"

namespace brelka {
namespace {

// Priority 50: the engine's tables, destroyed after the services that use them.
constinit ZkStatic<PlainDitherData> plainDitherHolder{50, 0xD17E0001u};

}  // namespace

const PlainDitherData& plainDitherData() { return plainDitherHolder.get(); }

}  // namespace brelka
