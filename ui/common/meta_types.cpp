#include "ui/common/meta_types.h"

#include <QMetaType>

#include <mutex>

namespace brelka {

void registerUiMetaTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<Int>("Int");
        qRegisterMetaType<Bool>("Bool");
        qRegisterMetaType<Int64>("Int64");
    });
}

}  // namespace brelka
