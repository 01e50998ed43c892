#include "app/host_info.h"

namespace brelka {

ZkHostInfo& hostInfo() {
    static ZkHostInfo info;
    return info;
}

}  // namespace brelka
